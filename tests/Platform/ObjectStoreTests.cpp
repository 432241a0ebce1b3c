/*
 * Drives the object store end to end on real SQLite files: records go into a context, are saved,
 * changed, removed or rolled back, and are fetched again, often after the store has been closed
 * and opened anew. Test functions share a fixture that gives each of them its own temporary
 * folder, so a second open() within one test reads what the first store left in the file. Fetched
 * records are mostly reduced to a list of titles, which shows in one comparison both which records
 * were selected and in what order. Some tests also open the file through the SQLite C API, to
 * check the store's answers against a second connection or to prepare files it must refuse.
 */
#include "ObjectStore/ObjectStore.hpp"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

/// A small record with one field of every kind.
class Note : public PersistentModel {
public:
    // Each property is given a pointer to the record that owns it. The tests mark a record as
    // changed by plain assignment alone; no separate call announces the write.
    Tracked<QString> title{this};
    Tracked<qint64> rank{this};
    // The optional properties can be saved without a value and come back empty. A predicate that
    // compares with an invalid QVariant finds such records.
    Tracked<std::optional<double>> score{this};
    Tracked<bool> done{this};
    Tracked<QDateTime> createdAt{this};
    Tracked<std::optional<QByteArray>> payload{this};
    Tracked<std::optional<QString>> tag{this};

    // The description is built once, on the first call, and lives until the process ends.
    // ObjectStore::open() is handed its address, so it must not be a temporary.
    static const EntityDescription& entity()
    {
        static const EntityDescription description = Entity<Note>(QStringLiteral("Note"))
                                                          .field(QStringLiteral("title"), &Note::title)
                                                          .field(QStringLiteral("rank"), &Note::rank)
                                                          .field(QStringLiteral("score"), &Note::score)
                                                          .field(QStringLiteral("done"), &Note::done)
                                                          .field(QStringLiteral("createdAt"), &Note::createdAt)
                                                          .field(QStringLiteral("payload"), &Note::payload)
                                                          .field(QStringLiteral("tag"), &Note::tag)
                                                          .build();
        return description;
    }
};

/// The same table as `Note` before its later fields existed.
class EarlyNote : public PersistentModel {
public:
    Tracked<QString> title{this};

    static const EntityDescription& entity()
    {
        // The entity name, not the C++ type, picks the table. Because this says Note as well, a
        // file written through EarlyNote can be opened again with Note::entity().
        static const EntityDescription description =
            Entity<EarlyNote>(QStringLiteral("Note")).field(QStringLiteral("title"), &EarlyNote::title).build();
        return description;
    }
};

// Builds a record that belongs to no context yet; score and payload stay empty. The creation time
// is a fixed moment plus rank milliseconds, so rank 5 gives 1700000000005 and sorting by createdAt
// orders these records just as sorting by rank does.
std::shared_ptr<Note> makeNote(const QString& title, qint64 rank, bool done = false,
                               std::optional<QString> tag = std::nullopt)
{
    auto note = std::make_shared<Note>();
    note->title = title;
    note->rank = rank;
    note->done = done;
    note->tag = std::move(tag);
    note->createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + rank, Qt::UTC);
    return note;
}

// Keeps the order of the records, so a comparison with a list also checks sorting.
QStringList titles(const std::vector<std::shared_ptr<Note>>& notes)
{
    QStringList result;
    for (const auto& note : notes) {
        result << note->title;
    }
    return result;
}

// GoogleTest makes a new fixture object for each test, so no file is carried from one test to the
// next.
class ObjectStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Computed from folder, which therefore has to be declared first. Nothing here creates the
    // inner store folder: a successful open() has to do that itself.
    QString path = folder.filePath(QStringLiteral("store/default.store"));

    // Opens a store that is kept in the file at path; calling it again after the earlier store is
    // gone reads the same file. A failure is recorded with the store's own description and yields
    // nullptr.
    std::unique_ptr<ObjectStore> open(const EntityDescription& entity = Note::entity())
    {
        auto store = ObjectStore::open({{&entity}, path, false, false});
        EXPECT_TRUE(store.has_value()) << (store ? "" : qPrintable(store.error().description()));
        return store ? std::move(*store) : nullptr;
    }

    // An empty descriptor fetches all notes. A failed fetch is recorded as a test failure and
    // turned into an empty list, so the caller's own comparison still runs.
    std::vector<std::shared_ptr<Note>> fetch(ModelContext& context, FetchDescriptor<Note> descriptor = {})
    {
        auto result = context.fetch(descriptor);
        EXPECT_TRUE(result.has_value());
        return result ? *result : std::vector<std::shared_ptr<Note>>{};
    }
};

