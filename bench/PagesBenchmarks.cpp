// What the main window's pages cost over a store of 1k, 10k and 50k inbox
// items and as many past focus sessions, each printed next to plain SQLite
// doing the same reads or writes on a copy of the same file:
//
//   Pages/CaptureSave       one capture through the inbox model of a
//                           configured controller, with the main window's
//                           pages built and the Inbox page shown, until every
//                           page has caught up (events processed)
//   Pages/InboxRefresh      what the Inbox page and its sidebar badge do after
//                           a save of inbox items made elsewhere
//   Pages/HistoryOpen       the session history sheet made and shown
//   Pages/HistoryRefresh    what the open sheet (and the Focus page's recent
//                           list) does after a save of sessions
//   Pages/InboxScroll/N     the Inbox page scrolled to its end again and again
//                           until it shows N rows (store of 10k items);
//                           per_row is the time per row built
//   Pages/InboxOpen/Short   the main window made and opened on the Inbox page
//                           over a store of one short item (the file's check
//                           made beforehand, as Lirva makes it on a thread of
//                           its own at launch), the baseline of:
//   Pages/InboxOpen/1MiB    the same over one item of 1 MiB of text
//   Pages/InboxOpen/64MiB   and of 64 MiB
//
//   PlainSqlite/Insert         BEGIN, one INSERT, COMMIT
//   PlainSqlite/InboxFirstPage the first page of items by creation date and
//                              the count of all of them
//   PlainSqlite/HistoryPage    the first page of sessions by date
//   PlainSqlite/InboxScroll/N  N items read a page at a time (LIMIT/OFFSET)
//   PlainSqlite/InboxOpen/64MiB the first page and the count over the store of
//                              one item of 64 MiB, as text
//
// Both sides open their file with WAL and synchronous=FULL. Runs under the
// offscreen platform unless QT_QPA_PLATFORM says otherwise:
//   build/pages-rel/bench/PagesBenchmarks

#include "App/AppController.hpp"
#include "App/SharedModelContainer.hpp"
#include "Focus/Views/MainWindowFocusView.hpp"
#include "Focus/Views/SessionHistoryView.hpp"
#include "Inbox/Views/InboxItemRow.hpp"
#include "Inbox/Views/InboxView.hpp"
#include "Window/Views/ContentView.hpp"
#include "Window/Views/MainWindowController.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <future>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace lirva;

constexpr qint64 firstDate = 1'700'000'000'000;
// As the pages read: the Inbox page 60 rows at a time, the sheet 100.
constexpr int inboxPage = 60;
constexpr int historyPage = static_cast<int>(SessionHistoryList::pageSize);

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
        std::abort();
    }
}

sqlite3_stmt* prepare(sqlite3* database, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
    return statement;
}

/// A store file made by the application's store, then filled with `count`
/// items (todo, idea, note and untyped in turn, a third done) and `count`
/// past sessions through plain SQLite in one transaction. Each item's text
/// is `textLength` characters long when that is given.
void fillStore(const QString& path, int count, qsizetype textLength = 0)
{
    {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = path;
        check(ObjectStore::open(configuration).has_value(), "store open");
    }
    sqlite3* database = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &database) == SQLITE_OK, "sqlite3_open");
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* item =
        prepare(database, "INSERT INTO InboxItem (text, createdAt, typeRawValue, isCompleted) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* session = prepare(database,
                                    "INSERT INTO FocusSession (name, selectedDuration, selectedDurationSeconds, "
                                    "selectedMinutes, startDate, endDate, pausedRemainingSeconds, state, "
                                    "completionDate, updatedAt, isCurrent) "
                                    "VALUES (?, 'preset', 1500, 25, ?, ?, 0, 'completed', ?, ?, 0)");
    static const char* const types[] = {"todo", "idea", "note", nullptr};
    for (int i = 0; i < count; ++i) {
        QByteArray text = "Thought number " + QByteArray::number(i) + " about something to do later";
        if (textLength > 0) {
            text = QByteArray("words ").repeated(textLength / 6 + 1).left(textLength);
        }
        sqlite3_bind_text(item, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(item, 2, firstDate + i * 1000LL);
        if (const char* type = types[i % 4]) {
            sqlite3_bind_text(item, 3, type, -1, SQLITE_STATIC);
        } else {
            sqlite3_bind_null(item, 3);
        }
        sqlite3_bind_int(item, 4, i % 3 == 0);
        check(sqlite3_step(item) == SQLITE_DONE, "insert item");
        sqlite3_reset(item);
        const QByteArray name = "Session " + QByteArray::number(i);
        const qint64 at = firstDate + i * 60'000LL;
        sqlite3_bind_text(session, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        for (int column = 2; column <= 5; ++column) {
            sqlite3_bind_int64(session, column, at + (column > 2 ? 1'500'000 : 0));
        }
        check(sqlite3_step(session) == SQLITE_DONE, "insert session");
        sqlite3_reset(session);
    }
    sqlite3_finalize(item);
    sqlite3_finalize(session);
    check(sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "COMMIT");
    sqlite3_close(database);
}

/// Its own data and settings folders, and two copies of one filled store:
/// one for the application, one for plain SQLite.
class Fixture {
public:
    explicit Fixture(int count, qsizetype textLength = 0)
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = m_folder.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, QFile::encodeName(path));
        }
        fillStore(storePath(), count, textLength);
        check(QFile::copy(storePath(), plainPath()), "copy");
        std::promise<ObjectStore::IntegrityReport> checked;
        checked.set_value(ObjectStore::checkIntegrity(storePath()));
        m_integrity = checked.get_future().share();
    }

    QString storePath() const { return m_folder.filePath(QStringLiteral("app.store")); }
    QString plainPath() const { return m_folder.filePath(QStringLiteral("plain.store")); }
    /// The file's check, made once: Lirva runs it on a thread of its own
    /// while it starts, so it is no part of opening a page.
    const std::shared_future<ObjectStore::IntegrityReport>& integrity() const { return m_integrity; }

