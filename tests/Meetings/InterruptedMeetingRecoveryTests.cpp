// The recovery on its own, over a finisher with scripted services and a
// real store: which meetings an earlier run left unfinished, what the scan
// stores before any work starts, and the end dates the audio files give.

#include "Meetings/InterruptedMeetingRecovery.hpp"

#include "MeetingNotesControllerFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lirva;

namespace {

// Each test seeds a store, runs one scan, and checks at up to two moments: right after the call
// returns, when the scan may have changed only ends and states, and after the event loop has run,
// when the finisher's work has had its turn. The finisher is made before the recovery. Checks on
// saved() read what reached the store, while checks on a meeting pointer read the live object, and
// the two differ when a save fails. Scripted answers have to be queued before the work that takes
// them runs.
const TranscriptSegment hello{MeetingSpeaker::them, 1, 2.5, QStringLiteral("Hello there.")};

MeetingNotesContent someNotes()
{
    MeetingNotesContent notes;
    notes.summary = QStringLiteral("They said hello.");
    return notes;
}

// True for the three states that leave no work pending. Waiting on this rather than on ready lets
// a wrong ending fail at the state check instead of running out the wait.
bool hasEnded(const Meeting& meeting)
{
    const MeetingState state = meeting.state();
    return state == MeetingState::ready || state == MeetingState::transcriptOnly || state == MeetingState::failed;
}

// Every TEST_F body is a member of a class derived from this one, so protected inheritance is
// enough for it to reach the store, the services and the counters directly.
class InterruptedMeetingRecoveryTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {};

// One store with every kind of meeting: the scan stores each end and state
// in one save before any transcription or notes start, and the finisher
// takes each one the rest of the way.
TEST_F(InterruptedMeetingRecoveryTest, OneScanEndsEveryUnfinishedMeetingByWhatWasSaved)
{
    makeFinisher();
    InterruptedMeetingRecovery& recovering = makeRecovery();
    // A fixed time in whole seconds, so an end date taken from a file's modification time can be
    // compared for equality.
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1764990000, Qt::UTC);

    const auto withAudio = addMeeting(rawValue(MeetingState::recording));
    writeAudio(withAudio->id, QStringLiteral("them.caf"), written);
    const auto withTranscript = addMeeting(rawValue(MeetingState::generatingNotes), {hello}, {}, written);
    const auto withNothing = addMeeting(rawValue(MeetingState::recording));
    const auto unsavedEnd = addMeeting(rawValue(MeetingState::failed), {}, {}, written);
    // This reason sets the meeting apart from other failed ones: the scan has to take it up again.
    // It is set after the meeting was added, so the save below is needed to have it stored before
    // the scan.
    unsavedEnd->failureReason = InterruptedMeetingRecovery::unsavedEndReason;
    ASSERT_TRUE(store->mainContext().save().has_value());
    writeAudio(unsavedEnd->id, QStringLiteral("me.caf"), written);
    const auto finished = addMeeting(rawValue(MeetingState::transcriptOnly));
    writeAudio(finished->id, QStringLiteral("me.caf"), written);
    // Only withAudio and unsavedEnd have audio to transcribe, so two transcripts are queued.
    // withTranscript already has its segment and joins them for the notes, which makes three
    // answers there.
    services.transcription->transcriptAnswers.push_back(std::vector<TranscriptSegment>{hello});
    services.transcription->transcriptAnswers.push_back(std::vector<TranscriptSegment>{hello});
    for (int i = 0; i < 3; ++i) {
        services.notesGenerator->answers.push_back(someNotes());
    }

    recovering.recoverInterruptedMeetings();
    // Nothing has turned the event loop since the call, so these checks see the scan alone: one
    // save for all the meetings and no request to either service yet.
    EXPECT_EQ(recoverySaves, 1);
    EXPECT_TRUE(services.transcription->transcribedFolders.empty());
    EXPECT_TRUE(services.notesGenerator->requests.empty());
    {
        const auto stored = saved();
        EXPECT_EQ(stored.find(withAudio->id)->state(), MeetingState::finishingTranscript);
        EXPECT_EQ(stored.find(withAudio->id)->endedAt.get(), written);
        EXPECT_EQ(stored.find(withTranscript->id)->state(), MeetingState::generatingNotes);
        EXPECT_EQ(stored.find(withNothing->id)->state(), MeetingState::failed);
        EXPECT_EQ(stored.find(withNothing->id)->failureReason.get(),
                  InterruptedMeetingRecovery::interruptedWithoutAudioReason);
        // With no audio file to date the end, the meeting ends at the moment it started.
        EXPECT_EQ(stored.find(withNothing->id)->endedAt.get(), withNothing->startedAt.get());
        EXPECT_EQ(stored.find(unsavedEnd->id)->state(), MeetingState::finishingTranscript);
    }

