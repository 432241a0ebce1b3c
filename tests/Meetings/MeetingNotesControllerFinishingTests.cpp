// After the stop: the transcript from the session or the saved files, the
// audio's removal, the notes and how a meeting ends, over scripted fakes.

#include "Meetings/MeetingNotesController.hpp"

#include "MeetingNotesControllerFixture.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const TranscriptSegment hello{MeetingSpeaker::them, 1, 2.5, QStringLiteral("Hello there.")};
const TranscriptSegment reply{MeetingSpeaker::me, 3, 4, QStringLiteral("Hi.")};

MeetingNotesContent notesTitled(std::optional<QString> title)
{
    MeetingNotesContent notes;
    notes.title = std::move(title);
    notes.summary = QStringLiteral("They said hello.");
    notes.actionItems = {{QStringLiteral("Send deck"), QStringLiteral("Ana")}};
    return notes;
}

MeetingNotesGenerating::Result generationFailure()
{
    return tl::make_unexpected(MeetingNotesGenerationFailure(
        LanguageModelError{LanguageModelError::Kind::failed, QStringLiteral("Broken.")}));
}

MeetingTranscriptionFailure failure(const char* message)
{
    return MeetingTranscriptionFailure{QString::fromLatin1(message), false};
}

bool hasEnded(const Meeting& meeting)
{
    const MeetingState state = meeting.state();
    return state == MeetingState::ready || state == MeetingState::transcriptOnly || state == MeetingState::failed;
}

class FinishingTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {
protected:
    /// Records until stopped, with the session answering `finished`; the meeting.
    std::shared_ptr<Meeting> recordAndStop(MeetingRecordingSession::FinishResult finished,
                                           const QStringList& jots = {})
    {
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
        std::optional<MeetingNotesGenerating::Result> generated;
        MeetingState state;
        std::optional<QString> reason;
        std::size_t generations;
    };
    const auto available = MeetingNotesModelAvailability::available();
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
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        for (const QString& jot : c.typed) {
            ASSERT_TRUE(meetings.addJot(jot)) << c.name;
        }
        meetings.stopRecording();
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*f.meeting(id)); })) << c.name;

        const auto ended = f.saved().find(id);
        ASSERT_TRUE(ended) << c.name;
        EXPECT_EQ(ended->state(), c.state) << c.name;
        EXPECT_EQ(ended->failureReason.get(), c.reason) << c.name;
        EXPECT_EQ(ended->segments(), c.said) << c.name;
        EXPECT_EQ(ended->jots().size(), std::size_t(c.typed.size())) << c.name;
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
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
    }
}

TEST_F(FinishingTest, ASessionThatCannotFinishFallsBackOnTheSavedFiles)
{
    struct Case {
        const char* name;
        std::optional<std::vector<TranscriptSegment>> filesSay;
        MeetingState state;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"the files transcribe: as if nothing had failed", std::vector<TranscriptSegment>{hello}, MeetingState::ready,
         std::nullopt},
        {"the files fail too", std::nullopt, MeetingState::failed,
         QStringLiteral("The recording couldn't be transcribed.")},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.services.notesGenerator->answers.push_back(notesTitled(std::nullopt));
        if (c.filesSay) {
            f.services.transcription->transcriptAnswers.push_back(*c.filesSay);
        }
        f.services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
            session.writesAudio = true;
            session.finishAnswer = tl::make_unexpected(failure("The recognizer stopped."));
        };
        const auto session = f.record();
        ASSERT_TRUE(session) << c.name;
        const QUuid id = session->meetingID;
        f.stateChanges = 0;
        meetings.stopRecording();
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*f.meeting(id)); })) << c.name;

        EXPECT_EQ(f.services.transcription->transcribedFolders, std::vector<QString>{f.audioFolder(id)}) << c.name;
        const auto ended = f.saved().find(id);
        EXPECT_EQ(ended->state(), c.state) << c.name;
        EXPECT_EQ(ended->failureReason.get(), c.reason) << c.name;
        EXPECT_EQ(ended->segments(), c.filesSay.value_or(std::vector<TranscriptSegment>{})) << c.name;
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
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
        const QString defaultTitle = recorded->title;
        if (c.renamed) {
            meetings.renameMeeting(*recorded, *c.renamed);
        }
        meetings.stopRecording();
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*recorded); })) << c.name;
        const QString expected =
            c.takesNotesTitle ? QStringLiteral("Q3 planning") : c.renamed.value_or(defaultTitle);
        EXPECT_EQ(f.saved().find(session->meetingID)->title.get(), expected) << c.name;
    }
}

