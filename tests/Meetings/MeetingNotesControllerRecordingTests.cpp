// Recording: what a start records and how it is titled, starts that cannot
// record, a capture that fails to start, the ticker and its limit, jots, and
// the auto-stop of a real recording, over fake services and timers on a
// clock moved by hand.

#include "Meetings/MeetingNotesController.hpp"

#include "MeetingNotesControllerFixture.hpp"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

// The two applications that take part in calls here. Bundle identifiers are what a meeting stores
// as its source; the display names feed the titles and decide the order, "Slack" before "Zoom".
const QString zoom = QStringLiteral("us.zoom.xos");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");
const CallApp zoomCall{zoom, QStringLiteral("Zoom"), 401};
const CallApp slackCall{slack, QStringLiteral("Slack"), 402};

// Inherits the fixture, so a test uses its clock, timers and fake services directly as members.
// The tests that loop over cases build a fresh fixture for each case instead, so no meeting,
// message or pending timer carries over from one case to the next.
class RecordingTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {
protected:
    void SetUp() override
    {
        // Titles carry the start's time in the locale's short format.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // The 12 seconds are there to be dropped: the titles expected below read 09:05.
        now = QDateTime(QDate(2025, 12, 6), QTime(9, 5, 12), Qt::LocalTime);
    }
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // after this one.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Each event carries the whole set of applications now in a call. A call therefore ends by
    // being absent from the next set, and an empty set ends them all.
    void send(const QSet<CallApp>& apps) { services.callDetector->send(apps); }

    /// Moves the wall clock and the timers on together, a second at a time.
    void passSeconds(int seconds)
    {
        // The clock moves before the timers, so a tick fired by the advance already reads the new
        // second. In the other order each tick would count one second too few; moving the clock in
        // one jump would make every tick read the same final time.
        for (int i = 0; i < seconds; ++i) {
            now = now.addSecs(1);
            timers.advance(1s);
        }
    }
};

// Each case starts with an earlier message showing and, where calls are active, a call already
// detected, then checks the session, the meeting, the saved copy and the controller's own view of
// the recording against each other.
TEST_F(RecordingTest, AStartRecordsTheChosenCallOrAllSystemAudio)
{
    struct Case {
        const char* name;
        QSet<CallApp> active;
        // What the start is asked for; with none, the controller chooses from the active calls.
        std::optional<CallApp> given;
        // What it should record; none stands for all system audio.
        std::optional<CallApp> recorded;
        QString title;
        bool autoStops;
    };
    // With Zoom and Slack both active and none given, Slack is recorded and the title is "Slack
    // call · 09:05". The active calls are a set without an order of its own, so sorting by name is
    // what makes the choice repeatable.
    const Case cases[] = {
        {"of two active calls the name that sorts first", {zoomCall, slackCall}, std::nullopt, slackCall,
         "Slack call \u00B7 09:05", true},
        {"no active call: all system audio, never stopped by calls", {}, std::nullopt, std::nullopt,
         "Meeting \u00B7 09:05", false},
        {"the application given, whether active or not", {slackCall}, zoomCall, zoomCall, "Zoom call \u00B7 09:05",
         true},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture fixture;
        // The case's fixture has its own clock, which must be set to the test's time for the
        // titles to match.
        fixture.now = now;
        MeetingNotesController& meetings = fixture.makeController();
        fixture.startDetecting();
        fixture.services.callDetector->send(c.active);
        // A message left from before, so that its clearing by the start can be seen.
        meetings.setErrorMessage(QStringLiteral("earlier"));
        // Zeroed after the setup, so that the count below belongs to the start alone.
        fixture.stateChanges = 0;

        const auto session = fixture.record(c.given);
        ASSERT_TRUE(session) << c.name;
        EXPECT_EQ(session->target.callApp, c.recorded) << c.name;
        EXPECT_EQ(session->starts, 1) << c.name;
        const auto meeting = fixture.meeting(session->meetingID);
        ASSERT_TRUE(meeting) << c.name;
        EXPECT_EQ(meeting->title.get(), c.title) << c.name;
        // Without a recorded application both source fields stay unset rather than holding empty
        // strings.
        EXPECT_EQ(meeting->sourceAppBundleID.get(),
                  c.recorded ? std::optional(c.recorded->bundleIdentifier) : std::nullopt)
            << c.name;
        EXPECT_EQ(meeting->sourceAppName.get(), c.recorded ? std::optional(c.recorded->displayName) : std::nullopt)
            << c.name;
        EXPECT_EQ(meeting->state(), MeetingState::recording) << c.name;
        EXPECT_EQ(meeting->startedAt.get(), now) << c.name;
        EXPECT_FALSE(meeting->endedAt.get().has_value()) << c.name;
        EXPECT_EQ(meeting->isAutoStopEnabled.get(), c.autoStops) << c.name;
        // Saved before any audio exists.
        EXPECT_TRUE(fixture.saved().find(session->meetingID)) << c.name;

        EXPECT_EQ(meetings.recording(),
                  (ActiveMeetingRecording{session->meetingID, now, c.recorded, c.autoStops, 0}))
            << c.name;
        // With no application to name, the source reads "Meeting", the same word that opens the
        // title.
        EXPECT_EQ(meetings.recordingSourceName(), c.recorded ? c.recorded->displayName : QStringLiteral("Meeting"))
            << c.name;
        // The prompt of the call goes, and so does the earlier message.
        EXPECT_FALSE(meetings.pendingCallPrompt().has_value()) << c.name;
        EXPECT_FALSE(meetings.errorMessage().has_value()) << c.name;
        // Starting, dropping the prompt and clearing the message come to a single state change.
        EXPECT_EQ(fixture.stateChanges, 1) << c.name;

        // A second start while recording does nothing and says nothing.
        fixture.record(slackCall);
        // The fake keeps each session it was asked for, so one entry shows that the second start
        // never reached the transcription service.
        EXPECT_EQ(fixture.services.transcription->sessions.size(), 1u) << c.name;
        EXPECT_EQ(fixture.meetings().size(), 1u) << c.name;
        EXPECT_FALSE(meetings.errorMessage().has_value()) << c.name;
    }
}

