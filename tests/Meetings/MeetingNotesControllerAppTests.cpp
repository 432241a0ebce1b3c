// The meeting controller inside the application: the notch follows its
// prompts, and with this system's live engine the window and the menu show
// the meeting feature, a call on the audio server raises the prompt, and a
// call recorded from the prompt ends with its transcript.

#include "App/Views/LirvaMenuBarView.hpp"
#include "App/Views/LirvaStatusItem.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Notch/Views/CallPromptView.hpp"
#include "Window/Views/SidebarItem.hpp"

#include "FakeMeetingServices.hpp"
#include "PulseAudioServer.hpp"
#include "SpokenAudio.hpp"
#include "WindowFixture.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const CallApp zoomCall{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), 401};
/// The longest wait for an event of the audio server or the recording: only
/// a failure waits that long, so it holds on a machine under heavy load.
constexpr int eventBoundMs = 60000;

/// A private audio server for the live engine, made before the controller
/// and stopped after it. Where the daemon cannot run, the engine is pointed
/// at a socket that does not exist, so it never reaches the user's server.
class PrivateAudioServer {
public:
    PrivateAudioServer()
    {
        if (!server.isRunning()) {
            m_saved = qgetenv("PULSE_SERVER");
            m_wasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
            qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folder.filePath(QStringLiteral("nothing-here"))));
        }
    }
    ~PrivateAudioServer()
    {
        if (!server.isRunning()) {
            m_wasSet ? qputenv("PULSE_SERVER", m_saved) : qunsetenv("PULSE_SERVER");
        }
    }

    QTemporaryDir folder;
    test::PulseAudioServer server;

private:
    QByteArray m_saved;
    bool m_wasSet = false;
};

class MeetingNotesAppTest : protected PrivateAudioServer, public ::testing::Test, protected test::WindowFixture {
protected:
    MeetingNotesController& meetings() const { return controller->meetings(); }
    test::RecordingNotchPanel& panel() const { return *panels.front(); }

    void useLiveEngine()
    {
        makeMeetingNotesEngine = [this] { return MeetingNotesEngine::live(defaults); };
    }
};

TEST_F(MeetingNotesAppTest, TurningSuggestionsOffTakesThePromptOffTheNotchAtOnce)
{
    test::FakeMeetingServices services;
    makeMeetingNotesEngine = [&] { return services.engine(); };
    makeController();
    controller->start();
    meetings().preferences().setEnabled(true);
    meetings().updateCallDetection();

    services.callDetector->send({zoomCall});
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::callPrompt);
    EXPECT_EQ(panel().presented.back(), NotchPresentation::callPrompt);
    // Presenting it started its expiry.
    EXPECT_TRUE(meetings().hasPromptDismissTask());

    meetings().setSuggestsOnCallStart(false);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
    EXPECT_EQ(panel().presented.back(), NotchPresentation::idleTarget);

    meetings().setSuggestsOnCallStart(true);
    services.callDetector->send({zoomCall});
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
}

TEST_F(MeetingNotesAppTest, WithTheLiveEngineTheWindowListsMeetingsAndTakesFourShortcuts)
{
    useLiveEngine();
    makeWindow();
    ASSERT_TRUE(meetings().engine());
    EXPECT_NE(test::find<SidebarItem>(&content(), "mainSidebarMeetingsItem"), nullptr);

    const auto& shortcuts = content().shortcutActions();
    ASSERT_EQ(shortcuts.size(), 4u);
    EXPECT_EQ(shortcuts[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_EQ(shortcuts[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_4));
    shortcuts[2]->trigger();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::meetings);
    EXPECT_TRUE(test::find<SidebarItem>(&content(), "mainSidebarMeetingsItem")->isSelected());
    shortcuts[3]->trigger();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
}

TEST_F(MeetingNotesAppTest, WithTheLiveEngineTheMenuOffersMeetingNotes)
{
    useLiveEngine();
    makeWindow();
    LirvaMenuBarView menu(*controller);
    EXPECT_TRUE(menu.meetingAction()->isVisible());
    EXPECT_TRUE(menu.meetingsAction()->isVisible());
    EXPECT_EQ(menu.meetingAction()->text(), "Set Up Meeting Notes\u2026");
    meetings().preferences().setEnabled(true);
    EXPECT_EQ(menu.meetingAction()->text(), "Start Meeting Notes");

    ASSERT_EQ(content().selectedDestination(), MainWindowDestination::focus);
    menu.meetingsAction()->trigger();
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::meetings);
    EXPECT_EQ(meetings().meetingReviewRequest(), 1);
    EXPECT_FALSE(meetings().requestedMeetingID().has_value());
}

TEST_F(MeetingNotesAppTest, ACallOnTheAudioServerRaisesTheNotchsPromptUntilItEnds)
{
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    useLiveEngine();
    makeController();
    meetings().preferences().setEnabled(true);
    controller->start();
    ASSERT_TRUE(meetings().isDetecting());
    // The permission check answers from its own thread.
    EXPECT_TRUE(test::waitUntil([&] { return meetings().microphonePermission() == MeetingPermissionState::granted; }));

    // A recording client that the table of names takes for Zoom.
    QElapsedTimer sinceStart;
    sinceStart.start();
    auto call = server.startClient(QStringLiteral("parecord"), {QStringLiteral("--property=application.id=zoom"),
                                                                QStringLiteral("--file-format=wav"),
                                                                QStringLiteral("/dev/null")});
    ASSERT_TRUE(call);
    ASSERT_TRUE(test::waitUntil([&] { return meetings().pendingCallPrompt().has_value(); }, 10000));
    const qint64 elapsed = sinceStart.elapsed();
    // The detector reports half a second after the last change it saw.
    EXPECT_GE(elapsed, 450) << "the prompt came " << elapsed << " ms after the call started";
    EXPECT_EQ(meetings().pendingCallPrompt()->bundleIdentifier, "us.zoom.xos");
    EXPECT_EQ(meetings().pendingCallPrompt()->displayName, "Zoom");
    EXPECT_EQ(meetings().pendingCallPrompt()->processIdentifier, call->processId());
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::callPrompt);
    EXPECT_EQ(panel().presented.back(), NotchPresentation::callPrompt);
    EXPECT_TRUE(meetings().hasPromptDismissTask());

    test::PulseAudioServer::stopClient(*call);
    ASSERT_TRUE(test::waitUntil([&] { return !meetings().pendingCallPrompt().has_value(); }, 10000));
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
    EXPECT_EQ(panel().presented.back(), NotchPresentation::idleTarget);
    // A call that ended is withdrawn, not declined.
    EXPECT_TRUE(meetings().dismissedPromptBundleIDs().isEmpty());
}

