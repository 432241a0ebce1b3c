// The finisher on its own, over scripted services, a real store and timers
// moved by hand: what follows a stop, the saves that wait for room and what
// it reports to its owner.

#include "Meetings/MeetingFinisher.hpp"

#include "MeetingNotesControllerFixture.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace lirva;

namespace {

// Serves both as the scripted answer of the recognizer and as the value expected back from the
// store, so the tests compare whole segments by value.
const TranscriptSegment hello{MeetingSpeaker::them, 1, 2.5, QStringLiteral("Hello there.")};

// Only the title varies between tests. The lists stay empty, and the title is what shows on the
// meeting that these notes have arrived.
MeetingNotesContent notesTitled(const QString& title)
{
    MeetingNotesContent notes;
    notes.title = title;
    notes.summary = QStringLiteral("They said hello.");
    return notes;
}

/// A meeting as a stop leaves it, with its default title and both audio
/// files, and its stopped session answering `finished`.
std::pair<std::shared_ptr<Meeting>, std::shared_ptr<test::FakeRecordingSession>>
stopped(test::MeetingNotesControllerFixture& f, MeetingRecordingSession::FinishResult finished)
{
    auto meeting = f.addMeeting(rawValue(MeetingState::finishingTranscript), {}, {}, f.now);
    // The title is the one derived from the start time, not one typed by a user, so a generated
    // title such as "Planning" may take its place when the notes are stored.
    meeting->title = MeetingNotesController::defaultTitle(std::nullopt, meeting->startedAt);
    // Saving here gives the store a record without a transcript, so later differences come from
    // the finisher. EXPECT is used because ASSERT needs a function returning void.
    EXPECT_TRUE(f.store->mainContext().save().has_value());
    f.writeAudio(meeting->id, QStringLiteral("me.caf"));
    f.writeAudio(meeting->id, QStringLiteral("them.caf"));
    auto session = std::make_shared<test::FakeRecordingSession>(meeting->id, MeetingCaptureTarget::systemAudio());
    session->finishAnswer = std::move(finished);
    return {meeting, session};
}

// The fixture is a base class so that test bodies can use its store, services, timers and report
// lists directly.
class MeetingFinisherTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {};

TEST_F(MeetingFinisherTest, TheTranscriptIsStoredBeforeItsAudioGoesAndTheNotesEndTheMeeting)
{
    MeetingFinisher& finishing = makeFinisher();
    services.notesGenerator->answers.push_back(notesTitled(QStringLiteral("Planning")));
    const auto [meeting, session] = stopped(*this, std::vector<TranscriptSegment>{hello});
    const QUuid id = meeting->id;

    bool done = false;
    // The work goes on after this call returns, so the test waits for the callback before it looks
    // at the store.
    finishing.finishRecording(session, meeting, id, [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));

    // saved() shows what the store holds, which can differ from the live meeting while a save is
    // outstanding.
    const auto ended = saved().find(id);
    EXPECT_EQ(ended->state(), MeetingState::ready);
    EXPECT_EQ(ended->segments(), std::vector<TranscriptSegment>{hello});
    EXPECT_EQ(ended->title.get(), QStringLiteral("Planning"));
    EXPECT_FALSE(hasAudioFolder(id));
    // The live transcript was good, so the audio files are never sent for transcription.
    EXPECT_TRUE(services.transcription->transcribedFolders.empty());
    EXPECT_EQ(readyReports, (std::vector<std::pair<QUuid, MeetingState>>{{id, MeetingState::ready}}));
    EXPECT_EQ(availabilityReports, std::vector<MeetingNotesModelAvailability>{MeetingNotesModelAvailability::available()});
    // "Generating notes", then the end.
    EXPECT_EQ(stateChanges, 2);
    EXPECT_TRUE(waitingMeetingReports.empty());
    EXPECT_EQ(waitingStoredReports, 0);
}

TEST_F(MeetingFinisherTest, ALiveTranscriptThatFailedIsReadFromTheFilesAndTheirFailureKeepsTheAudio)
{
    // The live transcript fails in both cases. What differs is filesSay, the answer to the second
    // attempt, which reads the audio files.
    struct Case {
        const char* name;
        MeetingTranscriptionProviding::SegmentsResult filesSay;
        MeetingState state;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"the files transcribe", std::vector<TranscriptSegment>{hello}, MeetingState::ready, std::nullopt},
        {"the files fail too",
         tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("Unreadable."), false}),
         MeetingState::failed, QStringLiteral("The recording couldn't be transcribed. Unreadable.")},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the scripted answers and recorded reports of one case
        // out of the next. Inside the loop everything goes through f, not through the test's own
        // base.
        test::MeetingNotesControllerFixture f;
        MeetingFinisher& finishing = f.makeFinisher();
        f.services.notesGenerator->answers.push_back(notesTitled(QStringLiteral("Planning")));
        f.services.transcription->transcriptAnswers.push_back(c.filesSay);
        const auto [meeting, session] = stopped(f,
            tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("The recognizer stopped."), false}));
        const QUuid id = meeting->id;

        bool done = false;
        finishing.finishRecording(session, meeting, id, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; })) << c.name;

        // Exactly one attempt is made, on the meeting's own audio folder, whether it succeeds or
        // fails.
        EXPECT_EQ(f.services.transcription->transcribedFolders, std::vector<QString>{f.audioFolder(id)}) << c.name;
        const auto ended = f.saved().find(id);
        EXPECT_EQ(ended->state(), c.state) << c.name;
        // The stored reason puts a general sentence before the failure's own message:
        // "Unreadable." becomes "The recording couldn't be transcribed. Unreadable." A meeting
        // that ended well has no reason at all.
        EXPECT_EQ(ended->failureReason.get(), c.reason) << c.name;
        // A failed meeting is no ready meeting, and keeps its audio.
        EXPECT_EQ(f.readyReports.size(), c.state == MeetingState::failed ? 0u : 1u) << c.name;
        EXPECT_EQ(f.hasAudioFolder(id), c.state == MeetingState::failed) << c.name;
    }
}