private:
    QTemporaryDir m_folder;
    std::shared_future<ObjectStore::IntegrityReport> m_integrity;
};

/// A configured controller over the store with the main window shown.
struct RunningLirva {
    std::unique_ptr<ObjectStore> store;
    std::unique_ptr<AppController> controller;
    std::shared_ptr<MainWindowController> window;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(firstDate + 100'000'000'000LL, Qt::UTC);

    explicit RunningLirva(const Fixture& fixture)
    {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = fixture.storePath();
        configuration.integrity = fixture.integrity();
        auto opened = ObjectStore::open(configuration);
        check(opened.has_value(), "store reopen");
        store = std::move(*opened);
        AppController::Collaborators collaborators;
        collaborators.defaults = std::make_shared<DefaultsStore>(
            QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("bench.plist")));
        collaborators.now = [this] { return now; };
        controller = std::make_unique<AppController>(std::move(collaborators), AppController::Delays{0.12, 0.4, 2.0, 1.2});
        controller->configure(store->mainContext());
        window = std::make_shared<MainWindowController>(*controller, *store);
        window->showWindow();
        content().setSelectedDestination(MainWindowDestination::inbox);
        settle();
    }

    ~RunningLirva()
    {
        window.reset();
        controller.reset();
    }

    ContentView& content() const { return *window->contentView(); }
    ModelContext& context() const { return store->mainContext(); }

    static void settle()
    {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
};

sqlite3* openPlain(const QString& path)
{
    sqlite3* database = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
          "plain open");
    sqlite3_exec(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return database;
}

/// Steps through `statement`, reading each row's columns as the page would.
int readRows(sqlite3_stmt* statement)
{
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
                benchmark::DoNotOptimize(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                    sqlite3_column_bytes(statement, column)));
            } else {
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, column));
            }
        }
        ++rows;
    }
    sqlite3_reset(statement);
    return rows;
}

/// BEGIN, one INSERT of an item, COMMIT, on the plain copy of the store.
class PlainInsert {
public:
    explicit PlainInsert(const Fixture& fixture)
        : m_database(openPlain(fixture.plainPath()))
        , m_insert(prepare(m_database,
                           "INSERT INTO InboxItem (text, createdAt, typeRawValue, isCompleted) VALUES (?, ?, 'todo', 0)"))
    {
    }

