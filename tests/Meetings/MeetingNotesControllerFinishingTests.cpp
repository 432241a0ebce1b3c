// After the stop: the transcript from the session or the saved files, the
// audio's removal, the notes and how a meeting ends, over scripted fakes.

#include "Meetings/MeetingNotesController.hpp"

#include "MeetingNotesControllerFixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// The two segments tell the sources of a transcript apart: several tests below let the live
// session hear both and the saved files hold just this one, so the stored segments show which
// source was used.
const TranscriptSegment hello{MeetingSpeaker::them, 1, 2.5, QStringLiteral("Hello there.")};
const TranscriptSegment reply{MeetingSpeaker::me, 3, 4, QStringLiteral("Hi.")};

// Passes the title through untouched, whether missing, blank or padded, and keeps the rest fixed.
// Tests queue the result as the generator's next answer or hand it to a request the generator is
// holding.
MeetingNotesContent notesTitled(std::optional<QString> title)
{
    MeetingNotesContent notes;
    notes.title = std::move(title);
    notes.summary = QStringLiteral("They said hello.");
    notes.actionItems = {{QStringLiteral("Send deck"), QStringLiteral("Ana")}};
    return notes;
}

// The inner text "Broken." must not reach the user: the case that uses this expects the
// controller's own sentence as the meeting's reason.
MeetingNotesGenerating::Result generationFailure()
{
    return tl::make_unexpected(MeetingNotesGenerationFailure(
        LanguageModelError{LanguageModelError::Kind::failed, QStringLiteral("Broken.")}));
}

MeetingTranscriptionFailure failure(const char* message)
{
    return MeetingTranscriptionFailure{QString::fromLatin1(message), false};
}

// Tells when a wait may stop. The states for finishing the transcript and generating notes count
// as still under way. A failed meeting counts as ended, so a test that expected another end stops
// at its state check, which names the difference, instead of running out the wait.
bool hasEnded(const Meeting& meeting)
{
    const MeetingState state = meeting.state();
    return state == MeetingState::ready || state == MeetingState::transcriptOnly || state == MeetingState::failed;
}

// Tests that follow one meeting use the fixture this class inherits. Those that run a table build
// a separate fixture inside the loop, so queued answers, request counts, the clock and the ready
// meeting of one case cannot reach the next.
class FinishingTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {
protected:
    /// Records until stopped, with the session answering `finished`; the meeting.
    std::shared_ptr<Meeting> recordAndStop(MeetingRecordingSession::FinishResult finished,
                                           const QStringList& jots = {})
    {
        // Has to be set before record(), because it prepares the session that call creates. The
        // answer is captured by value: the function stays in the fake after this helper has
        // returned.
        services.transcription->prepareSession = [finished](test::FakeRecordingSession& session) {
            session.writesAudio = true;
            session.finishAnswer = finished;
        };
        const auto session = record();
        if (!session) {
            ADD_FAILURE() << "nothing records";
            return nullptr;
        }
        for (const QString& jot : jots) {
            EXPECT_TRUE(controller->addJot(jot));
        }
        controller->stopRecording();
        // Returned straight after the stop, without waiting for the transcript or the notes. The
        // caller waits for the state it needs.
        return meeting(session->meetingID);
    }
};

TEST_F(FinishingTest, AMeetingEndsByWhatWasSaidAndTypedAndBecomesTheReadyMeeting)
{
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> said;
        QStringList typed;
        MeetingNotesModelAvailability availability;
        // The answer queued for the generator; without a value nothing is queued, which suits the
        // cases that must not ask for notes.
        std::optional<MeetingNotesGenerating::Result> generated;
        MeetingState state;
        std::optional<QString> reason;
        // How many requests the generator must have received. A request that fails still counts,
        // so the failing generator has 1 and the unavailable model 0.
        std::size_t generations;
    };
    const auto available = MeetingNotesModelAvailability::available();
    // One jot is enough to ask for notes, even with no speech. Three cases end with a transcript
    // only and differ in their reason: nothing to summarise, the model's own words for being
    // unavailable, or a general sentence when the generator was asked and failed.
    const Case cases[] = {
        {"nothing said or typed", {}, {}, available, std::nullopt, MeetingState::transcriptOnly,
         QStringLiteral("No speech was detected."), 0},
        {"one jot and no speech", {}, {QStringLiteral("Ask Ana")}, available, notesTitled(std::nullopt),
         MeetingState::ready, std::nullopt, 1},
        {"speech and notes", {hello, reply}, {}, available, notesTitled(std::nullopt), MeetingState::ready,
         std::nullopt, 1},
        {"the notes model unavailable", {hello}, {},
         MeetingNotesModelAvailability::unavailable(
             QStringLiteral("Turn on the on-device notes model to generate notes.")),
         std::nullopt, MeetingState::transcriptOnly,
         QStringLiteral("Turn on the on-device notes model to generate notes."), 0},
        {"the generator failing", {hello}, {}, available, generationFailure(), MeetingState::transcriptOnly,
         QStringLiteral("Notes couldn't be generated. Try again."), 1},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.services.notesGenerator->available = c.availability;
        if (c.generated) {
            f.services.notesGenerator->answers.push_back(*c.generated);
        }
        f.services.transcription->prepareSession = [&c](test::FakeRecordingSession& session) {
            session.writesAudio = true;
            session.finishAnswer = c.said;
        };
        // The availability, the answers and the session's script are all in place by now, since
        // the fakes may be asked from the moment the recording starts.
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        for (const QString& jot : c.typed) {
            ASSERT_TRUE(meetings.addJot(jot)) << c.name;
        }
        meetings.stopRecording();
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*f.meeting(id)); })) << c.name;

        // Looks at what the store holds, not at the meeting the controller has in memory. The two
        // differ after a refused save, so a check on the shown meeting would not prove that
        // anything was stored.
        const auto ended = f.saved().find(id);
        ASSERT_TRUE(ended) << c.name;
        EXPECT_EQ(ended->state(), c.state) << c.name;
        EXPECT_EQ(ended->failureReason.get(), c.reason) << c.name;
        EXPECT_EQ(ended->segments(), c.said) << c.name;
        EXPECT_EQ(ended->jots().size(), std::size_t(c.typed.size())) << c.name;
        // Notes exist exactly when the meeting is ready; a meeting that ends with its transcript
        // only must not carry empty ones.
        EXPECT_EQ(ended->notes().has_value(), c.state == MeetingState::ready) << c.name;
        EXPECT_EQ(f.services.notesGenerator->requests.size(), c.generations) << c.name;
        // Both kinds of ending raise the notch's notice.
        EXPECT_EQ(meetings.readyMeetingID(), id) << c.name;
        EXPECT_EQ(meetings.readyMeetingState(), c.state) << c.name;
        // Reading the model's availability records it; nothing to summarise reads nothing.
        EXPECT_EQ(meetings.notesModelAvailability(),
                  c.said.empty() && c.typed.isEmpty() ? std::nullopt : std::optional(c.availability))
            << c.name;
        EXPECT_FALSE(meetings.errorMessage().has_value()) << c.name;
        // An empty transcript is a finished transcript too: the audio also goes in the first two
        // cases, where nothing was said.
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
    }
}