// The disk is full when the transcript is saved: the meeting shows it and
// waits, through another feature's rollback and a retry that fails too;
// once stored, the audio goes and the notes follow.
TEST_F(MeetingFinisherTest, ASaveTheStoreCannotTakeWaitsAndWhatWasToFollowRunsOnceStored)
{
    MeetingFinisher& finishing = makeFinisher();
    services.notesGenerator->answers.push_back(notesTitled(QStringLiteral("Planning")));
    const auto [meeting, session] = stopped(*this, std::vector<TranscriptSegment>{hello});
    const QUuid id = meeting->id;

    bool done = false;
    // This must come after stopped(), which saves too. Armed earlier, the failure would hit the
    // setup and not the save of the transcript.
    failNextSaveForWantOfRoom();
    finishing.finishRecording(session, meeting, id, [&] { done = true; });
    // The callback runs although the transcript is not stored yet, so it marks the end of the
    // recording's work and not a successful save.
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(finishing.waitingMeetingIDs(), QSet<QUuid>{id});
    EXPECT_EQ(waitingMeetingReports, std::vector<QSet<QUuid>>{QSet<QUuid>{id}});
    // The live meeting already has the transcript while the store has none. Until they agree the
    // audio is the only stored source of it, so the files must stay and no notes are requested.
    EXPECT_EQ(meeting->segments(), std::vector<TranscriptSegment>{hello});
    EXPECT_TRUE(saved().find(id)->segments().empty());
    EXPECT_TRUE(hasAudioFolder(id));
    EXPECT_TRUE(services.notesGenerator->requests.empty());
    EXPECT_EQ(stateChanges, 0);

    // A rollback drops the context's unsaved changes. The transcript has to survive it on the live
    // meeting, or the later retry would have nothing to store.
    store->mainContext().rollback();
    EXPECT_EQ(meeting->segments(), std::vector<TranscriptSegment>{hello});

    failNextSaveForWantOfRoom();
    // Timers move only when told to, so one retryDelay sets off one retry. It fails as armed, and
    // since the set of waiting meetings is unchanged, no second report is sent.
    timers.advance(MeetingFinisher::retryDelay);
    EXPECT_EQ(finishing.waitingMeetingIDs(), QSet<QUuid>{id});
    EXPECT_EQ(waitingMeetingReports.size(), 1u);
    EXPECT_EQ(waitingStoredReports, 0);
    EXPECT_TRUE(saved().find(id)->segments().empty());

    // The failed retry has scheduled another. This one succeeds, so the reports read {id} and then
    // the empty set, and the stored report comes once for the whole wait, not once per attempt.
    timers.advance(MeetingFinisher::retryDelay);
    EXPECT_TRUE(finishing.waitingMeetingIDs().isEmpty());
    EXPECT_EQ(waitingMeetingReports, (std::vector<QSet<QUuid>>{QSet<QUuid>{id}, QSet<QUuid>{}}));
    EXPECT_EQ(waitingStoredReports, 1);
    EXPECT_EQ(saved().find(id)->segments(), std::vector<TranscriptSegment>{hello});
    // Only the save happens while the timer moves; the notes that follow it take their own time,
    // so the test waits for the ready report.
    ASSERT_TRUE(test::waitUntil([&] { return !readyReports.empty(); }));
    EXPECT_EQ(readyReports.front(), std::make_pair(id, MeetingState::ready));
    EXPECT_EQ(saved().find(id)->state(), MeetingState::ready);
    EXPECT_FALSE(hasAudioFolder(id));
    EXPECT_TRUE(services.transcription->transcribedFolders.empty());
    // One request after two failed saves and a good one shows that the notes start from the
    // successful save alone.
    EXPECT_EQ(services.notesGenerator->requests.size(), 1u);
}

