/*
 * Checks the stored meeting record in three settings: alone in memory, against its recording
 * folder on disk, and through an object store that is saved, closed and opened again. The
 * in-memory tests write raw values into the stored fields and read them through the decoding
 * accessors, or write typed values and read them back. The folder tests share a fixture with
 * temporary XDG folders, so the paths they form and delete lie under a root of their own. The last
 * test puts its store file in those same folders. Dates count from one fixed UTC instant, which
 * makes the expected durations exact.
 */
#include "App/SharedModelContainer.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingJSON.hpp"
#include "ObjectStore/ObjectStore.hpp"

#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const QDateTime tenOClock = QDateTime(QDate(2025, 3, 14), QTime(10, 0), Qt::UTC);

// Two calls with the same folders name the same file, so a second open reads what the first one
// wrote. The entities are the application's own list, not a set made for the test.
ObjectStore::Configuration storeIn(const test::TemporaryXdgFolders& folders)
{
    ObjectStore::Configuration configuration;
    configuration.entities = applicationEntities();
    configuration.path = folders.storeFile();
    return configuration;
}

std::shared_ptr<Meeting> newMeeting(const QUuid& id = QUuid::createUuid())
{
    return Meeting::make(id, QStringLiteral("Weekly sync"), QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                         tenOClock, MeetingState::recording, true);
}

// QFile::open makes no directories, so the ones above the file come first. A failed ASSERT_TRUE
// returns from this function only: the failure is recorded and the calling test goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(MeetingTest, ANewMeetingHoldsEmptyListsAndNoNotes)
{
    const auto meeting = newMeeting();
    EXPECT_EQ(meeting->segmentsData.get(), QByteArray("[]"));
    EXPECT_EQ(meeting->jotsData.get(), QByteArray("[]"));
    EXPECT_TRUE(meeting->segments().empty());
    EXPECT_TRUE(meeting->jots().empty());
    EXPECT_FALSE(meeting->notes());
    EXPECT_FALSE(meeting->notesData.has_value());
    EXPECT_FALSE(meeting->endedAt.has_value());
    EXPECT_FALSE(meeting->failureReason.has_value());
    EXPECT_FALSE(meeting->editedNotesMarkdown.has_value());
    EXPECT_EQ(meeting->stateRawValue.get(), QStringLiteral("recording"));
    EXPECT_EQ(meeting->state(), MeetingState::recording);

    // While it has no end, its length follows the clock.
    EXPECT_DOUBLE_EQ(meeting->duration(tenOClock.addSecs(5)), 5.0);
    // A second reading, 65 seconds after the start, shows that the first result was not kept.
    EXPECT_DOUBLE_EQ(meeting->duration(tenOClock.addSecs(65)), 65.0);
}

// Matching is exact: "ready" reads as ready, while "Ready" and "ready " with a trailing blank both
// read as failed.
TEST(MeetingTest, TheStateReadsOnlyItsExactStrings)
{
    const std::vector<std::pair<QString, MeetingState>> cases{
        {"recording", MeetingState::recording},
        {"finishingTranscript", MeetingState::finishingTranscript},
        {"generatingNotes", MeetingState::generatingNotes},
        {"ready", MeetingState::ready},
        {"transcriptOnly", MeetingState::transcriptOnly},
        {"failed", MeetingState::failed},
        {"", MeetingState::failed},
        {"Ready", MeetingState::failed},
        {"GeneratingNotes", MeetingState::failed},
        {"ready ", MeetingState::failed},
    };
    const auto meeting = newMeeting();
    for (const auto& [raw, state] : cases) {
        meeting->stateRawValue = raw;
        EXPECT_EQ(meeting->state(), state) << raw.toStdString();
        EXPECT_EQ(meeting->stateRawValue.get(), raw) << "reading never rewrites the stored string";
    }
}

TEST(MeetingTest, StoredBytesThatDoNotDecodeReadAsEmptyAndStayUntouched)
{
    const auto meeting = newMeeting();
    // The first segment is complete and the second lacks "end". The whole list still reads as
    // empty: one bad element costs all of them, instead of passing off a shortened transcript as
    // the full one.
    const QByteArray missingEnd =
        R"([{"speaker":"me","start":1,"end":2,"text":"a"},{"speaker":"them","start":3,"text":"b"}])";
    meeting->segmentsData = missingEnd;
    meeting->jotsData = QByteArray("{not json");
    EXPECT_TRUE(meeting->segments().empty());
    EXPECT_TRUE(meeting->jots().empty());
    // Had reading replaced the bytes with "[]", the transcript would be lost for good.
    EXPECT_EQ(meeting->segmentsData.get(), missingEnd);

    const QByteArray withoutKeyPoints = R"({"summary":"S","decisions":[],"actionItems":[],"enhancedJots":[]})";
    for (const QByteArray& notes : {QByteArray(), withoutKeyPoints}) {
        meeting->notesData = notes;
        EXPECT_FALSE(meeting->notes()) << notes.toStdString();
    }
    // Setting no notes leaves the field without a value, not with an encoded null.
    meeting->setNotes(std::nullopt);
    EXPECT_FALSE(meeting->notesData.has_value());
}

