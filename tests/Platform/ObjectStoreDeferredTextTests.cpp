// Long texts that a fetch reads only in part: what a list sees of them, when
// the whole is read, and that no save, rollback or deletion ever writes the
// part that was read in place of the stored text.

#include "ObjectStore/ObjectStore.hpp"

#include "SecondStoreConnection.hpp"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace lirva;
using lirva::test::runSql;

namespace {

class Page : public PersistentModel {
public:
    DeferredText body{this};
    Tracked<bool> done{this};
    Tracked<qint64> rank{this};

    static const EntityDescription& entity()
    {
        static const EntityDescription description = Entity<Page>(QStringLiteral("Page"))
                                                         .field(QStringLiteral("body"), &Page::body)
                                                         .field(QStringLiteral("done"), &Page::done)
                                                         .field(QStringLiteral("rank"), &Page::rank)
                                                         .index({IndexedField(QStringLiteral("rank"))})
                                                         .build();
        return description;
    }
};

/// About `length` characters of one, two, three and four UTF-8 bytes, so
/// that the part read may end inside any of them.
QString longText(qsizetype length)
{
    const QString pattern = QStringLiteral("a\u00e9\u2192\U0001F642 ");
    QString text = pattern.repeated(length / pattern.size() + 1);
    text.truncate(length);
    if (text.back().isHighSurrogate()) {
        text.chop(1);
    }
    return text;
}

/// The rows of `sql`, each as its columns' texts joined by "|".
QStringList querySql(const QString& path, const char* sql)
{
    QStringList rows;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            }
            rows << columns.join(u'|');
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return rows;
}

class ObjectStoreDeferredTextTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("default.store"));
    const QString longBody = longText(300'000);

    std::unique_ptr<ObjectStore> open()
    {
        auto store = ObjectStore::open({{&Page::entity()}, path, false, false});
        EXPECT_TRUE(store.has_value()) << (store ? "" : qPrintable(store.error().description()));
        return store ? std::move(*store) : nullptr;
    }

    /// A file holding a page with `body` (rank 1) and a short one (rank 2).
    void makeStore(const QString& body)
    {
        auto store = open();
        ASSERT_TRUE(store);
        int rank = 0;
        for (const QString& text : {body, QStringLiteral("short")}) {
            auto page = std::make_shared<Page>();
            page->body = text;
            page->rank = ++rank;
            store->mainContext().insert(page);
        }
        ASSERT_TRUE(store->mainContext().save().has_value());
    }

    std::vector<std::shared_ptr<Page>> fetch(ModelContext& context, FetchDescriptor<Page> descriptor = {})
    {
        if (descriptor.sortBy.empty()) {
            descriptor.sortBy = {{QStringLiteral("rank")}};
        }
        auto pages = context.fetch(descriptor);
        EXPECT_TRUE(pages.has_value());
        return pages.value_or(std::vector<std::shared_ptr<Page>>{});
    }

    /// The page of rank 1 as a new store reads it from the file.
    QString storedLongBody()
    {
        auto store = open();
        auto pages = store ? fetch(store->mainContext()) : std::vector<std::shared_ptr<Page>>{};
        return pages.empty() ? QString() : pages.front()->body.get();
    }
};

TEST_F(ObjectStoreDeferredTextTest, AFetchReadsTheStartOfALongTextAndItsFirstReadTheWhole)
{
    makeStore(longBody);
    auto store = open();
    ModelContext& context = store->mainContext();

    for (int lookup = 0; lookup < 2; ++lookup) {
        auto pages = fetch(context);
        ASSERT_EQ(pages.size(), 2u);
        std::shared_ptr<Page> page = pages.front();
        if (lookup == 1) {
            const PersistentIdentifier id = page->persistentModelID();
            pages.clear();
            page.reset();
            page = context.model<Page>(id);  // by identity, read again from the file
            ASSERT_TRUE(page);
        }
        EXPECT_TRUE(pages.empty() || pages.back()->body.isLoaded());  // a short text is read whole
        ASSERT_FALSE(page->body.isLoaded());
        const QString start = page->body.preview();
        EXPECT_GT(start.size(), 4096);
        EXPECT_LT(start.size(), longBody.size());
        EXPECT_TRUE(longBody.startsWith(start)) << "the start ends between two characters";
        EXPECT_EQ(page->body.get(), longBody);
        EXPECT_TRUE(page->body.isLoaded());
        EXPECT_FALSE(context.hasChanges());
    }

    // A fetch ordered by the text reads it whole.
    auto sorted = fetch(context, {{}, {{QStringLiteral("body")}}, {}});
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_TRUE(sorted.front()->body.isLoaded());
}

TEST_F(ObjectStoreDeferredTextTest, SavingAnotherFieldLeaves64MiBOfUnreadTextWhole)
{
    const QString huge = longText(qsizetype(64) << 20);
    makeStore(huge);
    {
        auto store = open();
        ModelContext& context = store->mainContext();
        auto page = fetch(context).front();
        ASSERT_FALSE(page->body.isLoaded());
        page->done = true;
        ASSERT_TRUE(context.save().has_value());
        EXPECT_FALSE(context.hasChanges());
        EXPECT_FALSE(page->body.isLoaded());
    }
    EXPECT_TRUE(storedLongBody() == huge);
}