// The meeting being recorded keeps its unsaved changes on its own record
// and is no waiting meeting until its recording ends.
TEST_F(MeetingFinisherTest, TheRecordedMeetingWaitsUnseenUntilItsRecordingEnds)
{
    MeetingFinisher& finishing = makeFinisher();
    // Setting recordedMeeting is what marks this meeting as the one being recorded in the
    // finisher's eyes.
    recordedMeeting = addMeeting(rawValue(MeetingState::recording));
    const QUuid id = recordedMeeting->id;
    recordedMeeting->setJots({MeetingJot{QStringLiteral("Ask Ana"), 5}});
    failNextSaveForWantOfRoom();
    // A false result tells the caller that the change isn't stored. The jot stays on the live
    // record, and no waiting meeting is announced.
    EXPECT_FALSE(finishing.saveMeeting(*recordedMeeting));
    EXPECT_TRUE(finishing.waitingMeetingIDs().isEmpty());
    EXPECT_TRUE(waitingMeetingReports.empty());
    store->mainContext().rollback();
    EXPECT_EQ(recordedMeeting->jots().size(), 1u);
    EXPECT_TRUE(saved().find(id)->jots().empty());

    // Clearing recordedMeeting has to come before the next save. From then on the meeting no
    // longer counts as recorded, so a failed save turns it into a waiting one.
    const std::shared_ptr<Meeting> meeting = std::exchange(recordedMeeting, nullptr);
    MeetingFinisher::setState(*meeting, MeetingState::finishingTranscript);
    failNextSaveForWantOfRoom();
    EXPECT_FALSE(finishing.saveEnding(*meeting));
    // Two saves have failed by now, but only the one after the recording ended is reported.
    EXPECT_EQ(waitingMeetingReports, std::vector<QSet<QUuid>>{QSet<QUuid>{id}});

    // Another feature's save stores it with its own.
    ASSERT_TRUE(store->mainContext().save().has_value());
    // No timer has moved and the finisher wasn't called: it notices a save made straight on the
    // context and clears the wait itself.
    EXPECT_EQ(waitingMeetingReports.back(), QSet<QUuid>{});
    EXPECT_EQ(waitingStoredReports, 1);
    // The jot from the recording and the state set at its end reach the store together.
    EXPECT_EQ(saved().find(id)->jots().size(), 1u);
    EXPECT_EQ(saved().find(id)->state(), MeetingState::finishingTranscript);
}

