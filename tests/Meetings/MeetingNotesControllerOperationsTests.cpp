// The per-meeting operations: review requests and the ready notice,
// renaming, deleting one or all (and what waiting work does with a meeting
// deleted under it), copying as Markdown and filing action items.

#include "Meetings/MeetingNotesController.hpp"

#include "Files/FolderRemover.hpp"
#include "MeetingNotesControllerFixture.hpp"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Drives a controller over the fixture's fakes and checks that an operation leaves the same
// picture everywhere: in the live objects, in what saved() returns, in the audio folder on disk
// and in the ready notice. The tests count refreshes through stateChanges, which they set to zero,
// or note the value of, just before the step they measure. Tests that run a table of deletions
// build a new fixture for each case, so that an error, a held answer or a stored meeting cannot
// carry over. The longest one brings work to a chosen wait, deletes the meeting, and then lets the
// work go on.
const TranscriptSegment hello{MeetingSpeaker::them, 1, 2.5, QStringLiteral("Hello there.")};

// The fixture is a base class, so a test with a single controller uses its members directly; the
// deletion tables make fixtures of their own and leave this one unused.
class OperationsTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {
protected:
    /// A finished meeting with its audio still on disk, published as the ready meeting.
    std::shared_ptr<Meeting> addReadyMeetingWithAudio()
    {
        auto meeting = addMeeting(QStringLiteral("ready"), {hello});
        writeAudio(meeting->id, QStringLiteral("me.caf"));
        // Sets the ready notice, so a test can also see whether a deletion takes it away.
        controller->publishReady(*meeting);
        return meeting;
    }
};

TEST_F(OperationsTest, ReviewingTheReadyMeetingClearsTheNoticeAndEveryRequestCounts)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    const auto ready = addMeeting(QStringLiteral("transcriptOnly"), {hello});
    meetings.publishReady(*ready);
    EXPECT_EQ(meetings.readyMeetingState(), MeetingState::transcriptOnly);
    // Publishing has refreshed the state already; from here only what the requests cause is
    // counted.
    stateChanges = 0;

    const QUuid other = QUuid::createUuid();
    // The same id twice and then none: the counter goes 1, 2, 3 although the second request
    // changes nothing else, and the requested id is that of the last call. None of them names the
    // ready meeting, so its notice stays and nothing is refreshed.
    meetings.reviewMeeting(other);
    meetings.reviewMeeting(other);
    meetings.reviewMeeting(std::nullopt);
    EXPECT_EQ(meetings.meetingReviewRequest(), 3);
    EXPECT_EQ(meetings.requestedMeetingID(), std::nullopt);
    EXPECT_EQ(meetings.readyMeetingID(), ready->id.get());
    EXPECT_EQ(stateChanges, 0);

    // This id matches the notice, so besides counting as the fourth request it clears the notice
    // and refreshes once.
    meetings.reviewMeeting(ready->id.get());
    EXPECT_EQ(meetings.meetingReviewRequest(), 4);
    EXPECT_EQ(meetings.requestedMeetingID(), ready->id.get());
    EXPECT_FALSE(meetings.readyMeetingID().has_value());
    EXPECT_FALSE(meetings.readyMeetingState().has_value());
    EXPECT_EQ(stateChanges, 1);

    // Clearing always refreshes the notch, with a notice or without.
    meetings.publishReady(*ready);
    stateChanges = 0;
    meetings.clearReadyMeeting();
    meetings.clearReadyMeeting();
    EXPECT_FALSE(meetings.readyMeetingID().has_value());
    EXPECT_EQ(stateChanges, 2);
}