// A live transcript that missed some of the audio would say less than the
// files hold: it fails like one that broke, and the audio goes only with a
// transcript of the files.
TEST_F(FinishingTest, ASessionThatCannotFinishFallsBackOnTheSavedFiles)
{
    const MeetingTranscriptionFailure broke = failure("The recognizer stopped.");
    const MeetingTranscriptionFailure missedAudio{
        QStringLiteral("Some of the recording couldn't be transcribed while it was made."), false};
    struct Case {
        const char* name;
        MeetingTranscriptionFailure live;
        // What the transcription of the saved files answers. Without a value no answer is queued
        // and the fake fails, and its message is the "No audio." that ends the expected reason.
        std::optional<std::vector<TranscriptSegment>> filesSay;
        MeetingState state;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"the files transcribe: as if nothing had failed", broke, std::vector<TranscriptSegment>{hello},
         MeetingState::ready, std::nullopt},
        {"the files fail too: the audio stays, and the reason says why", broke, std::nullopt, MeetingState::failed,
         QStringLiteral("The recording couldn't be transcribed. No audio.")},
        {"the live transcript missed audio, the files transcribe", missedAudio, std::vector<TranscriptSegment>{hello},
         MeetingState::ready, std::nullopt},
        {"the live transcript missed audio, the files fail", missedAudio, std::nullopt, MeetingState::failed,
         QStringLiteral("The recording couldn't be transcribed. No audio.")},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        // Queued for the failing cases as well. There it must stay unused, which the check for no
        // requests confirms.
        f.services.notesGenerator->answers.push_back(notesTitled(std::nullopt));
        if (c.filesSay) {
            f.services.transcription->transcriptAnswers.push_back(*c.filesSay);
        }
        f.services.transcription->prepareSession = [&c](test::FakeRecordingSession& session) {
            session.writesAudio = true;
            session.finishAnswer = tl::make_unexpected(c.live);
        };
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        // Cleared after the recording has started, so that the count further down holds just the
        // stop and what follows it.
        f.stateChanges = 0;
        meetings.stopRecording();
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*f.meeting(id)); })) << c.name;

        // The files are read once, and from this meeting's own folder; a failure does not start a
        // second attempt by itself.
        EXPECT_EQ(f.services.transcription->transcribedFolders, std::vector<QString>{f.audioFolder(id)}) << c.name;
        const auto ended = f.saved().find(id);
        EXPECT_EQ(ended->state(), c.state) << c.name;
        // The reason comes from the files' failure. The live session's message, such as "The
        // recognizer stopped.", is dropped, because the fallback replaced that attempt.
        EXPECT_EQ(ended->failureReason.get(), c.reason) << c.name;
        EXPECT_EQ(ended->segments(), c.filesSay.value_or(std::vector<TranscriptSegment>{})) << c.name;
        // With neither transcript the audio is the sole record of the meeting, so it stays. In the
        // other cases the files' transcript is saved and the folder goes.
        EXPECT_EQ(f.hasAudioFolder(id), c.state == MeetingState::failed) << c.name;
        if (c.state == MeetingState::failed) {
            // A failed meeting raises no notice, and the generator never hears of it.
            EXPECT_FALSE(meetings.readyMeetingID().has_value()) << c.name;
            EXPECT_TRUE(f.services.notesGenerator->requests.empty()) << c.name;
            EXPECT_FALSE(meetings.errorMessage().has_value()) << c.name;
            // The stop and the failure each refresh the notch.
            EXPECT_EQ(f.stateChanges, 2) << c.name;
        } else {
            EXPECT_EQ(meetings.readyMeetingID(), id) << c.name;
        }
    }
}

TEST_F(FinishingTest, TheNotesTitleReplacesOnlyADefaultTitle)
{
    struct Case {
        const char* name;
        std::optional<QString> renamed;
        std::optional<QString> notesTitle;
        bool takesNotesTitle;
    };
    // The title is trimmed before it is judged: "  Q3 planning\n" becomes "Q3 planning", while "
    // \n " becomes nothing and counts as no title.
    const Case cases[] = {
        {"a default title takes the notes' title, trimmed", std::nullopt, QStringLiteral("  Q3 planning\n"), true},
        {"a title the user gave stays", QStringLiteral("Budget"), QStringLiteral("Q3 planning"), false},
        {"a blank notes title is no title", std::nullopt, QStringLiteral(" \n "), false},
        {"notes without a title", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.services.notesGenerator->answers.push_back(notesTitled(c.notesTitle));
        f.services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
            session.finishAnswer = std::vector<TranscriptSegment>{hello};
        };
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const auto recorded = f.meeting(session->meetingID);
        // Copied now, because the rename and the notes both change the title of this same meeting.
        const QString defaultTitle = recorded->title;
        if (c.renamed) {
            // The rename comes during the recording, long before the notes. The controller has to
            // see at the end that the title is no longer the default one.
            meetings.renameMeeting(*recorded, *c.renamed);
        }
        meetings.stopRecording();
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*recorded); })) << c.name;
        // The first case expects the notes' title, the second falls to "Budget", and the last two
        // have no rename and fall to the default title saved above.
        const QString expected =
            c.takesNotesTitle ? QStringLiteral("Q3 planning") : c.renamed.value_or(defaultTitle);
        EXPECT_EQ(f.saved().find(session->meetingID)->title.get(), expected) << c.name;
    }
}