    ~PlainInsert()
    {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_database);
    }

    PlainInsert(const PlainInsert&) = delete;
    PlainInsert& operator=(const PlainInsert&) = delete;

    void insertOne()
    {
        const QByteArray text = "captured thought " + QByteArray::number(++m_index);
        check(sqlite3_exec(m_database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "BEGIN");
        sqlite3_bind_text(m_insert, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(m_insert, 2, ++m_at);
        check(sqlite3_step(m_insert) == SQLITE_DONE, "insert");
        sqlite3_reset(m_insert);
        check(sqlite3_exec(m_database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "COMMIT");
    }

private:
    sqlite3* m_database;
    sqlite3_stmt* m_insert;
    qint64 m_at = firstDate + 100'000'000'000LL;
    int m_index = 0;
};

void BM_CaptureSave(benchmark::State& state)
{
    const Fixture fixture(static_cast<int>(state.range(0)));
    RunningLirva lirva(fixture);
    PlainInsert plain(fixture);
    int index = 0;
    qint64 savingNs = 0;
    qint64 plainNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        lirva.controller->inbox().setDraft(QStringLiteral("todo captured thought %1").arg(++index));
        lirva.now = lirva.now.addSecs(1);
        timer.start();
        check(lirva.controller->inbox().saveDraft(lirva.now), "capture");
        savingNs += timer.nsecsElapsed();
        RunningLirva::settle();
        timer.start();
        plain.insertOne();
        plainNs += timer.nsecsElapsed();
        RunningLirva::settle();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["save_ms"] = static_cast<double>(savingNs) / 1e6 / iterations;
    state.counters["plain_ms"] = static_cast<double>(plainNs) / 1e6 / iterations;
    state.counters["rows_shown"] = static_cast<double>(lirva.content().inboxPage()->rows().size());
}

void BM_PlainInsert(benchmark::State& state)
{
    const Fixture fixture(static_cast<int>(state.range(0)));
    PlainInsert plain(fixture);
    for (auto _ : state) {
        plain.insertOne();
    }
}

void BM_InboxRefresh(benchmark::State& state)
{
    const Fixture fixture(static_cast<int>(state.range(0)));
    RunningLirva lirva(fixture);
    const QStringList saved{InboxItem::entity().name};
    for (auto _ : state) {
        emit lirva.context().didSave(saved);
        RunningLirva::settle();
    }
    state.counters["rows_shown"] = static_cast<double>(lirva.content().inboxPage()->rows().size());
}

/// The first page of items and their count, read by plain SQLite from the
/// plain copy of `fixture`'s store.
void readPlainFirstPages(benchmark::State& state, const Fixture& fixture)
{
    sqlite3* database = openPlain(fixture.plainPath());
    sqlite3_stmt* page = prepare(database, "SELECT rowid, text, createdAt, typeRawValue, isCompleted FROM InboxItem "
                                           "ORDER BY createdAt DESC LIMIT ?");
    sqlite3_stmt* count = prepare(database, "SELECT COUNT(*) FROM InboxItem");
    sqlite3_bind_int(page, 1, inboxPage);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readRows(page));
        benchmark::DoNotOptimize(readRows(count));
    }
    sqlite3_finalize(page);
    sqlite3_finalize(count);
    sqlite3_close(database);
}

void BM_PlainInboxFirstPage(benchmark::State& state)
{
    readPlainFirstPages(state, Fixture(static_cast<int>(state.range(0))));
}

/// What reading the one item of BM_InboxOpen costs by itself.
void BM_PlainInboxOpen(benchmark::State& state)
{
    readPlainFirstPages(state, Fixture(1, static_cast<qsizetype>(state.range(0))));
}

void BM_HistoryOpen(benchmark::State& state)
{
    const Fixture fixture(static_cast<int>(state.range(0)));
    RunningLirva lirva(fixture);
    for (auto _ : state) {
        auto* sheet = new SessionHistoryView(lirva.context(), lirva.content().focusPage());
        sheet->show();
        RunningLirva::settle();
        benchmark::DoNotOptimize(sheet->listedNames().size());
        state.PauseTiming();
        delete sheet;
        RunningLirva::settle();
        state.ResumeTiming();
    }
}

void BM_HistoryRefresh(benchmark::State& state)
{
    const Fixture fixture(static_cast<int>(state.range(0)));
    RunningLirva lirva(fixture);
    auto sheet = std::make_unique<SessionHistoryView>(lirva.context(), lirva.content().focusPage());
    sheet->show();
    RunningLirva::settle();
    const QStringList saved{FocusSession::entity().name};
    for (auto _ : state) {
        emit lirva.context().didSave(saved);
        RunningLirva::settle();
    }
    state.counters["rows_shown"] = static_cast<double>(sheet->listedNames().size());
}

