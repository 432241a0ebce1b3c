// Meetings an earlier run left unfinished, taken up when the store is
// attached: by their saved audio, their saved transcript and jots, or failed.

#include "Meetings/MeetingNotesController.hpp"

#include "MeetingNotesControllerFixture.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const TranscriptSegment hello{MeetingSpeaker::them, 1, 2.5, QStringLiteral("Hello there.")};

// The states in which recovery has no more to do. The test waits on this because transcription and
// notes run on after the call that started them.
bool hasEnded(const Meeting& meeting)
{
    const MeetingState state = meeting.state();
    return state == MeetingState::ready || state == MeetingState::transcriptOnly || state == MeetingState::failed;
}

// Only the summary is filled in, enough for the fake generator to have an answer to give.
MeetingNotesContent someNotes()
{
    MeetingNotesContent notes;
    notes.summary = QStringLiteral("They said hello.");
    return notes;
}

class RecoveryTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {};

// Each case leaves a meeting in an unfinished state with certain files or segments, runs recovery,
// and checks two moments: the save made before the call returns, and the end reached later through
// the event loop.
TEST_F(RecoveryTest, InterruptedMeetingsAreTakenUpByWhatWasSaved)
{
    // A fixed date for the files, so an end taken from them cannot be mistaken for the time at
    // which recovery ran.
    const QDateTime earlier = QDateTime::fromSecsSinceEpoch(1764990000, Qt::UTC);
    struct Audio {
        QString name;
        QDateTime modified;
    };
    struct Case {
        const char* name;
        MeetingState left;
        std::vector<Audio> audio;
        std::vector<TranscriptSegment> transcript;
        std::optional<QDateTime> endedAt;
        // The transcription service's answer for the saved audio; none where no file exists and it
        // must not be asked.
        std::optional<MeetingTranscriptionProviding::SegmentsResult> filesSay;
        MeetingState state;
        std::optional<QString> reason;
        /// The end date; none for the start date.
        std::optional<QDateTime> ends;
        std::size_t generations;
    };
    // The end date comes from the newest file: with one written at `earlier` and one 30 s later,
    // the meeting ends at the later. With no file, an end already stored is kept, and failing that
    // the start date is used.
    const Case cases[] = {
        {"recording, with only them.caf: transcribed, ended when the file was written",
         MeetingState::recording,
         {{QStringLiteral("them.caf"), earlier}},
         {},
         std::nullopt,
         std::vector<TranscriptSegment>{hello},
         MeetingState::ready,
         std::nullopt,
         earlier,
         1},
        {"recording, with both files: ended at the newer",
         MeetingState::recording,
         {{QStringLiteral("me.caf"), earlier.addSecs(30)}, {QStringLiteral("them.caf"), earlier}},
         {},
         std::nullopt,
         std::vector<TranscriptSegment>{hello},
         MeetingState::ready,
         std::nullopt,
         earlier.addSecs(30),
         1},
        {"recording, with nothing saved: failed, ended at its start", MeetingState::recording, {}, {}, std::nullopt,
         std::nullopt, MeetingState::failed,
         QStringLiteral("The recording was interrupted before any audio was saved."), std::nullopt, 0},
        {"generating notes, the audio already gone: straight to notes, keeping its end",
         MeetingState::generatingNotes, {}, {hello}, earlier, std::nullopt, MeetingState::ready, std::nullopt, earlier,
         1},
        {"finishing a transcript whose files fail: the audio stays",
         MeetingState::finishingTranscript,
         {{QStringLiteral("me.caf"), earlier}},
         {},
         std::nullopt,
         tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("Unreadable."), false}),
         MeetingState::failed,
         QStringLiteral("The interrupted recording couldn't be transcribed. Unreadable."),
         earlier,
         0},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.attachStore();
        // Queued for every case, though the two that fail must leave it untouched; the count of
        // requests below shows whether they did.
        f.services.notesGenerator->answers.push_back(someNotes());
        if (c.filesSay) {
            f.services.transcription->transcriptAnswers.push_back(*c.filesSay);
        }
        const auto meeting = f.addMeeting(rawValue(c.left), c.transcript, {}, c.endedAt);
        const QUuid id = meeting->id;
        for (const Audio& audio : c.audio) {
            f.writeAudio(id, audio.name, audio.modified);
        }

        meetings.recoverInterruptedMeetings();
        // The end and the new state are saved before any transcription starts.
        EXPECT_TRUE(f.services.transcription->transcribedFolders.empty()) << c.name;
        // Any meeting with audio is first stored as finishing its transcript, so another
        // interruption at this point would leave it in a state that recovery takes up again.
        if (!c.audio.empty()) {
            EXPECT_EQ(f.saved().find(id)->state(), MeetingState::finishingTranscript) << c.name;
        }
        EXPECT_EQ(f.saved().find(id)->endedAt.get(), c.ends.value_or(meeting->startedAt)) << c.name;

        // Waits for the last save as well as the last state. The state changes in memory first,
        // and a look at the store in between would find the older one.
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*meeting) && !meeting->modelContext()->hasChanges(); }))
            << c.name;
        const auto ended = f.saved().find(id);
        EXPECT_EQ(ended->state(), c.state) << c.name;
        EXPECT_EQ(ended->failureReason.get(), c.reason) << c.name;
        EXPECT_EQ(ended->endedAt.get(), c.ends.value_or(meeting->startedAt)) << c.name;
        EXPECT_EQ(f.services.transcription->transcribedFolders.size(), c.audio.empty() ? 0u : 1u) << c.name;
        EXPECT_EQ(f.services.notesGenerator->requests.size(), c.generations) << c.name;
        // Only a meeting that recovery brought to the end is offered as ready, not one that
        // failed.
        EXPECT_EQ(meetings.readyMeetingID(), c.state == MeetingState::failed ? std::nullopt : std::optional(id))
            << c.name;
        // Audio is removed once its transcript is kept. When transcription fails the files stay,
        // as they are then the only record of the meeting.
        EXPECT_EQ(f.hasAudioFolder(id), c.state == MeetingState::failed && !c.audio.empty()) << c.name;
        // Even a failed recovery shows no message; its reason is found on the meeting.
        EXPECT_FALSE(meetings.errorMessage().has_value()) << c.name;
    }
}

