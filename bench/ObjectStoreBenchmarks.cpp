// Cost of the object store's common paths on a real file, each printed next
// to plain SQLite doing the same work on a file of the same layout:
//
//   Context/SaveOneNew       one new record inserted and saved, after every
//                            record was fetched once and is still held (as the
//                            application's live queries hold them)
//   Context/InboxRefresh     the open records sorted by creation date, and
//                            their count
//   Context/InboxFirstPage   the first 50 open records by creation date, and
//                            the count of all of them
//   Context/HistoryWindow    one page of 50 records sorted by date, from the
//                            middle of the history (SQLite steps over every
//                            record before the page)
//
// PlainSqlite/* runs the same statements through the sqlite3 API directly
// (prepared once, rows read into plain structs), with the same journal and
// synchronous settings. Arguments are the number of records in the file.

#include "ObjectStore/ObjectStore.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace lirva;

/// Laid out as the inbox's records.
class Item : public PersistentModel {
public:
    // The member initialisers hand each field the record it belongs to, so a field added here
    // needs the same `{this}` and a matching entry in entity().
    Tracked<QString> text{this};
    Tracked<QDateTime> createdAt{this};
    Tracked<std::optional<QString>> typeRawValue{this};
    Tracked<bool> isCompleted{this};

    // The description is built on the first call and the same object is returned afterwards, so
    // makeFile and openStore can take its address. The field names given here are also spelled out
    // in the SQL, predicates and sort keys below; rename one and those strings must follow.
    static const EntityDescription& entity()
    {
        // The two-column index fits the inbox query: isCompleted is compared for equality and
        // createdAt then gives the order within the matching rows. The index on createdAt alone
        // fits the unfiltered fetch in contextSaveOneNew. Each insert also has to maintain both,
        // which is part of what the SaveOneNew pair measures.
        static const EntityDescription description = Entity<Item>(QStringLiteral("Item"))
                                                          .field(QStringLiteral("text"), &Item::text)
                                                          .field(QStringLiteral("createdAt"), &Item::createdAt)
                                                          .field(QStringLiteral("typeRawValue"), &Item::typeRawValue)
                                                          .field(QStringLiteral("isCompleted"), &Item::isCompleted)
                                                          .index({QStringLiteral("createdAt")})
                                                          .index({QStringLiteral("isCompleted"), QStringLiteral("createdAt")})
                                                          .build();
        return description;
    }
};

/// Laid out as the focus history's records (the fields a list shows).
class Session : public PersistentModel {
public:
    Tracked<QString> name{this};
    Tracked<qint64> selectedDurationSeconds{this};
    Tracked<QString> state{this};
    Tracked<QDateTime> updatedAt{this};
    Tracked<bool> isCurrent{this};

    // Works as Item::entity() does. The plain statements on Session repeat these names as column
    // names.
    static const EntityDescription& entity()
    {
        // The index on updatedAt fits the history window, which has no filter. No query here
        // filters on isCurrent, so the second index only has to be kept up while makeFile inserts.
        static const EntityDescription description =
            Entity<Session>(QStringLiteral("Session"))
                .field(QStringLiteral("name"), &Session::name)
                .field(QStringLiteral("selectedDurationSeconds"), &Session::selectedDurationSeconds)
                .field(QStringLiteral("state"), &Session::state)
                .field(QStringLiteral("updatedAt"), &Session::updatedAt)
                .field(QStringLiteral("isCurrent"), &Session::isCurrent)
                .index({QStringLiteral("updatedAt")})
                .index({QStringLiteral("isCurrent"), QStringLiteral("updatedAt")})
                .build();
        return description;
    }
};

// Milliseconds since the epoch, the unit in which dates are bound and read back in the plain code.
// Filled rows start here and go up; the SaveOneNew pair goes down from here, so its new records
// are older than every filled one.
constexpr qint64 firstDate = 1700000000000;
// The paged benchmarks require exactly this many rows, so the smallest file must hold enough. With
// 1000 records there are 666 open items, and 500 sessions remain after the history offset.
constexpr int pageSize = 50;

