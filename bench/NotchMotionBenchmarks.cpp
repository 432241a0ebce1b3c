// How often the notch's moving parts repaint: a track title too wide for its
// box that scrolls, the level meter's bars while a track plays, and both
// standing still, next to a baseline that repaints on every frame of a 60 Hz
// display (what an animation without a cap of its own would cost).
//
// Reported per second: paints (paint events the widget received), the most
// paints within any one second of the run, and timer events (delivered to
// the widget or to its frame timer). The title rests 1.5 s at the start of
// each cycle and repaints not at all meanwhile; its run starts after that
// rest, while it moves.
//   build/release/bench/NotchMotionBenchmarks

#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/MusicMarqueeTitle.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace lirva;

constexpr int measuredMilliseconds = 3000;

/// Counts the paint events of one widget and the timer events of it and its
/// children (a widget's frame timer is a child object).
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
        if (event->type() == QEvent::Paint && object == watched) {
            paints.push_back(clock.elapsed());
        } else if (event->type() == QEvent::Timer && (object == watched || object->parent() == watched)) {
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

/// Shows `widget` on its own, lets `settle` milliseconds pass, and counts
/// what it repaints for a while.
void measure(benchmark::State& state, QWidget& widget, const QSize& size, int settle = 100)
{
    widget.resize(size);
    widget.show();
    runFor(settle);

    EventCounter counter;
    counter.watched = &widget;
    counter.clock.start();
    qApp->installEventFilter(&counter);
    qint64 elapsed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        runFor(measuredMilliseconds);
        elapsed += clock.elapsed();
    }
    qApp->removeEventFilter(&counter);
    const double seconds = static_cast<double>(elapsed) / 1000.0;
    state.counters["paints_per_s"] = static_cast<double>(counter.paints.size()) / seconds;
    state.counters["peak_paints_in_1s"] = static_cast<double>(counter.peakPerSecond());
    state.counters["timer_events_per_s"] = static_cast<double>(counter.timers) / seconds;
}

const QString wideTitle = QStringLiteral("A track title far too long for the little box it was given");

void BM_Baseline_RepaintEveryFrame(benchmark::State& state)
{
    QWidget widget;
    QTimer frames(&widget);
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &widget, qOverload<>(&QWidget::update));
    frames.start(1000 / 60);
    measure(state, widget, QSize(160, 18));
}

void BM_ScrollingTitle(benchmark::State& state)
{
    MusicMarqueeTitle title(wideTitle, true);
    // Past the first rest: the whole run falls while the title moves.
    measure(state, title, QSize(160, 18), 1600);
    state.counters["scrolling"] = title.isScrolling() ? 1 : 0;
}

void BM_StillTitleWithoutMotion(benchmark::State& state)
{
    MusicMarqueeTitle title(wideTitle, false);
    measure(state, title, QSize(160, 18));
    state.counters["scrolling"] = title.isScrolling() ? 1 : 0;
}

void BM_TitleThatFits(benchmark::State& state)
{
    MusicMarqueeTitle title(QStringLiteral("Short"), true);
    measure(state, title, QSize(160, 18));
    state.counters["scrolling"] = title.isScrolling() ? 1 : 0;
}

void BM_PlayingBars(benchmark::State& state)
{
    CompactMediaPlaybackIndicator bars(true, true);
    measure(state, bars, bars.size());
}

void BM_PlayingBarsWithoutMotion(benchmark::State& state)
{
    CompactMediaPlaybackIndicator bars(true, false);
    measure(state, bars, bars.size());
}

void BM_PausedBars(benchmark::State& state)
{
    CompactMediaPlaybackIndicator bars(false, true);
    measure(state, bars, bars.size());
}

BENCHMARK(BM_Baseline_RepaintEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollingTitle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillTitleWithoutMotion)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleThatFits)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayingBars)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayingBarsWithoutMotion)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PausedBars)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