TEST_F(OperationsTest, RenamingTrimsTheTitleAndABlankOneKeepsTheOld)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    const auto meeting = addMeeting(QStringLiteral("ready"));
    struct Case {
        QString typed;
        QString title;
    };
    // The order matters, as all cases rename the same meeting: the two blank ones expect the "Q3
    // sync" that the first one left behind.
    const Case cases[] = {
        {QStringLiteral("  Q3 sync  "), QStringLiteral("Q3 sync")},
        {QStringLiteral("   "), QStringLiteral("Q3 sync")},
        {QStringLiteral("\n\t"), QStringLiteral("Q3 sync")},
        {QStringLiteral("\tBudget\n"), QStringLiteral("Budget")},
    };
    for (const Case& c : cases) {
        meetings.renameMeeting(*meeting, c.typed);
        EXPECT_EQ(saved().find(meeting->id)->title.get(), c.title) << c.typed.toStdString();
    }
    // When the save fails the new title must not stay on the live object either; it goes back to
    // "Budget", the last title that was saved.
    failNextSave();
    meetings.renameMeeting(*meeting, QStringLiteral("Lost"));
    EXPECT_EQ(meeting->title.get(), "Budget");
    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't save the meeting. Try again.");
}

TEST_F(OperationsTest, DeletingEverythingWhileRecordingLeavesExactlyThatMeeting)
{
    MeetingNotesController& meetings = makeController();
    const auto session = record();
    ASSERT_TRUE(session);
    // Noted now, so that the meeting can be looked up by its id after the deletion.
    const QUuid recordingID = session->meetingID;
    ASSERT_TRUE(hasAudioFolder(recordingID));
    const auto ready = addReadyMeetingWithAudio();
    const auto failed = addMeeting(QStringLiteral("failed"));
    writeAudio(failed->id, QStringLiteral("them.caf"));
    // Starting the recording and publishing the ready meeting may have refreshed the state, so the
    // count starts again here.
    stateChanges = 0;

    meetings.deleteAllMeetings();
    const auto stored = saved();
    ASSERT_EQ(stored.all.size(), 1u);
    EXPECT_EQ(stored.all.front()->id.get(), recordingID);
    EXPECT_TRUE(hasAudioFolder(recordingID));
    EXPECT_FALSE(hasAudioFolder(ready->id));
    EXPECT_FALSE(hasAudioFolder(failed->id));
    // The notice goes with its meeting, but without a refresh, unlike clearReadyMeeting(), which
    // refreshes each time it is called.
    EXPECT_FALSE(meetings.readyMeetingID().has_value());
    EXPECT_EQ(stateChanges, 0);

    // Alone, the meeting being recorded cannot be deleted either.
    meetings.deleteMeeting(meeting(recordingID));
    EXPECT_EQ(meetings.recording()->meetingID, recordingID);
    EXPECT_TRUE(saved().find(recordingID));
    EXPECT_TRUE(hasAudioFolder(recordingID));
    // The request is ignored silently: being turned down for the meeting in progress is not
    // reported as an error.
    EXPECT_FALSE(meetings.errorMessage().has_value());
}

TEST_F(OperationsTest, ADeleteWhoseSaveFailsKeepsTheMeetingAndItsAudio)
{
    struct Case {
        const char* name;
        // Lets both kinds of deletion go through the same checks; the one for all meetings ignores
        // the meeting it is handed.
        std::function<void(MeetingNotesController&, const std::shared_ptr<Meeting>&)> remove;
    };
    const Case cases[] = {
        {"one meeting", [](auto& meetings, const auto& meeting) { meetings.deleteMeeting(meeting); }},
        {"all meetings", [](auto& meetings, const auto&) { meetings.deleteAllMeetings(); }},
    };
    for (const Case& c : cases) {
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.attachStore();
        auto meeting = f.addMeeting(QStringLiteral("ready"), {hello});
        f.writeAudio(meeting->id, QStringLiteral("me.caf"));
        meetings.publishReady(*meeting);
        // Taken before the deletion, because the checks must be able to ask for the meeting when
        // it no longer exists.
        const QUuid id = meeting->id;

        // Makes one save fail. The second deletion below therefore succeeds with nothing to reset
        // in between.
        f.failNextSave();
        c.remove(meetings, meeting);
        EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't save the meeting. Try again.") << c.name;
        EXPECT_TRUE(f.meeting(id)) << c.name;
        EXPECT_TRUE(f.saved().find(id)) << c.name;
        // The audio may go only once the deletion is saved. In the other order, a failed save
        // would leave a stored meeting whose recording is lost.
        EXPECT_TRUE(f.hasAudioFolder(id)) << c.name;
        EXPECT_EQ(meetings.readyMeetingID(), id) << c.name;

        // The same handle is used again, which shows that the failed attempt left the meeting in a
        // state from which it can still be deleted.
        c.remove(meetings, meeting);
        EXPECT_FALSE(f.meeting(id)) << c.name;
        EXPECT_FALSE(f.saved().find(id)) << c.name;
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
        EXPECT_FALSE(meetings.readyMeetingID().has_value()) << c.name;
    }
}