// A refused start must leave nothing behind: no session, no meeting in memory or in the store, no
// state change and no timer. Only the message differs. A missing permission or a failed save is
// explained, while notes turned off or a missing engine stay silent.
TEST_F(RecordingTest, StartsThatCannotRecordLeaveNoMeeting)
{
    struct Case {
        const char* name;
        std::function<void(test::MeetingNotesControllerFixture&)> arrange;
        bool withEngine;
        // None where the start is refused without a word.
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"without the microphone",
         [](auto& f) { f.services.captureAuthorization->status = CaptureAuthorizationStatus::denied; }, true,
         QStringLiteral("Allow microphone access in Settings to take meeting notes.")},
        {"with the microphone not yet asked for",
         [](auto& f) { f.services.captureAuthorization->status = CaptureAuthorizationStatus::notDetermined; }, true,
         QStringLiteral("Allow microphone access in Settings to take meeting notes.")},
        {"when the meeting cannot be saved", [](auto& f) { f.failNextSave(); }, true,
         QStringLiteral("Lirva couldn't save the meeting. Try again.")},
        {"with meeting notes off", [](auto& f) { f.preferences->setEnabled(false); }, true, std::nullopt},
        {"without an engine", [](auto&) {}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture fixture;
        MeetingNotesController& meetings = fixture.makeController(c.withEngine);
        fixture.attachStore();
        fixture.preferences->setEnabled(true);
        // Runs after the store is attached and notes are enabled. Earlier, its setEnabled(false)
        // would be undone by the line above, and a failing save could be spent on something other
        // than the start.
        c.arrange(fixture);

        meetings.startRecording(std::nullopt);
        EXPECT_FALSE(meetings.isRecording()) << c.name;
        EXPECT_TRUE(fixture.services.transcription->sessions.empty()) << c.name;
        // Checked in memory as well as in the store: when the save is refused, the new meeting has
        // to be taken out again, not just left unsaved.
        EXPECT_TRUE(fixture.meetings().empty()) << c.name;
        EXPECT_TRUE(fixture.saved().all.empty()) << c.name;
        EXPECT_EQ(meetings.errorMessage(), c.message) << c.name;
        EXPECT_EQ(fixture.stateChanges, 0) << c.name;
        EXPECT_EQ(fixture.timers.pendingCount(), 0u) << c.name;
    }

    // Without a store nothing records either.
    MeetingNotesController& meetings = makeController();
    // Notes are on and the engine is there, which leaves the store as the only thing lacking.
    preferences->setEnabled(true);
    meetings.startRecording(std::nullopt);
    EXPECT_FALSE(meetings.isRecording());
    EXPECT_TRUE(services.transcription->sessions.empty());
}

