// How the object store treats the file it is given: damaged, foreign or newer
// files are refused and left byte for byte as they were; its own files are
// private; a current file opens without a write; a disk that takes no new
// file is named with what to do.

#include "ObjectStore/ObjectStore.hpp"

#include "SecondStoreConnection.hpp"
#include "SmallDisk.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>

#include <sys/stat.h>

using namespace lirva;
using lirva::test::runSql;
using lirva::test::SmallDisk;

namespace {

// Checks how the store treats its file by making a real database under a temporary folder,
// changing the file or its disk from outside, opening it again and comparing error kinds,
// descriptions, digests, modes and record counts. The fixture's path is shared state: open() and
// makeStore() both read it, so a test on a small disk reassigns it before calling either. A store
// closes when its owning pointer goes, so tests scope or reset it before they look at the file it
// leaves behind. Memo is the one record type, with two indexes that later tests look up in the
// schema.
class Memo : public PersistentModel {
public:
    Tracked<QString> text{this};
    Tracked<qint64> rank{this};

    // The configuration takes the address of this description, so it must outlive each store; a
    // function-local static is built on the first call and lasts until the program exits.
    static const EntityDescription& entity()
    {
        // The same field is indexed once ascending and once descending, and tests below rely on
        // both: they expect the names Memo_rank and Memo_rank_desc, and a count of 2.
        static const EntityDescription description = Entity<Memo>(QStringLiteral("Memo"))
                                                          .field(QStringLiteral("text"), &Memo::text)
                                                          .field(QStringLiteral("rank"), &Memo::rank)
                                                          .index({QStringLiteral("rank")})
                                                          .index({IndexedField::descendingField(QStringLiteral("rank"))})
                                                          .build();
        return description;
    }
};

// A file that cannot be opened gives an empty array, while a file of no bytes still gives a
// 32-byte hash. Two failed reads would compare equal, so a test whose file might not exist checks
// for emptiness first.
QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so a
// regular file's 0100600 becomes 0600. A failed stat gives -1, which no masked mode can equal.
int mode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class ObjectStoreFileTest : public ::testing::Test {
protected:
    // Must stay declared above path, whose initialiser calls it: members are initialised in the
    // order of their declaration.
    QTemporaryDir folder;
    // Neither data nor store exists at first, so opening a new store has to make two levels of
    // folder. A test that writes the file by other means must make them itself.
    QString path = folder.filePath(QStringLiteral("data/store/default.store"));

    // Hands back the expected unchecked, because many tests want the error rather than the store.
    tl::expected<std::unique_ptr<ObjectStore>, ObjectStoreError> open()
    {
        return ObjectStore::open({{&Memo::entity()}, path, false, false});
    }

    /// Opens a new store on a disk without room, saves, then saves again
    /// once there is room; checks the file made.
    void openWithoutRoomThenWithRoom(const QString& mountPoint, bool inodesUsedUp);

    /// A store of ours holding `count` memos, closed again.
    void makeStore(int count)
    {
        // An ASSERT here ends this helper and not the test that called it; a caller that cannot go
        // on without the file asks HasFatalFailure() afterwards.
        auto store = open();
        ASSERT_TRUE(store.has_value()) << qPrintable(store.error().description());
        for (int i = 0; i < count; ++i) {
            auto memo = std::make_shared<Memo>();
            // 150 characters a memo, with the letter going round from a to z, so memo 26 starts
            // again at a. The length is what makes the file grow over many pages.
            memo->text = QString(150, QChar(u'a' + i % 26));
            memo->rank = i;
            (*store)->mainContext().insert(memo);
        }
        ASSERT_TRUE((*store)->mainContext().save().has_value());
    }
};

TEST_F(ObjectStoreFileTest, ADamagedPageStopsTheOpenAndTheFileIsLeftAlone)
{
    // 500 memos of 150 characters are 75,000 bytes of text at the least, more than 18 pages of
    // 4096, which keeps the page count above the 10 asserted below.
    makeStore(500);
    // Overwrite one page in the middle of the file, as a failing disk would.
    const qint64 pageSize = 4096;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pages = file.size() / pageSize;
    ASSERT_GT(pages, 10);
    // The division comes first so that the offset falls on a page boundary: 25 pages give page 12
    // and offset 49152. Exactly one page is replaced and the file keeps its length.
    file.seek(pages / 2 * pageSize);
    file.write(QByteArray(static_cast<int>(pageSize), char(0xA5)));
    // Closing flushes what QFile has buffered; the digest taken next must already include the
    // damage.
    file.close();
    const QByteArray before = digest(path);

    auto store = open();
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().kind, ObjectStoreError::Kind::damaged);
    EXPECT_TRUE(store.error().description().contains(QStringLiteral("is damaged"))) << qPrintable(store.error().description());
    EXPECT_TRUE(store.error().description().contains(path));
    EXPECT_EQ(digest(path), before);