// Unlike assert, this is an ordinary function, so its argument is evaluated in release builds too.
// Callers rely on that: many wrap the very step, save or exec that does the work.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
        std::abort();
    }
}

/// A store file with `count` items and `count` sessions, written through
/// plain SQLite in one transaction after the store made the tables.
QString makeFile(const QTemporaryDir& folder, int count)
{
    // The file lives in the caller's temporary folder, so the returned path is only good while
    // that folder object exists.
    const QString path = folder.filePath(QStringLiteral("bench.store"));
    // The opened store is a temporary that is destroyed at the end of this statement, leaving just
    // the tables and indexes for the plain connection to fill.
    check(ObjectStore::open({{&Item::entity(), &Session::entity()}, path, false, false}).has_value(), "open");
    sqlite3* database = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &database) == SQLITE_OK, "sqlite3_open");
    // One transaction around all the inserts means one commit for the whole fill instead of one
    // for each row, which keeps set-up short at 50000 records.
    check(sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "BEGIN");
    sqlite3_stmt* item = nullptr;
    sqlite3_stmt* session = nullptr;
    sqlite3_prepare_v2(database,
                       "INSERT INTO Item (text, createdAt, typeRawValue, isCompleted) VALUES (?, ?, ?, ?)", -1,
                       &item, nullptr);
    // The state and isCurrent values are written into the SQL, so the loop binds only three
    // parameters: name, duration and date.
    sqlite3_prepare_v2(database,
                       "INSERT INTO Session (name, selectedDurationSeconds, state, updatedAt, isCurrent) "
                       "VALUES (?, ?, 'completed', ?, 0)",
                       -1, &session, nullptr);
    for (int i = 0; i < count; ++i) {
        const QByteArray text = QByteArray("thought number ") + QByteArray::number(i);
        // SQLITE_TRANSIENT makes SQLite take its own copy, since the byte array goes away at the
        // end of this pass.
        sqlite3_bind_text(item, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(item, 2, firstDate + i * 1000LL);
        if (i % 4 == 0) {
            sqlite3_bind_text(item, 3, "todo", 4, SQLITE_STATIC);
        } else {
            sqlite3_bind_null(item, 3);
        }
        // Items 0, 3, 6 and so on are completed: of 1000 items, 334 are done and 666 open.
        sqlite3_bind_int64(item, 4, i % 3 == 0 ? 1 : 0);
        check(sqlite3_step(item) == SQLITE_DONE, "insert item");
        // A statement that has been stepped must be reset before its parameters can be bound again
        // for the next row.
        sqlite3_reset(item);

        const QByteArray name = QByteArray("Session ") + QByteArray::number(i);
        sqlite3_bind_text(session, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        // Durations cycle through 1500, 1800, 2100 and 2400 seconds.
        sqlite3_bind_int64(session, 2, 1500 + (i % 4) * 300);
        sqlite3_bind_int64(session, 3, firstDate + i * 60000LL);
        check(sqlite3_step(session) == SQLITE_DONE, "insert session");
        sqlite3_reset(session);
    }
    // Both statements must be finalized before the close below, as sqlite3_close refuses a
    // connection that still has statements.
    sqlite3_finalize(item);
    sqlite3_finalize(session);
    check(sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "COMMIT");
    sqlite3_close(database);
    return path;
}

std::unique_ptr<ObjectStore> openStore(const QString& path)
{
    auto store = ObjectStore::open({{&Item::entity(), &Session::entity()}, path, false, false});
    check(store.has_value(), "reopen");
    // The store is held by a unique_ptr, which can't be copied, so it is moved out of the result.
    // The caller then owns it and must keep it as long as it uses its context.
    return std::move(*store);
}

/// A plain connection set up as the store sets up its own.
sqlite3* openPlain(const QString& path)
{
    sqlite3* database = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of giving an empty new database.
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
          "plain open");
    // WAL mode is recorded in the file, but synchronous belongs to the connection and has to be
    // set on each open.
    sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return database;
}

