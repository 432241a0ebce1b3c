// What making the Meetings page costs over 2000 stored meetings, next to the
// same page over 10 as the baseline: the page counts the meetings and makes
// rows only for those on screen, so both should cost about the same.
//
//   MeetingsPage/Make/N     a new page made, shown and settled over N
//                           meetings, then deleted; `rows` is how many row
//                           widgets it made
//   MeetingsPage/Refresh/N  the shown page after a save of one meeting,
//                           until it has caught up
//
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise:
//   build/release/bench/MeetingsPageBenchmarks

#include "App/AppController.hpp"
#include "App/SharedModelContainer.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/Views/MeetingRow.hpp"
#include "Meetings/Views/MeetingsView.hpp"
#include "ObjectStore/ObjectStore.hpp"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace lirva;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
        std::abort();
    }
}

const QDateTime firstStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

/// Its own folders, a store of `count` finished meetings and a configured
/// controller whose meeting feature has an engine and is on.
class Fixture {
public:
    explicit Fixture(int count)
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = m_folder.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, QFile::encodeName(path));
        }
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = m_folder.filePath(QStringLiteral("app.store"));
        auto opened = ObjectStore::open(configuration);
        check(opened.has_value(), "store open");
        store = std::move(*opened);
        ModelContext& context = store->mainContext();
        for (int index = 0; index < count; ++index) {
            const QDateTime start = firstStart.addSecs(3600LL * index);
            auto meeting = Meeting::make(QUuid::createUuid(), QStringLiteral("Meeting %1").arg(index), std::nullopt,
                                         QStringLiteral("Zoom"), start, MeetingState::ready, false);
            meeting->endedAt = start.addSecs(1800 + index % 900);
            context.insert(meeting);
        }
        check(context.save().has_value(), "save meetings");

        auto defaults = std::make_shared<DefaultsStore>(
            QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("bench.plist")));
        auto preferences = std::make_shared<MeetingNotesPreferences>(defaults);
        preferences->setEnabled(true);
        MeetingNotesController::Environment environment;
        environment.now = [this] { return now; };
        AppController::Collaborators collaborators;
        collaborators.defaults = defaults;
        collaborators.now = [this] { return now; };
        // The page only asks whether the feature exists.
        collaborators.meetings = std::make_shared<MeetingNotesController>(std::make_shared<MeetingNotesEngine>(),
                                                                          preferences, std::move(environment));
        controller = std::make_unique<AppController>(std::move(collaborators), AppController::Delays{0.12, 0.4, 2.0, 1.2});
        controller->configure(context);

        host = std::make_unique<QWidget>();
        host->resize(570, 640);
        new QVBoxLayout(host.get());
        host->show();
        settle();
    }

    ~Fixture()
    {
        host.reset();
        controller.reset();
    }

    MeetingsView* makePage()
    {
        auto* page = new MeetingsView(*controller, store->mainContext(), [] {}, host.get());
        host->layout()->addWidget(page);
        page->show();
        settle();
        return page;
    }

    static void settle()
    {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    QDateTime now = firstStart.addDays(365);
    std::unique_ptr<ObjectStore> store;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<QWidget> host;

private:
    QTemporaryDir m_folder;
};

void BM_Make(benchmark::State& state)
{
    Fixture fixture(static_cast<int>(state.range(0)));
    qsizetype rows = 0;
    for (auto _ : state) {
        MeetingsView* page = fixture.makePage();
        rows = page->findChildren<MeetingRow*>().size();
        delete page;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Refresh(benchmark::State& state)
{
    Fixture fixture(static_cast<int>(state.range(0)));
    MeetingsView* page = fixture.makePage();
    FetchDescriptor<Meeting> newest;
    newest.sortBy = {{QStringLiteral("startedAt"), false}};
    newest.fetchLimit = 1;
    auto meeting = fixture.store->mainContext().fetch(newest).value().front();
    int round = 0;
    for (auto _ : state) {
        meeting->title = QStringLiteral("Renamed %1").arg(++round);
        check(fixture.store->mainContext().save().has_value(), "save");
        Fixture::settle();
    }
    state.counters["rows"] = static_cast<double>(page->findChildren<MeetingRow*>().size());
    delete page;
}

}  // namespace

BENCHMARK(BM_Make)->Name("MeetingsPage/Make")->Arg(10)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Name("MeetingsPage/Refresh")->Arg(10)->Arg(2000)->Unit(benchmark::kMillisecond);