TEST(MeetingTest, WritingTheTranscriptJotsAndNotesReadsThemBack)
{
    const auto meeting = newMeeting();
    // These times are exact in binary, so they can be compared for equality after the trip through
    // JSON.
    const std::vector<TranscriptSegment> segments{{MeetingSpeaker::me, 0.5, 2.25, "Hello"},
                                                  {MeetingSpeaker::them, 2.5, 4, "Hi"}};
    const std::vector<MeetingJot> jots{{"budget", 3.5}};
    MeetingNotesContent notes;
    notes.title = QStringLiteral("Budget");
    notes.summary = QStringLiteral("We talked.");
    notes.actionItems = {{"Ship", QStringLiteral("Ana")}};

    EXPECT_TRUE(meeting->setSegments(segments));
    EXPECT_TRUE(meeting->setJots(jots));
    EXPECT_TRUE(meeting->setNotes(notes));
    EXPECT_EQ(meeting->segments(), segments);
    EXPECT_EQ(meeting->jots(), jots);
    EXPECT_EQ(meeting->notes(), notes);

    // A time that JSON cannot hold is refused, and the stored transcript stays.
    EXPECT_FALSE(meeting->setSegments({{MeetingSpeaker::me, std::nan(""), 1, "x"}}));
    EXPECT_EQ(meeting->segments(), segments);
}

TEST(MeetingTest, DurationRunsFromStartToEndUnrounded)
{
    const auto meeting = newMeeting();
    meeting->endedAt = tenOClock.addSecs(90);
    EXPECT_DOUBLE_EQ(meeting->duration(), 90.0);
    meeting->endedAt = tenOClock.addMSecs(1500);
    EXPECT_DOUBLE_EQ(meeting->duration(), 1.5);
    // An end one second before the start gives -1, not 0: duration() does not clamp, so a caller
    // that needs a length of at least zero has to see to that itself.
    meeting->endedAt = tenOClock.addSecs(-1);
    EXPECT_DOUBLE_EQ(meeting->duration(), -1.0);
}

// GoogleTest makes a new fixture object for every test, so each one starts with its own folders.
// The identifier is written in lower case and contains letters, so the change to upper case in the
// folder name can be seen.
class MeetingFolderTest : public ::testing::Test {
protected:
    test::TemporaryXdgFolders folders;
    QUuid id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
};

TEST_F(MeetingFolderTest, TheFolderIsNamedByTheIdentifierInUpperCase)
{
    const auto folder = Meeting::recordingDirectory(id);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, folders.dataHome() + "/com.morvinctal.lirva/Meetings/3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(Meeting::recordingDirectory(id), folder);
    EXPECT_FALSE(QFileInfo::exists(*folder)) << "forming the path creates nothing";

    // An identifier that did not parse has no folder, so nothing can be
    // written or removed in its name.
    EXPECT_FALSE(Meeting::recordingDirectory(QUuid::fromString(QStringLiteral("../../etc"))));
    EXPECT_FALSE(Meeting::hasRecordedAudio(QUuid()));
}

TEST_F(MeetingFolderTest, RecordedAudioIsEitherFile)
{
    const QString folder = *Meeting::recordingDirectory(id);
    EXPECT_FALSE(Meeting::hasRecordedAudio(id)) << "no folder";
    QDir().mkpath(folder);
    touch(folder + "/notes.txt");
    EXPECT_FALSE(Meeting::hasRecordedAudio(id)) << "a folder with neither file";
    touch(folder + "/them.caf");
    EXPECT_TRUE(Meeting::hasRecordedAudio(id));
    // Removed before me.caf is made, so that the second yes rests on me.caf alone.
    QFile::remove(folder + "/them.caf");
    touch(folder + "/me.caf");
    EXPECT_TRUE(Meeting::hasRecordedAudio(id));
}

TEST_F(MeetingFolderTest, DeletingRemovesTheFolderAndIgnoresAMissingOne)
{
    const QString folder = *Meeting::recordingDirectory(id);
    const QUuid other = QUuid::createUuid();
    touch(folder + "/me.caf");
    touch(folder + "/them.caf");
    touch(*Meeting::recordingDirectory(other) + "/me.caf");

    EXPECT_EQ(Meeting::deleteRecordingDirectory(id), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(Meeting::hasRecordedAudio(other)) << "other meetings keep their audio";

    EXPECT_EQ(Meeting::deleteRecordingDirectory(id), std::nullopt);
    // A null identifier has no folder. Were it taken as an empty name below Meetings, the deletion
    // would reach the folders of all meetings, which the next check rules out.
    EXPECT_EQ(Meeting::deleteRecordingDirectory(QUuid()), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(folders.dataHome() + "/com.morvinctal.lirva/Meetings"));
}

TEST_F(MeetingFolderTest, DeletingAMeetingWhoseFolderIsALinkRemovesTheLinkNotWhatItPointsTo)
{
    // The user's own folder, and a link to it where the meeting's folder is.
    const QString documents = folders.root() + "/Documents";
    touch(documents + "/report.txt");
    touch(documents + "/photos/summer.jpg");
    const QString folder = *Meeting::recordingDirectory(id);
    // Only the parent is made, because symlink() fails when its own path already exists.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(documents).constData(), QFile::encodeName(folder).constData()), 0);

    Meeting::deleteRecordingDirectory(id);
    // Both questions are needed: QFileInfo::exists() follows a link and gives false when the
    // target is gone, so a link left dangling would pass for a removed one.
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(documents + "/report.txt"));
    EXPECT_TRUE(QFileInfo::exists(documents + "/photos/summer.jpg"));
}