    // The same answer from a check started beforehand on another thread.
    EXPECT_EQ(ObjectStore::checkIntegrity(path).outcome, ObjectStore::IntegrityReport::Outcome::damaged);
    ObjectStore::Configuration configuration{{&Memo::entity()}, path, false, false, {}};
    // The async policy starts the check on a thread of its own instead of putting it off until the
    // result is asked for. The lambda reads path through the fixture, so path must not change
    // while it runs.
    configuration.integrity =
        std::async(std::launch::async, [this] { return ObjectStore::checkIntegrity(path); }).share();
    auto checkedBefore = ObjectStore::open(configuration);
    ASSERT_FALSE(checkedBefore.has_value());
    EXPECT_EQ(checkedBefore.error().kind, ObjectStoreError::Kind::damaged);
    EXPECT_EQ(digest(path), before);
}

// One database to be refused: sql makes it, kind is the expected error and says a piece of its
// description. The name becomes part of the test's name, so it may hold letters and digits but no
// spaces.
struct RefusedFile {
    const char* name;
    const char* sql;
    ObjectStoreError::Kind kind;
    const char* says;
};

class RefusedFileTest : public ObjectStoreFileTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFileTest, IsRefusedAndStaysByteIdentical)
{
    // SQLite creates a missing file but not a missing folder, and no store has been opened here to
    // make one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    runSql(path, GetParam().sql);
    const QByteArray before = digest(path);
    // Proves the file was really made; otherwise two empty digests would match at the end and the
    // test would pass for nothing.
    ASSERT_FALSE(before.isEmpty());

    auto store = open();
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().kind, GetParam().kind);
    EXPECT_TRUE(store.error().description().contains(QString::fromUtf8(GetParam().says)))
        << qPrintable(store.error().description());
    EXPECT_EQ(digest(path), before);
    // A log left beside the file would be a trace of the attempt even where the file itself is
    // unchanged.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

// Each case differs in what gives it away: tables without an id, a strange id, and an id with a
// format version of 2. The lambda uses the case's name as the suffix of the test's name in place
// of an index.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        // SQLite's default id of 0, but with another program's tables: the
        // same table name as ours must not be taken over either.
        RefusedFile{"UnmarkedWithTables", "PRAGMA user_version = 7; CREATE TABLE Memo(x); INSERT INTO Memo VALUES (1)",
                    ObjectStoreError::Kind::foreign, "is not a Lirva data store"},
        RefusedFile{"OtherApplicationId", "PRAGMA application_id = 42; CREATE TABLE t(x)",
                    ObjectStoreError::Kind::foreign, "is not a Lirva data store"},
        RefusedFile{"NewerFormat",
                    "PRAGMA application_id = 1279873622; PRAGMA user_version = 2; CREATE TABLE Memo(x)",
                    ObjectStoreError::Kind::newerVersion, "newer version of Lirva"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectStoreFileTest, AnEmptyUnmarkedFileBecomesOurs)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Opening for writing creates the file with no bytes, and the temporary closes it at once.
    // SQLite reads such a file as an empty database with an id of 0, so the lack of tables is what
    // separates it from the refused UnmarkedWithTables case.
    QFile(path).open(QIODevice::WriteOnly);
    auto store = open();
    ASSERT_TRUE(store.has_value()) << qPrintable(store.error().description());
}