TEST_F(FinishingTest, TheAudioGoesOnceTheTranscriptIsSavedAndStaysWhenThatSaveFails)
{
    MeetingNotesController& meetings = makeController();
    // Holding the answer stops the first meeting between its two saves: the transcript is stored,
    // the notes are not there yet. That is the moment at which the audio must already be gone.
    services.notesGenerator->holdsAnswers = true;
    const auto generating = recordAndStop(std::vector<TranscriptSegment>{hello});
    ASSERT_TRUE(generating);
    const QUuid generatingID = generating->id;
    ASSERT_TRUE(test::waitUntil([&] { return generating->state() == MeetingState::generatingNotes; }));
    EXPECT_EQ(saved().find(generatingID)->segments(), std::vector<TranscriptSegment>{hello});
    EXPECT_FALSE(hasAudioFolder(generatingID));

    // The second recording holds its answers, so the test decides when the transcript arrives and
    // can set up the refused save just before it.
    services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
        session.writesAudio = true;
        session.holdsAnswers = true;
    };
    const auto session = record();
    ASSERT_TRUE(session);
    const QUuid id = session->meetingID;
    session->heldStart({});
    meetings.stopRecording();
    stateChanges = 0;
    // Armed after the stop, whose own save has gone through. Armed earlier, it would hit that save
    // and the transcript would be stored.
    failNextSaveForWantOfRoom();
    session->heldFinish(std::vector<TranscriptSegment>{hello});

    // Nothing the user could try again: the meeting itself says what happens.
    EXPECT_EQ(meetings.errorMessage(), std::nullopt);
    EXPECT_TRUE(hasAudioFolder(id));
    // The store keeps it as last saved, for the next launch to take up; the
    // page shows it ended, with its transcript, waiting to be saved.
    EXPECT_EQ(saved().find(id)->state(), MeetingState::finishingTranscript);
    // The store has no transcript while the meeting in memory shows one. This is why the audio has
    // to stay: after a crash it would be all there is to work from.
    EXPECT_TRUE(saved().find(id)->segments().empty());
    EXPECT_EQ(meeting(id)->state(), MeetingState::finishingTranscript);
    EXPECT_EQ(meeting(id)->failureReason.get(), std::nullopt);
    EXPECT_TRUE(meeting(id)->endedAt.get().has_value());
    EXPECT_EQ(meeting(id)->segments(), std::vector<TranscriptSegment>{hello});
    EXPECT_TRUE(meetings.isWaitingToSave(id));
    EXPECT_EQ(meetings.storageNotice(), MeetingNotesController::waitingForRoomMessage);
    // The one request belongs to the first meeting, still held. Notes for the second are not asked
    // for until its transcript is stored.
    EXPECT_EQ(services.notesGenerator->requests.size(), 1u);
    EXPECT_EQ(meetings.readyMeetingID(), std::nullopt);
    // The count was cleared after the stop, so 0 means that the refused save did not refresh the
    // notch.
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(FinishingTest, AfterAFailedSaveOnStopTheMeetingStillKeepsItsEnd)
{
    MeetingNotesController& meetings = makeController();
    const auto session = record();
    ASSERT_TRUE(session);
    const QUuid id = session->meetingID;
    const QDateTime started = now;
    // Moves the clock so that the end differs from the start; the meeting must last exactly these
    // 60 seconds.
    now = now.addSecs(60);
    // Refuses one save, the stop's. The save that follows with the transcript goes through and has
    // to carry the end time that the first one could not store.
    failNextSaveForWantOfRoom();
    meetings.stopRecording();
    EXPECT_EQ(meetings.errorMessage(), std::nullopt);
    EXPECT_FALSE(meetings.isRecording());

    ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*meeting(id)); }));
    // An hour passes before the duration is read. It must come from the stored end and stay 60;
    // measured against the clock it would be 3660.
    now = now.addSecs(3600);
    const auto ended = saved().find(id);
    EXPECT_EQ(ended->state(), MeetingState::transcriptOnly);
    EXPECT_EQ(ended->startedAt.get(), started);
    EXPECT_EQ(ended->endedAt.get(), started.addSecs(60));
    EXPECT_DOUBLE_EQ(ended->duration(now), 60);
}