// The two meetings share an identifier on purpose and start a day apart. The newer one has its
// optional fields set and the older one has none, so present and absent values both pass through
// the file.
TEST_F(MeetingFolderTest, TheApplicationStoreKeepsEveryFieldAcrossOpens)
{
    const QUuid sharedID = QUuid::createUuid();
    const QByteArray notesJSON = *encodeJSON(MeetingNotesContent{std::nullopt, "S", {"P"}, {}, {}, {}});
    {
        // This store is gone at the end of the scope, so what the second one returns was read from
        // the file and not from objects still in memory.
        auto store = ObjectStore::open(storeIn(folders));
        ASSERT_TRUE(store) << store.error().description().toStdString();
        ModelContext& context = (*store)->mainContext();

        auto older = Meeting::make(sharedID, "Older", std::nullopt, std::nullopt, tenOClock, MeetingState::recording,
                                   false);
        auto newer = Meeting::make(sharedID, "Newer", "com.apple.FaceTime", "FaceTime", tenOClock.addDays(1),
                                   MeetingState::recording, true);
        newer->endedAt = tenOClock.addDays(1).addSecs(600);
        newer->stateRawValue = QStringLiteral("ready");
        newer->failureReason = QStringLiteral("Nothing failed.");
        newer->setSegments({{MeetingSpeaker::them, 1.25, 2.5, "Hi"}});
        newer->setJots({{"note", 1}});
        newer->notesData = notesJSON;
        newer->editedNotesMarkdown = QStringLiteral("## Summary\nEdited");
        context.insert(older);
        context.insert(newer);
        ASSERT_TRUE(context.save());
    }

    auto store = ObjectStore::open(storeIn(folders));
    ASSERT_TRUE(store);
    FetchDescriptor<Meeting> byID;
    byID.predicate = Meeting::withID(sharedID);
    // The false asks for descending order, which puts the newer meeting at index 0. Without a sort
    // the order of two records with equal identifiers would be open.
    byID.sortBy = {{QStringLiteral("startedAt"), false}};
    const auto meetings = (*store)->mainContext().fetch(byID);
    ASSERT_TRUE(meetings);
    ASSERT_EQ(meetings->size(), 2u) << "two records may share an identifier";
    EXPECT_NE(meetings->at(0)->persistentModelID(), meetings->at(1)->persistentModelID());

    const Meeting& newer = *meetings->at(0);
    EXPECT_EQ(newer.id.get(), sharedID);
    EXPECT_EQ(newer.title.get(), QStringLiteral("Newer"));
    EXPECT_EQ(newer.sourceAppBundleID.get(), QStringLiteral("com.apple.FaceTime"));
    EXPECT_EQ(newer.sourceAppName.get(), QStringLiteral("FaceTime"));
    EXPECT_EQ(newer.startedAt.get(), tenOClock.addDays(1));
    EXPECT_EQ(newer.endedAt.get(), tenOClock.addDays(1).addSecs(600));
    EXPECT_EQ(newer.state(), MeetingState::ready);
    EXPECT_EQ(newer.failureReason.get(), QStringLiteral("Nothing failed."));
    EXPECT_TRUE(newer.isAutoStopEnabled.get());
    EXPECT_EQ(newer.segments(), (std::vector<TranscriptSegment>{{MeetingSpeaker::them, 1.25, 2.5, "Hi"}}));
    EXPECT_EQ(newer.jots(), (std::vector<MeetingJot>{{"note", 1}}));
    EXPECT_EQ(newer.notesData.get(), notesJSON);
    EXPECT_EQ(newer.editedNotesMarkdown.get(), QStringLiteral("## Summary\nEdited"));

    const Meeting& older = *meetings->at(1);
    EXPECT_EQ(older.title.get(), QStringLiteral("Older"));
    EXPECT_FALSE(older.sourceAppBundleID.has_value());
    EXPECT_FALSE(older.endedAt.has_value());
    EXPECT_FALSE(older.notesData.has_value());
    EXPECT_FALSE(older.editedNotesMarkdown.has_value());
    EXPECT_EQ(older.segmentsData.get(), QByteArray("[]"));

    FetchDescriptor<Meeting> other;
    // A fresh identifier matches nothing. A count that fails becomes -1, so it cannot pass for the
    // expected 0.
    other.predicate = Meeting::withID(QUuid::createUuid());
    EXPECT_EQ((*store)->mainContext().fetchCount(other).value_or(-1), 0);
}

}  // namespace
