// Renders the whole Settings page, its column unscrolled to its full height,
// to PNG files for a look by eye, in the light and the dark appearance, on a
// private X server. The files go to $LIRVA_SCREENSHOT_DIR, or to
// "screenshots" beside the test folder of the build.

#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"
#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "WindowFixture.hpp"
#include "WindowScreenshots.hpp"
#include "XServerTestRun.hpp"

#include "Meetings/Views/MeetingNotesConsentSheet.hpp"
#include "Meetings/Views/MeetingNotesSettingsView.hpp"
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsMusicSection.hpp"
#include "Window/Views/SettingsView.hpp"

#include <QLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class SettingsPageScreenshotTest : public ::testing::Test,
                                   protected test::WindowFixture,
                                   public ::testing::WithParamInterface<ColorPalette::Appearance> {
protected:
    test::FakeMeetingServices services;
};

TEST_P(SettingsPageScreenshotTest, WholePage)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    const test::WindowAppearanceGuard appearance(GetParam());
    makeMeetings = test::meetingsOverFakeServices(*this, services);
    // Music: Apple Music on but refused by the player, YouTube Music on with
    // a pairing open, so both cards show their actions.
    YouTubeMusicConfiguration youtubeConfiguration;
    youtubeConfiguration.extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    youtubeConfiguration.now = [this] { return now; };
    youtubeMusic = std::make_shared<YouTubeMusicController>(defaults, 0, std::make_shared<InMemoryBridgeTokenStore>(),
                                                            youtubeConfiguration);
    defaults->set("appleMusicEnabled", true);
    musicClient->answer = tl::unexpected(AppleMusicAutomationFailure::permissionDenied());
    services.captureAuthorization->status = CaptureAuthorizationStatus::notDetermined;
    services.transcription->assetStatus = MeetingSpeechAssetStatus::notInstalled;
    makeController();
    controller->meetings().preferences().setEnabled(true);
    controller->meetings().preferences().setDisabledCallAppBundleIDs({QStringLiteral("com.tinyspeck.slackmacgap")});
    controller->setDefaultFocusMinutes(42);
    controller->setShortcutStatus(GlobalShortcutStatus::unavailable(10));
    controller->setAppleMusicEnabled(true);
    controller->youtubeMusic().enable();
    makeWindow();
    showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return window->window()->windowHandle()->isExposed(); }));
    content().setSelectedDestination(MainWindowDestination::settings);
    ASSERT_TRUE(test::waitUntil([&] { return controller->meetings().speechAssetStatus().has_value(); }));
    controller->meetings().setErrorMessage(QStringLiteral("Lirva couldn't save the meeting. Try again."));
    ASSERT_TRUE(test::waitUntil([&] { return controller->youtubeMusic().pairingCode().has_value(); }));
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->appleMusic().state().kind == AppleMusicPresentationState::Kind::permissionDenied
               && !controller->appleMusic().isShowingRequestActivity();
    }));

    auto* page = static_cast<MainWindowSettingsPage*>(content().page(MainWindowDestination::settings));
    QWidget* column = page->settingsView()->widget();
    test::settleLayouts();
    test::saveWidgetScreenshot(window->window(), QStringLiteral("settings"), GetParam());
    // The whole column, laid out at the page's width.
    column->resize(column->width(), column->sizeHint().height());
    column->layout()->activate();
    test::saveWidgetScreenshot(column, QStringLiteral("settings-whole-page"), GetParam());
    // The Music group alone, at the same width.
    auto* music = test::find<SettingsMusicSection>(column, QStringLiteral("settingsMusicSection"));
    test::saveWidgetScreenshot(music, QStringLiteral("settings-music"), GetParam());

    // The consent sheet, over the window.
    controller->meetings().disableMeetingNotes();
    auto* meetingNotes = test::find<MeetingNotesSettingsView>(column, QStringLiteral("meetingNotesSettingsView"));
    test::click(test::find<QAbstractButton>(meetingNotes, QStringLiteral("meetingNotesEnableToggle")));
    QDialog* sheet = meetingNotes->consentSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }));
    test::spin(50);
    test::saveWidgetScreenshot(sheet, QStringLiteral("settings-meeting-notes-consent"), GetParam());
    sheet->reject();
}

INSTANTIATE_TEST_SUITE_P(Appearances, SettingsPageScreenshotTest, test::bothAppearances(), test::appearanceTestName);

}  // namespace