// A full disk: from the stop on, the saves that fail never leave the
// meeting reading "Recording" with a duration that grows, the user reads
// why, and the next launch finishes whatever the store and the disk hold.
TEST_F(FinishingTest, SavesThatFailFromTheStopOnLeaveTheMeetingEndedAndTheNextLaunchFinishesIt)
{
    struct Case {
        const char* name;
        bool failsStop;
        bool failsTranscript;
        bool failsResult;
        // The last state the store accepted. If the stop's save is refused too, the store still
        // says that the meeting is recording, although the user sees it ended.
        MeetingState stored;
    };
    const Case cases[] = {
        {"the stop and the transcript", true, true, false, MeetingState::recording},
        {"the transcript", false, true, false, MeetingState::finishingTranscript},
        {"the finished meeting", false, false, true, MeetingState::generatingNotes},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        // With the session and the generator both holding their answers, each step happens when
        // the test calls for it, so a refusal can be aimed at one particular save.
        f.holdSessionAnswers();
        f.services.notesGenerator->holdsAnswers = true;
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        session->heldStart({});
        const QDateTime stoppedAt = f.now.addSecs(20);
        f.now = stoppedAt;

        if (c.failsStop) {
            // An armed refusal is used up by the next save. The first case therefore arms one here
            // for the stop and another after it for the transcript.
            f.failNextSaveForWantOfRoom();
        }
        meetings.stopRecording();
        if (c.failsTranscript) {
            f.failNextSaveForWantOfRoom();
        }
        session->heldFinish(std::vector<TranscriptSegment>{hello});
        if (c.failsResult) {
            // The request is there as soon as the finish has been answered, with no wait: the
            // transcript was saved and the notes asked for within that call.
            ASSERT_EQ(f.services.notesGenerator->held.size(), 1u) << c.name;
            f.failNextSaveForWantOfRoom();
            // Answering the held request makes the controller save the finished meeting, and that
            // save is the one refused.
            f.services.notesGenerator->held.front()(notesTitled(std::nullopt));
        }

        const auto shown = f.meeting(id);
        // An hour later the duration must still be the 20 seconds up to the stop, not 3620.
        f.now = f.now.addSecs(3600);
        EXPECT_FALSE(meetings.isRecording()) << c.name;
        // Shown as it would be stored, and waiting: never "failed".
        EXPECT_EQ(shown->state(), c.failsResult ? MeetingState::ready : MeetingState::finishingTranscript) << c.name;
        EXPECT_EQ(shown->failureReason.get(), std::nullopt) << c.name;
        EXPECT_EQ(shown->segments(), std::vector<TranscriptSegment>{hello}) << c.name;
        EXPECT_TRUE(meetings.isWaitingToSave(id)) << c.name;
        EXPECT_EQ(shown->endedAt.get(), stoppedAt) << c.name;
        EXPECT_DOUBLE_EQ(shown->duration(f.now), 20) << c.name;
        EXPECT_EQ(meetings.errorMessage(), std::nullopt) << c.name;
        EXPECT_FALSE(meetings.readyMeetingID().has_value()) << c.name;
        // The shown meeting is ahead of the stored one in each case, and the next launch has just
        // the stored one to go by.
        EXPECT_EQ(f.saved().find(id)->state(), c.stored) << c.name;
        // The audio goes only with a saved transcript.
        EXPECT_EQ(f.hasAudioFolder(id), c.failsTranscript) << c.name;

        // The next launch.
        f.services.transcription->transcriptAnswers.push_back(std::vector<TranscriptSegment>{hello});
        // From here the generator answers by itself, as the new controller asks for notes anew.
        // The held request belongs to the first controller.
        f.services.notesGenerator->holdsAnswers = false;
        f.services.notesGenerator->answers.push_back(notesTitled(std::nullopt));
        MeetingNotesController& next = f.makeController();
        // The store has to be attached before the recovery, which looks there for meetings that
        // did not finish.
        f.attachStore();
        next.recoverInterruptedMeetings();
        ASSERT_TRUE(test::waitUntil([&] { return next.readyMeetingID() == id; })) << c.name;
        const auto finished = f.saved().find(id);
        EXPECT_EQ(finished->state(), MeetingState::ready) << c.name;
        // The first two cases get this from the saved files, the third from the store, where the
        // transcript was already saved before its audio was removed.
        EXPECT_EQ(finished->segments(), std::vector<TranscriptSegment>{hello}) << c.name;
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
    }
}

// A full disk at the end of a recording: the end is saved again after a
// while, however often that fails, and once the store takes it the meeting
// is finished without waiting for the next launch. The live transcript
// heard the whole call while the files may hold only what reached the disk:
// it is the one saved, and the files are not transcribed again.
TEST_F(FinishingTest, AnEndThatCouldNotBeSavedKeepsTheLiveTranscriptAndIsFinishedOnceThereIsRoom)
{
    // Longer than what the files will be scripted to say below, so that using the files by mistake
    // would show as a missing reply.
    const std::vector<TranscriptSegment> wholeCall{hello, reply};
    struct Case {
        const char* name;
        bool failsStop;
    };
    const Case cases[] = {
        {"the stop and the transcript fail", true},
        {"the transcript fails", false},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.holdSessionAnswers();
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        session->heldStart({});
        if (c.failsStop) {
            f.failNextSaveForWantOfRoom();
        }
        meetings.stopRecording();
        // With a refused stop this is the second refusal in a row. Otherwise the stop has been
        // stored and this is the first.
        f.failNextSaveForWantOfRoom();
        session->heldFinish(wholeCall);
        // The transcript's save would have stored the end as well; since it is refused, the store
        // stays where the stop left it.
        EXPECT_EQ(f.saved().find(id)->state(), c.failsStop ? MeetingState::recording : MeetingState::finishingTranscript)
            << c.name;
        EXPECT_EQ(f.meeting(id)->segments(), wholeCall) << c.name;
        EXPECT_EQ(meetings.waitingMeetingIDs(), QSet<QUuid>{id}) << c.name;

        // Still no room.
        f.failNextSaveForWantOfRoom();
        // Runs the retry by moving the fixture's timers, without real waiting. The refusal had to
        // be armed first, because the retry saves as soon as its time has come.
        f.timers.advance(MeetingNotesController::unsavedEndRetryDelay);
        EXPECT_TRUE(f.saved().find(id)->segments().empty()) << c.name;
        EXPECT_EQ(f.meeting(id)->state(), MeetingState::finishingTranscript) << c.name;
        // A failed retry must not lose the live transcript: it exists in memory alone until a save
        // succeeds.
        EXPECT_EQ(f.meeting(id)->segments(), wholeCall) << c.name;
        EXPECT_TRUE(meetings.isWaitingToSave(id)) << c.name;
        EXPECT_TRUE(f.hasAudioFolder(id)) << c.name;

        // The files hold only the start of the call.
        f.services.transcription->transcriptAnswers.push_back(std::vector<TranscriptSegment>{hello});
        f.services.notesGenerator->answers.push_back(notesTitled(std::nullopt));
        // Created while the meeting is already waiting, so the one change it counts further down
        // is the meeting leaving the wait.
        QSignalSpy waitingChanges(&meetings, &MeetingNotesController::waitingMeetingsChanged);
        // The refused retry must have set up another one, or this second step forward would do
        // nothing.
        f.timers.advance(MeetingNotesController::unsavedEndRetryDelay);
        ASSERT_TRUE(test::waitUntil([&] { return meetings.readyMeetingID() == id; })) << c.name;
        const auto finished = f.saved().find(id);
        EXPECT_EQ(finished->state(), MeetingState::ready) << c.name;
        EXPECT_EQ(finished->segments(), wholeCall) << c.name;
        // A files' transcript was queued above, so a needless transcription would have succeeded.
        // The empty list shows that none was asked for.
        EXPECT_TRUE(f.services.transcription->transcribedFolders.empty()) << c.name;
        EXPECT_EQ(f.services.notesGenerator->requests.size(), 1u) << c.name;
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
        EXPECT_TRUE(meetings.waitingMeetingIDs().isEmpty()) << c.name;
        EXPECT_EQ(waitingChanges.count(), 1) << c.name;
        EXPECT_EQ(meetings.storageNotice(), std::nullopt) << c.name;
        EXPECT_EQ(meetings.errorMessage(), std::nullopt) << c.name;
    }
}

