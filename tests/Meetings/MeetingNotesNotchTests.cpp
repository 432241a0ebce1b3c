// Meeting notes through the notch of the running application, end to end:
// on a private X server (Xvfb) with the real panel and main window, and the
// live engine on a private PulseAudio daemon. A recording client stands in
// for Zoom's call and raises the prompt; "Start" turns the notch into the
// compact recording; espeak-ng's speech played as Zoom is what is said;
// "Stop" on the home card ends the meeting with its transcript (there is no
// language model here), whose notice opens the Meetings page.

#include "../Notch/NotchPanelFixture.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Notch/Views/CallPromptView.hpp"
#include "Notch/Views/CompactRecordingView.hpp"
#include "Notch/Views/NotchSurfaceView.hpp"
#include "Window/Views/ContentView.hpp"
#include "Window/Views/MainWindowController.hpp"

#include "PulseAudioServer.hpp"
#include "SpokenAudio.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

/// The shown widget called `name` in the panel, or none.
template <class T = QWidget>
T* shownIn(QWidget& window, const QString& name)
{
    for (T* widget : window.findChildren<T*>(name)) {
        if (widget->isVisibleTo(&window)) {
            return widget;
        }
    }
    return nullptr;
}

/// Clicks the middle of the shown widget called `name` once it is there.
bool clickWhenShown(QWidget& window, const char* name, int timeoutMs = 5000)
{
    QWidget* target = nullptr;
    if (!waitUntil([&] { return (target = shownIn(window, QString::fromLatin1(name))) != nullptr; }, timeoutMs)) {
        ADD_FAILURE() << name << " never showed";
        return false;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QCoreApplication::processEvents();
    return true;
}

void runTheMeetingThroughTheNotch()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    PulseAudioServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    const QString speech = QDir(server.folder().path()).filePath(QStringLiteral("speech.wav"));
    const QString spoken = writeSpokenAudio(speech,
                                            {QStringLiteral("Hello there, how are you today?"),
                                             QStringLiteral("Please send the report before Friday.")},
                                            48000, 2);
    ASSERT_TRUE(spoken.isEmpty()) << qPrintable(spoken);

    NotchPanelFixture f;
    // The desktop's own screens and pointer: the running application's.
    f.environment = {};
    f.environment.launchArguments = QStringList{QStringLiteral("lirva"), QStringLiteral("--ui-testing-reset-state")};
    f.base.defaults->set("meetingNotes.enabled", true);
    f.base.makeMeetings = [&f] {
        return std::make_shared<MeetingNotesController>(MeetingNotesEngine::live(f.base.defaults),
                                                        std::make_shared<MeetingNotesPreferences>(f.base.defaults));
    };
    auto store = f.base.openStore();
    ASSERT_TRUE(store);
    f.controller = f.makeController({30, 30, 2.0, 1.2});
    AppController& controller = *f.controller;
    controller.configure(store->mainContext());
    auto mainWindow = std::make_shared<MainWindowController>(controller, *store);
    controller.mainWindowController = mainWindow;
    controller.presentMainWindow = [&mainWindow] { mainWindow->showWindow(); };
    controller.start();
    MeetingNotesController& meetings = controller.meetings();
    ASSERT_TRUE(meetings.isDetecting());
    NotchPanel& window = f.panel->panel();

    // The call starts: the prompt comes up.
    auto call = server.startClient(QStringLiteral("parecord"), {QStringLiteral("--property=application.id=zoom"),
                                                                QStringLiteral("--file-format=wav"),
                                                                QStringLiteral("/dev/null")});
    ASSERT_TRUE(call);
    ASSERT_TRUE(waitUntil([&] { return shownIn<CallPromptView>(window, QStringLiteral("notchCallPrompt")); }, 10000));
    EXPECT_EQ(controller.notchPresentation(), NotchPresentation::callPrompt);
    auto* startButton = shownIn<QAbstractButton>(window, QStringLiteral("notchCallPromptStartButton"));
    ASSERT_TRUE(startButton) << "the microphone of the private server may be used";
    EXPECT_EQ(startButton->accessibleName(), QStringLiteral("Start meeting notes for Zoom"));

    // Start: the notch rests as the compact recording.
    ASSERT_TRUE(clickWhenShown(window, "notchCallPromptStartButton"));
    ASSERT_TRUE(meetings.isRecording());
    const QUuid id = meetings.recording()->meetingID;
    ASSERT_TRUE(waitUntil([&] { return shownIn<CompactRecordingView>(window, QStringLiteral("notchCompactRecording")); }));
    EXPECT_EQ(controller.notchPresentation(), NotchPresentation::compactRecording);
    const QString theirs = QDir(*Meeting::recordingDirectory(id)).filePath(QStringLiteral("them.caf"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(theirs); }, 10000));
    ASSERT_TRUE(waitUntil([&] {
        auto* strip = shownIn(window, QStringLiteral("notchCompactRecording"));
        return strip && strip->property("accessibilityValue").toString().startsWith(QStringLiteral("Recording Zoom, 00:0"))
               && meetings.elapsedSeconds() >= 1;
    }, 5000));

    // Zoom's side of the call says something.
    auto player = server.startClient(QStringLiteral("paplay"), {QStringLiteral("--property=application.id=zoom"), speech});
    ASSERT_TRUE(player);
    ASSERT_TRUE(waitUntil([&] { return player->state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();

    // The strip opens the home tab; Stop there ends the recording.
    ASSERT_TRUE(clickWhenShown(window, "notchCompactRecording"));
    EXPECT_EQ(controller.selectedExpandedTab(), ExpandedNotchTab::home);
    ASSERT_TRUE(clickWhenShown(window, "notchMeetingStopButton"));
    EXPECT_FALSE(meetings.isRecording());
    ASSERT_TRUE(waitUntil([&] { return meetings.readyMeetingID() == id; }, 120000));
    EXPECT_EQ(meetings.readyMeetingState(), MeetingState::transcriptOnly);

    // The notice on the home tab opens the Meetings page.
    controller.collapseNotch();
    controller.expandNotch(true);
    ASSERT_TRUE(waitUntil([&] { return shownIn(window, QStringLiteral("notchMeetingNotesReadyButton")); }));
    auto* notice = shownIn<QAbstractButton>(window, QStringLiteral("notchMeetingNotesReadyButton"));
    EXPECT_EQ(notice->text(), QStringLiteral("Meeting saved \u00B7 Open"));
    ASSERT_TRUE(clickWhenShown(window, "notchMeetingNotesReadyButton"));
    EXPECT_FALSE(controller.selectedExpandedTab().has_value()) << "the notch collapsed";
    ASSERT_TRUE(waitUntil([&] { return mainWindow->contentView()->isVisible(); }));
    EXPECT_EQ(mainWindow->contentView()->selectedDestination(), MainWindowDestination::meetings);
    EXPECT_FALSE(meetings.readyMeetingID().has_value());

    PulseAudioServer::stopClient(*call);
    controller.presentMainWindow = nullptr;
    controller.mainWindowController.reset();
    mainWindow.reset();
    f.controller.reset();
}

TEST(MeetingNotesNotchTest, ACallIsTakenDownFromThePromptToTheMeetingsPage)
{
    if (isXServerChild()) {
        runTheMeetingThroughTheNotch();
        return;
    }
    runOnXServer("MeetingNotesNotchTest.ACallIsTakenDownFromThePromptToTheMeetingsPage", nullptr, 240000);
}

}  // namespace