sqlite3_stmt* prepare(sqlite3* database, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    // The SQL itself is the failure message, so a statement that no longer matches the tables is
    // printed. The caller finalizes the result before closing the connection.
    check(sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
    return statement;
}

/// What plain code would read a row into.
struct PlainItem {
    qint64 key = 0;
    QString text;
    QDateTime createdAt;
    std::optional<QString> typeRawValue;
    bool isCompleted = false;
};

struct PlainSession {
    qint64 key = 0;
    QString name;
    qint64 selectedDurationSeconds = 0;
    QString state;
    QDateTime updatedAt;
    bool isCurrent = false;
};

QString columnText(sqlite3_stmt* statement, int column)
{
    // SQLite owns the returned bytes and may drop them at the next step or reset, so they are
    // copied into a QString here.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

PlainItem readItem(sqlite3_stmt* select)
{
    PlainItem row;
    // The column numbers follow the SELECT lists of the two inbox queries: _pk, text, createdAt,
    // typeRawValue, isCompleted. Change the order in one place and it must change in all.
    row.key = sqlite3_column_int64(select, 0);
    row.text = columnText(select, 1);
    row.createdAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(select, 2), Qt::UTC);
    // The NULL test keeps a missing type apart from an empty one; columnText alone would give a
    // QString for both.
    if (sqlite3_column_type(select, 3) != SQLITE_NULL) {
        row.typeRawValue = columnText(select, 3);
    }
    row.isCompleted = sqlite3_column_int64(select, 4) != 0;
    return row;
}

// --- one new record saved ---------------------------------------------------

void contextSaveOneNew(benchmark::State& state)
{
    // The folder is declared before the store so that it is destroyed after it: the store lets go
    // of its file before the folder is removed.
    QTemporaryDir folder;
    auto store = openStore(makeFile(folder, static_cast<int>(state.range(0))));
    ModelContext& context = store->mainContext();
    // Kept until the function ends, so the fetched records stay alive during every timed save.
    const auto held = context.fetch<Item>({{}, {{QStringLiteral("createdAt"), false}}, {}});
    check(held.has_value() && static_cast<qint64>(held->size()) == state.range(0), "fetch everything");
    int i = 0;
    for (auto _ : state) {
        auto item = std::make_shared<Item>();
        // The counter goes up here, before the date is computed: the first record is "captured 0"
        // dated firstDate - 1, the next "captured 1" dated firstDate - 2. plainSaveOneNew numbers
        // its rows the same way.
        item->text = QStringLiteral("captured %1").arg(i++);
        item->createdAt = QDateTime::fromMSecsSinceEpoch(firstDate - i, Qt::UTC);
        context.insert(item);
        check(context.save().has_value(), "save");
    }
}

void plainSaveOneNew(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = makeFile(folder, static_cast<int>(state.range(0)));
    sqlite3* database = openPlain(path);
    sqlite3_stmt* insert =
        prepare(database, "INSERT INTO Item (text, createdAt, typeRawValue, isCompleted) VALUES (?, ?, ?, ?)");
    int i = 0;
    for (auto _ : state) {
        const QByteArray text = QStringLiteral("captured %1").arg(i++).toUtf8();
        // The write lock is taken at the start of the transaction. Each pass commits its single
        // row, so the cost of a durable commit is in every measurement, and the file grows by one
        // row per pass.
        check(sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK, "BEGIN");
        sqlite3_bind_text(insert, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, firstDate - i);
        sqlite3_bind_null(insert, 3);
        sqlite3_bind_int64(insert, 4, 0);
        check(sqlite3_step(insert) == SQLITE_DONE, "insert");
        sqlite3_reset(insert);
        check(sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "COMMIT");
    }
    sqlite3_finalize(insert);
    sqlite3_close(database);
}

// --- the inbox's refresh: open records by date, and their count -------------

FetchDescriptor<Item> openItemsNewestFirst()
{
    // The false beside the sort key means descending, matching ORDER BY createdAt DESC in the
    // plain query. The last braces are left empty, so no limit applies until firstPageOfOpenItems
    // sets one.
    return {Predicate::equal(QStringLiteral("isCompleted"), false), {{QStringLiteral("createdAt"), false}}, {}};
}

void contextInboxRefresh(benchmark::State& state)
{
    QTemporaryDir folder;
    auto store = openStore(makeFile(folder, static_cast<int>(state.range(0))));
    ModelContext& context = store->mainContext();
    // The previous refresh's results stay held until the new ones replace
    // them, as in a live query.
    auto results = context.fetch(openItemsNewestFirst()).value();
    for (auto _ : state) {
        auto fetched = context.fetch(openItemsNewestFirst());
        auto count = context.fetchCount(openItemsNewestFirst());
        check(fetched.has_value() && count.has_value(), "refresh");
        // The old results are released only here, after the new fetch, and inside the timed loop.
        // plainInboxRefresh replaces its rows at the same point.
        results = std::move(*fetched);
        benchmark::DoNotOptimize(*count);
    }
    state.counters["rows"] = static_cast<double>(results.size());
}

void plainInboxRefresh(benchmark::State& state)
{
    QTemporaryDir folder;
    sqlite3* database = openPlain(makeFile(folder, static_cast<int>(state.range(0))));
    // Ordering by _pk after the date gives items with equal dates a fixed order.
    sqlite3_stmt* select = prepare(database,
                                   "SELECT _pk, text, createdAt, typeRawValue, isCompleted FROM Item "
                                   "WHERE isCompleted IS 0 ORDER BY createdAt DESC, _pk");
    sqlite3_stmt* count = prepare(database, "SELECT COUNT(*) FROM Item WHERE isCompleted IS 0");
    std::vector<PlainItem> results;
    for (auto _ : state) {
        std::vector<PlainItem> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            rows.push_back(readItem(select));
        }
        sqlite3_reset(select);
        check(sqlite3_step(count) == SQLITE_ROW, "count");
        // The count has to be read before the reset, which discards the current row.
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        sqlite3_reset(count);
        results = std::move(rows);
    }
    state.counters["rows"] = static_cast<double>(results.size());
    sqlite3_finalize(select);
    sqlite3_finalize(count);
    sqlite3_close(database);
}