// The store is shared: another feature's failed save rolls the waiting
// meeting back with its own changes, and its next save stores the meeting.
// The meeting keeps what it shows through the one and is finished after
// the other, without waiting for its own retry.
TEST_F(FinishingTest, AnotherFeaturesRollbackKeepsAWaitingMeetingAndItsSaveFinishesIt)
{
    MeetingNotesController& meetings = makeController();
    services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
        session.writesAudio = true;
        session.holdsAnswers = true;
    };
    const auto session = record();
    ASSERT_TRUE(session);
    const QUuid id = session->meetingID;
    session->heldStart({});
    meetings.stopRecording();
    // The stop has been stored, so this refusal falls on the transcript's save and leaves the
    // meeting waiting.
    failNextSaveForWantOfRoom();
    session->heldFinish(std::vector<TranscriptSegment>{hello, reply});
    ASSERT_TRUE(meetings.isWaitingToSave(id));

    ModelContext& context = store->mainContext();
    // Stands for another feature giving up its own changes in the shared context, which drops the
    // unsaved transcript along with them. The controller has to put it back, as the next checks
    // require.
    context.rollback();
    EXPECT_EQ(meeting(id)->state(), MeetingState::finishingTranscript);
    // The extra parentheses are needed: braces do not shield a comma from the macro, which would
    // otherwise see three arguments.
    EXPECT_EQ(meeting(id)->segments(), (std::vector<TranscriptSegment>{hello, reply}));
    EXPECT_TRUE(meetings.isWaitingToSave(id));

    // Queued before the save, because storing the meeting lets the controller go on to the notes
    // without a retry.
    services.notesGenerator->answers.push_back(notesTitled(std::nullopt));
    // No timer is moved in this test. This save, made outside the controller, is what stores the
    // meeting and ends its wait.
    ASSERT_TRUE(context.save().has_value());
    EXPECT_FALSE(meetings.isWaitingToSave(id));
    ASSERT_TRUE(test::waitUntil([&] { return meetings.readyMeetingID() == id; }));
    EXPECT_EQ(saved().find(id)->segments(), (std::vector<TranscriptSegment>{hello, reply}));
    EXPECT_TRUE(services.transcription->transcribedFolders.empty());
    EXPECT_FALSE(hasAudioFolder(id));
}

// A meeting whose notes could not be stored waits showing them and becomes
// the ready meeting once stored; one that failed shows as waiting, then
// failed with its reason.
TEST_F(FinishingTest, AWaitingEndBecomesTheReadyMeetingOrItsFailureOnceStored)
{
    struct Case {
        const char* name;
        MeetingRecordingSession::FinishResult live;
        bool transcribes;
        MeetingState state;
        // Whether the meeting must raise the ready notice. It also chooses which held answer the
        // test releases with a refused save: the notes or the files' transcription.
        bool ready;
    };
    const Case cases[] = {
        {"notes", std::vector<TranscriptSegment>{hello}, true, MeetingState::ready, true},
        {"a transcription that failed",
         tl::make_unexpected(failure("The recognizer stopped.")), false, MeetingState::failed, false},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.services.notesGenerator->holdsAnswers = true;
        // Matters to the failure case alone: the live answer fails at once, and the files' answer
        // is held until the refusal has been armed.
        f.services.transcription->holdsTranscripts = true;
        f.services.transcription->prepareSession = [&c](test::FakeRecordingSession& session) {
            session.writesAudio = true;
            session.finishAnswer = c.live;
        };
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        // Created before the stop, so it sees the meeting both enter and leave the wait: two
        // changes in all.
        QSignalSpy waitingChanges(&meetings, &MeetingNotesController::waitingMeetingsChanged);
        meetings.stopRecording();
        if (c.ready) {
            // This session answers by itself, so the test has to wait for the request to reach the
            // generator before it can answer it.
            ASSERT_TRUE(test::waitUntil([&] { return f.services.notesGenerator->held.size() == 1; })) << c.name;
            f.failNextSaveForWantOfRoom();
            f.services.notesGenerator->held.front()(notesTitled(std::nullopt));
        } else {
            // The files' transcription fails too, and the failure cannot be stored yet.
            ASSERT_TRUE(test::waitUntil([&] { return !f.services.transcription->heldTranscripts.empty(); }))
                << c.name;
            // Armed as late as possible: saves made while the controller falls back to the files
            // must still go through.
            f.failNextSaveForWantOfRoom();
            f.services.transcription->heldTranscripts.front()(
                tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("No audio."), false}));
        }
        ASSERT_TRUE(test::waitUntil([&] { return meetings.isWaitingToSave(id); })) << c.name;
        // The failed meeting already shows as failed while it waits, although the store does not
        // know it yet.
        EXPECT_EQ(f.meeting(id)->state(), c.state) << c.name;
        EXPECT_FALSE(meetings.readyMeetingID().has_value()) << c.name;

        f.timers.advance(MeetingNotesController::unsavedEndRetryDelay);
        // One retry is enough and ends the wait within the call that moves the timers.
        EXPECT_FALSE(meetings.isWaitingToSave(id)) << c.name;
        EXPECT_EQ(f.saved().find(id)->state(), c.state) << c.name;
        ASSERT_TRUE(test::waitUntil([&] { return meetings.readyMeetingID().has_value() == c.ready; })) << c.name;
        if (c.ready) {
            EXPECT_EQ(meetings.readyMeetingID(), id) << c.name;
            EXPECT_EQ(meetings.readyMeetingState(), MeetingState::ready) << c.name;
        }
        EXPECT_EQ(waitingChanges.count(), 2) << c.name;
    }
}