    // Three reports, not five: withNothing already failed during the scan, and the finished
    // meeting is never taken up.
    ASSERT_TRUE(test::waitUntil([&] { return readyReports.size() == 3; }));
    const auto stored = saved();
    for (const auto& meeting : {withAudio, withTranscript, unsavedEnd}) {
        EXPECT_EQ(stored.find(meeting->id)->state(), MeetingState::ready);
        EXPECT_EQ(stored.find(meeting->id)->failureReason.get(), std::nullopt);
        EXPECT_EQ(stored.find(meeting->id)->endedAt.get(), written);
        EXPECT_FALSE(hasAudioFolder(meeting->id));
        EXPECT_TRUE(std::any_of(readyReports.cbegin(), readyReports.cend(),
                                [&](const auto& report) { return report.first == meeting->id.get(); }));
    }
    // withTranscript does not count here, because it went straight to its notes.
    EXPECT_EQ(services.transcription->transcribedFolders.size(), 2u);
    // The finished meeting is left alone, audio and all.
    EXPECT_EQ(stored.find(finished->id)->state(), MeetingState::transcriptOnly);
    EXPECT_FALSE(stored.find(finished->id)->endedAt.get().has_value());
    EXPECT_TRUE(hasAudioFolder(finished->id));
}

TEST_F(InterruptedMeetingRecoveryTest, TheWorkOfTheScanDoesNothingOnceTheRecoveryIsGone)
{
    makeFinisher();
    makeRecovery();
    const auto withAudio = addMeeting(rawValue(MeetingState::recording));
    writeAudio(withAudio->id, QStringLiteral("me.caf"));
    const auto withTranscript = addMeeting(rawValue(MeetingState::generatingNotes), {hello}, {}, now);

    recovery->recoverInterruptedMeetings();
    // The recovery goes before the event loop turns, while the work of the scan is still waiting.
    // The spin then gives that work every chance to run and do harm.
    recovery.reset();
    test::spin(30);
    EXPECT_TRUE(services.transcription->transcribedFolders.empty());
    EXPECT_TRUE(services.notesGenerator->requests.empty());
    // The stored states stay unfinished and the audio stays on disk, so nothing is lost by the
    // work not having run.
    EXPECT_EQ(saved().find(withAudio->id)->state(), MeetingState::finishingTranscript);
    EXPECT_TRUE(hasAudioFolder(withAudio->id));
    EXPECT_EQ(saved().find(withTranscript->id)->state(), MeetingState::generatingNotes);
}

TEST_F(InterruptedMeetingRecoveryTest, AMeetingDeletedBeforeItsWorkStartsIsLeftGoneWithoutItsAudio)
{
    makeFinisher();
    InterruptedMeetingRecovery& recovering = makeRecovery();
    const auto meeting = addMeeting(rawValue(MeetingState::recording));
    writeAudio(meeting->id, QStringLiteral("me.caf"));

    recovering.recoverInterruptedMeetings();
    // The deletion falls between the scan and the work it queued. That work has to notice the
    // meeting is gone, skip the transcription and still remove the audio folder.
    store->mainContext().remove(meeting);
    ASSERT_TRUE(store->mainContext().save().has_value());
    test::spin(30);
    EXPECT_TRUE(services.transcription->transcribedFolders.empty());
    EXPECT_FALSE(hasAudioFolder(meeting->id));
    EXPECT_EQ(saved().find(meeting->id), nullptr);
}

