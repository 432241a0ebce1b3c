// The call prompt in the real panel, raised by the fake call detector of a
// real meeting controller: what it offers with and without the microphone,
// Start, Set Up (which opens the meeting-notes settings in the main window),
// the close button and Escape, and a Start that comes too late.

#include "Notch/Views/CallPromptView.hpp"

#include "MeetingSurfaceFixture.hpp"
#include "Notch/Views/CompactRecordingView.hpp"
#include "Window/Views/SymbolView.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;

// Each test calls prompt() to reach the same starting point, a visible prompt for Zoom's call, and
// then acts on the widgets it finds by object name. Time passes only where a test advances the
// fake timers.
class CallPromptViewTest : public ::testing::Test, protected MeetingSurfaceFixture {
protected:
    /// The application started with meeting notes on; Zoom's call starts.
    void prompt(bool microphoneGranted, Screen screen = Screen::plain)
    {
        // The order matters: screen and permission are set before start(), so that the application
        // comes up with them, and the call starts last, when the window is there.
        useScreen(screen);
        enableMeetingNotes(microphoneGranted);
        start();
        makeWindow();
        callStarts();
        // A failed ASSERT leaves prompt() only; the test that called it goes on. The three checks
        // tell apart a panel that did not settle, a wrong presentation and a prompt view that is
        // not on screen.
        ASSERT_TRUE(settle());
        ASSERT_EQ(controller->notchPresentation(), P::callPrompt);
        ASSERT_TRUE(shown<CallPromptView>(QStringLiteral("notchCallPrompt")));
    }

    QString text(const char* identifier)
    {
        auto* label = shown<QLabel>(QString::fromLatin1(identifier));
        return label ? label->text() : QStringLiteral("<missing>");
    }
};

// Follows the prompt from what it says to what Start does: the recording belongs to Zoom's call,
// one transcription session is open and the compact recording view takes the prompt's place.
TEST_F(CallPromptViewTest, WithTheMicrophoneStartRecordsTheCall)
{
    prompt(true);
    EXPECT_EQ(text("notchCallPromptTitle"), QStringLiteral("Take notes?"));
    EXPECT_EQ(text("notchCallPromptSubtitle"), QStringLiteral("Zoom call"));
    auto* symbol = shown<SymbolView>(QStringLiteral("notchCallPromptSymbol"));
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->property("symbolName").toString(), QStringLiteral("waveform.badge.mic"));
    // Start and Set Up exclude each other; which one is offered depends on the microphone
    // permission.
    EXPECT_FALSE(shown(QStringLiteral("notchCallPromptSetupButton")));
    auto* dismiss = shown<QAbstractButton>(QStringLiteral("notchCallPromptDismissButton"));
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Not now"));
    EXPECT_EQ(dismiss->accessibleName(), QStringLiteral("Dismiss meeting notes suggestion"));
    EXPECT_EQ(dismiss->property("symbolName").toString(), QStringLiteral("xmark"));

    auto* startButton = shown<QAbstractButton>(QStringLiteral("notchCallPromptStartButton"));
    ASSERT_TRUE(startButton);
    EXPECT_EQ(startButton->text(), QStringLiteral("Start"));
    EXPECT_EQ(startButton->accessibleName(), QStringLiteral("Start meeting notes for Zoom"));
    EXPECT_TRUE(startButton->property("notchProminent").toBool());
    startButton->click();
    // ASSERT, because the next line reads through recording(), which has a value only while a
    // recording runs.
    ASSERT_TRUE(meetings().isRecording());
    EXPECT_EQ(meetings().recording()->sourceApp, zoomCall);
    ASSERT_EQ(services.transcription->sessions.size(), 1u);
    // The controller is already recording, but the panel changes its views later; the checks for
    // the new view and the missing prompt need it settled.
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->notchPresentation(), P::compactRecording);
    EXPECT_TRUE(shown<CompactRecordingView>(QStringLiteral("notchCompactRecording")));
    EXPECT_FALSE(shown(QStringLiteral("notchCallPrompt")));
}