TEST_F(ObjectStoreTest, SavedRecordsComeBackAfterReopeningTheFile)
{
    // The odd 123 milliseconds would show a store that kept whole seconds only.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1765888888123, Qt::UTC);
    PersistentIdentifier identifier;
    {
        auto store = open();
        // The title holds quotes and an SQL statement: it comes back unchanged only if values
        // never become part of the SQL text.
        auto note = makeNote(QStringLiteral("'; DROP TABLE \"Note\"; --"), 7, true, QStringLiteral("todo"));
        note->score = 0.25;
        note->createdAt = created;
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end. The blob must come back with both bytes.
        note->payload = QByteArray("\x00\x7f", 2);
        store->mainContext().insert(note);
        EXPECT_TRUE(note->persistentModelID().isTemporary());
        ASSERT_TRUE(store->mainContext().save());
        // The identifier is temporary between insert and save. The one to remember is therefore
        // taken after the save, when it can name the record in the file.
        identifier = note->persistentModelID();
        EXPECT_FALSE(identifier.isTemporary());

        auto bare = makeNote(QStringLiteral("bare"), 8);
        // createdAt is not optional, so its missing value is an invalid QDateTime, which must come
        // back as invalid and not as some default date.
        bare->createdAt = QDateTime();
        store->mainContext().insert(bare);
        ASSERT_TRUE(store->mainContext().save());
    }
    // The block above has destroyed both the first store and its records, so everything checked
    // from here on was read from the file.
    auto store = open();
    // The descriptor's parts are predicate, sort keys and limit. Sorting by rank puts the full
    // record, 7, before the bare one, 8.
    auto notes = fetch(store->mainContext(), {{}, {{QStringLiteral("rank")}}, {}});
    ASSERT_EQ(notes.size(), 2u);
    const Note& note = *notes[0];
    EXPECT_EQ(note.title, QStringLiteral("'; DROP TABLE \"Note\"; --"));
    EXPECT_EQ(note.rank, 7);
    EXPECT_EQ(note.score, 0.25);
    EXPECT_TRUE(note.done);
    EXPECT_EQ(note.createdAt, created);
    EXPECT_EQ(note.payload, QByteArray("\x00\x7f", 2));
    EXPECT_EQ(note.tag, QStringLiteral("todo"));
    EXPECT_EQ(note.persistentModelID(), identifier);
    // An identifier saved under the earlier store still finds its record, and the lookup gives the
    // very object the fetch returned.
    EXPECT_EQ(store->mainContext().model<Note>(identifier), notes[0]);

    const Note& bare = *notes[1];
    EXPECT_FALSE(bare.score.has_value());
    EXPECT_FALSE(bare.payload.has_value());
    EXPECT_FALSE(bare.tag.has_value());
    EXPECT_FALSE(bare.createdAt->isValid());
}