TEST_F(ObjectStoreFileTest, TheStoreAndTheFoldersItMakesAreTheOwnersOnly)
{
    makeStore(1);
    EXPECT_EQ(mode(path), 0600);
    EXPECT_EQ(mode(QFileInfo(path).absolutePath()), 0700);
    // The upper folder is checked too, since a mode set on the innermost one alone would leave
    // this one to the umask.
    EXPECT_EQ(mode(folder.filePath(QStringLiteral("data"))), 0700);

    // A store an earlier build left readable by everyone is closed up.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // The store returned here is a temporary, closed again by the end of the statement, before the
    // mode is read.
    ASSERT_TRUE(open().has_value());
    EXPECT_EQ(mode(path), 0600);
}

TEST_F(ObjectStoreFileTest, ACurrentStoreOpensWithoutWritingAndKeepsItsIndexes)
{
    makeStore(3);
    const QByteArray before = digest(path);
    // The time catches a write that puts the same bytes back, which the digest cannot see.
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        // The inner scope closes the store before the digest is compared, so anything written on
        // closing would show as well.
        auto store = open();
        ASSERT_TRUE(store.has_value());
        auto memos = (*store)->mainContext().fetch<Memo>();
        ASSERT_TRUE(memos.has_value());
        EXPECT_EQ(memos->size(), 3u);
    }
    EXPECT_EQ(digest(path), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database,
                       "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Memo' ORDER BY name", -1,
                       &statement, nullptr);
    // Ordering by name makes the rows predictable: Memo_rank is a prefix of Memo_rank_desc and so
    // comes first.
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "Memo_rank");
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "Memo_rank_desc");
    // sqlite_master keeps the text of the CREATE INDEX statement, so its end shows the direction,
    // which the index's name alone would not prove.
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))).endsWith("(\"rank\" DESC)"));
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

TEST_F(ObjectStoreFileTest, ACurrentStoreOpensOnAFullDiskAndOnlyItsWritesFail)
{
    SmallDisk disk(folder.filePath(QStringLiteral("disk")));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root here";
    }
    path = folder.filePath(QStringLiteral("disk/store/default.store"));
    makeStore(20);
    // Filled after makeStore(), which still needs room to write its 20 memos.
    disk.fill();

    auto store = open();
    ASSERT_TRUE(store.has_value()) << qPrintable(store.error().description());
    ModelContext& context = (*store)->mainContext();
    auto memos = context.fetch<Memo>();
    ASSERT_TRUE(memos.has_value()) << qPrintable(memos.error().description());
    EXPECT_EQ(memos->size(), 20u);

    // Enough new text that it cannot fit in what the disk has left.
    for (int i = 0; i < 50; ++i) {
        auto memo = std::make_shared<Memo>();
        // 50 memos of 2000 characters come to 100,000 characters.
        memo->text = QString(2000, u'z');
        context.insert(memo);
    }
    auto saved = context.save();
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, ObjectStoreError::Kind::save);
    EXPECT_TRUE(saved.error().wantOfRoom) << qPrintable(saved.error().description());
    // The failed save leaves the 50 new memos waiting in the context; the rollback drops them, and
    // the count returns to the 20 stored. A failed count would give -1 and not pass for a number
    // of memos.
    context.rollback();
    EXPECT_EQ(context.fetchCount<Memo>().value_or(-1), 20);
}

