// How often the notch's moving parts repaint: a track title too wide for its
// box that scrolls, the level meter's bars while a track plays, and both
// standing still, next to a baseline that repaints on every frame of a 60 Hz
// display (what an animation without a cap of its own would cost).
//
// Reported per second: paints (paint events the widget received), the most
// paints within any one second of the run, timer events (delivered to the
// widget or to the moving parts' shared frame timer), and wake-ups: voluntary context switches of
// the main thread (returns from waiting for events) and of the whole process,
// next to an idle run that shows nothing (BM_Idle) in the same run. The
// measurement's own timer adds one wake-up per run, taken off. The title
// rests 1.5 s at the start of each cycle and repaints not at all meanwhile;
// its run starts after that rest, while it moves. Under the offscreen
// platform (the default here) nothing reaches a display; to count what a
// display adds, run on an X display:
//   QT_QPA_PLATFORM=xcb DISPLAY=:N build/release/bench/NotchMotionBenchmarks
//   build/release/bench/NotchMotionBenchmarks

#include "App/AppController.hpp"
#include "App/AppPreferences.hpp"
#include "Media/AppleMusicController.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/MotionFrameTicker.hpp"
#include "Notch/Views/MusicMarqueeTitle.hpp"
#include "Notch/Views/NotchPanel.hpp"
#include "Notch/Views/NotchPanelController.hpp"

#include "ThreadWakeUps.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace lirva;
using namespace lirva::bench;

constexpr int measuredMilliseconds = 3000;

/// Counts the paint events of one widget and the timer events of it, its
/// children and the shared frame timer of the moving parts.
class EventCounter : public QObject {
public:
    /// When each paint came, in milliseconds of `clock`.
    std::vector<qint64> paints;
    qint64 timers = 0;
    QObject* watched = nullptr;
    QElapsedTimer clock;

    /// The most paints within any one second.
    qint64 peakPerSecond() const
    {
        qint64 peak = 0;
        for (std::size_t first = 0, last = 0; last < paints.size(); ++last) {
            while (paints[last] - paints[first] >= 1000) {
                ++first;
            }
            peak = std::max<qint64>(peak, static_cast<qint64>(last - first + 1));
        }
        return peak;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (watched == nullptr) {
            return false;
        }
        if (event->type() == QEvent::Paint && object == watched) {
            paints.push_back(clock.elapsed());
        } else if (event->type() == QEvent::Timer
                   && (object == watched || object->parent() == watched
                       || qobject_cast<MotionFrameTicker*>(object->parent()) != nullptr)) {
            ++timers;
        }
        return false;
    }
};

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Shows `widget` on its own (none: shows nothing), lets `settle`
/// milliseconds pass, and counts what it repaints and how often the program
/// wakes for a while.
void measure(benchmark::State& state, QWidget* widget, const QSize& size, int settle = 100)
{
    if (widget && widget->isWindow()) {
        widget->resize(size);
        widget->show();
    }
    runFor(settle);

    EventCounter counter;
    counter.watched = widget;
    counter.clock.start();
    qApp->installEventFilter(&counter);
    qint64 elapsed = 0;
    qint64 wakeups = 0;
    qint64 processWakeups = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const qint64 threadBefore = mainThreadSwitches();
        const qint64 processBefore = processSwitches();
        runFor(measuredMilliseconds);
        wakeups += mainThreadSwitches() - threadBefore - 1;
        processWakeups += processSwitches() - processBefore - 1;
        elapsed += clock.elapsed();
    }
    qApp->removeEventFilter(&counter);
    const double seconds = static_cast<double>(elapsed) / 1000.0;
    state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / seconds;
    state.counters["process_wakeups_per_s"] = static_cast<double>(processWakeups) / seconds;
    state.counters["wakeups_per_paint"] =
        counter.paints.empty() ? 0.0 : static_cast<double>(wakeups) / static_cast<double>(counter.paints.size());
    state.counters["paints_per_s"] = static_cast<double>(counter.paints.size()) / seconds;
    state.counters["peak_paints_in_1s"] = static_cast<double>(counter.peakPerSecond());
    state.counters["timer_events_per_s"] = static_cast<double>(counter.timers) / seconds;
}

const QString wideTitle = QStringLiteral("A track title far too long for the little box it was given");

void BM_Idle(benchmark::State& state)
{
    measure(state, nullptr, QSize());
}

void BM_Baseline_RepaintEveryFrame(benchmark::State& state)
{
    QWidget widget;
    QTimer frames(&widget);
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &widget, qOverload<>(&QWidget::update));
    frames.start(1000 / 60);
    measure(state, &widget, QSize(160, 18));
}

void BM_ScrollingTitle(benchmark::State& state)
{
    MusicMarqueeTitle title(wideTitle, true);
    // Past the first rest: the whole run falls while the title moves.
    measure(state, &title, QSize(160, 18), 1600);
    state.counters["scrolling"] = title.isScrolling() ? 1 : 0;
}