TEST_F(ObjectStoreTest, PredicatesSortsAndLimitsSelectTheRightRecords)
{
    auto store = open();
    ModelContext& context = store->mainContext();
    context.insert(makeNote("a", 3, false, QStringLiteral("todo")));
    context.insert(makeNote("b", 1, true, QStringLiteral("idea")));
    context.insert(makeNote("c", 2, false));
    context.insert(makeNote("d", 5, true, QStringLiteral("todo")));
    context.insert(makeNote("e", 4, false, QStringLiteral("Todo")));
    ASSERT_TRUE(context.save());

    // The name only labels a failure; the descriptor is run and the titles it yields must equal
    // the expected list, order included.
    struct Case {
        const char* name;
        FetchDescriptor<Note> descriptor;
        QStringList expected;
    };
    // Some cases traced: "not equal" keeps c, whose tag is empty, where a bare SQL <> would drop
    // it. "Limit after sort" orders by creation time, which follows rank, so d with 5 and e with 4
    // come first and the limit cuts there; limiting first would have left a and b. "Sort on two
    // keys" puts open records before done ones and orders titles backwards within each group: e,
    // c, a, then d, b.
    const Case cases[] = {
        {"everything, by first save", {}, {"a", "b", "c", "d", "e"}},
        {"open, newest rank first",
         {Predicate::equal("done", false), {{"rank", false}}, {}},
         {"e", "a", "c"}},
        {"exact text match", {Predicate::equal("tag", QStringLiteral("todo")), {{"rank"}}, {}}, {"a", "d"}},
        {"no value", {Predicate::equal("tag", QVariant()), {}, {}}, {"c"}},
        {"not equal keeps records without a value",
         {Predicate::notEqual("tag", QStringLiteral("todo")), {{"title"}}, {}},
         {"b", "c", "e"}},
        {"ordering comparison", {Predicate::greater("rank", 3), {{"rank"}}, {}}, {"e", "d"}},
        {"either",
         {Predicate::any({Predicate::equal("rank", 1), Predicate::equal("rank", 5)}), {{"rank", false}}, {}},
         {"d", "b"}},
        {"limit after sort", {{}, {{"createdAt", false}}, 2}, {"d", "e"}},
        {"sort on two keys", {{}, {{"done"}, {"title", false}}, {}}, {"e", "c", "a", "d", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(fetch(context, c.descriptor)), c.expected) << c.name;
    }

    // The open records are a, c and e.
    EXPECT_EQ(context.fetchCount<Note>({Predicate::equal("done", false), {}, {}}).value(), 3);
    EXPECT_EQ(context.fetchCount<Note>().value(), 5);

    // A field the entity does not have is an error of its own kind, not an empty result that could
    // pass for "no such records".
    auto unknownField = context.fetch<Note>({Predicate::equal("nope", 1), {}, {}});
    ASSERT_FALSE(unknownField.has_value());
    EXPECT_EQ(unknownField.error().kind, ObjectStoreError::Kind::invalidQuery);
    // The text "1" is not converted to match the integer field: a value of the wrong type makes
    // the fetch fail.
    EXPECT_FALSE(context.fetch<Note>({Predicate::equal("rank", QStringLiteral("1")), {}, {}}).has_value());
}

TEST_F(ObjectStoreTest, UnsavedChangesTakePartInFetchesAndCounts)
{
    auto store = open();
    ModelContext& context = store->mainContext();
    auto a = makeNote("a", 1);
    auto b = makeNote("b", 2);
    auto c = makeNote("c", 3);
    context.insert(a);
    context.insert(b);
    context.insert(c);
    ASSERT_TRUE(context.save());

    a->rank = 10;  // changed in memory: now first by rank, descending
    // The file still holds b, and a with rank 1, until the next save. The fetches below have to
    // combine those rows with what has changed in memory.
    context.remove(b);
    context.insert(makeNote("new", 5, true));
    EXPECT_TRUE(context.hasChanges());

    // In memory the ranks are a 10, new 5 and c 3, so the first two are a and new. The file alone
    // would give c and b.
    EXPECT_EQ(titles(fetch(context, {{}, {{"rank", false}}, 2})), (QStringList{"a", "new"}));
    // The file has three rows below 4, with ranks 1, 2 and 3. Of these a now has 10 and b is
    // removed, which leaves c.
    EXPECT_EQ(titles(fetch(context, {Predicate::less("rank", 4), {}, {}})), (QStringList{"c"}));
    // Three saved, one removed and one inserted make three; only the inserted one is done.
    EXPECT_EQ(context.fetchCount<Note>().value(), 3);
    EXPECT_EQ(context.fetchCount<Note>({Predicate::equal("done", true), {}, {}}).value(), 1);
    // One object per record, whichever query found it.
    EXPECT_EQ(fetch(context, {Predicate::equal("title", QStringLiteral("a")), {}, {}}).front(), a);
}

TEST_F(ObjectStoreTest, RollbackAfterAFailedSaveRestoresTheRecords)
{
    auto store = open();
    ModelContext& context = store->mainContext();
    auto kept = makeNote("kept", 1);
    auto doomed = makeNote("doomed", 2);
    context.insert(kept);
    context.insert(doomed);
    ASSERT_TRUE(context.save());
    // Attached after the first save, so the count starts at zero and only the failing save could
    // raise it.
    QSignalSpy saved(&context, &ModelContext::didSave);

    // One pending change of each sort: two edited properties, a removal and an insertion. The
    // rollback has to undo each in its own way.
    kept->title = QStringLiteral("renamed");
    kept->tag = QStringLiteral("idea");
    context.remove(doomed);
    auto added = makeNote("added", 3);
    context.insert(added);

    // Makes just the next save fail. In TheChangedSignalFollowsOnlySavesThatWrote the save after
    // the failed one succeeds.
    context.failNextSave();
    auto result = context.save();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ObjectStoreError::Kind::save);
    // A write error of another kind than want of room.
    EXPECT_FALSE(result.error().wantOfRoom);
    EXPECT_EQ(saved.count(), 0);
    // A failed save keeps the pending changes, so the caller can still choose between saving again
    // and rolling back.
    EXPECT_TRUE(context.hasChanges());

    QSignalSpy rolledBack(&context, &ModelContext::didRollback);
    context.rollback();
    EXPECT_EQ(rolledBack.count(), 1);
    EXPECT_FALSE(context.hasChanges());
    // The values are restored in the objects the test already holds; they need not be fetched
    // again.
    EXPECT_EQ(kept->title, QStringLiteral("kept"));
    EXPECT_FALSE(kept->tag.has_value());
    // The removed record belongs to the context again, while the one inserted since the last save
    // is detached from it.
    EXPECT_EQ(doomed->modelContext(), &context);
    EXPECT_EQ(added->modelContext(), nullptr);
    EXPECT_EQ(titles(fetch(context, {{}, {{"rank"}}, {}})), (QStringList{"kept", "doomed"}));

    // Nothing of the failed save reached the file.
    store.reset();
    auto reopened = open();
    EXPECT_EQ(titles(fetch(reopened->mainContext(), {{}, {{"rank"}}, {}})), (QStringList{"kept", "doomed"}));
}