// --- the inbox's first page: 50 open records by date, and their count ------

FetchDescriptor<Item> firstPageOfOpenItems()
{
    auto descriptor = openItemsNewestFirst();
    // Filter and order come from the full query, so the page is the start of the list that
    // InboxRefresh fetches.
    descriptor.fetchLimit = pageSize;
    return descriptor;
}

void contextInboxFirstPage(benchmark::State& state)
{
    QTemporaryDir folder;
    auto store = openStore(makeFile(folder, static_cast<int>(state.range(0))));
    ModelContext& context = store->mainContext();
    auto results = context.fetch(firstPageOfOpenItems()).value();
    for (auto _ : state) {
        auto fetched = context.fetch(firstPageOfOpenItems());
        auto count = context.fetchCount(firstPageOfOpenItems());
        check(fetched.has_value() && fetched->size() == pageSize && count.has_value(), "page");
        results = std::move(*fetched);
        benchmark::DoNotOptimize(*count);
    }
}

void plainInboxFirstPage(benchmark::State& state)
{
    QTemporaryDir folder;
    sqlite3* database = openPlain(makeFile(folder, static_cast<int>(state.range(0))));
    sqlite3_stmt* select = prepare(database,
                                   "SELECT _pk, text, createdAt, typeRawValue, isCompleted FROM Item "
                                   "WHERE isCompleted IS 0 ORDER BY createdAt DESC, _pk LIMIT ?");
    sqlite3_stmt* count = prepare(database, "SELECT COUNT(*) FROM Item WHERE isCompleted IS 0");
    std::vector<PlainItem> results;
    for (auto _ : state) {
        sqlite3_bind_int64(select, 1, pageSize);
        std::vector<PlainItem> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            rows.push_back(readItem(select));
        }
        sqlite3_reset(select);
        // The count statement is stepped only if the page came back full, because && stops at the
        // first false operand.
        check(rows.size() == pageSize && sqlite3_step(count) == SQLITE_ROW, "page");
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        sqlite3_reset(count);
        results = std::move(rows);
    }
    sqlite3_finalize(select);
    sqlite3_finalize(count);
    sqlite3_close(database);
}