TEST_F(OperationsTest, ADeleteThatLeavesAudioBehindDeletesTheMeetingAndNamesWhatIsLeft)
{
    struct Case {
        const char* name;
        std::function<void(MeetingNotesController&, const std::shared_ptr<Meeting>&)> remove;
        // Only the start of the message; the folder and the reason that follow it are checked
        // separately.
        const char* sentence;
    };
    const Case cases[] = {
        {"one meeting", [](auto& meetings, const auto& meeting) { meetings.deleteMeeting(meeting); },
         "Lirva deleted the meeting but couldn't remove all of its audio. "},
        {"all meetings", [](auto& meetings, const auto&) { meetings.deleteAllMeetings(); },
         "Lirva deleted the meetings but couldn't remove all of their audio. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MeetingNotesControllerFixture f;
        MeetingNotesController& meetings = f.makeController();
        f.attachStore();
        auto meeting = f.addMeeting(QStringLiteral("ready"), {hello});
        f.writeAudio(meeting->id, QStringLiteral("me.caf"));
        const QUuid id = meeting->id;
        // Folders nested deeper than the remover goes.
        QString deep = audioFolder(id);
        // Counts from 0 up to and including the limit plus one, so it nests the limit plus two
        // folders: with a limit of 3 that would be 5, which is past what the remover reaches.
        for (int level = 0; level <= maximumFolderRemovalDepth + 1; ++level) {
            deep += QStringLiteral("/d");
        }
        ASSERT_TRUE(QDir().mkpath(deep));

        c.remove(meetings, meeting);
        // Unlike a failed save, audio that cannot be removed does not bring the meeting back: it
        // is gone from the context and the store, and the message tells the user what is still on
        // disk.
        EXPECT_FALSE(f.meeting(id));
        EXPECT_FALSE(f.saved().find(id));
        ASSERT_TRUE(meetings.errorMessage().has_value());
        EXPECT_TRUE(meetings.errorMessage()->startsWith(QString::fromLatin1(c.sentence))) << meetings.errorMessage()->toStdString();
        EXPECT_TRUE(meetings.errorMessage()->contains(audioFolder(id))) << meetings.errorMessage()->toStdString();
        // The message ends with the remover's reason, built here from the same constant, so the
        // test follows a change of the limit.
        EXPECT_TRUE(meetings.errorMessage()->endsWith(
            QStringLiteral("it holds folders more than %1 deep.").arg(maximumFolderRemovalDepth)))
            << meetings.errorMessage()->toStdString();
        // What could go went.
        EXPECT_FALSE(QFileInfo::exists(QDir(audioFolder(id)).filePath(QStringLiteral("me.caf"))));
    }
}

TEST_F(OperationsTest, AMeetingDeletedWhileItFinishesStaysDeleted)
{
    using Fixture = test::MeetingNotesControllerFixture;
    struct Case {
        const char* name;
        /// Brings a meeting to the wait; the meeting and how to end the wait.
        std::function<std::pair<std::shared_ptr<Meeting>, std::function<void()>>(Fixture&)> wait;
    };
    const Case cases[] = {
        {"while the session finishes",
         [](Fixture& f) {
             // With the answers held, the start is answered by hand and the stop then waits for
             // its finish. That leaves the meeting between stopped and transcribed until
             // heldFinish is called.
             f.holdSessionAnswers();
             const auto session = f.record();
             session->heldStart({});
             f.controller->stopRecording();
             return std::pair(f.meeting(session->meetingID),
                              std::function<void()>([session] {
                                  session->heldFinish(std::vector<TranscriptSegment>{hello});
                              }));
         }},
        {"while the saved files are transcribed",
         [](Fixture& f) {
             // The session writes audio but fails to give a transcript, which sends the controller
             // to the saved files. This is set before record(), since it shapes the session that
             // record() creates.
             f.services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
                 session.writesAudio = true;
                 session.finishAnswer = tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("No."), false});
             };
             f.services.transcription->holdsTranscripts = true;
             const auto session = f.record();
             f.controller->stopRecording();
             EXPECT_TRUE(test::waitUntil([&] { return !f.services.transcription->heldTranscripts.empty(); }));
             // A reference into the fixture's fakes, used only when the wait ends. The fixture is
             // declared before the returned function in the loop below, so it is still alive then.
             auto& held = f.services.transcription->heldTranscripts;
             return std::pair(f.meeting(session->meetingID), std::function<void()>([&held] {
                                  held.front()(std::vector<TranscriptSegment>{hello});
                              }));
         }},
        {"while the notes are written",
         [](Fixture& f) {
             // Here the session does deliver a transcript, so the work goes past transcription and
             // stops at the held notes.
             f.services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
                 session.writesAudio = true;
                 session.finishAnswer = std::vector<TranscriptSegment>{hello};
             };
             f.services.notesGenerator->holdsAnswers = true;
             const auto session = f.record();
             f.controller->stopRecording();
             EXPECT_TRUE(test::waitUntil([&] { return !f.services.notesGenerator->held.empty(); }));
             auto& held = f.services.notesGenerator->held;
             return std::pair(f.meeting(session->meetingID),
                              std::function<void()>([&held] { held.front()(MeetingNotesContent{}); }));
         }},
        {"while an interrupted meeting is transcribed",
         [](Fixture& f) {
             f.attachStore();
             f.services.transcription->holdsTranscripts = true;
             // A stored meeting still marked as recording, with audio on disk, is what an
             // interrupted run leaves. Nothing is recorded in this case, so it attaches the store
             // itself.
             auto meeting = f.addMeeting(QStringLiteral("recording"));
             f.writeAudio(meeting->id, QStringLiteral("me.caf"));
             f.controller->recoverInterruptedMeetings();
             EXPECT_TRUE(test::waitUntil([&] { return !f.services.transcription->heldTranscripts.empty(); }));
             auto& held = f.services.transcription->heldTranscripts;
             return std::pair(meeting, std::function<void()>([&held] {
                                  held.front()(std::vector<TranscriptSegment>{hello});
                              }));
         }},
        {"before an interrupted meeting's notes begin",
         [](Fixture& f) {
             f.attachStore();
             // The transcript is already there and only the notes are missing. Nothing is held:
             // the deletion comes before the event loop runs again, and ending the wait just lets
             // the queued work run.
             auto meeting = f.addMeeting(QStringLiteral("generatingNotes"), {hello});
             f.controller->recoverInterruptedMeetings();
             return std::pair(meeting, std::function<void()>([] { test::spin(20); }));
         }},
    };
    for (const Case& c : cases) {
        Fixture f;
        MeetingNotesController& meetings = f.makeController();
        f.preferences->setEnabled(true);
        auto [meeting, endWait] = c.wait(f);
        ASSERT_TRUE(meeting) << c.name;
        const QUuid id = meeting->id;
        // An answer is ready, so notes that were generated for the deleted meeting by mistake
        // would complete and show up in the checks below.
        f.services.notesGenerator->answers.push_back(MeetingNotesContent{});
        // One case has already asked for notes by now, so the check compares with this count and
        // not with zero.
        const std::size_t generations = f.services.notesGenerator->requests.size();

        meetings.deleteMeeting(meeting);
        ASSERT_FALSE(f.meeting(id)) << c.name;
        // Read after the deletion, so only refreshes caused by the late work count against it.
        const int stateChanges = f.stateChanges;
        // What the capture still writes lands in a folder of its own.
        f.writeAudio(id, QStringLiteral("them.caf"));
        // The held completions own the last handle on the meeting.
        meeting.reset();

        // The work now gets its result for a meeting that is gone, and must neither store it again
        // nor announce it.
        endWait();
        // Gives follow-up work queued by the completion time to run, so that a late effect is not
        // missed.
        test::spin(20);
        EXPECT_FALSE(f.meeting(id)) << c.name;
        EXPECT_FALSE(f.saved().find(id)) << c.name;
        // The file written after the deletion made the folder again, so this passes only if it is
        // removed a second time once the work ends.
        EXPECT_FALSE(f.hasAudioFolder(id)) << c.name;
        EXPECT_FALSE(meetings.readyMeetingID().has_value()) << c.name;
        EXPECT_EQ(f.stateChanges, stateChanges) << c.name;
        EXPECT_EQ(f.services.notesGenerator->requests.size(), generations) << c.name;
        EXPECT_FALSE(meetings.errorMessage().has_value()) << c.name;
    }
}