// A save after the stop that the store refuses is kept and saved again
// whatever the cause. Only a full disk makes the meeting wait for room and
// say so; any other refusal says the save failed, never that the disk is
// full. A retry refused for another cause than the save before it says what
// keeps the meeting out now, and the message goes once it is stored.
TEST_F(FinishingTest, ARefusedSaveAfterTheStopSaysWhyAndTheRetryStoresIt)
{
    // Both sentences are written out instead of being taken from the controller, so a change in
    // what the user reads fails here.
    const QString waitingForRoom = QStringLiteral("Waiting for disk space. The meeting is saved when there's room.");
    const QString saveFailed = QStringLiteral("Lirva couldn't save the meeting. Try again.");
    /// What the meeting and the controller say about a refused save.
    struct Told {
        // These are separate signs: the wait and its notice go together and speak of disk space,
        // while the error message speaks of a failed save.
        bool waits;
        std::optional<QString> notice;
        std::optional<QString> message;
    };
    // The two causes exclude each other on a first refusal: a full disk gives a wait and a notice
    // without a message, another error gives a message alone.
    const Told fullDisk{true, waitingForRoom, std::nullopt};
    const Told writeError{false, std::nullopt, saveFailed};
    struct Case {
        const char* name;
        /// The refused save: the transcript's, or the finished meeting's.
        bool failsResult;
        bool forWantOfRoom;
        Told told;
        /// The first retry is refused too, for want of room or not.
        std::optional<bool> retryForWantOfRoom;
        Told toldAfterRetry;
    };
    // The mixed cases are not mirror images. After a write error, a full disk adds the wait and
    // its notice while the earlier message stays. After a full disk, a write error takes the wait
    // and the notice away and leaves just the message.
    const Case cases[] = {
        {"the transcript, a full disk", false, true, fullDisk, std::nullopt, {}},
        {"the finished meeting, a full disk", true, true, fullDisk, std::nullopt, {}},
        {"the transcript, a write error", false, false, writeError, std::nullopt, {}},
        {"the finished meeting, a write error", true, false, writeError, std::nullopt, {}},
        {"a write error, then a full disk", false, false, writeError, true, {true, waitingForRoom, saveFailed}},
        {"a full disk, then a write error", true, true, fullDisk, false, writeError},
        {"a write error twice", true, false, writeError, false, writeError},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.holdSessionAnswers();
        f.services.notesGenerator->holdsAnswers = true;
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        session->heldStart({});
        meetings.stopRecording();
        // The refusal is aimed at the transcript's save here, or else at the finished meeting's
        // save a few lines down; the stop's save goes through in every case.
        if (!c.failsResult) {
            f.failNextSave(c.forWantOfRoom);
        }
        session->heldFinish(std::vector<TranscriptSegment>{hello});
        if (c.failsResult) {
            ASSERT_EQ(f.services.notesGenerator->held.size(), 1u) << c.name;
            f.failNextSave(c.forWantOfRoom);
            f.services.notesGenerator->held.front()(notesTitled(std::nullopt));
        }

        // Shown as it would be stored, whatever the cause.
        EXPECT_EQ(f.meeting(id)->state(), c.failsResult ? MeetingState::ready : MeetingState::finishingTranscript)
            << c.name;
        EXPECT_EQ(f.meeting(id)->segments(), std::vector<TranscriptSegment>{hello}) << c.name;
        // One step behind what is shown: the store has the state from before the refused save,
        // whatever the cause was.
        EXPECT_EQ(f.saved().find(id)->state(),
                  c.failsResult ? MeetingState::generatingNotes : MeetingState::finishingTranscript)
            << c.name;
        EXPECT_FALSE(meetings.readyMeetingID().has_value()) << c.name;
        // Without a full disk the meeting does not count as waiting, yet the retry is still due,
        // as the last step of the test shows.
        EXPECT_EQ(meetings.isWaitingToSave(id), c.told.waits) << c.name;
        EXPECT_EQ(meetings.storageNotice(), c.told.notice) << c.name;
        EXPECT_EQ(meetings.errorMessage(), c.told.message) << c.name;

        // Asks whether a retry is refused at all; the cause is the value inside. A stored false
        // still enters this block.
        if (c.retryForWantOfRoom) {
            f.failNextSave(*c.retryForWantOfRoom);
            f.timers.advance(MeetingNotesController::unsavedEndRetryDelay);
            EXPECT_FALSE(meetings.readyMeetingID().has_value()) << c.name;
            EXPECT_EQ(meetings.isWaitingToSave(id), c.toldAfterRetry.waits) << c.name;
            EXPECT_EQ(meetings.storageNotice(), c.toldAfterRetry.notice) << c.name;
            EXPECT_EQ(meetings.errorMessage(), c.toldAfterRetry.message) << c.name;
        }

        f.services.notesGenerator->holdsAnswers = false;
        // Used by the cases whose transcript was refused, as they ask for notes only after the
        // save. Where the finished meeting was refused, the notes are already in memory and just
        // need storing.
        f.services.notesGenerator->answers.push_back(notesTitled(std::nullopt));
        // The first retry for most cases, the second where one was refused above. Either way
        // nothing stands in its path now.
        f.timers.advance(MeetingNotesController::unsavedEndRetryDelay);
        ASSERT_TRUE(test::waitUntil([&] { return meetings.readyMeetingID() == id; })) << c.name;
        EXPECT_EQ(f.saved().find(id)->state(), MeetingState::ready) << c.name;
        EXPECT_EQ(f.saved().find(id)->segments(), std::vector<TranscriptSegment>{hello}) << c.name;
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
        EXPECT_FALSE(meetings.isWaitingToSave(id)) << c.name;
        // Both signs have to go once the meeting is stored, including the message that the mixed
        // case carried through two refusals.
        EXPECT_EQ(meetings.storageNotice(), std::nullopt) << c.name;
        EXPECT_EQ(meetings.errorMessage(), std::nullopt) << c.name;
    }
}