// --- the history's page: a window of records by date ------------------------

void contextHistoryWindow(benchmark::State& state)
{
    QTemporaryDir folder;
    auto store = openStore(makeFile(folder, static_cast<int>(state.range(0))));
    ModelContext& context = store->mainContext();
    // No filter, newest first, one page, skipping half the records. With 1000 sessions the skip
    // passes numbers 999 to 500 and the page holds 499 down to 450.
    FetchDescriptor<Session> page{{}, {{QStringLiteral("updatedAt"), false}}, pageSize, state.range(0) / 2};
    auto results = context.fetch(page).value();
    for (auto _ : state) {
        auto fetched = context.fetch(page);
        check(fetched.has_value() && fetched->size() == pageSize, "page");
        results = std::move(*fetched);
    }
}

void plainHistoryWindow(benchmark::State& state)
{
    QTemporaryDir folder;
    sqlite3* database = openPlain(makeFile(folder, static_cast<int>(state.range(0))));
    sqlite3_stmt* select = prepare(database,
                                   "SELECT _pk, name, selectedDurationSeconds, state, updatedAt, isCurrent FROM Session "
                                   "ORDER BY updatedAt DESC, _pk LIMIT ? OFFSET ?");
    std::vector<PlainSession> results;
    for (auto _ : state) {
        sqlite3_bind_int64(select, 1, pageSize);
        // The same offset as the descriptor in contextHistoryWindow; the two must change together
        // for the pair to read the same page.
        sqlite3_bind_int64(select, 2, state.range(0) / 2);
        std::vector<PlainSession> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            PlainSession row;
            row.key = sqlite3_column_int64(select, 0);
            row.name = columnText(select, 1);
            row.selectedDurationSeconds = sqlite3_column_int64(select, 2);
            row.state = columnText(select, 3);
            row.updatedAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(select, 4), Qt::UTC);
            row.isCurrent = sqlite3_column_int64(select, 5) != 0;
            rows.push_back(std::move(row));
        }
        sqlite3_reset(select);
        check(rows.size() == pageSize, "page");
        results = std::move(rows);
    }
    sqlite3_finalize(select);
    sqlite3_close(database);
}

}  // namespace

int main(int argc, char** argv)
{
    // Each case on the context right above the same work in plain SQLite.
    struct Case {
        const char* name;
        void (*context)(benchmark::State&);
        void (*plain)(benchmark::State&);
        benchmark::TimeUnit unit;
    };
    // The time unit is chosen per pair, so both sides of a comparison print in the same one.
    const Case cases[] = {
        {"SaveOneNew", contextSaveOneNew, plainSaveOneNew, benchmark::kMicrosecond},
        {"InboxRefresh", contextInboxRefresh, plainInboxRefresh, benchmark::kMillisecond},
        {"InboxFirstPage", contextInboxFirstPage, plainInboxFirstPage, benchmark::kMicrosecond},
        {"HistoryWindow", contextHistoryWindow, plainHistoryWindow, benchmark::kMicrosecond},
    };
    for (const Case& c : cases) {
        // Four cases at three sizes on two sides make 24 benchmarks. Registering the two sides
        // together inside the size loop is what puts each pair on neighbouring lines of the
        // output.
        for (const int count : {1000, 10000, 50000}) {
            benchmark::RegisterBenchmark((std::string("Context/") + c.name).c_str(), c.context)->Arg(count)->Unit(c.unit);
            benchmark::RegisterBenchmark((std::string("PlainSqlite/") + c.name).c_str(), c.plain)->Arg(count)->Unit(c.unit);
        }
    }
    // Initialize takes the library's own flags out of argv, so whatever is left for the next check
    // is unknown, and the program stops before running anything.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
