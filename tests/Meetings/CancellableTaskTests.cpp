// A wait held in a field, on timers moved by hand: it runs its work once,
// and work that fires after a cancel or a new start, as a wait that ended
// just before them would, does nothing.

#include "Meetings/CancellableTask.hpp"

#include "ManualTimerDriver.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

TEST(CancellableTaskTest, ItsWorkRunsOnceAfterTheDelayAndItStaysPresentUntilCancelled)
{
    test::ManualTimerDriver timers;
    CancellableTask task(timers.factory()());
    EXPECT_FALSE(task.isPresent());
    int runs = 0;
    task.start(8s, [&] { ++runs; });
    EXPECT_TRUE(task.isPresent());
    timers.advance(7s);
    EXPECT_EQ(runs, 0);
    timers.advance(1s);
    EXPECT_EQ(runs, 1);
    timers.advance(60s);
    EXPECT_EQ(runs, 1);
    // Only a cancel sets the field to none.
    EXPECT_TRUE(task.isPresent());
    task.cancel();
    EXPECT_FALSE(task.isPresent());
}

TEST(CancellableTaskTest, WorkThatFiresAfterACancelOrARestartDoesNothing)
{
    struct Case {
        const char* name;
        bool restarts;
        std::vector<int> runs;
    };
    const Case cases[] = {
        {"cancelled", false, {}},
        {"started again", true, {2}},
    };
    for (const Case& c : cases) {
        test::ManualTimerDriver timers;
        CancellableTask task(timers.factory()());
        std::vector<int> runs;
        task.start(1s, [&] { runs.push_back(1); });
        if (c.restarts) {
            task.start(1s, [&] { runs.push_back(2); });
        } else {
            task.cancel();
        }
        // The first wait, run late as if it had ended just before.
        timers.runCancelledWork();
        timers.advance(1s);
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_EQ(task.isPresent(), c.restarts) << c.name;
    }
}

}  // namespace