// The failure arrives through the event loop, after the start has returned, so the test sees the
// recording first as running and then as failed.
TEST_F(RecordingTest, ACaptureThatCannotStartFailsTheMeetingAndTakesItsAudio)
{
    MeetingNotesController& meetings = makeController();
    // The hook sets up each fake session before it starts. This one writes audio and still answers
    // with a failure, which gives the controller a folder to remove.
    services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
        session.writesAudio = true;
        session.startAnswer = tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("X"), false});
    };
    const auto session = record();
    ASSERT_TRUE(session);
    const QUuid id = session->meetingID;
    // The recording shows as running while the capture starts.
    EXPECT_TRUE(meetings.isRecording());
    stateChanges = 0;
    // Two seconds pass before the failure is delivered, so the end date checked below can only be
    // the time of the failure, not that of the start.
    now = now.addSecs(2);

    ASSERT_TRUE(test::waitUntil([&] { return !meetings.isRecording(); }));
    // The user reads the reason inside a sentence, while the meeting keeps the bare reason "X".
    EXPECT_EQ(meetings.errorMessage(), "Meeting notes couldn't start recording: X");
    const auto failed = saved().find(id);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->state(), MeetingState::failed);
    EXPECT_EQ(failed->failureReason.get(), "X");
    EXPECT_EQ(failed->endedAt.get(), now);
    EXPECT_EQ(stateChanges, 1);
    // A failed meeting is never announced as ready.
    EXPECT_FALSE(meetings.readyMeetingID().has_value());
    EXPECT_EQ(meetings.elapsedSeconds(), 0);
    // The session is cancelled, then the folder it made goes.
    ASSERT_TRUE(test::waitUntil([&] { return !hasAudioFolder(id); }));
    // A capture that never started is cancelled, not finished, so no transcript is asked of it.
    EXPECT_EQ(session->cancels, 1);
    EXPECT_EQ(session->finishes, 0);
    EXPECT_EQ(timers.pendingCount(), 0u);
}

// Why the recording ended is what the user reads, whatever becomes of the
// failed meeting's save: stored, waiting for room (and saying so), or kept
// after another refusal; the retry that stores it leaves the message.
TEST_F(RecordingTest, AFailedStartIsToldWhateverBecomesOfTheFailedMeetingsSave)
{
    struct Case {
        const char* name;
        // None lets the save succeed, true refuses it because the disk is full, false refuses it
        // for another cause.
        std::optional<bool> refusedForWantOfRoom;
        bool waits;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        {"saved", std::nullopt, false, std::nullopt},
        {"a full disk", true, true, QStringLiteral("Waiting for disk space. The meeting is saved when there's room.")},
        {"a write error", false, false, std::nullopt},
    };
    const QString startFailed = QStringLiteral("Meeting notes couldn't start recording: X");
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        // The sessions keep their start answers back, so the test delivers the failure itself, at
        // a moment of its choosing, through heldStart.
        f.holdSessionAnswers();
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        // Armed only after the recording has begun. The meeting's first save goes through, and the
        // refusal falls on the save of its failed state.
        if (c.refusedForWantOfRoom) {
            f.failNextSave(*c.refusedForWantOfRoom);
        }
        session->heldStart(tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("X"), false}));
        EXPECT_FALSE(meetings.isRecording()) << c.name;
        EXPECT_EQ(meetings.errorMessage(), startFailed) << c.name;
        // The state changes in memory even when its save was refused; only the stored copy lags
        // behind until the retry.
        EXPECT_EQ(f.meeting(id)->state(), MeetingState::failed) << c.name;
        EXPECT_EQ(meetings.isWaitingToSave(id), c.waits) << c.name;
        EXPECT_EQ(meetings.storageNotice(), c.notice) << c.name;

        // One retry delay is enough for the refused save to be tried again and stored. In the
        // first case nothing waits and the stored state is already failed.
        f.timers.advance(MeetingNotesController::unsavedEndRetryDelay);
        EXPECT_EQ(f.saved().find(id)->state(), MeetingState::failed) << c.name;
        EXPECT_FALSE(meetings.isWaitingToSave(id)) << c.name;
        EXPECT_EQ(meetings.errorMessage(), startFailed) << c.name;
    }
}