TEST_F(OperationsTest, ActionItemsAreFiledWithTheirOwner)
{
    MeetingNotesController& meetings = makeController();
    // No inbox callback is set yet, and that fails with the same message as a callback that
    // refuses.
    EXPECT_FALSE(meetings.addActionItemToInbox(QStringLiteral("Send deck"), QStringLiteral("Ana")));
    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't add that action item to Inbox. Try again.");

    QStringList filed;
    bool accepts = true;
    meetings.addToInbox = [&](const QString& text) {
        filed << text;
        return accepts;
    };
    EXPECT_TRUE(meetings.addActionItemToInbox(QStringLiteral("Send deck"), QStringLiteral("Ana")));
    // The successful filing also clears the error left by the first attempt.
    EXPECT_FALSE(meetings.errorMessage().has_value());
    EXPECT_TRUE(meetings.addActionItemToInbox(QStringLiteral("Book the room"), std::nullopt));
    accepts = false;
    EXPECT_FALSE(meetings.addActionItemToInbox(QStringLiteral("Refused"), std::nullopt));
    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't add that action item to Inbox. Try again.");
    // An owner is added in brackets, so "Send deck" and "Ana" become "Send deck (Ana)"; without
    // one the text stays as it is. The refused item is listed because the callback notes the text
    // before it answers, while the very first attempt reached no callback.
    EXPECT_EQ(filed, (QStringList{"Send deck (Ana)", "Book the room", "Refused"}));
}

TEST_F(OperationsTest, CopyingPutsTheMeetingsMarkdownOnThePasteboard)
{
    MeetingNotesController& meetings = makeController();
    attachStore();
    const auto meeting = addMeeting(QStringLiteral("transcriptOnly"), {hello});
    // Some earlier contents, so that a cleared pasteboard can be told from one that was not
    // touched.
    pasteboard->contents = QStringLiteral("before");

    pasteboard->refuses = true;
    EXPECT_FALSE(meetings.copyMarkdown(*meeting));
    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't copy the meeting notes. Try again.");
    // The pasteboard is left cleared.
    EXPECT_EQ(pasteboard->contents, QString());

    pasteboard->refuses = false;
    EXPECT_TRUE(meetings.copyMarkdown(*meeting));
    EXPECT_FALSE(meetings.errorMessage().has_value());
    EXPECT_EQ(pasteboard->contents, meeting->markdown());
    // Checked besides the equality, which would also hold if both texts were empty.
    EXPECT_TRUE(pasteboard->contents.contains(QStringLiteral("Hello there.")));
}

}  // namespace