TEST_F(ObjectStoreDeferredTextTest, RollbacksAndDeletionsNeverShortenAnUnreadText)
{
    makeStore(longBody);
    auto store = open();
    ModelContext& context = store->mainContext();
    const auto matching = Predicate::equal(QStringLiteral("body"), longBody);
    ASSERT_EQ(context.fetchCount<Page>({matching, {}, {}}).value_or(-1), 1);
    auto page = fetch(context).front();

    // A new text rolled back: the stored one is read again.
    page->body = QStringLiteral("replaced");
    context.rollback();
    EXPECT_EQ(page->body.get(), longBody);

    // Read while a change waits: the change is all there is to save.
    page = nullptr;
    page = fetch(context).front();
    ASSERT_FALSE(page->body.isLoaded());
    page->done = true;
    EXPECT_EQ(page->body.get(), longBody);
    page->done = false;
    EXPECT_FALSE(context.hasChanges());

    // Deleted and brought back, deleted and rolled back.
    page = nullptr;
    page = fetch(context).front();
    context.remove(page);
    context.insert(page);
    page->done = true;
    ASSERT_TRUE(context.save().has_value());
    context.remove(page);
    context.rollback();
    EXPECT_EQ(context.fetchCount<Page>({matching, {}, {}}).value_or(-1), 1);
    EXPECT_EQ(page->body.get(), longBody);
    EXPECT_TRUE(storedLongBody() == longBody);

    // Written whole once assigned.
    page->body = longBody + QStringLiteral("!");
    ASSERT_TRUE(context.save().has_value());
    EXPECT_TRUE(storedLongBody() == longBody + QStringLiteral("!"));
}

TEST_F(ObjectStoreDeferredTextTest, ATextChangedOrRemovedElsewhereIsReadAsItIsNow)
{
    makeStore(longBody);
    auto store = open();
    ModelContext& context = store->mainContext();
    auto pages = fetch(context);
    ASSERT_EQ(pages.size(), 2u);
    auto changed = pages.front();
    runSql(path, "UPDATE Page SET body = 'rewritten elsewhere' WHERE rank = 1");
    EXPECT_EQ(changed->body.get(), QStringLiteral("rewritten elsewhere"));

    // Both long again; the first removed before it is read.
    runSql(path, "UPDATE Page SET body = hex(zeroblob(20000))");
    changed = nullptr;
    pages.clear();
    pages = fetch(context);
    auto gone = pages.front();
    ASSERT_FALSE(gone->body.isLoaded());
    const QString start = gone->body.preview();
    runSql(path, "DELETE FROM Page WHERE rank = 1");
    EXPECT_FALSE(gone->body.load());
    EXPECT_EQ(gone->body.get(), start);
    EXPECT_FALSE(gone->body.isLoaded());
    gone->done = true;
    EXPECT_TRUE(context.save().has_value());

    // A record whose store has closed keeps what it held.
    auto other = pages.back();
    ASSERT_FALSE(other->body.isLoaded());
    store.reset();
    EXPECT_FALSE(other->body.load());
}

TEST_F(ObjectStoreDeferredTextTest, AnOlderTableWithTheTextBeforeOtherFieldsIsRewrittenWithItLast)
{
    // As an earlier version laid it out, with a column of no field, and the
    // record of key 3 deleted.
    runSql(path, "PRAGMA application_id = 1279873622; PRAGMA user_version = 1;"
                 "CREATE TABLE Page (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT, extra, done INTEGER, rank INTEGER);"
                 "INSERT INTO Page VALUES (1, 'first', x'00ff', 1, 1), (2, 'second', 7, 0, 2), (3, 'gone', NULL, 0, 3);"
                 "DELETE FROM Page WHERE \"_pk\" = 3;");
    const QByteArray body = longBody.toUtf8();
    {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &database), SQLITE_OK);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(database, "UPDATE Page SET body = ? WHERE rank = 1", -1, &update, nullptr);
        sqlite3_bind_text(update, 1, body.constData(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
        sqlite3_finalize(update);
        sqlite3_close(database);
    }

    const char* columnOrder = "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('Page') ORDER BY cid)";

    // Where the table cannot be rewritten (here a view in the way; a full
    // disk does the same), the store opens as it is and reads every record.
    runSql(path, "CREATE VIEW \"_rewrite_Page\" AS SELECT 1");
    {
        auto store = open();
        ASSERT_TRUE(store);
        auto pages = fetch(store->mainContext());
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages.front()->body.get(), longBody);
    }
    EXPECT_EQ(querySql(path, columnOrder), QStringList{QStringLiteral("_pk,body,extra,done,rank")});
    runSql(path, "DROP VIEW \"_rewrite_Page\"");

    {
        auto store = open();
        ASSERT_TRUE(store);
        auto pages = fetch(store->mainContext());
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_FALSE(pages.front()->body.isLoaded());
        EXPECT_EQ(pages.front()->body.get(), longBody);
        EXPECT_TRUE(pages.front()->done.get());
        EXPECT_EQ(pages.back()->body.get(), QStringLiteral("second"));
        auto added = std::make_shared<Page>();
        added->rank = 4;
        store->mainContext().insert(added);
        ASSERT_TRUE(store->mainContext().save().has_value());
    }
    EXPECT_EQ(querySql(path, columnOrder), QStringList{QStringLiteral("_pk,extra,done,rank,body")});
    EXPECT_EQ(querySql(path, "SELECT \"_pk\", hex(extra), typeof(extra), rank FROM Page ORDER BY \"_pk\""),
              (QStringList{QStringLiteral("1|00FF|blob|1"), QStringLiteral("2|37|integer|2"), QStringLiteral("4||null|4")}))
        << "every row keeps its key and values, and a deleted record's key is not given again";
    EXPECT_EQ(querySql(path, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Page'"),
              QStringList{QStringLiteral("Page_rank")});
    EXPECT_TRUE(storedLongBody() == longBody);

    // Rewritten once: the next open writes nothing.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    ASSERT_TRUE(open());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before);
}

}  // namespace