TEST_F(ObjectStoreTest, TheChangedSignalFollowsOnlySavesThatWrote)
{
    auto store = open();
    ModelContext& context = store->mainContext();
    QSignalSpy saved(&context, &ModelContext::didSave);

    // With nothing to write the save succeeds, yet no signal is sent.
    ASSERT_TRUE(context.save());
    EXPECT_EQ(saved.count(), 0);

    auto note = makeNote("a", 1);
    context.insert(note);
    context.failNextSave();
    EXPECT_FALSE(context.save().has_value());
    EXPECT_EQ(saved.count(), 0);

    // The insertion that failed above is still pending, so this save writes it without a second
    // insert().
    ASSERT_TRUE(context.save());
    ASSERT_EQ(saved.count(), 1);
    // The signal's first argument lists the names of the entities that were written.
    EXPECT_EQ(saved.at(0).at(0).toStringList(), QStringList{"Note"});

    note->done = true;
    ASSERT_TRUE(context.save());
    context.remove(note);
    ASSERT_TRUE(context.save());
    // One signal each for the insertion, the edit and the removal; the empty save and the failed
    // one added none.
    EXPECT_EQ(saved.count(), 3);
    EXPECT_TRUE(note->isDeleted());
    EXPECT_EQ(context.fetchCount<Note>().value(), 0);
}