// Once the user has stopped, the meeting belongs to the finishing steps. A late start failure must
// neither mark it failed nor cancel the session, since that would throw away a recording already
// being transcribed.
TEST_F(RecordingTest, AStartFailureAfterTheStopIsIgnored)
{
    MeetingNotesController& meetings = makeController();
    services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
        session.writesAudio = true;
        session.holdsAnswers = true;
    };
    const auto session = record();
    ASSERT_TRUE(session);
    // The stop comes while the start is still unanswered, which is the order under test.
    meetings.stopRecording();
    session->heldStart(tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("Stopped early."), true}));

    EXPECT_FALSE(meetings.errorMessage().has_value());
    EXPECT_EQ(meeting(session->meetingID)->state(), MeetingState::finishingTranscript);
    EXPECT_EQ(session->cancels, 0);
    EXPECT_EQ(session->finishes, 1);
}

// Follows two recordings of the same call application, where the first fails while its auto-stop
// is counting down.
TEST_F(RecordingTest, AnAutoStopLeftByAFailedStartDoesNotHoldOffTheNextOne)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    send({zoomCall});
    services.transcription->prepareSession = [](test::FakeRecordingSession& session) { session.holdsAnswers = true; };
    const auto failing = record(zoomCall);
    ASSERT_TRUE(failing);
    // The call ends while the capture starts, and then the start fails.
    send({});
    ASSERT_TRUE(meetings.hasCallEndTask());
    failing->heldStart(tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("X"), false}));
    EXPECT_FALSE(meetings.isRecording());
    // The failure takes the countdown with it. Left in place, it would belong to a recording that
    // no longer exists.
    EXPECT_FALSE(meetings.hasCallEndTask());

    // Replaces the hook that held the answers back, so the next session starts normally.
    services.transcription->prepareSession = [](test::FakeRecordingSession&) {};
    send({zoomCall});
    const auto next = record(zoomCall);
    ASSERT_TRUE(next);
    // Tells the two countdowns apart. An old one would run out 30 s after the first call ended,
    // which is 25 s into the 29 s below; the new one runs out 35 s after this recording began.
    timers.advance(5s);
    send({});
    ASSERT_TRUE(meetings.hasCallEndTask());
    timers.advance(29s);
    EXPECT_TRUE(meetings.isRecording());
    timers.advance(1s);
    EXPECT_FALSE(meetings.isRecording());
    EXPECT_FALSE(meetings.hasCallEndTask());
    EXPECT_EQ(next->finishes, 1);
}

// The countdown runs on the timers alone: the wall clock stands still throughout.
TEST_F(RecordingTest, ARecordedCallStopsThirtySecondsAfterItEndsUnlessItComesBack)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    send({zoomCall});
    const auto stopped = record(zoomCall);
    ASSERT_TRUE(stopped);

    send({});
    // 20 s and then 9 s make 29, still recording; one more second makes 30 and stops it. Had the
    // Slack event restarted the countdown, the stop would fall at 50 s.
    timers.advance(20s);
    // A later event without Zoom does not move the stop.
    send({slackCall});
    timers.advance(9s);
    EXPECT_TRUE(meetings.isRecording());
    timers.advance(1s);
    EXPECT_FALSE(meetings.isRecording());
    EXPECT_EQ(stopped->finishes, 1);
    EXPECT_EQ(meeting(stopped->meetingID)->state(), MeetingState::finishingTranscript);

    // Zoom back within the 30 s: the recording goes on.
    send({zoomCall});
    const auto resumed = record(zoomCall);
    send({});
    // One second short of the stop, the last whole second at which the call can still return in
    // time.
    timers.advance(29s);
    send({zoomCall});
    EXPECT_FALSE(meetings.hasCallEndTask());
    // Well past the old deadline, to show that the countdown was dropped and not merely postponed.
    timers.advance(60s);
    EXPECT_TRUE(meetings.isRecording());
    meetings.stopRecording();

    // A recording of all system audio never stops on call events.
    send({});
    const auto everything = record();
    ASSERT_TRUE(everything);
    // Makes sure the recording really has no application, without which the checks below would
    // prove nothing.
    ASSERT_TRUE(everything->target.isSystemAudio());
    send({zoomCall});
    send({});
    timers.advance(60s);
    EXPECT_TRUE(meetings.isRecording());
    EXPECT_FALSE(meetings.hasCallEndTask());
}