TEST_F(ObjectStoreFileTest, ANewStoreOnAFullDiskOpensEmptyAndIsMadeByTheFirstSaveThatFindsRoom)
{
    const struct Case {
        const char* name;
        bool inodesUsedUp;  ///< not even the folder or the file can be made
    } cases[] = {{"no room for the tables", false}, {"no room for the folder", true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWithoutRoomThenWithRoom(QStringLiteral("disk-%1").arg(round++), c.inodesUsedUp);
        // A failed ASSERT or a skip inside the helper returns from the helper alone, so the loop
        // has to stop here by itself.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
    }
}

TEST_F(ObjectStoreFileTest, AStoreWhoseDiskTakesNoNewFileIsRefusedWithWhyAndWhatToDo)
{
    // The store was made and closed; its log and the log's index must be
    // made again beside it to read it.
    const struct Case {
        const char* name;
        bool readOnly;  ///< read-only, rather than out of inodes
        const char* says;
    } cases[] = {
        {"no inode left", false, "The disk it is on is full: Lirva starts once it has room"},
        {"read-only disk", true, "The disk it is on is read-only: Lirva starts once it can write there"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tmpfs has two separate limits, 1 MiB of data and 32 inodes, so it can refuse a new
        // file for want of an inode as well as for want of bytes.
        SmallDisk disk(folder.filePath(QStringLiteral("disk-%1").arg(round++)), "size=1m,nr_inodes=32");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        path = QDir(disk.path()).filePath(QStringLiteral("store/default.store"));
        makeStore(3);
        if (HasFatalFailure()) {
            return;
        }
        // The obstacle comes after the store was made and closed, so what is refused is a sound
        // file on a disk that takes no new one.
        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(true));
        } else {
            disk.useUpInodes();
        }

        auto store = open();
        ASSERT_FALSE(store.has_value());
        EXPECT_EQ(store.error().kind, ObjectStoreError::Kind::open);
        EXPECT_TRUE(store.error().description().contains(path)) << qPrintable(store.error().description());
        EXPECT_TRUE(store.error().description().contains(QLatin1String(c.says)))
            << qPrintable(store.error().description());

        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(false));
        } else {
            disk.makeRoom();
        }
        // The same file opens with its 3 memos once the obstacle is gone, so the refusal cost no
        // data.
        auto again = open();
        ASSERT_TRUE(again.has_value()) << qPrintable(again.error().description());
        EXPECT_EQ((*again)->mainContext().fetchCount<Memo>().value_or(-1), 3);
    }
}

TEST_F(ObjectStoreFileTest, ASaveOfAWaitingStoreSaysTheDiskIsFullOnlyWhenItIs)
{
    // A new store waits in memory on a disk without a free inode; by the
    // next save the disk has room again, or has been made read-only.
    const struct Case {
        const char* name;
        bool readOnly;
        bool wantOfRoom;
    } cases[] = {{"still no room", false, true}, {"read-only since", true, false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(folder.filePath(QStringLiteral("waiting-%1").arg(round++)), "size=512k,nr_inodes=32");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        path = QDir(disk.path()).filePath(QStringLiteral("store/default.store"));
        disk.useUpInodes();
        auto store = open();
        ASSERT_TRUE(store.has_value()) << qPrintable(store.error().description());
        ASSERT_TRUE((*store)->waitsForRoom());
        // Room is made before the disk turns read-only, leaving one reason for the save to fail.
        // In the other case nothing changes between the open and the save.
        if (c.readOnly) {
            disk.makeRoom();
            ASSERT_TRUE(disk.setReadOnly(true));
        }
        ModelContext& context = (*store)->mainContext();
        context.insert(std::make_shared<Memo>());
        auto saved = context.save();
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, ObjectStoreError::Kind::save);
        EXPECT_EQ(saved.error().wantOfRoom, c.wantOfRoom) << qPrintable(saved.error().description());
        // A failed save leaves the store waiting whichever the reason, and the memo stays in the
        // context, so the count below is 1 although nothing is on the disk.
        EXPECT_TRUE((*store)->waitsForRoom());
        EXPECT_EQ(context.fetchCount<Memo>().value_or(-1), 1);
    }
}

