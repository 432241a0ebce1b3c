// The worker pool for blocking work: its bound on threads and queue, and a
// destruction that never waits on work that stays blocked.

#include "App/BoundedWorkerPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

/// A gate work waits on until the test opens it.
struct Gate {
    // The gate is one-way: once open it stays open, so work that reaches it later passes straight
    // through.
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = false;

    void open()
    {
        std::lock_guard lock(mutex);
        isOpen = true;
        opened.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        // The predicate covers a wake-up without cause and an opening that came before the wait; a
        // bare wait would sleep forever in the second case.
        opened.wait(lock, [&] { return isOpen; });
    }
};

TEST(BoundedWorkerPoolTest, RunsAtMostItsThreadsAndQueuesAtMostItsLimit)
{
    BoundedWorkerPool pool("test-pool", {.maximumThreads = 2, .queueLimit = 1});
    auto gate = std::make_shared<Gate>();
    auto ran = std::make_shared<std::atomic_int>(0);
    // Captures shares by value, so each copy of the work keeps the gate and the counter alive by
    // itself.
    const auto blocked = [gate, ran] {
        gate->wait();
        ++*ran;
    };

    EXPECT_TRUE(pool.tryStart(blocked));
    EXPECT_TRUE(pool.tryStart(blocked));
    EXPECT_TRUE(pool.tryStart(blocked)) << "one waits behind the two that run";
    EXPECT_FALSE(pool.tryStart(blocked)) << "the queue is full";
    // With the gate closed, two pieces run and one waits, so the fourth finds no room and must not
    // add a third thread.
    EXPECT_LE(pool.threadCount(), 2u);

    gate->open();
    ASSERT_TRUE(pool.waitForDone(5s));
    EXPECT_EQ(ran->load(), 3);
    // The gate is still open, so this one ends at once and brings the count from 3 to 4.
    EXPECT_TRUE(pool.tryStart(blocked)) << "room again once the work is done";
    ASSERT_TRUE(pool.waitForDone(5s));
    EXPECT_EQ(ran->load(), 4);
}

TEST(BoundedWorkerPoolTest, IdleThreadsEndAfterTheirExpiry)
{
    BoundedWorkerPool pool("test-pool", {.maximumThreads = 1, .queueLimit = 0, .idleExpiry = 10ms});
    ASSERT_TRUE(pool.tryStart([] {}));
    ASSERT_TRUE(pool.waitForDone(5s));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // An idle thread ends on its own some time after 10 ms, so the count is polled; the deadline
    // turns a thread that never ends into a failure instead of a hang.
    while (pool.threadCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(pool.threadCount(), 0u);
    EXPECT_TRUE(pool.tryStart([] {})) << "a new thread starts for new work";
    EXPECT_TRUE(pool.waitForDone(5s));
}

TEST(BoundedWorkerPoolTest, DestructionDropsQueuedWorkAndLeavesBlockedWorkBehind)
{
    auto gate = std::make_shared<Gate>();
    auto started = std::make_shared<Gate>();
    auto queuedRan = std::make_shared<std::atomic_bool>(false);
    auto queuedDropped = std::make_shared<std::atomic_bool>(false);
    const auto begin = std::chrono::steady_clock::now();
    {
        // One thread and one queue place: the first piece occupies the thread, so the second can
        // only wait in the queue.
        BoundedWorkerPool pool("test-pool", {.maximumThreads = 1, .queueLimit = 1, .shutdownGrace = 50ms});
        ASSERT_TRUE(pool.tryStart([gate, started] {
            started->open();
            gate->wait();
        }));
        // Dropped unrun: its captures go with it.
        struct Witness {
            explicit Witness(std::shared_ptr<std::atomic_bool> flag)
                : dropped(std::move(flag))
            {
            }
            ~Witness() { dropped->store(true); }
            std::shared_ptr<std::atomic_bool> dropped;
        };
        auto witness = std::make_shared<Witness>(queuedDropped);
        ASSERT_TRUE(pool.tryStart([queuedRan, witness] { queuedRan->store(true); }));
        // From here the work alone holds the witness, so the flag turns true only when the pool
        // lets go of that work.
        witness.reset();
        // Makes sure the first piece is really running, so the destruction meets a blocked thread.
        started->wait();
    }
    // The gate opens only further down, so a destructor that joined the thread would never get
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s) << "the blocked work held up the destruction";
    EXPECT_TRUE(queuedDropped->load());
    EXPECT_FALSE(queuedRan->load());
    // The blocked work ends on its own, later, with what it owns.
    gate->open();
}

}  // namespace
