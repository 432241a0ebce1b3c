// The meeting controller inside the application: the notch follows its
// prompts, and with this system's live engine the window and the menu show
// the meeting feature and a call on the audio server raises the prompt.

#include "App/Views/LirvaMenuBarView.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Window/Views/SidebarItem.hpp"

#include "FakeMeetingServices.hpp"
#include "PulseAudioServer.hpp"
#include "WindowFixture.hpp"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const CallApp zoomCall{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), 401};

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
    EXPECT_EQ(meetings().microphonePermission(), MeetingPermissionState::granted);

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

}  // namespace