// Elapsed time is the clock's distance from the start date, cut to whole seconds and never below
// 0. It is not a count of ticks.
TEST_F(RecordingTest, TheTickerCountsWholeSecondsAndRefreshesTheNotchOnlyAtTheFirstHour)
{
    MeetingNotesController& meetings = makeController();
    record();
    stateChanges = 0;

    // A start date ahead of the clock reads 0.
    now = now.addMSecs(-1500);
    timers.advance(1s);
    EXPECT_EQ(meetings.elapsedSeconds(), 0);
    // The clock now stands 0.9 s after the start, which must read 0: the fraction is cut off, not
    // rounded up.
    now = now.addMSecs(1500 + 900);
    timers.advance(1s);
    EXPECT_EQ(meetings.elapsedSeconds(), 0);
    // Back to the exact start, so that each pass of the loop below lands on a whole second.
    now = now.addMSecs(-900);

    for (int second = 1; second < 3600; ++second) {
        passSeconds(1);
        // An assertion, not an expectation, so that a first wrong second ends the test instead of
        // reporting thousands.
        ASSERT_EQ(meetings.elapsedSeconds(), second);
    }
    EXPECT_EQ(stateChanges, 0);
    passSeconds(1);
    EXPECT_EQ(meetings.elapsedSeconds(), 3600);
    EXPECT_EQ(stateChanges, 1);
    // Now at 4200 s. The hour was a single change, and the ticks after it add none.
    passSeconds(600);
    EXPECT_EQ(stateChanges, 1);

    // Each pass reads the wall clock, however far it moved.
    now = now.addSecs(100);
    timers.advance(1s);
    EXPECT_EQ(meetings.elapsedSeconds(), 4300);

    meetings.stopRecording();
    EXPECT_EQ(meetings.elapsedSeconds(), 0);
    EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(RecordingTest, AtFourHoursTheRecordingStopsAndSaysWhy)
{
    MeetingNotesController& meetings = makeController();
    const auto session = record();
    ASSERT_TRUE(session);

    // 14399 s is one second short of four hours. A single tick is enough to get there, because the
    // limit is judged by the clock and not by how many ticks ran.
    now = now.addSecs(14399);
    timers.advance(1s);
    EXPECT_TRUE(meetings.isRecording());
    passSeconds(1);
    EXPECT_FALSE(meetings.isRecording());
    // The stop does not clear the message: it comes after it and stays.
    EXPECT_EQ(meetings.errorMessage(), "Meeting notes stopped after 4 hours. Start a new recording to continue.");
    EXPECT_EQ(session->finishes, 1);
    // The local variable hides the fixture's method of the same name, hence the explicit this.
    const auto meeting = this->meeting(session->meetingID);
    EXPECT_EQ(meeting->endedAt.get(), now);
    EXPECT_DOUBLE_EQ(meeting->duration(), 14400);
    EXPECT_EQ(timers.pendingCount(), 0u);
}

// A jot is stamped with the seconds since the recording began and saved at once, so the stored
// copy is looked up after each one. The return value says whether the jot was taken, not whether
// it was saved.
TEST_F(RecordingTest, JotsAreTrimmedStampedAndSavedAsTheyAreTyped)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    EXPECT_FALSE(meetings.addJot(QStringLiteral("not recording")));

    const auto session = record();
    ASSERT_TRUE(session);
    // 90500 ms after the start gives the stamp 90.5: jots keep the fraction that the elapsed
    // seconds drop.
    now = now.addMSecs(90500);
    // Nothing is left after trimming, so it is refused and adds nothing to the count.
    EXPECT_FALSE(meetings.addJot(QStringLiteral("  \n\t ")));
    EXPECT_TRUE(meetings.addJot(QStringLiteral(" a b \n")));
    EXPECT_EQ(meetings.recording()->jotCount, 1);
    const auto stored = saved().find(session->meetingID);
    ASSERT_TRUE(stored);
    // Only the ends are trimmed; the space inside "a b" stays.
    EXPECT_EQ(stored->jots(), (std::vector<MeetingJot>{{QStringLiteral("a b"), 90.5}}));

    // A jot whose save fails is kept, says so, and is saved with the next
    // save; the recording goes on.
    failNextSaveForWantOfRoom();
    EXPECT_TRUE(meetings.addJot(QStringLiteral("kept")));
    EXPECT_EQ(meetings.errorMessage(), "The disk is full. Your note is kept and saved when there's room.");
    EXPECT_EQ(meetings.recording()->jotCount, 2);
    EXPECT_TRUE(meetings.isRecording());
    EXPECT_EQ(meeting(session->meetingID)->jots().size(), 2u);
    EXPECT_TRUE(meetings.addJot(QStringLiteral("after")));
    EXPECT_EQ(meetings.recording()->jotCount, 3);
    // The save of "after" carries "kept" along with it: three jots stored, and the message about
    // the full disk goes.
    EXPECT_EQ(saved().find(session->meetingID)->jots().size(), 3u);
    EXPECT_EQ(meetings.errorMessage(), std::nullopt);
}