TEST_F(FinishingTest, TheAudioGoesOnceTheTranscriptIsSavedAndStaysWhenThatSaveFails)
{
    MeetingNotesController& meetings = makeController();
    services.notesGenerator->holdsAnswers = true;
    const auto generating = recordAndStop(std::vector<TranscriptSegment>{hello});
    ASSERT_TRUE(generating);
    const QUuid generatingID = generating->id;
    ASSERT_TRUE(test::waitUntil([&] { return generating->state() == MeetingState::generatingNotes; }));
    EXPECT_EQ(saved().find(generatingID)->segments(), std::vector<TranscriptSegment>{hello});
    EXPECT_FALSE(hasAudioFolder(generatingID));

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
    failNextSave();
    session->heldFinish(std::vector<TranscriptSegment>{hello});

    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't save the meeting. Try again.");
    EXPECT_TRUE(hasAudioFolder(id));
    // It stays as last saved, for the next launch to take up.
    EXPECT_EQ(meeting(id)->state(), MeetingState::finishingTranscript);
    EXPECT_TRUE(meeting(id)->segments().empty());
    EXPECT_EQ(services.notesGenerator->requests.size(), 1u);
    EXPECT_EQ(meetings.readyMeetingID(), std::nullopt);
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(FinishingTest, AfterAFailedSaveOnStopTheMeetingStillKeepsItsEnd)
{
    MeetingNotesController& meetings = makeController();
    const auto session = record();
    ASSERT_TRUE(session);
    const QUuid id = session->meetingID;
    const QDateTime started = now;
    now = now.addSecs(60);
    failNextSave();
    meetings.stopRecording();
    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't save the meeting. Try again.");
    EXPECT_FALSE(meetings.isRecording());

    ASSERT_TRUE(test::waitUntil([&] { return hasEnded(*meeting(id)); }));
    now = now.addSecs(3600);
    const auto ended = saved().find(id);
    EXPECT_EQ(ended->state(), MeetingState::transcriptOnly);
    EXPECT_EQ(ended->startedAt.get(), started);
    EXPECT_EQ(ended->endedAt.get(), started.addSecs(60));
    EXPECT_DOUBLE_EQ(ended->duration(now), 60);
}

TEST_F(FinishingTest, OnlyAFinishedMeetingWithSomethingToSummariseIsRegenerated)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    struct Case {
        MeetingState state;
        bool withTranscript;
        bool regenerates;
    };
    const Case cases[] = {
        {MeetingState::recording, true, false},      {MeetingState::finishingTranscript, true, false},
        {MeetingState::generatingNotes, true, false}, {MeetingState::ready, false, false},
        {MeetingState::ready, true, true},           {MeetingState::transcriptOnly, true, true},
        {MeetingState::failed, true, true},
    };
    for (const Case& c : cases) {
        const std::size_t before = services.notesGenerator->requests.size();
        services.notesGenerator->answers.push_back(notesTitled(QStringLiteral("Again")));
        const auto meeting = addMeeting(rawValue(c.state),
                                        c.withTranscript ? std::vector<TranscriptSegment>{hello}
                                                         : std::vector<TranscriptSegment>{});
        meetings.regenerateNotes(meeting);
        if (c.regenerates) {
            ASSERT_TRUE(test::waitUntil([&] { return meetings.readyMeetingID() == meeting->id.get(); }))
                << rawValue(c.state).toStdString();
            EXPECT_EQ(meeting->state(), MeetingState::ready);
            // An earlier run's title is no default title: it stays.
            EXPECT_EQ(meeting->title.get(), "Earlier");
        } else {
            test::spin(20);
            EXPECT_EQ(meeting->state(), c.state) << rawValue(c.state).toStdString();
        }
        EXPECT_EQ(services.notesGenerator->requests.size(), before + (c.regenerates ? 1 : 0))
            << rawValue(c.state).toStdString();
        services.notesGenerator->answers.clear();
    }
}

}  // namespace