TEST_F(RecoveryTest, FinishedAndUnknownStatesAreLeftAlone)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    std::vector<std::shared_ptr<Meeting>> left;
    // "archived" is no state the controller knows, and "Recording" differs from the real
    // "recording" by its capital letter alone, so it counts as unknown too. Such values must be
    // kept as they are, not replaced.
    for (const QString& state : {QStringLiteral("ready"), QStringLiteral("transcriptOnly"), QStringLiteral("failed"),
                                 QStringLiteral("archived"), QStringLiteral("Recording")}) {
        left.push_back(addMeeting(state));
        // Each gets audio, so that a meeting taken up by mistake would have something to
        // transcribe and would show below.
        writeAudio(left.back()->id, QStringLiteral("me.caf"));
    }
    meetings.recoverInterruptedMeetings();
    // Lets the event loop run, since work wrongly started would only appear there.
    test::spin(30);
    const auto stored = saved();
    for (const auto& meeting : left) {
        const auto after = stored.find(meeting->id);
        EXPECT_EQ(after->stateRawValue.get(), meeting->stateRawValue.get());
        EXPECT_FALSE(after->endedAt.get().has_value()) << meeting->stateRawValue.get().toStdString();
        EXPECT_TRUE(hasAudioFolder(meeting->id)) << meeting->stateRawValue.get().toStdString();
    }
    EXPECT_TRUE(services.transcription->transcribedFolders.empty());
    EXPECT_FALSE(meetings.errorMessage().has_value());
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(RecoveryTest, WithoutAnEngineTheAudioAndTheTranscriptStay)
{
    // False leaves the controller without an engine.
    MeetingNotesController& meetings = makeController(false);
    attachStore();
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1764990000, Qt::UTC);
    const auto meeting = addMeeting(QStringLiteral("recording"), {hello});
    writeAudio(meeting->id, QStringLiteral("me.caf"), written);

    meetings.recoverInterruptedMeetings();
    test::spin(30);
    // Asking for the transcription directly must have no more effect than the recovery itself.
    meetings.transcribeInterruptedMeeting(meeting);
    test::spin(30);

    const auto after = saved().find(meeting->id);
    // The end and the state are brought up to date even so, but the meeting does not fail: it
    // waits with its audio and its earlier segments until an engine can take it up.
    EXPECT_EQ(after->state(), MeetingState::finishingTranscript);
    EXPECT_EQ(after->endedAt.get(), written);
    EXPECT_EQ(after->segments(), std::vector<TranscriptSegment>{hello});
    EXPECT_TRUE(hasAudioFolder(meeting->id));
    EXPECT_FALSE(meetings.readyMeetingID().has_value());
}

// A refused first save must not halt the recovery. The changes stay in memory, the work goes on,
// and a later save stores them together with the result.
TEST_F(RecoveryTest, AfterAFailedFinalSaveTheEndsAreStillStored)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    services.transcription->transcriptAnswers.push_back(std::vector<TranscriptSegment>{hello});
    services.notesGenerator->answers.push_back(someNotes());
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1764990000, Qt::UTC);
    const auto meeting = addMeeting(QStringLiteral("recording"));
    writeAudio(meeting->id, QStringLiteral("them.caf"), written);

    // Armed after the meeting and its audio are in place, so that it hits recovery's own first
    // save.
    failNextSave();
    meetings.recoverInterruptedMeetings();
    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't save the meeting. Try again.");
    // Held in memory only at this point, as the save that should have stored it was refused.
    EXPECT_EQ(meeting->endedAt.get(), written);
    EXPECT_EQ(meeting->state(), MeetingState::finishingTranscript);

    ASSERT_TRUE(test::waitUntil([&] { return meetings.readyMeetingID() == meeting->id.get(); }));
    const auto after = saved().find(meeting->id);
    EXPECT_EQ(after->state(), MeetingState::ready);
    // The end date set before the refusal reaches the store with the later save, although nothing
    // sets it again here.
    EXPECT_EQ(after->endedAt.get(), written);
    EXPECT_FALSE(hasAudioFolder(meeting->id));
}

}  // namespace