TEST_F(ObjectStoreTest, CountsStayExactThroughSavesRollbacksAndWritesFromElsewhere)
{
    auto store = open();
    ModelContext& context = store->mainContext();
    // Ranks 3 and 6 are done; ranks 1, 3 and 5 are tagged idea. The four counts below therefore
    // start at 6, 4, 3 and 1, the last being rank 3.
    for (int rank = 1; rank <= 6; ++rank) {
        context.insert(makeNote(QStringLiteral("n%1").arg(rank), rank, rank % 3 == 0,
                                rank % 2 ? std::optional<QString>("idea") : std::nullopt));
    }
    ASSERT_TRUE(context.save());

    // Each count next to the same count taken by another connection.
    const std::vector<std::pair<Predicate, const char*>> counts{
        {Predicate(), "1"},
        {Predicate::equal("done", false), "done IS 0"},
        {Predicate::equal("tag", "idea"), "tag IS 'idea'"},
        {Predicate::all({Predicate::equal("done", true), Predicate::notEqual("tag", QVariant())}),
         "done IS 1 AND tag IS NOT NULL"},
    };
    // This connection sees only what has been committed. The context must have no pending changes
    // when the two counts are compared, or they would rightly differ.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    // Compares each predicate's count in the context with the count SQLite gives for the
    // hand-written condition. A failed ASSERT in here leaves only this lambda, not the test.
    auto expectExact = [&](const char* step) {
        for (const auto& [predicate, where] : counts) {
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(other, (QByteArray("SELECT COUNT(*) FROM Note WHERE ") + where).constData(),
                                         -1, &statement, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
            EXPECT_EQ(context.fetchCount<Note>({predicate, {}, {}}).value(), sqlite3_column_int64(statement, 0))
                << step << ": " << where;
            // Finalized only after the column has been read. A statement left open on its row
            // would also keep its read transaction, and later counts on this connection could miss
            // newer commits.
            sqlite3_finalize(statement);
        }
    };
    expectExact("first read");

    // Sorted by rank, so notes[i] is the record with rank i + 1.
    auto notes = fetch(context, {{}, {{"rank"}}, {}});
    // These changes move records into and out of the counted groups. Done and tagged idea
    // afterwards are ranks 1 and 7; 2, 3 and 5 are open and tagged; 6 is done without a tag. The
    // counts become 6, 3, 5 and 2.
    context.insert(makeNote("added", 7, true, "idea"));
    notes[0]->done = true;
    notes[1]->tag = QStringLiteral("idea");
    notes[2]->done = false;
    context.remove(notes[3]);
    ASSERT_TRUE(context.save());
    expectExact("after a save");

    // An edit and an insertion that never reach the file. After the rollback the counts must stand
    // at 6, 3, 5 and 2 again, with no trace of either.
    notes[4]->done = true;
    context.insert(makeNote("never", 8));
    context.failNextSave();
    ASSERT_FALSE(context.save().has_value());
    context.rollback();
    expectExact("after a failed save and its rollback");

    // These writes bypass the context, so a count it remembered from before would now be wrong.
    // The counts go to 7, 3, 6, 3 after the insertion, 7, 4, 6, 2 after the update and 6, 3, 5, 2
    // after the deletion.
    for (const char* sql : {"INSERT INTO Note (title, rank, done, tag) VALUES ('outside', 9, 1, 'idea')",
                            "UPDATE Note SET done = 0 WHERE rank = 1", "DELETE FROM Note WHERE rank = 5"}) {
        ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        expectExact(sql);
    }
    sqlite3_close(other);
}

TEST_F(ObjectStoreTest, UsesWriteAheadLoggingAndMarksTheFileAsOurs)
{
    // Creates the file and closes the store at once. Write-ahead logging is recorded in the
    // database file itself, so a fresh connection reports it.
    open().reset();
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "PRAGMA journal_mode", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    // The text read above belongs to the statement and is valid only until this call. The
    // statement must go before the connection, which sqlite3_close() would otherwise refuse to
    // close.
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

TEST_F(ObjectStoreTest, NewFieldsAreAddedToAnExistingTable)
{
    {
        // Creates the table from a description that knows only the title. The store is closed at
        // the end of the block, before the file is opened with the full description.
        auto early = open(EarlyNote::entity());
        auto note = std::make_shared<EarlyNote>();
        note->title = QStringLiteral("from before");
        early->mainContext().insert(note);
        ASSERT_TRUE(early->mainContext().save());
    }
    auto store = open();
    auto notes = fetch(store->mainContext());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->title, QStringLiteral("from before"));
    // The row was written before these columns existed: the integer reads as 0 and the optional
    // text as no value.
    EXPECT_EQ(notes[0]->rank, 0);
    EXPECT_FALSE(notes[0]->tag.has_value());
    // Filling in values for the new columns does not count as an edit, so merely reading old
    // records leaves nothing to save.
    EXPECT_FALSE(store->mainContext().hasChanges());
    // Shows that an added column can be written as well as read.
    notes[0]->tag = QStringLiteral("note");
    ASSERT_TRUE(store->mainContext().save());
}

TEST_F(ObjectStoreTest, RefusesFilesAndFoldersItCannotUse)
{
    // a file standing where the folder should be
    QFile blocker(folder.filePath(QStringLiteral("store")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto blocked = ObjectStore::open({{&Note::entity()}, path, false, false});
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().kind, ObjectStoreError::Kind::open);
    // The file has to go before the next step can create a folder of the same name.
    QFile::remove(blocker.fileName());

    // a file that is not a database
    QDir().mkpath(folder.filePath(QStringLiteral("store")));
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Long enough to be a database page, but without the header SQLite expects at the start of a
    // file.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    EXPECT_FALSE(ObjectStore::open({{&Note::entity()}, path, false, false}).has_value());
    // Removed so that sqlite3_open() below starts a new database instead of meeting the same
    // garbage.
    QFile::remove(path);

    // another program's database
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &database), SQLITE_OK);
    // SQLite keeps the application id in the file header for programs to mark their files with.
    // This one is a valid database, so only its mark and contents can tell the store that it
    // belongs to someone else.
    sqlite3_exec(database, "PRAGMA application_id = 42; CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(database);
    auto foreign = ObjectStore::open({{&Note::entity()}, path, false, false});
    ASSERT_FALSE(foreign.has_value());
    EXPECT_TRUE(foreign.error().description().contains("not a Lirva data store"));
}

TEST_F(ObjectStoreTest, AnInMemoryStoreLeavesNoFile)
{
    // The true asks for a store in memory. A path is given all the same, to show that it is not
    // used.
    auto store = ObjectStore::open({{&Note::entity()}, path, true, false});
    ASSERT_TRUE(store.has_value());
    (*store)->mainContext().insert(makeNote("a", 1));
    ASSERT_TRUE((*store)->mainContext().save());
    EXPECT_EQ((*store)->mainContext().fetchCount<Note>().value(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ObjectStoreTest, RecordsStayInMemoryWhileHeldOrWaitingForASave)
{
    auto store = open();
    ModelContext& context = store->mainContext();
    for (int rank = 1; rank <= 3; ++rank) {
        context.insert(makeNote(QStringLiteral("n%1").arg(rank), rank));
    }
    ASSERT_TRUE(context.save());

    const FetchDescriptor<Note> byRank{{}, {{"rank"}}, {}};
    auto notes = fetch(context, byRank);
    ASSERT_EQ(notes.size(), 3u);
    // While held, one object per record however it is found.
    EXPECT_EQ(fetch(context, byRank)[0], notes[0]);
    EXPECT_EQ(context.model<Note>(notes[1]->persistentModelID()), notes[1]);

    // Weak pointers watch the three objects without keeping them alive: one stays untouched, one
    // gets an unsaved edit and one an unsaved removal.
    std::weak_ptr<Note> clean = notes[0];
    std::weak_ptr<Note> written = notes[1];
    std::weak_ptr<Note> removed = notes[2];
    // Copied while the object is at hand, since the test gives up its own pointer below.
    const PersistentIdentifier writtenID = notes[1]->persistentModelID();
    notes[1]->title = QStringLiteral("renamed");
    context.remove(notes[2]);
    // Drops the test's last strong references. From here on only the context can keep a record
    // alive.
    notes.clear();

    // Let go once no one holds it, unless it has changes to save.
    EXPECT_TRUE(clean.expired());
    ASSERT_FALSE(written.expired());
    EXPECT_FALSE(removed.expired());
    // The lookup must give the waiting object; a new one read from the file would lack the unsaved
    // title.
    EXPECT_EQ(context.model<Note>(writtenID), written.lock());
    EXPECT_EQ(titles(fetch(context, byRank)), (QStringList{"n1", "renamed"}));
    ASSERT_TRUE(context.save());
    // Once written, the edit and the removal no longer need their objects, so the context lets
    // both go.
    EXPECT_TRUE(written.expired());
    EXPECT_TRUE(removed.expired());
    // Read again from the file as a new object.
    EXPECT_EQ(context.model<Note>(writtenID)->title, QStringLiteral("renamed"));

    // A rollback restores a record no one holds any more, then lets it go.
    {
        auto note = fetch(context, byRank)[1];
        note->title = QStringLiteral("draft");
        written = note;
    }
    // The test's pointer ended with the block above, and the unsaved title alone keeps the record
    // alive.
    ASSERT_FALSE(written.expired());
    context.rollback();
    EXPECT_TRUE(written.expired());
    EXPECT_EQ(titles(fetch(context, byRank)), (QStringList{"n1", "renamed"}));

    // Records may outlive their store; writing them then tells no one.
    auto survivor = fetch(context, byRank)[0];
    auto pendingSurvivor = fetch(context, byRank)[1];
    // Left unsaved on purpose, so the store is destroyed while a change is still pending.
    pendingSurvivor->rank = 7;
    store.reset();
    EXPECT_EQ(survivor->modelContext(), nullptr);
    EXPECT_EQ(pendingSurvivor->modelContext(), nullptr);
    survivor->title = QStringLiteral("after the store");
    pendingSurvivor->rank = 8;
    EXPECT_EQ(pendingSurvivor->rank, 8);
}

TEST_F(ObjectStoreTest, EveryWriteOfAStoredPropertyIsSaved)
{
    auto store = open();
    ModelContext& context = store->mainContext();
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);

    // write changes one property of a saved note, and check looks at the record after it has been
    // read back.
    struct Case {
        const char* name;
        std::function<void(Note& note, const Note& other)> write;
        std::function<void(const Note& saved)> check;
    };
    // Each write differs from the note's starting values of title note, rank 1, score 1.0, not
    // done and tag "tag"; an equal value would be no change.
    const Case cases[] = {
        {"text", [](Note& note, const Note&) { note.title = QStringLiteral("changed"); },
         [](const Note& saved) { EXPECT_EQ(saved.title, QStringLiteral("changed")); }},
        {"integer", [](Note& note, const Note&) { note.rank = 42; }, [](const Note& saved) { EXPECT_EQ(saved.rank, 42); }},
        {"real", [](Note& note, const Note&) { note.score = 2.5; }, [](const Note& saved) { EXPECT_EQ(saved.score, 2.5); }},
        {"Boolean", [](Note& note, const Note&) { note.done = true; }, [](const Note& saved) { EXPECT_TRUE(saved.done); }},
        {"date", [&](Note& note, const Note&) { note.createdAt = later; },
         [&](const Note& saved) { EXPECT_EQ(saved.createdAt, later); }},
        {"data", [](Note& note, const Note&) { note.payload = QByteArray("\x01\x02", 2); },
         [](const Note& saved) { EXPECT_EQ(saved.payload, QByteArray("\x01\x02", 2)); }},
        {"reset to no value", [](Note& note, const Note&) { note.tag.reset(); },
         [](const Note& saved) { EXPECT_FALSE(saved.tag.has_value()); }},
        {"assigned no value", [](Note& note, const Note&) { note.score = std::nullopt; },
         [](const Note& saved) { EXPECT_FALSE(saved.score.has_value()); }},
        {"copied from another record", [](Note& note, const Note& other) { note.title = other.title; },
         [](const Note& saved) { EXPECT_EQ(saved.title, QStringLiteral("other")); }},
    };
    for (const Case& c : cases) {
        auto note = makeNote(QStringLiteral("note"), 1, false, QStringLiteral("tag"));
        // Needed for the case that assigns no value: clearing an empty score would change nothing.
        note->score = 1.0;
        auto other = makeNote(QStringLiteral("other"), 2);
        context.insert(note);
        context.insert(other);
        ASSERT_TRUE(context.save()) << c.name;
        // Establishes that nothing is pending, so the check after the write proves that this one
        // write was noticed.
        EXPECT_FALSE(context.hasChanges()) << c.name;

        c.write(*note, *other);
        EXPECT_TRUE(context.hasChanges()) << c.name;
        ASSERT_TRUE(context.save()) << c.name;
        // Nothing holds the record now but the test: let it go and read it
        // back from the file.
        const PersistentIdentifier identifier = note->persistentModelID();
        note.reset();
        auto saved = context.model<Note>(identifier);
        ASSERT_TRUE(saved) << c.name;
        c.check(*saved);
        // Removes both records, so that each case starts from an empty table.
        context.remove(saved);
        context.remove(other);
        ASSERT_TRUE(context.save()) << c.name;
    }

    // Writing the value a property already holds is no change.
    auto note = makeNote(QStringLiteral("same"), 3);
    context.insert(note);
    ASSERT_TRUE(context.save());
    QSignalSpy saved(&context, &ModelContext::didSave);
    note->rank = 3;
    // Assigns the title its own current text; like the rank above, an equal value must leave the
    // record unchanged.
    note->title = note->title.get();
    EXPECT_FALSE(context.hasChanges());
    ASSERT_TRUE(context.save());
    EXPECT_EQ(saved.count(), 0);
}

TEST_F(ObjectStoreTest, WindowsOfAFetchSeeUnsavedChangesAsTheSaveWillWriteThem)
{
    auto store = open();
    ModelContext& context = store->mainContext();
    // Ties on rank, so the order of first save decides among equals.
    const int ranks[] = {5, 3, 5, 1, 4, 3, 2, 5, 1, 4};
    // Records s0 to s9 take their ranks from the table in order; the even ones are done and the
    // odd ones open.
    for (int i = 0; i < 10; ++i) {
        context.insert(makeNote(QStringLiteral("s%1").arg(i), ranks[i], i % 2 == 0));
    }
    ASSERT_TRUE(context.save());

    // Title is the second key, so ties on rank have a known order. The edits below pick records by
    // their index in this list.
    auto saved = fetch(context, {{}, {{"rank"}, {"title"}}, {}});
    ASSERT_EQ(titles(saved), (QStringList{"s3", "s8", "s6", "s1", "s5", "s4", "s9", "s0", "s2", "s7"}));
    saved[7]->rank = 0;                       // s0 moves to the front
    saved[0]->rank = 9;                       // s3 moves to the back
    saved[3]->done = true;                    // s1 leaves the open records
    saved[1]->done = false;                   // s8 joins them
    saved[4]->title = QStringLiteral("s5+");  // same place
    context.remove(saved[2]);                 // s6
    // Two of the new records share rank 3 with s1 and s5. Among equals they must follow the saved
    // ones, in the order they were inserted.
    context.insert(makeNote("new a", 3, false));
    context.insert(makeNote("new b", 5, true));
    context.insert(makeNote("new c", 3, false));

    // Ten saved, one removed and three inserted leave twelve. Rank 3 shows the tie rule: s1, s5+,
    // new a, new c.
    EXPECT_EQ(titles(fetch(context, {{}, {{"rank"}}, {}})),
              (QStringList{"s0", "s8", "s1", "s5+", "new a", "new c", "s4", "s9", "s2", "s7", "new b", "s3"}));

    const std::vector<std::pair<const char*, FetchDescriptor<Note>>> queries = {
        {"by rank", {{}, {{"rank"}}, {}}},
        {"by rank descending, then title", {{}, {{"rank", false}, {"title"}}, {}}},
        {"open, by rank", {Predicate::equal("done", false), {{"rank"}}, {}}},
        {"rank above 2, descending", {Predicate::greater("rank", 2), {{"rank", false}}, {}}},
    };
    // With twelve records, offset 11 leaves one, 12 lands exactly on the end and 13 and 40 lie
    // beyond it. Unset and negative offsets are tried too.
    const std::optional<qsizetype> offsets[] = {std::nullopt, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 13, 40};
    const std::optional<qsizetype> limits[] = {std::nullopt, 0, 1, 2, 3, 5, 20};
    // Records the count of each query and the titles of each window as text. Four queries with 15
    // offsets and 7 limits give 4 × (1 + 105) = 424 entries.
    auto readAll = [&] {
        QStringList seen;
        for (const auto& [name, query] : queries) {
            seen << QStringLiteral("%1: %2 records").arg(name).arg(context.fetchCount(query).value());
            for (const auto& offset : offsets) {
                for (const auto& limit : limits) {
                    FetchDescriptor<Note> window = query;
                    window.fetchOffset = offset;
                    window.fetchLimit = limit;
                    seen << QStringLiteral("%1 [%2, %3]: %4")
                                .arg(name)
                                .arg(offset ? QString::number(*offset) : QStringLiteral("-"))
                                .arg(limit ? QString::number(*limit) : QStringLiteral("-"))
                                .arg(titles(fetch(context, window)).join(u' '));
                }
            }
        }
        return seen;
    };

    // Read with the changes pending, then from the file alone.
    const QStringList pending = readAll();
    ASSERT_TRUE(context.save());
    // Lets go of the records held since before the save, so the second reading builds them from
    // the file.
    saved.clear();
    const QStringList written = readAll();
    ASSERT_EQ(pending.size(), written.size());
    // Compared one by one, so a failure names the query, offset and limit that differ.
    for (qsizetype i = 0; i < pending.size(); ++i) {
        EXPECT_EQ(pending[i], written[i]);
    }
}

}  // namespace
