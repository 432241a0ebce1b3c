// The moving parts' shared frame timer: parts that move at once share its
// wake-ups, none is served twice within a period, and a part that goes or
// cancels is not served.

#include "Notch/Views/MotionFrameTicker.hpp"

#include "ControllerFixture.hpp"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lirva;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

/// A part that asks for a frame every `wait` and notes when it got each.
struct Part {
    MotionFrameTicker& ticker;
    std::chrono::milliseconds wait;
    const QElapsedTimer& clock;
    QObject receiver;
    std::vector<qint64> frames;

    void start()
    {
        ticker.request(&receiver, wait, [this] {
            frames.push_back(clock.nsecsElapsed());
            start();
        });
    }
};

TEST(MotionFrameTickerTest, PartsMovingAtOnceShareItsFrames)
{
    MotionFrameTicker ticker;
    QElapsedTimer clock;
    clock.start();
    Part title{ticker, 34ms, clock};
    Part meter{ticker, 84ms, clock};
    title.start();
    meter.start();
    ASSERT_TRUE(waitUntil([&] { return meter.frames.size() >= 7; }));
    ticker.cancel(&title.receiver);
    ticker.cancel(&meter.receiver);

    // Never more than one frame a period: at most 30 a second.
    const qint64 span = title.frames.back() - title.frames.front();
    EXPECT_LE(static_cast<qint64>(title.frames.size()) - 1, span / 34'000'000 + 1);
    // The meter's frames come with the title's (a timer that fires very late
    // on a busy machine may part them now and then).
    int shared = 0;
    for (const qint64 frame : meter.frames) {
        for (const qint64 other : title.frames) {
            if (std::abs(frame - other) < 2'000'000) {
                ++shared;
                break;
            }
        }
    }
    EXPECT_GE(shared * 3, static_cast<int>(meter.frames.size()) * 2) << "the meter woke on frames of its own";
}

TEST(MotionFrameTickerTest, ACancelledOrDestroyedPartIsNotServed)
{
    MotionFrameTicker ticker;
    int served = 0;
    auto gone = std::make_unique<QObject>();
    QObject cancelled;
    QObject kept;
    ticker.request(gone.get(), 0ms, [&] { ++served; });
    ticker.request(&cancelled, 0ms, [&] { ++served; });
    ticker.request(&kept, 0ms, [&] { served += 10; });
    EXPECT_TRUE(ticker.isPending(&cancelled));
    ticker.cancel(&cancelled);
    EXPECT_FALSE(ticker.isPending(&cancelled));
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return !ticker.isPending(&kept); }));
    EXPECT_EQ(served, 10);
}

}  // namespace