// Without permission the prompt must lead to the settings and not to a recording, so the test ends
// by checking that none began.
TEST_F(CallPromptViewTest, WithoutTheMicrophoneSetUpOpensTheMeetingNotesSettings)
{
    prompt(false);
    EXPECT_EQ(meetings().microphonePermission(), MeetingPermissionState::denied) << "read when it came on screen";
    EXPECT_EQ(text("notchCallPromptTitle"), QStringLiteral("Microphone needed"));
    EXPECT_EQ(text("notchCallPromptSubtitle"), QStringLiteral("Zoom call"));
    EXPECT_FALSE(shown(QStringLiteral("notchCallPromptStartButton")));
    auto* setUp = shown<QAbstractButton>(QStringLiteral("notchCallPromptSetupButton"));
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->text(), QStringLiteral("Set Up"));
    EXPECT_EQ(setUp->accessibleName(), QStringLiteral("Set up microphone access for meeting notes"));

    // Kept as a baseline, so that only the activation caused by the click is counted, whatever
    // happened during start-up.
    const int activations = f.base.workspace->selfActivations;
    // Collects each value as the signal brings it, because the property has already been put back
    // by the time the test could read it. watcher is declared after the vector and so destroyed
    // first, which cuts the connection while requests still exists.
    std::vector<qint64> requests;
    QObject watcher;
    QObject::connect(controller, &AppController::meetingNotesSettingsRequestChanged, &watcher,
                     [&] { requests.push_back(controller->meetingNotesSettingsRequest()); });
    setUp->click();
    // Lets the work queued by the click run, including the Settings page's answer to the request.
    QCoreApplication::processEvents();
    // Raised by one; the Settings page puts it back once it has scrolled.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), 1);
    EXPECT_FALSE(controller->selectedExpandedTab().has_value()) << "the notch collapsed";
    EXPECT_TRUE(mainWindow->contentView()->isVisible());
    EXPECT_EQ(destination(), MainWindowDestination::settings);
    EXPECT_EQ(f.base.workspace->selfActivations, activations + 1);
    EXPECT_FALSE(meetings().isRecording());
}

// The permission changes between two prompts, so the second one must be built from the new state
// and not from what the first one read.
TEST_F(CallPromptViewTest, AMicrophoneAllowedMeanwhileTurnsTheNextPromptsSetUpIntoStart)
{
    prompt(false);
    ASSERT_TRUE(shown(QStringLiteral("notchCallPromptSetupButton")));
    shown<QAbstractButton>(QStringLiteral("notchCallPromptDismissButton"))->click();
    allowMicrophone(true);
    // An empty list of calls ends the current one. Without it, callStarts() would report the call
    // that was just declined, and that one does not ask again.
    services.callDetector->send({});
    callStarts();
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("notchCallPromptTitle"), QStringLiteral("Take notes?"));
    EXPECT_TRUE(shown(QStringLiteral("notchCallPromptStartButton")));
    EXPECT_FALSE(shown(QStringLiteral("notchCallPromptSetupButton")));
}