// A jot the store does not take stays in the meeting and says why: a full
// disk as such, any other refusal as a failed save, never as a full disk.
// It is stored with the meeting's next save, and the message goes then.
TEST_F(FinishingTest, AJotThatCannotBeSavedIsKeptAndItsMessageGoesOnceStored)
{
    struct Case {
        const char* name;
        /// The save is refused for want of room, or for another reason.
        bool forWantOfRoom;
        /// What stores the jot: the retry, or the stop's save.
        bool storedByStop;
        QString message;
    };
    const Case cases[] = {
        {"a full disk, the retry stores it during the recording", true, false,
         QStringLiteral("The disk is full. Your note is kept and saved when there's room.")},
        {"a full disk, the stop stores it", true, true,
         QStringLiteral("The disk is full. Your note is kept and saved when there's room.")},
        {"a write error, the retry stores it during the recording", false, false,
         QStringLiteral("Lirva couldn't save the meeting. Try again.")},
        {"a write error, the stop stores it", false, true,
         QStringLiteral("Lirva couldn't save the meeting. Try again.")},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        // The notes stay unanswered, so what is read after the stop comes from the saves around
        // the stop and the transcript.
        f.services.notesGenerator->holdsAnswers = true;
        f.services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
            session.writesAudio = true;
            session.finishAnswer = std::vector<TranscriptSegment>{hello};
        };
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        // Stored before anything is refused. It lets the counts below tell the meeting in memory,
        // with two jots, from the store, with one.
        ASSERT_TRUE(meetings.addJot(QStringLiteral("Before"))) << c.name;
        f.failNextSave(c.forWantOfRoom);
        // The jot is accepted even though its save is refused: the result says that the meeting
        // took it, not that it is stored. The spaces around it are trimmed, as the stored text
        // shows below.
        EXPECT_TRUE(meetings.addJot(QStringLiteral("  Ask Ana  "))) << c.name;
        EXPECT_EQ(meetings.errorMessage(), c.message) << c.name;
        EXPECT_EQ(meetings.recording()->jotCount, 2) << c.name;
        EXPECT_EQ(f.meeting(id)->jots().size(), 2u) << c.name;
        EXPECT_EQ(f.saved().find(id)->jots().size(), 1u) << c.name;
        // The recording's own changes wait while it goes on: no meeting shows waiting.
        EXPECT_TRUE(meetings.waitingMeetingIDs().isEmpty()) << c.name;
        EXPECT_EQ(meetings.storageNotice(), std::nullopt) << c.name;
        // Another feature's failed save takes the jot back; it is put back.
        f.store->mainContext().rollback();
        EXPECT_EQ(f.meeting(id)->jots().size(), 2u) << c.name;

        if (c.storedByStop) {
            // No timer moves in this branch. The stop's own save takes the pending jot with it,
            // and the store is read right afterwards.
            meetings.stopRecording();
        } else {
            f.timers.advance(MeetingNotesController::unsavedEndRetryDelay);
            // The retry also works while the recording goes on and must not end it.
            EXPECT_TRUE(meetings.isRecording()) << c.name;
        }
        const auto stored = f.saved().find(id)->jots();
        // Stops the test on a wrong count, because reading the last jot of an empty list would be
        // undefined.
        ASSERT_EQ(stored.size(), 2u) << c.name;
        EXPECT_EQ(stored.back().text, QStringLiteral("Ask Ana")) << c.name;
        EXPECT_EQ(meetings.errorMessage(), std::nullopt) << c.name;
    }

    // A message that came after the jot's stays.
    MeetingNotesController& meetings = makeController();
    // Outside the table, so this part runs on the test's own fixture, where nothing has been
    // recorded before.
    ASSERT_TRUE(record());
    failNextSaveForWantOfRoom();
    ASSERT_TRUE(meetings.addJot(QStringLiteral("Kept")));
    // Replaces the jot's message while the jot still waits. The retry below may clear the message
    // it caused, but this one is about something else and has to survive.
    meetings.setErrorMessage(MeetingNotesController::copyFailedMessage);
    timers.advance(MeetingNotesController::unsavedEndRetryDelay);
    EXPECT_EQ(meetings.errorMessage(), MeetingNotesController::copyFailedMessage);
}

// A failed end that a later save stored is taken up again too.
TEST_F(FinishingTest, AMeetingStoredAsUnsavedIsFinishedByTheNextLaunch)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    // Written straight into the store, without a recording: failed, with no transcript and with
    // the reason kept for an end that could not be saved.
    const auto meeting = addMeeting(rawValue(MeetingState::failed), {}, {}, now);
    meeting->failureReason = MeetingNotesController::unsavedEndReason;
    ASSERT_TRUE(store->mainContext().save().has_value());
    // The stored meeting has no transcript, so the recovery needs audio to work from.
    writeAudio(meeting->id, QStringLiteral("me.caf"));
    services.transcription->transcriptAnswers.push_back(std::vector<TranscriptSegment>{hello});
    services.notesGenerator->answers.push_back(notesTitled(std::nullopt));

    meetings.recoverInterruptedMeetings();
    ASSERT_TRUE(test::waitUntil([&] { return meetings.readyMeetingID() == meeting->id.get(); }));
    EXPECT_EQ(saved().find(meeting->id)->state(), MeetingState::ready);
    // The old reason must go with the old state, or a ready meeting would still carry an
    // explanation of a failure.
    EXPECT_EQ(saved().find(meeting->id)->failureReason.get(), std::nullopt);
}