// Returns void because ASSERT and GTEST_SKIP need it. The steps build on each other: open without
// room, fail to save twice, free the inodes alone where they were used up, then make room, save
// the same memo and read it back from a new store.
void ObjectStoreFileTest::openWithoutRoomThenWithRoom(const QString& mountPoint, bool inodesUsedUp)
{
    SmallDisk disk(folder.filePath(mountPoint), "size=512k,nr_inodes=32");
    if (!disk.isMounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root here";
    }
    path = QDir(disk.path()).filePath(QStringLiteral("store/default.store"));
    // The bytes are used up in both cases, so that freeing the inodes later still leaves no room
    // for the tables.
    disk.fill();
    if (inodesUsedUp) {
        disk.useUpInodes();
    }

    auto store = open();
    ASSERT_TRUE(store.has_value()) << qPrintable(store.error().description());
    EXPECT_TRUE((*store)->waitsForRoom());
    ModelContext& context = (*store)->mainContext();
    auto memos = context.fetch<Memo>(FetchDescriptor<Memo>{{}, {{"rank"}}, {}});
    ASSERT_TRUE(memos.has_value()) << qPrintable(memos.error().description());
    EXPECT_TRUE(memos->empty());
    EXPECT_EQ(context.fetchCount<Memo>().value_or(-1), 0);

    // Saves fail as they do on any full disk, and keep what they could not write.
    auto memo = std::make_shared<Memo>();
    memo->text = QStringLiteral("kept until there is room");
    memo->rank = 7;
    context.insert(memo);
    // The second attempt shows that the first failure neither lost the memo nor changed the
    // store's state: the count stays 1 after each.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto saved = context.save();
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, ObjectStoreError::Kind::save);
        // Two wordings are accepted because the failure can come from SQLite or from the system
        // when the folder or file is made; the system reports ENOSPC for missing inodes as well as
        // for missing bytes.
        EXPECT_TRUE(saved.error().description().contains(QStringLiteral("disk is full"))
                    || saved.error().description().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << qPrintable(saved.error().description());
        EXPECT_TRUE(saved.error().wantOfRoom);
        EXPECT_TRUE((*store)->waitsForRoom());
        EXPECT_EQ(context.fetchCount<Memo>().value_or(-1), 1);
    }

    // A file of no bytes needs an inode but no data blocks, so it exists where inodes were left
    // and is missing where they were not.
    EXPECT_EQ(QFileInfo::exists(path), !inodesUsedUp);
    if (inodesUsedUp) {
        // Room for the folder and the file, still none for the tables.
        QDir root(disk.path());
        // Removes the files that held the inodes and leaves the rest of the filling in place.
        // entryList() returns a finished list, so removing files while going through it is no
        // trouble.
        for (const QString& name : root.entryList({QStringLiteral("inode-*")}, QDir::Files)) {
            root.remove(name);
        }
        auto saved = context.save();
        ASSERT_FALSE(saved.has_value());
        EXPECT_TRUE(saved.error().description().contains(QStringLiteral("disk is full")))
            << qPrintable(saved.error().description());
        EXPECT_TRUE(saved.error().wantOfRoom);
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_TRUE((*store)->waitsForRoom());
        EXPECT_EQ(context.fetchCount<Memo>().value_or(-1), 1);
    }
    disk.makeRoom();
    // Nothing is inserted again: this save writes the memo that has waited in the context since
    // the first attempt.
    auto saved = context.save();
    ASSERT_TRUE(saved.has_value()) << qPrintable(saved.error().description());
    EXPECT_FALSE((*store)->waitsForRoom());
    EXPECT_EQ(mode(path), 0600);
    // Closed before the file is opened again, so that the record found next comes from the disk
    // and not from this store's memory.
    store->reset();

    // The file is a store of ours like any other: its record, its indexes.
    auto again = open();
    ASSERT_TRUE(again.has_value()) << qPrintable(again.error().description());
    EXPECT_FALSE((*again)->waitsForRoom());
    auto stored = (*again)->mainContext().fetch<Memo>();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front()->text.get(), QStringLiteral("kept until there is room"));
    again->reset();
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Memo'", -1,
                       &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // One index for each direction of rank: a file made late, by a save, must get the same schema
    // as one made when the store is opened.
    EXPECT_EQ(sqlite3_column_int(statement, 0), 2);
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

}  // namespace
