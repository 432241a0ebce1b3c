#include "Meetings/Capture/CaptureClock.hpp"

#include "ControllerFixture.hpp"

#include <atomic>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using namespace std::chrono_literals;

// The seconds due follow the clock less the allowance, none before it has
// passed; after stop nothing more is asked.
TEST(CaptureClockTest, TheSecondsDueFollowTheClockLessTheAllowance)
{
    const auto origin = std::chrono::steady_clock::time_point() + 1h;
    std::atomic<std::chrono::steady_clock::duration> moved{0s};
    std::atomic<double> due{-1};
    std::atomic<int> calls{0};
    CaptureClock clock(
        [&](double seconds) {
            due = seconds;
            ++calls;
        },
        200ms, 1ms, [&] { return origin + moved.load(); });

    moved = 150ms;
    EXPECT_FALSE(test::waitUntil([&] { return calls > 0; }, 50));
    moved = 2200ms;
    ASSERT_TRUE(test::waitUntil([&] { return due == 2.0; }));
    moved = 5200ms;
    ASSERT_TRUE(test::waitUntil([&] { return due == 5.0; }));

    // Once stop returns, the clock's thread is gone; its last catch-up
    // reached the stop, allowance and all.
    clock.stop();
    const int stoppedAt = calls;
    EXPECT_EQ(due, 5.2);
    moved = 9200ms;
    clock.stop();
    EXPECT_EQ(calls, stoppedAt);
    EXPECT_EQ(due, 5.2);
}

// However long the clock's thread waited before, stopping asks for every
// second up to the stop, allowance and all: the capture has closed its
// streams by then, so its audio reaches the time it stopped.
TEST(CaptureClockTest, StoppingAsksForEverySecondUpToTheStop)
{
    const auto origin = std::chrono::steady_clock::time_point() + 1h;
    std::atomic<std::chrono::steady_clock::duration> moved{0s};
    std::atomic<double> due{-1};
    // No tick comes before the stop.
    CaptureClock clock([&](double seconds) { due = seconds; }, 200ms, 1h, [&] { return origin + moved.load(); });
    moved = 3200ms;
    clock.stop();
    EXPECT_DOUBLE_EQ(due, 3.2);
}

// A clock given the recording's start counts from there, not from when it
// was made; `secondsAt` places any moment on it.
TEST(CaptureClockTest, AClockCountsFromTheOriginItIsGiven)
{
    const auto recordingStart = std::chrono::steady_clock::time_point() + 1h;
    std::atomic<std::chrono::steady_clock::duration> moved{700ms};
    std::atomic<double> due{-1};
    CaptureClock clock([&](double seconds) { due = seconds; }, 200ms, 1ms,
                       [&] { return recordingStart + moved.load(); }, recordingStart);
    ASSERT_TRUE(test::waitUntil([&] { return due == 0.5; }));
    EXPECT_DOUBLE_EQ(clock.secondsAt(recordingStart + 2500ms), 2.5);
    EXPECT_DOUBLE_EQ(clock.secondsAt(recordingStart - 100ms), -0.1);

    CaptureClock ownStart([](double) {}, 200ms, 1h, [&] { return recordingStart + moved.load(); });
    EXPECT_DOUBLE_EQ(ownStart.secondsAt(recordingStart + 1700ms), 1.0);
}

}  // namespace