TEST_F(InterruptedMeetingRecoveryTest, WithoutAContextNothingIsScannedOrSaved)
{
    MeetingFinisher& finishing = makeFinisher();
    const auto meeting = addMeeting(rawValue(MeetingState::recording));
    // The recovery is given no context of its own here; taking the finisher's away is what leaves
    // the scan without a store.
    finishing.setModelContext(nullptr);
    makeRecovery().recoverInterruptedMeetings();
    test::spin(20);
    EXPECT_EQ(recoverySaves, 0);
    EXPECT_EQ(meeting->state(), MeetingState::recording);
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(InterruptedMeetingRecoveryTest, WithoutASaveOfItsOwnTheFinisherStoresTheScan)
{
    MeetingFinisher& finishing = makeFinisher();
    // Built directly instead of through makeRecovery, so that the second argument, the save, can
    // be left empty.
    InterruptedMeetingRecovery recovering(finishing, {});
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1764990000, Qt::UTC);
    const auto meeting = addMeeting(rawValue(MeetingState::recording));
    writeAudio(meeting->id, QStringLiteral("me.caf"), written);
    services.transcription->holdsTranscripts = true;

    recovering.recoverInterruptedMeetings();
    EXPECT_EQ(saved().find(meeting->id)->state(), MeetingState::finishingTranscript);
    EXPECT_EQ(saved().find(meeting->id)->endedAt.get(), written);
    // The scan leaves nothing pending in the context, so its changes do not depend on a later
    // save.
    EXPECT_FALSE(store->mainContext().hasChanges());
}

// The rollback of a failed scan save takes the ends and states back; they
// are put back on the meetings, so the saves of the work that follows
// store them.
TEST_F(InterruptedMeetingRecoveryTest, AScanWhoseSaveFailsPutsTheEndsBackForTheWorkThatFollows)
{
    makeFinisher();
    InterruptedMeetingRecovery& recovering = makeRecovery();
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1764990000, Qt::UTC);
    const auto meeting = addMeeting(rawValue(MeetingState::recording));
    writeAudio(meeting->id, QStringLiteral("me.caf"), written);
    services.transcription->holdsTranscripts = true;

    // Armed only after the seeding, so the save that fails is the one made by the scan.
    failNextSave();
    recovering.recoverInterruptedMeetings();
    EXPECT_EQ(recoverySaves, 1);
    // The live meeting carries the new state and end although the store still says recording.
    // Without them the work that follows would save the old values.
    EXPECT_EQ(meeting->state(), MeetingState::finishingTranscript);
    EXPECT_EQ(meeting->endedAt.get(), written);
    EXPECT_EQ(saved().find(meeting->id)->state(), MeetingState::recording);

    ASSERT_TRUE(test::waitUntil([&] { return !services.transcription->heldTranscripts.empty(); }));
    services.notesGenerator->answers.push_back(someNotes());
    services.transcription->heldTranscripts.front()(std::vector<TranscriptSegment>{hello});
    // The state changes in memory before it is stored, so the wait also asks for a context without
    // changes before the store is read.
    ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*meeting) && !store->mainContext().hasChanges(); }));
    const auto ended = saved().find(meeting->id);
    EXPECT_EQ(ended->state(), MeetingState::ready);
    EXPECT_EQ(ended->endedAt.get(), written);
    EXPECT_EQ(readyReports, (std::vector<std::pair<QUuid, MeetingState>>{{meeting->id, MeetingState::ready}}));
}

TEST_F(InterruptedMeetingRecoveryTest, TheEndOfTheAudioIsWhenEitherFileWasLastWritten)
{
    const QDateTime earlier = QDateTime::fromSecsSinceEpoch(1764990000, Qt::UTC);
    struct File {
        QString name;
        QDateTime modified;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        std::optional<QDateTime> latest;
    };
    // Only me.caf and them.caf count, and the later one wins: me.caf at 30 seconds past the base
    // and them.caf at the base give base plus 30. A folder holding just another file gives no
    // date.
    const Case cases[] = {
        {"no audio", {}, std::nullopt},
        {"only them.caf", {{QStringLiteral("them.caf"), earlier}}, earlier},
        {"me.caf newer", {{QStringLiteral("me.caf"), earlier.addSecs(30)}, {QStringLiteral("them.caf"), earlier}},
         earlier.addSecs(30)},
        {"them.caf newer", {{QStringLiteral("me.caf"), earlier}, {QStringLiteral("them.caf"), earlier.addSecs(5)}},
         earlier.addSecs(5)},
        {"another file only", {{QStringLiteral("other.caf"), earlier}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new id for each case gives it a folder of its own, so files written for one case
        // cannot date the next.
        const QUuid id = QUuid::createUuid();
        for (const File& file : c.files) {
            writeAudio(id, file.name, file.modified);
        }
        EXPECT_EQ(InterruptedMeetingRecovery::latestAudioModificationDate(id), c.latest) << c.name;
    }
    EXPECT_EQ(InterruptedMeetingRecovery::latestAudioModificationDate(QUuid()), std::nullopt);
}

}  // namespace