void BM_PlainHistoryPage(benchmark::State& state)
{
    const Fixture fixture(static_cast<int>(state.range(0)));
    sqlite3* database = openPlain(fixture.plainPath());
    sqlite3_stmt* page = prepare(database, "SELECT rowid, name, updatedAt FROM FocusSession "
                                           "ORDER BY updatedAt DESC LIMIT ?");
    sqlite3_bind_int(page, 1, historyPage);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readRows(page));
    }
    sqlite3_finalize(page);
    sqlite3_close(database);
}

constexpr int scrollStore = 10'000;

void BM_InboxScroll(benchmark::State& state)
{
    const auto target = static_cast<std::size_t>(state.range(0));
    const Fixture fixture(scrollStore);
    double built = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto lirva = std::make_unique<RunningLirva>(fixture);
        InboxView* page = lirva->content().inboxPage();
        QScrollBar* bar = page->findChild<QScrollArea*>(QStringLiteral("mainInboxItemsScrollView"))->verticalScrollBar();
        const std::size_t first = page->rows().size();
        state.ResumeTiming();
        for (int round = 0; round < 1000 && page->rows().size() < target; ++round) {
            bar->setValue(bar->maximum());
            RunningLirva::settle();
        }
        state.PauseTiming();
        check(page->rows().size() >= target, "scrolled to the target");
        built += static_cast<double>(page->rows().size() - first);
        lirva.reset();
        state.ResumeTiming();
    }
    state.counters["per_row"] =
        benchmark::Counter(built, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_InboxOpen(benchmark::State& state)
{
    const Fixture fixture(1, static_cast<qsizetype>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        auto lirva = std::make_unique<RunningLirva>(fixture);
        rows = lirva->content().inboxPage()->rows().size();
        state.PauseTiming();
        check(rows == 1 && lirva->content().inboxPage()->isVisible(), "the Inbox page shows the item");
        lirva.reset();
        RunningLirva::settle();
        state.ResumeTiming();
    }
    state.counters["rows_shown"] = static_cast<double>(rows);
}

void BM_PlainInboxScroll(benchmark::State& state)
{
    const auto target = static_cast<int>(state.range(0));
    const Fixture fixture(scrollStore);
    sqlite3* database = openPlain(fixture.plainPath());
    sqlite3_stmt* page = prepare(database, "SELECT rowid, text, createdAt, typeRawValue, isCompleted FROM InboxItem "
                                           "ORDER BY createdAt DESC LIMIT ? OFFSET ?");
    for (auto _ : state) {
        for (int offset = 0; offset < target; offset += inboxPage) {
            sqlite3_bind_int(page, 1, inboxPage);
            sqlite3_bind_int(page, 2, offset);
            benchmark::DoNotOptimize(readRows(page));
        }
    }
    sqlite3_finalize(page);
    sqlite3_close(database);
}

void storeSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
}

void scrollTargets(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_CaptureSave)->Name("Pages/CaptureSave")->Apply(storeSizes);
BENCHMARK(BM_PlainInsert)->Name("PlainSqlite/Insert")->Apply(storeSizes);
BENCHMARK(BM_InboxRefresh)->Name("Pages/InboxRefresh")->Apply(storeSizes);
BENCHMARK(BM_PlainInboxFirstPage)->Name("PlainSqlite/InboxFirstPage")->Apply(storeSizes);
BENCHMARK(BM_HistoryOpen)->Name("Pages/HistoryOpen")->Apply(storeSizes);
BENCHMARK(BM_HistoryRefresh)->Name("Pages/HistoryRefresh")->Apply(storeSizes);
BENCHMARK(BM_PlainHistoryPage)->Name("PlainSqlite/HistoryPage")->Apply(storeSizes);
BENCHMARK(BM_InboxScroll)->Name("Pages/InboxScroll")->Apply(scrollTargets);
BENCHMARK(BM_PlainInboxScroll)->Name("PlainSqlite/InboxScroll")->Apply(scrollTargets);
BENCHMARK(BM_InboxOpen)->Name("Pages/InboxOpen/Short")->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InboxOpen)->Name("Pages/InboxOpen/1MiB")->Arg(qsizetype(1) << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InboxOpen)->Name("Pages/InboxOpen/64MiB")->Arg(qsizetype(64) << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInboxOpen)->Name("PlainSqlite/InboxOpen/64MiB")->Arg(qsizetype(64) << 20)->Unit(benchmark::kMillisecond);

}  // namespace