void BM_StillTitleWithoutMotion(benchmark::State& state)
{
    MusicMarqueeTitle title(wideTitle, false);
    measure(state, &title, QSize(160, 18));
    state.counters["scrolling"] = title.isScrolling() ? 1 : 0;
}

void BM_TitleThatFits(benchmark::State& state)
{
    MusicMarqueeTitle title(QStringLiteral("Short"), true);
    measure(state, &title, QSize(160, 18));
    state.counters["scrolling"] = title.isScrolling() ? 1 : 0;
}

void BM_PlayingBars(benchmark::State& state)
{
    CompactMediaPlaybackIndicator bars(true, true);
    measure(state, &bars, bars.size());
}

void BM_PlayingBarsWithoutMotion(benchmark::State& state)
{
    CompactMediaPlaybackIndicator bars(true, false);
    measure(state, &bars, bars.size());
}

void BM_PausedBars(benchmark::State& state)
{
    CompactMediaPlaybackIndicator bars(false, true);
    measure(state, &bars, bars.size());
}

/// Never asked for anything.
class SilentNotifier : public FocusCompletionNotifying {
public:
    void authorizationState(std::function<void(CompletionNotificationState)>) override {}
    void requestAuthorization(std::function<void(CompletionNotificationState)>) override {}
    void schedule(const QDateTime&, const QString&, std::function<void(bool)>) override {}
    void cancel() override {}
};

/// A player that plays one track for ever, or plays nothing.
class SteadyPlayer : public AppleMusicControlling {
public:
    explicit SteadyPlayer(bool playing)
        : m_playing(playing)
    {
    }
    bool isRunning() const override { return m_playing; }
    ObserverToken observeLaunches(std::function<void()>, std::function<void()>) override
    {
        return std::make_shared<int>(0);
    }
    void fetchSnapshot(std::function<void(AppleMusicSnapshotResult)> completion) override
    {
        const AppleMusicSnapshot track{AppleMusicPlaybackState::playing, wideTitle, QStringLiteral("Artist"),
                                       QStringLiteral("Album"), QStringLiteral("4F2A"), 10.0, 200.0, {}, {}};
        QTimer::singleShot(0, &m_context, [completion, track] { completion(track); });
    }
    void fetchArtwork(const AppleMusicSnapshot&, std::function<void(AppleMusicArtworkResult)> completion) override
    {
        QTimer::singleShot(0, &m_context, [completion] { completion(std::optional<QByteArray>()); });
    }
    void send(MediaCommand, const QString&, std::function<void(AppleMusicCommandResult)> completion) override
    {
        QTimer::singleShot(0, &m_context, [completion] { completion({}); });
    }

private:
    bool m_playing;
    QObject m_context;
};

/// Lirva on its own data with its notch panel collapsed, a track playing
/// (its title too wide for the panel, the level meter moving) or nothing.
struct CollapsedLirva {
    QTemporaryDir folder;
    std::unique_ptr<AppController> controller;
    NotchPanelController* panel = nullptr;

    explicit CollapsedLirva(bool playing)
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, QFile::encodeName(path));
        }
        auto defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("settings.plist")));
        defaults->set("appleMusicEnabled", true);
        auto preferences = std::make_shared<AppPreferences>(defaults);
        AppController::Collaborators collaborators;
        collaborators.defaults = defaults;
        collaborators.preferences = preferences;
        collaborators.appleMusic =
            std::make_shared<AppleMusicController>(std::make_shared<SteadyPlayer>(playing), *preferences);
        collaborators.completionNotifier = std::make_shared<SilentNotifier>();
        collaborators.makeNotchPanelController = [this](AppController& owner) {
            auto made = std::make_shared<NotchPanelController>(owner, NotchPanelController::Environment{});
            panel = made.get();
            return made;
        };
        controller =
            std::make_unique<AppController>(std::move(collaborators), AppController::Delays{0.12, 0.4, 2.0, 1.2});
        controller->start();
    }
};

/// The whole program with its panel collapsed; the title's run starts after
/// its first rest.
void measureCollapsedPanel(benchmark::State& state, bool playing)
{
    CollapsedLirva lirva(playing);
    runFor(300);  // start-up settles
    MusicMarqueeTitle* title = lirva.panel->panel().findChild<MusicMarqueeTitle*>();
    measure(state, title, QSize(), 1600);
    state.counters["scrolling"] = title != nullptr && title->isScrolling() ? 1 : 0;
    state.counters["panel_visible"] = lirva.panel->panel().isVisible() ? 1 : 0;
}

void BM_CollapsedPanelIdle(benchmark::State& state) { measureCollapsedPanel(state, false); }
void BM_CollapsedPanelPlaying(benchmark::State& state) { measureCollapsedPanel(state, true); }

BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_RepaintEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollingTitle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillTitleWithoutMotion)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleThatFits)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayingBars)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayingBarsWithoutMotion)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PausedBars)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollapsedPanelIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollapsedPanelPlaying)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