// Runs the same scene twice, first with the close button and then with Escape, and holds both
// outcomes to the same expectations.
TEST_F(CallPromptViewTest, EscapeDeclinesThePromptAsTheCloseButtonDoes)
{
    // What can be observed after declining, copied out while the controller of that pass still
    // exists.
    struct Outcome {
        P presentation;
        bool pending;
        QSet<QString> declined;
        bool recording;
        qint64 settingsRequests;
    };
    std::vector<Outcome> outcomes;
    for (const bool escape : {false, true}) {
        // Each pass needs a fresh application, or the call declined in the first pass would keep
        // the prompt from appearing in the second.
        quit();
        prompt(true);
        if (escape) {
            // The key goes to the prompt's own widget, so this covers how the view handles Escape
            // and not how the focus got there.
            QTest::keyClick(shown(QStringLiteral("notchCallPrompt")), Qt::Key_Escape);
        } else {
            shown<QAbstractButton>(QStringLiteral("notchCallPromptDismissButton"))->click();
        }
        QCoreApplication::processEvents();
        outcomes.push_back({controller->notchPresentation(), meetings().pendingCallPrompt().has_value(),
                            meetings().dismissedPromptBundleIDs(), meetings().isRecording(),
                            controller->meetingNotesSettingsRequest()});
        // Declined: the same call does not ask again.
        callStarts();
        // The printed value tells which way of declining failed: 0 for the close button, 1 for
        // Escape.
        EXPECT_FALSE(meetings().pendingCallPrompt().has_value()) << escape;
    }
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.presentation, P::idleTarget);
        EXPECT_FALSE(outcome.pending);
        EXPECT_EQ(outcome.declined, QSet<QString>{zoomCall.bundleIdentifier});
        EXPECT_FALSE(outcome.recording);
        EXPECT_EQ(outcome.settingsRequests, 0);
    }
}

// Covers the gap between the controller withdrawing the prompt and the view being removed, in
// which the button can still be clicked.
TEST_F(CallPromptViewTest, StartAfterThePromptHasGoneDoesNothing)
{
    prompt(true);
    // A QPointer turns null when its button is deleted, so the check further down can tell a
    // living button from a deleted one.
    QPointer<QAbstractButton> startButton = shown<QAbstractButton>(QStringLiteral("notchCallPromptStartButton"));
    ASSERT_TRUE(startButton);
    // Withdrawn after its eight seconds, while the click is on its way.
    timers.advance(MeetingNotesController::promptDuration);
    // The fake timers withdraw the prompt at once, but no events have been processed since, so the
    // widget is still there. Calling settle() or processEvents() before the click would remove the
    // situation under test.
    ASSERT_FALSE(meetings().pendingCallPrompt().has_value());
    ASSERT_TRUE(startButton) << "still there until the next turn of the loop";
    startButton->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(meetings().isRecording());
    EXPECT_TRUE(services.transcription->sessions.empty());
    EXPECT_EQ(controller->notchPresentation(), P::idleTarget);
}

// The prompt's time counts only while it can be seen. The test uses part of it, covers the prompt
// for far longer than it lasts, and then measures the time anew.
TEST_F(CallPromptViewTest, APromptCoveredByTheOpenPanelWaitsUnseenAndHasItsTimeOnceShown)
{
    using std::chrono::seconds;
    prompt(true);
    // Uses five of the eight seconds. If the countdown were merely halted and resumed later, three
    // would be left.
    timers.advance(seconds(5));
    ASSERT_TRUE(meetings().pendingCallPrompt().has_value());

    // Opened from the keyboard over the prompt, the panel stays open as long
    // as the user works in it: the prompt waits behind it, not declined.
    controller->expandNotch(true);
    ASSERT_EQ(controller->notchPresentation(), P::expandedTabs);
    // Twenty-four seconds behind the open panel, three times the prompt's whole life, must not use
    // it up.
    timers.advance(MeetingNotesController::promptDuration * 3);
    EXPECT_EQ(meetings().pendingCallPrompt(), zoomCall);

    // Closed, the prompt shows again for its whole eight seconds.
    controller->collapseNotch();
    ASSERT_EQ(controller->notchPresentation(), P::callPrompt);
    // Seven seconds are more than the three that were left over, so the prompt survives this step
    // only if its time began again in full. The last second then ends it.
    timers.advance(MeetingNotesController::promptDuration - seconds(1));
    EXPECT_EQ(meetings().pendingCallPrompt(), zoomCall);
    timers.advance(seconds(1));
    EXPECT_FALSE(meetings().pendingCallPrompt().has_value());
    EXPECT_EQ(controller->notchPresentation(), P::idleTarget);
}

}  // namespace
