// Renders the main window on the Meetings page, with a meeting of each state
// and the error banner, to PNG files for a look by eye, in the light and the
// dark appearance, on a private X server. The files go to
// $LIRVA_SCREENSHOT_DIR, or to "screenshots" beside the test folder of the
// build.

#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "WindowFixture.hpp"
#include "WindowScreenshots.hpp"
#include "XServerTestRun.hpp"

#include "Meetings/Views/MeetingListView.hpp"
#include "Meetings/Views/MeetingsView.hpp"

#include <QCursor>
#include <QWindow>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class MeetingsPageScreenshotTest : public ::testing::Test,
                                   protected test::WindowFixture,
                                   public ::testing::WithParamInterface<ColorPalette::Appearance> {
protected:
    void addMeeting(const QString& title, int minutesAgo, std::optional<int> seconds, MeetingState state,
                    std::optional<QString> source)
    {
        const QDateTime start = now.addSecs(-60LL * minutesAgo);
        auto meeting = Meeting::make(QUuid::createUuid(), title, std::nullopt, source, start, state, false);
        if (seconds) {
            meeting->endedAt = start.addSecs(*seconds);
        }
        context().insert(meeting);
        ASSERT_TRUE(context().save().has_value());
    }

    /// Lets the layouts settle and writes the window as `name`.
    void capture(const QString& name)
    {
        test::settleLayouts();
        test::saveWidgetScreenshot(window->window(), name, GetParam());
    }

    test::FakeMeetingServices services;
};

TEST_P(MeetingsPageScreenshotTest, ListWithEveryState)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    const test::WindowAppearanceGuard appearance(GetParam());
    makeMeetings = test::meetingsOverFakeServices(*this, services);
    services.captureAuthorization->status = CaptureAuthorizationStatus::notDetermined;
    makeController();
    controller->meetings().preferences().setEnabled(true);
    addMeeting(QStringLiteral("Zoom call · 9:12 AM"), 2, std::nullopt, MeetingState::recording, QStringLiteral("Zoom"));
    addMeeting(QStringLiteral("Design review with the platform team and guests from marketing"), 50, 2410,
               MeetingState::finishingTranscript, QStringLiteral("Microsoft Teams"));
    addMeeting(QStringLiteral("Weekly planning"), 180, 3725, MeetingState::generatingNotes, QStringLiteral("Zoom"));
    addMeeting(QStringLiteral("1:1 with Priya"), 60 * 26, 1789, MeetingState::ready, QStringLiteral("Google Meet"));
    addMeeting(QStringLiteral("Meeting · 4:05 PM"), 60 * 49, 59, MeetingState::transcriptOnly, std::nullopt);
    addMeeting(QStringLiteral("Customer interview"), 60 * 75, 3, MeetingState::failed, QStringLiteral("Slack"));
    addMeeting(QStringLiteral("Retro"), 60 * 100, 2700, MeetingState::ready, QStringLiteral("Zoom"));

    makeWindow();
    showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return window->window()->windowHandle()->isExposed(); }));
    // The pointer away from the rows, so that none shows its hover.
    QCursor::setPos(window->window()->geometry().bottomRight() + QPoint(40, 40));
    content().setSelectedDestination(MainWindowDestination::meetings);
    test::settleLayouts();
    MeetingsView* page = content().meetingsPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->list(), nullptr);
    capture(QStringLiteral("meetings"));

    controller->meetings().setErrorMessage(
        QStringLiteral("Lirva needs microphone access to record meetings. Check the sound settings."));
    capture(QStringLiteral("meetings-error"));

    // Switched off: the explanation with its way to the settings.
    controller->meetings().setErrorMessage(std::nullopt);
    controller->meetings().preferences().setEnabled(false);
    capture(QStringLiteral("meetings-off"));
}

INSTANTIATE_TEST_SUITE_P(Appearances, MeetingsPageScreenshotTest, test::bothAppearances(), test::appearanceTestName);

}  // namespace
