// Call detection, the call prompt, its expiry and the auto-stop, with a fake
// detector whose events the test sends and timers on a clock moved by hand.

#include "Meetings/MeetingNotesController.hpp"

#include "MeetingNotesControllerFixture.hpp"

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

const QString zoom = QStringLiteral("us.zoom.xos");
const QString teams = QStringLiteral("com.microsoft.teams2");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");
const QString faceTime = QStringLiteral("com.apple.FaceTime");
const CallApp zoomCall{zoom, QStringLiteral("Zoom"), 401};
const CallApp teamsCall{teams, QStringLiteral("Microsoft Teams"), 402};
const CallApp slackCall{slack, QStringLiteral("Slack"), 403};
const CallApp faceTimeCall{faceTime, QStringLiteral("FaceTime"), 404};

/// A controller whose recording the test sets, for the auto-stop.
class RecordingController : public MeetingNotesController {
public:
    using MeetingNotesController::MeetingNotesController;
    void record(const std::optional<ActiveMeetingRecording>& recording) { setRecording(recording); }
};

class CallPromptTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {
protected:
    void send(const QSet<CallApp>& apps) { services.callDetector->send(apps); }
};

TEST_F(CallPromptTest, OfTwoNewCallsTheSmallestNameIsOfferedWithOneRefresh)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    ASSERT_EQ(services.callDetector->starts.size(), 1u);
    EXPECT_EQ(services.callDetector->starts[0], (QSet<QString>{zoom, teams, slack, faceTime}));

    send({zoomCall, faceTimeCall});
    EXPECT_EQ(meetings.pendingCallPrompt(), faceTimeCall);
    EXPECT_EQ(meetings.activeCallApps(), (QSet<CallApp>{zoomCall, faceTimeCall}));
    EXPECT_EQ(stateChanges, 1);
    // Showing a prompt starts no expiry: the notch's presentation does.
    EXPECT_FALSE(meetings.hasPromptDismissTask());
}

TEST_F(CallPromptTest, ACallThatStartsWhileAPromptIsPendingIsNeverOffered)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    send({zoomCall});
    send({zoomCall, teamsCall});
    EXPECT_EQ(meetings.pendingCallPrompt(), zoomCall);
    EXPECT_EQ(stateChanges, 1);

    meetings.dismissCallPrompt();
    send({zoomCall, teamsCall});
    send({teamsCall});
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_EQ(stateChanges, 2);
}

TEST_F(CallPromptTest, APromptExpiresEightSecondsAfterItsFirstPresentation)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    send({zoomCall});

    // Never presented, it never expires.
    timers.advance(60s);
    EXPECT_EQ(meetings.pendingCallPrompt(), zoomCall);
    EXPECT_EQ(timers.pendingCount(), 0u);

    meetings.scheduleCallPromptDismissal();
    timers.advance(5s);
    // Presented again: the 8 s still count from the first time.
    meetings.scheduleCallPromptDismissal();
    EXPECT_EQ(timers.pendingCount(), 1u);
    timers.advance(3s - 1ns);
    EXPECT_EQ(meetings.pendingCallPrompt(), zoomCall);
    EXPECT_EQ(stateChanges, 1);

    timers.advance(1ns);
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_FALSE(meetings.hasPromptDismissTask());
    EXPECT_EQ(stateChanges, 2);
    // Expired counts as declined while the call goes on.
    EXPECT_TRUE(meetings.dismissedPromptBundleIDs().contains(zoom));
    send({zoomCall});
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
}

TEST_F(CallPromptTest, ACancelledExpiryDoesNothingWhenItFiresLate)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    send({zoomCall});
    meetings.scheduleCallPromptDismissal();
    timers.advance(7s);
    meetings.dismissCallPrompt();
    // The same call leaves and comes back: an equal prompt, shown afresh.
    send({});
    send({zoomCall});
    ASSERT_EQ(meetings.pendingCallPrompt(), zoomCall);
    const int before = stateChanges;

    // The first prompt's expiry wakes after its cancel.
    timers.runCancelledWork();
    EXPECT_EQ(meetings.pendingCallPrompt(), zoomCall);
    EXPECT_EQ(stateChanges, before);
}

TEST_F(CallPromptTest, NotNowHoldsWhileTheCallLastsAndEndsWithIt)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    send({zoomCall});
    meetings.dismissCallPrompt();
    EXPECT_EQ(stateChanges, 2);

    // Zoom staying, even under another process, raises nothing.
    send({zoomCall});
    send({CallApp{zoom, QStringLiteral("Zoom"), 999}});
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());

    send({});
    EXPECT_TRUE(meetings.dismissedPromptBundleIDs().isEmpty());
    send({zoomCall});
    EXPECT_EQ(meetings.pendingCallPrompt(), zoomCall);
}

TEST_F(CallPromptTest, ACallThatEndsBeforeItsPromptGoesWithdrawsItAtOnce)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    send({slackCall});
    meetings.scheduleCallPromptDismissal();
    stateChanges = 0;

    send({});
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_FALSE(meetings.hasPromptDismissTask());
    EXPECT_FALSE(meetings.dismissedPromptBundleIDs().contains(slack));
    EXPECT_EQ(stateChanges, 1);
    timers.advance(8s);
    EXPECT_EQ(stateChanges, 1);

    // Withdrawing and offering in one event: Zoom takes Slack's place.
    send({slackCall});
    send({zoomCall});
    EXPECT_EQ(meetings.pendingCallPrompt(), zoomCall);
}