// The whole path on a daemon of its own: a recording client stands in for
// Zoom's call, the notch's prompt starts the recording, espeak-ng's speech
// played as Zoom is the far side (and, through the null sink's monitor, the
// microphone), the menu stops it, and without a language model the meeting
// ends with its transcript only.
TEST_F(MeetingNotesAppTest, ACallRecordedFromThePromptAndStoppedFromTheMenuEndsWithItsTranscript)
{
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    const QString speech = QDir(server.folder().path()).filePath(QStringLiteral("speech.wav"));
    const QString spoken = test::writeSpokenAudio(speech,
                                                  {QStringLiteral("Hello there, how are you today?"),
                                                   QStringLiteral("Please send the report before Friday.")},
                                                  48000, 2);
    ASSERT_TRUE(spoken.isEmpty()) << qPrintable(spoken);

    useLiveEngine();
    makeController();
    meetings().preferences().setEnabled(true);
    controller->start();
    LirvaMenuBarView menu(*controller);
    LirvaStatusItem tray(*controller);

    auto call = server.startClient(QStringLiteral("parecord"), {QStringLiteral("--property=application.id=zoom"),
                                                                QStringLiteral("--file-format=wav"),
                                                                QStringLiteral("/dev/null")});
    ASSERT_TRUE(call);
    ASSERT_TRUE(test::waitUntil([&] { return meetings().pendingCallPrompt().has_value(); }, eventBoundMs));
    ASSERT_EQ(controller->notchPresentation(), NotchPresentation::callPrompt);
    CallPromptView prompt(*controller);
    test::click(test::find<QAbstractButton>(&prompt, QStringLiteral("notchCallPromptStartButton")));

    ASSERT_TRUE(meetings().isRecording());
    const QUuid id = meetings().recording()->meetingID;
    EXPECT_EQ(meetings().recordingSourceName(), "Zoom");
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::compactRecording);
    EXPECT_EQ(tray.property("symbolName").toString(), "record.circle");
    EXPECT_EQ(tray.toolTip(), "Lirva, recording meeting notes");
    // The capture makes the folder and both files once it runs.
    const QString folder = *Meeting::recordingDirectory(id);
    const QString theirs = QDir(folder).filePath(QStringLiteral("them.caf"));
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(theirs); }, eventBoundMs));
    ASSERT_TRUE(meetings().isRecording()) << meetings().errorMessage().value_or(QString()).toStdString();

    const double recordedBefore = test::audioFileSeconds(theirs);
    auto player = server.startClient(QStringLiteral("paplay"), {QStringLiteral("--property=application.id=zoom"), speech});
    ASSERT_TRUE(player);
    // paplay ends once the sink has played everything.
    ASSERT_TRUE(test::waitUntil([&] { return player->state() == QProcess::NotRunning; }, eventBoundMs));
    ASSERT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();
    // What the sink played reaches the file a little later: stopped before,
    // the recording would end inside the speech.
    const double speechSeconds = test::audioFileSeconds(speech);
    ASSERT_TRUE(
        test::waitUntil([&] { return test::audioFileSeconds(theirs) >= recordedBefore + speechSeconds; }, eventBoundMs));

    ASSERT_TRUE(menu.meetingAction()->text().startsWith(QStringLiteral("Stop Meeting Notes \u00B7 ")));
    menu.meetingAction()->trigger();
    EXPECT_FALSE(meetings().isRecording());
    EXPECT_EQ(tray.property("symbolName").toString(), "timer");

    const auto meeting = [&]() -> std::shared_ptr<Meeting> {
        const auto all = context().fetch<Meeting>().value();
        for (const auto& found : all) {
            if (found->id.get() == id) {
                return found;
            }
        }
        return nullptr;
    };
    // However far the live transcription had come (on a loaded machine its
    // models may still have been loading), the transcript holds the speech.
    ASSERT_TRUE(test::waitUntil([&] { return meetings().readyMeetingID() == id; }, eventBoundMs * 5));
    const auto ended = meeting();
    ASSERT_TRUE(ended);
    const QString unavailable = QStringLiteral("On-device notes aren't available on this computer.");
    EXPECT_EQ(ended->state(), MeetingState::transcriptOnly);
    EXPECT_EQ(ended->failureReason.get(), unavailable);
    EXPECT_GE(ended->segments().size(), 1u);
    EXPECT_EQ(ended->title.get(), MeetingNotesController::defaultTitle(QStringLiteral("Zoom"), now));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(meetings().readyMeetingState(), MeetingState::transcriptOnly);
    EXPECT_EQ(meetings().notesModelAvailability(), MeetingNotesModelAvailability::unavailable(unavailable));

    test::PulseAudioServer::stopClient(*call);
}

}  // namespace