// Quitting during a recording: the meeting is stored as a stop stores it,
// and the session finishes before the quit returns. A live transcript that
// holds all the audio is saved and the audio goes, so the next launch only
// writes the notes; one that missed audio, or that comes too late, leaves
// the audio, which the next launch transcribes.
TEST_F(FinishingTest, QuittingSavesACompleteLiveTranscriptAndLeavesAnyOtherToTheNextLaunch)
{
    struct Case {
        const char* name;
        // Two layers: the outer one is empty when the session does not answer in time, the inner
        // one holds either the transcript or the failure.
        std::optional<MeetingRecordingSession::FinishResult> finished;
        bool savesTranscript;
    };
    const Case cases[] = {
        {"a complete live transcript", std::vector<TranscriptSegment>{hello, reply}, true},
        {"a live transcript that missed audio",
         tl::make_unexpected(MeetingTranscriptionFailure{
             QStringLiteral("Some of the recording couldn't be transcribed while it was made."), false}),
         false},
        {"no answer before the deadline", std::nullopt, false},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.services.transcription->prepareSession = [&c](test::FakeRecordingSession& session) {
            session.writesAudio = true;
            // Asks whether there is an answer, not whether it is a good one. The session that
            // missed audio still answers by itself, with its failure.
            session.holdsAnswers = !c.finished;
            session.finishAnswer = c.finished.value_or(std::vector<TranscriptSegment>{});
        };
        // The application ends before the notes could come.
        f.services.notesGenerator->holdsAnswers = true;
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        // A session that holds its answers does not confirm its start either, so the test does it
        // by hand before the quit.
        if (!c.finished) {
            session->heldStart({});
        }
        // The quit has to meet a session that has really started.
        ASSERT_TRUE(test::waitUntil([&] { return session->starts == 1; })) << c.name;
        f.now = f.now.addSecs(30);
        const QDateTime stoppedAt = f.now;

        // The time is an upper limit, not a pause: the first two sessions answer well within it.
        // Zero gives the held session no chance, so the quit returns without a transcript.
        meetings.stopRecordingForQuit(c.finished ? std::chrono::seconds(10) : std::chrono::milliseconds(0));
        EXPECT_FALSE(meetings.isRecording()) << c.name;
        // Quitting finishes the session like a stop and does not cancel it, which is what allows a
        // complete transcript to be saved.
        EXPECT_EQ(session->finishes, 1) << c.name;
        EXPECT_EQ(session->cancels, 0) << c.name;
        // Read without waiting: whatever is to be stored must be stored when the quit returns, as
        // the application ends after it.
        const auto stored = f.saved().find(id);
        EXPECT_EQ(stored->state(),
                  c.savesTranscript ? MeetingState::generatingNotes : MeetingState::finishingTranscript)
            << c.name;
        EXPECT_EQ(stored->endedAt.get(), stoppedAt) << c.name;
        // The first star opens the optional, the second the result inside. That holds for the one
        // case that saves a transcript, and the other cases do not evaluate it.
        EXPECT_EQ(stored->segments(), c.savesTranscript ? **c.finished : std::vector<TranscriptSegment>{}) << c.name;
        // The audio stays exactly where no transcript was saved, since the next launch has to make
        // one from it.
        EXPECT_EQ(f.hasAudioFolder(id), !c.savesTranscript) << c.name;
        EXPECT_TRUE(f.services.transcription->transcribedFolders.empty()) << c.name;
        // Nothing records: a second quit does nothing.
        meetings.stopRecordingForQuit();
        EXPECT_EQ(session->finishes, 1) << c.name;

        // The next launch transcribes only what has no transcript yet.
        f.services.transcription->transcriptAnswers.push_back(std::vector<TranscriptSegment>{hello});
        f.services.notesGenerator->holdsAnswers = false;
        f.services.notesGenerator->answers.push_back(notesTitled(std::nullopt));
        MeetingNotesController& next = f.makeController();
        f.attachStore();
        next.recoverInterruptedMeetings();
        ASSERT_TRUE(test::waitUntil([&] { return next.readyMeetingID() == id; })) << c.name;
        EXPECT_EQ(f.saved().find(id)->state(), MeetingState::ready) << c.name;
        // Where the quit saved the transcript the queued answer stays unused, and the recovery
        // goes straight to the notes.
        EXPECT_EQ(f.services.transcription->transcribedFolders.size(), c.savesTranscript ? 0u : 1u) << c.name;
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
    }
}

// One controller serves all the cases, so each has its own meeting and compares the number of
// requests with the number before it.
TEST_F(FinishingTest, OnlyAFinishedMeetingWithSomethingToSummariseIsRegenerated)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    struct Case {
        MeetingState state;
        bool withTranscript;
        bool regenerates;
    };
    // A meeting that is still being worked on is refused even though it has a transcript, as a
    // second run would compete with the first. A finished one needs something to summarise: a
    // ready meeting without a transcript is refused, while a failed one with a transcript is
    // taken.
    const Case cases[] = {
        {MeetingState::recording, true, false},      {MeetingState::finishingTranscript, true, false},
        {MeetingState::generatingNotes, true, false}, {MeetingState::ready, false, false},
        {MeetingState::ready, true, true},           {MeetingState::transcriptOnly, true, true},
        {MeetingState::failed, true, true},
    };
    for (const Case& c : cases) {
        const std::size_t before = services.notesGenerator->requests.size();
        // Queued for the refused cases as well, so that a request made by mistake would get an
        // answer and change the meeting, which the checks would see.
        services.notesGenerator->answers.push_back(notesTitled(QStringLiteral("Again")));
        const auto meeting = addMeeting(rawValue(c.state),
                                        c.withTranscript ? std::vector<TranscriptSegment>{hello}
                                                         : std::vector<TranscriptSegment>{});
        meetings.regenerateNotes(meeting);
        if (c.regenerates) {
            // Compares the id instead of asking for any ready meeting, because the one from an
            // earlier case may still be set.
            ASSERT_TRUE(test::waitUntil([&] { return meetings.readyMeetingID() == meeting->id.get(); }))
                << rawValue(c.state).toStdString();
            EXPECT_EQ(meeting->state(), MeetingState::ready);
            // An earlier run's title is no default title: it stays.
            EXPECT_EQ(meeting->title.get(), "Earlier");
        } else {
            // There is no event to wait for when nothing should happen, so this gives a mistaken
            // request a moment to show.
            test::spin(20);
            EXPECT_EQ(meeting->state(), c.state) << rawValue(c.state).toStdString();
        }
        EXPECT_EQ(services.notesGenerator->requests.size(), before + (c.regenerates ? 1 : 0))
            << rawValue(c.state).toStdString();
        // Removes the answer a refused case left behind; otherwise it would pile up and be taken
        // by a later case.
        services.notesGenerator->answers.clear();
    }
}

}  // namespace