TEST_F(CallPromptTest, ADisabledApplicationIsIgnored)
{
    MeetingNotesController& meetings = makeController();
    preferences->setCallAppDisabled(zoom, true);
    startDetecting();
    EXPECT_FALSE(services.callDetector->starts.at(0).contains(zoom));
    send({zoomCall});
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_TRUE(meetings.activeCallApps().isEmpty());
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(CallPromptTest, DetectionRunsWhilePromptsOrTheAutoStopWantIt)
{
    struct Case {
        bool enabled;
        bool suggests;
        bool autoStops;
        bool detects;
    };
    const Case cases[] = {
        {true, true, true, true},   {true, false, true, true},    {true, true, false, true},
        {true, false, false, false}, {false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.suggests << c.autoStops);
        services = {};
        MeetingNotesController& meetings = makeController();
        preferences->setEnabled(c.enabled);
        preferences->setSuggestsOnCallStart(c.suggests);
        preferences->setAutoStopsOnCallEnd(c.autoStops);
        meetings.updateCallDetection();
        EXPECT_EQ(meetings.isDetecting(), c.detects);
        EXPECT_EQ(services.callDetector->isMonitoring, c.detects);
    }
}

TEST_F(CallPromptTest, WithSuggestionsOffTheDetectorRunsForTheAutoStopAndNothingPrompts)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    meetings.setSuggestsOnCallStart(false);
    EXPECT_TRUE(meetings.isDetecting());
    EXPECT_EQ(services.callDetector->starts.size(), 1u);
    send({zoomCall});
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_EQ(meetings.activeCallApps(), QSet<CallApp>{zoomCall});

    // Both off: detection stops and forgets the calls.
    preferences->setAutoStopsOnCallEnd(false);
    meetings.updateCallDetection();
    EXPECT_FALSE(meetings.isDetecting());
    EXPECT_EQ(services.callDetector->stops, 1);
    EXPECT_TRUE(meetings.activeCallApps().isEmpty());

    // Suggestions back on start it again; meeting notes off stop it.
    meetings.setSuggestsOnCallStart(true);
    EXPECT_EQ(services.callDetector->starts.size(), 2u);
    meetings.disableMeetingNotes();
    EXPECT_FALSE(services.callDetector->isMonitoring);
    meetings.updateCallDetection();
    EXPECT_FALSE(meetings.isDetecting());
    EXPECT_EQ(services.callDetector->starts.size(), 2u);
}

TEST_F(CallPromptTest, TurningSuggestionsOffWithdrawsThePromptAndRefreshesTheNotch)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    send({zoomCall});
    meetings.scheduleCallPromptDismissal();
    stateChanges = 0;

    meetings.setSuggestsOnCallStart(false);
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_FALSE(meetings.hasPromptDismissTask());
    EXPECT_EQ(stateChanges, 1);

    // Back on: the prompt stays gone and Zoom's call is not new.
    meetings.setSuggestsOnCallStart(true);
    send({zoomCall});
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    // Off without a prompt: the notch has nothing to follow.
    meetings.setSuggestsOnCallStart(false);
    EXPECT_EQ(stateChanges, 1);
}

TEST_F(CallPromptTest, ARecordingOfACallStopsThirtySecondsAfterTheCallEnds)
{
    RecordingController& meetings = makeController<RecordingController>();
    startDetecting();
    send({zoomCall});
    // Starting the recording takes the prompt away.
    meetings.dismissCallPrompt();
    const QUuid id = QUuid::createUuid();
    meetings.record(ActiveMeetingRecording{id, now, zoomCall, true, 0});
    stateChanges = 0;

    send({});
    EXPECT_TRUE(meetings.hasCallEndTask());
    EXPECT_EQ(timers.nextDue(), timers.now() + 30s);
    // A later event without Zoom does not move the stop; nothing prompts while recording.
    timers.advance(20s);
    send({slackCall});
    EXPECT_EQ(timers.nextDue(), timers.now() + 10s);
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());

    // Zoom comes back in time: the recording goes on.
    timers.advance(5s);
    send({zoomCall});
    EXPECT_FALSE(meetings.hasCallEndTask());
    timers.advance(60s);

    send({});
    timers.advance(30s);
    EXPECT_FALSE(meetings.hasCallEndTask());
    EXPECT_EQ(timers.pendingCount(), 0u);
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(CallPromptTest, OnlyARecordingOfACallWithAutoStopIsStoppedByCallEvents)
{
    RecordingController& meetings = makeController<RecordingController>();
    startDetecting();
    send({zoomCall});
    const ActiveMeetingRecording recordings[] = {
        {QUuid::createUuid(), now, std::nullopt, true, 0},
        {QUuid::createUuid(), now, zoomCall, false, 0},
    };
    for (const ActiveMeetingRecording& recording : recordings) {
        meetings.record(recording);
        send({});
        send({zoomCall});
        send({});
        EXPECT_FALSE(meetings.hasCallEndTask());
    }

    // A disabled application does not count for the auto-stop: its call
    // never reaches the active set, so it reads as ended.
    meetings.record(ActiveMeetingRecording{QUuid::createUuid(), now, zoomCall, true, 0});
    meetings.setCallApp(zoom, false);
    send({zoomCall});
    EXPECT_TRUE(meetings.hasCallEndTask());
    // Stopping detection forgets the auto-stop.
    meetings.stopCallDetection();
    EXPECT_FALSE(meetings.hasCallEndTask());
    EXPECT_EQ(timers.pendingCount(), 0u);
}

}  // namespace
