// Renders the whole Settings page, its column unscrolled to its full height,
// to PNG files for a look by eye, in the light and the dark appearance, on a
// private X server. The files go to $LIRVA_SCREENSHOT_DIR, or to
// "screenshots" beside the test folder of the build.

#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"
#include "FakeMeetingServices.hpp"
#include "WindowFixture.hpp"
#include "XServerTestRun.hpp"

#include "Meetings/Views/MeetingNotesConsentSheet.hpp"
#include "Meetings/Views/MeetingNotesSettingsView.hpp"
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsMusicSection.hpp"
#include "Window/Views/SettingsView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>

using namespace lirva;

namespace {

QString screenshotFolder()
{
    const QString configured = qEnvironmentVariable("LIRVA_SCREENSHOT_DIR");
    const QString folder = configured.isEmpty()
                               ? QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../screenshots"))
                               : configured;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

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
    const QPalette originalPalette = QApplication::palette();
    const QFont originalFont = QApplication::font();
    WindowStyle::installApplicationFont();
    QApplication::setPalette(WindowStyle::windowPalette(GetParam()));

    makeMeetings = [this] {
        MeetingNotesController::Environment environment;
        environment.now = [this] { return now; };
        environment.captureAuthorization = services.captureAuthorization;
        return std::make_shared<MeetingNotesController>(
            services.engine(), std::make_shared<MeetingNotesPreferences>(defaults), std::move(environment));
    };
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
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        test::spin(50);
    }
    const QString suffix = GetParam() == ColorPalette::Appearance::dark ? QStringLiteral("-dark") : QString();
    auto save = [&](QWidget* shown, const QSize& size, const QString& name) {
        const qreal scale = 2.0;
        QPixmap image(size * scale);
        image.setDevicePixelRatio(scale);
        image.fill(shown->palette().color(QPalette::Window));
        shown->render(&image, QPoint(), QRegion(QRect(QPoint(), size)));
        const QString path = QDir(screenshotFolder()).filePath(name + suffix + QStringLiteral(".png"));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", qPrintable(path));
    };
    save(window->window(), window->window()->size(), QStringLiteral("settings"));
    // The whole column, laid out at the page's width.
    column->resize(column->width(), column->sizeHint().height());
    column->layout()->activate();
    save(column, column->size(), QStringLiteral("settings-whole-page"));
    // The Music group alone, at the same width.
    auto* music = test::find<SettingsMusicSection>(column, QStringLiteral("settingsMusicSection"));
    save(music, music->size(), QStringLiteral("settings-music"));

    // The consent sheet, over the window.
    controller->meetings().disableMeetingNotes();
    auto* meetingNotes = test::find<MeetingNotesSettingsView>(column, QStringLiteral("meetingNotesSettingsView"));
    test::click(test::find<QAbstractButton>(meetingNotes, QStringLiteral("meetingNotesEnableToggle")));
    QDialog* sheet = meetingNotes->consentSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }));
    test::spin(50);
    save(sheet, sheet->size(), QStringLiteral("settings-meeting-notes-consent"));
    sheet->reject();

    QApplication::setPalette(originalPalette);
    QApplication::setFont(originalFont);
}

INSTANTIATE_TEST_SUITE_P(Appearances, SettingsPageScreenshotTest,
                         ::testing::Values(ColorPalette::Appearance::light, ColorPalette::Appearance::dark),
                         [](const ::testing::TestParamInfo<ColorPalette::Appearance>& info) {
                             return info.param == ColorPalette::Appearance::dark ? std::string("Dark")
                                                                                  : std::string("Light");
                         });

}  // namespace
