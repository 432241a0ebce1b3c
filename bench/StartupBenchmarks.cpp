// How long Lirva takes from exec to its panel shown and the event loop
// running, and its peak memory meanwhile, with 0, 1k, 10k and 50k stored
// inbox items and as many past focus sessions, next to the minimal Qt
// panel-and-tray program of the same shape.
//
// Each iteration starts a fresh process on a warm data folder. Lirva quits as
// soon as launching is done (LIRVA_EXIT_AFTER_LAUNCH); the baseline as soon
// as its panel is shown (BASELINE_EXIT_AFTER_SHOWN).
//
// Run under an X display (e.g. Xvfb :99 and DISPLAY=:99), with
//   LIRVA_EXECUTABLE   the lirva binary (default: ../Lirva/lirva beside this one)
//   LIRVA_BASELINE_QT  the yardstick's baseline-qt binary (its benchmark is
//                      skipped without it)
//
// peak_rss_mb is the child's peak resident memory (ru_maxrss).

#include "App/SharedModelContainer.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using namespace lirva;

/// A data, settings and runtime folder of its own, holding `count` inbox
/// items and `count` past sessions.
class DataFolder {
public:
    explicit DataFolder(int count)
    {
        QDir root(m_root.path());
        for (const char* name : {"data", "config", "runtime"}) {
            root.mkpath(QString::fromLatin1(name));
        }
        // A runtime folder others may read makes Qt warn on every start.
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString store = root.filePath(QStringLiteral("data/com.morvinctal.lirva/default.store"));
        {
            ObjectStore::Configuration configuration;
            configuration.entities = applicationEntities();
            configuration.path = store;
            auto opened = ObjectStore::open(configuration);
            if (!opened) {
                qFatal("%s", qPrintable(opened.error().description()));
            }
        }
        sqlite3* database = nullptr;
        sqlite3_open(QFile::encodeName(store).constData(), &database);
        sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* item = nullptr;
        sqlite3_prepare_v2(database,
                           "INSERT INTO InboxItem (text, createdAt, typeRawValue, isCompleted) VALUES (?, ?, 'task', ?)",
                           -1, &item, nullptr);
        sqlite3_stmt* session = nullptr;
        sqlite3_prepare_v2(database,
                           "INSERT INTO FocusSession (name, selectedDuration, selectedDurationSeconds, selectedMinutes, "
                           "startDate, endDate, pausedRemainingSeconds, state, completionDate, updatedAt, isCurrent) "
                           "VALUES (?, 'preset', 1500, 25, ?, ?, 0, 'completed', ?, ?, 0)",
                           -1, &session, nullptr);
        const qint64 start = 1'700'000'000'000;
        for (int i = 0; i < count; ++i) {
            const QByteArray text = "Thought number " + QByteArray::number(i) + " about something to do later";
            sqlite3_bind_text(item, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(item, 2, start + i * 1000);
            sqlite3_bind_int(item, 3, i % 3 == 0);
            sqlite3_step(item);
            sqlite3_reset(item);
            const QByteArray name = "Session " + QByteArray::number(i);
            const qint64 at = start + i * 60'000;
            sqlite3_bind_text(session, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            for (int column = 2; column <= 5; ++column) {
                sqlite3_bind_int64(session, column, at + (column > 2 ? 1'500'000 : 0));
            }
            sqlite3_step(session);
            sqlite3_reset(session);
        }
        sqlite3_finalize(item);
        sqlite3_finalize(session);
        sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(database);
    }

    QString path(const char* name) const { return QDir(m_root.path()).filePath(QString::fromLatin1(name)); }

private:
    QTemporaryDir m_root;
};

struct RunResult {
    double seconds = 0;
    double peakMegabytes = 0;
    int status = -1;
};

RunResult run(const QByteArray& program, const std::vector<QByteArray>& extraEnvironment)
{
    std::vector<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
    }
    for (const QByteArray& entry : extraEnvironment) {
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    QByteArray programCopy = program;
    char* argv[] = {programCopy.data(), nullptr};

    RunResult result;
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, envp.data()) != 0) {
        return result;
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

QByteArray lirvaExecutable()
{
    QByteArray configured = qgetenv("LIRVA_EXECUTABLE");
    if (!configured.isEmpty()) {
        return configured;
    }
    return QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../Lirva/lirva"));
}

void report(benchmark::State& state, const RunResult& result, double& peak)
{
    if (result.status != 0) {
        state.SkipWithError("the program did not exit cleanly");
        return;
    }
    state.SetIterationTime(result.seconds);
    peak = std::max(peak, result.peakMegabytes);
}

void BM_LirvaStartup(benchmark::State& state)
{
    static std::map<int, std::unique_ptr<DataFolder>> folders;
    const int count = static_cast<int>(state.range(0));
    auto& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<DataFolder>(count);
    }
    const std::vector<QByteArray> environment = {
        "LIRVA_EXIT_AFTER_LAUNCH=1",
        "XDG_DATA_HOME=" + QFile::encodeName(folder->path("data")),
        "XDG_CONFIG_HOME=" + QFile::encodeName(folder->path("config")),
        "XDG_RUNTIME_DIR=" + QFile::encodeName(folder->path("runtime")),
    };
    const QByteArray program = lirvaExecutable();
    run(program, environment);  // warm the caches
    double peak = 0;
    for (auto _ : state) {
        report(state, run(program, environment), peak);
    }
    state.counters["peak_rss_mb"] = peak;
}
BENCHMARK(BM_LirvaStartup)->Arg(0)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BaselineQtStartup(benchmark::State& state)
{
    const QByteArray program = qgetenv("LIRVA_BASELINE_QT");
    if (program.isEmpty() || !QFileInfo::exists(QFile::decodeName(program))) {
        state.SkipWithError("set LIRVA_BASELINE_QT to the baseline-qt binary");
        return;
    }
    const std::vector<QByteArray> environment = {"BASELINE_EXIT_AFTER_SHOWN=1"};
    run(program, environment);
    double peak = 0;
    for (auto _ : state) {
        report(state, run(program, environment), peak);
    }
    state.counters["peak_rss_mb"] = peak;
}
BENCHMARK(BM_BaselineQtStartup)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