// The capture reports audio it cannot write (the disk is full): the
// controller says so from the next pass of the ticker until the capture
// writes again, and never once the recording has ended.
TEST_F(RecordingTest, AudioTheCaptureCannotWriteIsReportedWhileItLasts)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    const auto session = record();
    ASSERT_TRUE(session);
    // Counts the signals, to show that one is sent per change and not per tick.
    QSignalSpy changes(&meetings, &MeetingNotesController::audioUnsavedChanged);
    passSeconds(1);
    EXPECT_FALSE(meetings.isAudioUnsaved());
    EXPECT_EQ(meetings.storageNotice(), std::nullopt);

    // Nothing is announced by the session itself; the controller finds out when its next tick
    // asks.
    session->losesAudio = true;
    passSeconds(1);
    EXPECT_TRUE(meetings.isAudioUnsaved());
    EXPECT_EQ(meetings.storageNotice(),
              "The disk is full. Lirva isn't saving this meeting's audio until there's room.");
    passSeconds(2);
    EXPECT_EQ(changes.count(), 1);

    session->losesAudio = false;
    passSeconds(1);
    EXPECT_FALSE(meetings.isAudioUnsaved());
    EXPECT_EQ(changes.count(), 2);

    session->losesAudio = true;
    passSeconds(1);
    ASSERT_TRUE(meetings.isAudioUnsaved());
    // Stopping withdraws the notice at once, without waiting for a tick, which would not come any
    // more.
    meetings.stopRecording();
    EXPECT_FALSE(meetings.isAudioUnsaved());
    EXPECT_EQ(meetings.storageNotice(), std::nullopt);
}

// Audio the capture cannot write is told as a full disk only when the disk
// has no room for it (no block, or the quota used up); a write that fails
// otherwise is told without a word about the disk. The notice follows the
// cause from one pass of the ticker to the next.
TEST_F(RecordingTest, AudioTheCaptureCannotWriteIsToldAsAFullDiskOnlyForWantOfRoom)
{
    const QString fullDisk =
        QStringLiteral("The disk is full. Lirva isn't saving this meeting's audio until there's room.");
    const QString writeFailed =
        QStringLiteral("Lirva can't save this meeting's audio. The transcript still includes it.");
    struct Case {
        const char* name;
        int error;
        // What isAudioUnsaved answers. It is true only for want of room, so it stays false for
        // other failures even though audio is being lost.
        bool unsaved;
        QString notice;
    };
    const Case cases[] = {
        {"no space left", ENOSPC, true, fullDisk},
        {"the quota used up", EDQUOT, true, fullDisk},
        {"an input/output error", EIO, false, writeFailed},
        {"a file too large", EFBIG, false, writeFailed},
        {"a read-only file system", EROFS, false, writeFailed},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.attachStore();
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        QSignalSpy changes(&meetings, &MeetingNotesController::audioUnsavedChanged);
        session->lostAudioError = c.error;
        session->losesAudio = true;
        // The same step as passSeconds, on the case's own clock and timers.
        f.now = f.now.addSecs(1);
        f.timers.advance(1s);
        EXPECT_EQ(meetings.isAudioUnsaved(), c.unsaved) << c.name;
        EXPECT_EQ(meetings.storageNotice(), c.notice) << c.name;
        // The signal is sent for the other failures too, where isAudioUnsaved stays false. Whoever
        // shows the notice must read it again on the signal and not look at the flag alone.
        EXPECT_EQ(changes.count(), 1) << c.name;

        // The cause changes while the audio is still lost.
        session->lostAudioError = c.unsaved ? EIO : ENOSPC;
        f.now = f.now.addSecs(1);
        f.timers.advance(1s);
        EXPECT_EQ(meetings.isAudioUnsaved(), !c.unsaved) << c.name;
        EXPECT_EQ(meetings.storageNotice(), c.unsaved ? writeFailed : fullDisk) << c.name;
        EXPECT_EQ(changes.count(), 2) << c.name;

        session->losesAudio = false;
        f.now = f.now.addSecs(1);
        f.timers.advance(1s);
        EXPECT_FALSE(meetings.isAudioUnsaved()) << c.name;
        EXPECT_EQ(meetings.storageNotice(), std::nullopt) << c.name;
        EXPECT_EQ(changes.count(), 3) << c.name;
    }
}

}  // namespace
