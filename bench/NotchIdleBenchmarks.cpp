// What an idle Lirva costs while nothing happens: how often the main thread
// wakes up with the notch panel resting and with the panel hidden (nothing
// should run at all). No focus session, no music, a still pointer.
//
// Resting, the panel follows the pointer's moves where the desktop reports
// them (XInput 2 on X11) and polls it elsewhere; the polled variant forces
// the poll, as the baseline to compare with. Under the offscreen platform
// (the default here) both poll; to see the difference run on an X display:
//   QT_QPA_PLATFORM=xcb DISPLAY=:N build/release/bench/NotchIdleBenchmarks
//
// Reported per second of idling: wakeups (voluntary context switches of the
// main thread, that is, returns from waiting for events), process_wakeups
// (the same summed over every thread) and timer_events (timer events
// delivered on the main thread).

#include "App/AppController.hpp"
#include "Notch/Views/NotchPanel.hpp"
#include "Notch/Views/NotchPanelController.hpp"
#include "Workspace/PointerMotionWatching.hpp"

#include "ThreadWakeUps.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace lirva;
using namespace lirva::bench;

constexpr int idleMilliseconds = 3000;

/// Never asked for anything while idle.
class SilentNotifier : public FocusCompletionNotifying {
public:
    void authorizationState(std::function<void(CompletionNotificationState)>) override {}
    void requestAuthorization(std::function<void(CompletionNotificationState)>) override {}
    void schedule(const QDateTime&, const QString&, std::function<void(bool)>) override {}
    void cancel() override {}
};

/// Reports no moves, so the panel polls the pointer.
class NoPointerMotion : public PointerMotionWatching {
public:
    bool isAvailable() const override { return false; }
    void setWatching(bool) override {}
    bool isWatching() const override { return false; }
};

/// Counts the timer events the main thread delivers.
class TimerEventCounter : public QObject {
public:
    qint64 count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            ++count;
        }
        return false;
    }
};

/// A started application controller with its notch panel, on its own data.
struct IdleLirva {
    QTemporaryDir folder;
    std::unique_ptr<AppController> controller;
    NotchPanelController* panel = nullptr;

    explicit IdleLirva(bool pollsPointer)
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, QFile::encodeName(path));
        }
        AppController::Collaborators collaborators;
        collaborators.defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("settings.plist")));
        collaborators.completionNotifier = std::make_shared<SilentNotifier>();
        collaborators.makeNotchPanelController = [this, pollsPointer](AppController& owner) {
            NotchPanelController::Environment environment;
            if (pollsPointer) {
                environment.pointerMotion = std::make_shared<NoPointerMotion>();
            }
            auto made = std::make_shared<NotchPanelController>(owner, std::move(environment));
            panel = made.get();
            return made;
        };
        controller = std::make_unique<AppController>(std::move(collaborators), AppController::Delays{0.12, 0.4, 2.0, 1.2});
        controller->start();
        runFor(300);  // start-up settles
    }

    static void runFor(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

void measureIdle(benchmark::State& state, bool hidden, bool pollsPointer = false)
{
    IdleLirva lirva(pollsPointer);
    lirva.panel->setExplicitlyHidden(hidden);
    IdleLirva::runFor(100);

    TimerEventCounter timers;
    qApp->installEventFilter(&timers);
    qint64 wakeups = 0;
    qint64 processWakeups = 0;
    qint64 elapsedMilliseconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const qint64 threadBefore = mainThreadSwitches();
        const qint64 processBefore = processSwitches();
        IdleLirva::runFor(idleMilliseconds);
        wakeups += mainThreadSwitches() - threadBefore;
        processWakeups += processSwitches() - processBefore;
        elapsedMilliseconds += clock.elapsed();
    }
    qApp->removeEventFilter(&timers);

    // Each measured stretch ends on a timer of its own: one timer event and one
    // wake-up that belong to the measurement, not to Lirva.
    const auto own = static_cast<qint64>(state.iterations());
    wakeups -= own;
    processWakeups -= own;
    timers.count -= own;
    const double seconds = static_cast<double>(elapsedMilliseconds) / 1000.0;
    state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / seconds;
    state.counters["process_wakeups_per_s"] = static_cast<double>(processWakeups) / seconds;
    state.counters["timer_events_per_s"] = static_cast<double>(timers.count) / seconds;
    state.counters["panel_visible"] = lirva.panel->panel().isVisible() ? 1 : 0;
    state.counters["pointer_poll"] = lirva.panel->isPointerPollActive() ? 1 : 0;
    state.counters["pointer_motion"] = lirva.panel->isFollowingPointerMotion() ? 1 : 0;
}

void BM_IdlePanelRestingPolled(benchmark::State& state) { measureIdle(state, false, true); }
void BM_IdlePanelResting(benchmark::State& state) { measureIdle(state, false); }
void BM_IdlePanelHidden(benchmark::State& state) { measureIdle(state, true); }

BENCHMARK(BM_IdlePanelRestingPolled)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdlePanelResting)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdlePanelHidden)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