TEST_F(MeetingFinisherTest, WorkForAMeetingDeletedMeanwhileStopsAndTakesTheAudioLeft)
{
    MeetingFinisher& finishing = makeFinisher();
    const auto [meeting, session] = stopped(*this, std::vector<TranscriptSegment>{hello});
    const QUuid id = meeting->id;
    // The session keeps the callback instead of answering, which lets the test delete the meeting
    // between the request and its answer.
    session->holdsAnswers = true;
    bool done = false;
    finishing.finishRecording(session, meeting, id, [&] { done = true; });

    store->mainContext().remove(meeting);
    ASSERT_TRUE(store->mainContext().save().has_value());
    // An ASSERT, because calling an empty function on the next line would throw.
    ASSERT_TRUE(session->heldFinish);
    session->heldFinish(std::vector<TranscriptSegment>{hello});

    // No wait is needed: with the meeting gone, the work ends within the call that delivers the
    // transcript. The callback still runs, so an owner waiting for it isn't left hanging.
    EXPECT_TRUE(done);
    EXPECT_FALSE(hasAudioFolder(id));
    EXPECT_EQ(saved().find(id), nullptr);
    EXPECT_TRUE(services.notesGenerator->requests.empty());
    EXPECT_TRUE(readyReports.empty());
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(MeetingFinisherTest, WithoutAnEngineAMeetingKeepsItsAudioItsStateAndItsTranscript)
{
    // False builds the finisher without an engine. The live transcript fails as well, so nothing
    // is left that could read the files, and the audio must be kept for a later attempt.
    MeetingFinisher& finishing = makeFinisher(false);
    const auto [meeting, session] = stopped(*this,
        tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("The recognizer stopped."), false}));
    const QUuid id = meeting->id;

    bool done = false;
    finishing.finishRecording(session, meeting, id, [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    bool generated = false;
    finishing.generateNotes(meeting, [&] { generated = true; });
    // The callback has run by the time generateNotes returns, even though no notes could be made.
    EXPECT_TRUE(generated);
    finishing.regenerateNotes(meeting);
    // regenerateNotes takes no callback, so the loop runs for a while to let any unwanted work
    // show itself.
    test::spin(20);

    EXPECT_EQ(saved().find(id)->state(), MeetingState::finishingTranscript);
    EXPECT_TRUE(hasAudioFolder(id));
    EXPECT_TRUE(readyReports.empty());
    EXPECT_TRUE(availabilityReports.empty());
    EXPECT_EQ(stateChanges, 0);
}

// Without the notes model a ready meeting keeps its notes and its state;
// the availability read is reported all the same.
TEST_F(MeetingFinisherTest, RegeneratingWithoutTheNotesModelLeavesTheMeetingAsItIs)
{
    MeetingFinisher& finishing = makeFinisher();
    const auto meeting = addMeeting(rawValue(MeetingState::ready), {hello}, {}, now);
    meeting->setNotes(notesTitled(QStringLiteral("Planning")));
    // The notes are stored first, so that losing them would be a change made by regenerating.
    ASSERT_TRUE(store->mainContext().save().has_value());
    const auto unavailable =
        MeetingNotesModelAvailability::unavailable(QStringLiteral("Turn on the on-device notes model to generate notes."));
    services.notesGenerator->available = unavailable;

    finishing.regenerateNotes(meeting);
    test::spin(20);
    EXPECT_EQ(meeting->state(), MeetingState::ready);
    EXPECT_TRUE(meeting->notes().has_value());
    // The reason text travels with the report, so the owner can show why no notes were made.
    EXPECT_EQ(availabilityReports, std::vector<MeetingNotesModelAvailability>{unavailable});
    EXPECT_TRUE(services.notesGenerator->requests.empty());
    EXPECT_TRUE(readyReports.empty());

    // The same meeting is tried again with only the availability and the scripted answer changed.
    // The total of one request confirms that the first try never reached the generator.
    services.notesGenerator->available = MeetingNotesModelAvailability::available();
    services.notesGenerator->answers.push_back(notesTitled(QStringLiteral("Again")));
    finishing.regenerateNotes(meeting);
    ASSERT_TRUE(test::waitUntil([&] { return !readyReports.empty(); }));
    EXPECT_EQ(readyReports.front(), std::make_pair(meeting->id.get(), MeetingState::ready));
    EXPECT_EQ(services.notesGenerator->requests.size(), 1u);
}

}  // namespace
