#include "Meetings/Capture/AudioServerReconnector.hpp"

#include <QTest>

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// Opens nothing real: fails until `successAt` attempts were made, then hands
/// on an empty connection, which the reconnection under test only passes on.
struct ScriptedServer {
    std::mutex mutex;
    std::vector<Clock::time_point> attempts;
    int successAt = 0;

    AudioServerReconnector::Open open()
    {
        return [this](std::chrono::milliseconds) -> tl::expected<std::shared_ptr<PulseAudioConnection>, int> {
            std::lock_guard lock(mutex);
            attempts.push_back(Clock::now());
            if (int(attempts.size()) < successAt) {
                return tl::make_unexpected(PA_ERR_CONNECTIONREFUSED);
            }
            return std::shared_ptr<PulseAudioConnection>();
        };
    }
    std::size_t attemptCount()
    {
        std::lock_guard lock(mutex);
        return attempts.size();
    }
    std::vector<Clock::time_point> attemptTimes()
    {
        std::lock_guard lock(mutex);
        return attempts;
    }
};

const AudioServerReconnector::Delays shortDelays{10ms, 40ms, 100ms};

TEST(AudioServerReconnectorTest, TriesAgainAfterDoublingDelaysOnlyOnceTheServerIsLost)
{
    ScriptedServer server;
    server.successAt = 5;
    std::atomic<int> reconnections{0};
    AudioServerReconnector reconnector([&](auto) {
        ++reconnections;
        return true;
    }, shortDelays, server.open());

    const auto lostAt = Clock::now();
    reconnector.serverLost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconnections == 1; }, 5000));
    const auto attempts = server.attemptTimes();
    ASSERT_EQ(attempts.size(), 5u);
    // Each wait is at least its delay: 10, 20, 40, then 40 ms at most.
    const std::vector<std::chrono::milliseconds> delays{10ms, 20ms, 40ms, 40ms};
    EXPECT_GE(attempts[0] - lostAt, 10ms);
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i] - attempts[i - 1], delays[i - 1]) << "attempt " << i;
    }

    // Back on the server, it waits for the next loss, then starts from the first delay.
    const auto lostAgainAt = Clock::now();
    EXPECT_EQ(server.attemptCount(), 5u);
    reconnector.serverLost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reconnections == 2; }, 5000));
    const auto again = server.attemptTimes();
    ASSERT_EQ(again.size(), 6u);
    EXPECT_GE(again[5] - lostAgainAt, 10ms);
}

// A capture's longest wait between attempts is what a recording can lose
// after its server is back; the captures use these delays unless told others.
TEST(AudioServerReconnectorTest, ACaptureWaitsAtMostHalfASecondBetweenAttempts)
{
    const AudioServerReconnector::Delays delays;
    EXPECT_LE(delays.first, delays.longest);
    EXPECT_LE(delays.longest, 500ms);
}

TEST(AudioServerReconnectorTest, AConnectionTheCaptureCannotUseIsTriedAgain)
{
    ScriptedServer server;
    std::atomic<int> offers{0};
    AudioServerReconnector reconnector([&](auto) { return ++offers >= 3; }, shortDelays, server.open());
    reconnector.serverLost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offers == 3; }, 5000));
    reconnector.stop();
    EXPECT_EQ(offers, 3);
}

TEST(AudioServerReconnectorTest, StoppingEndsAWaitAtOnce)
{
    ScriptedServer server;
    server.successAt = 1000;
    AudioServerReconnector reconnector([](auto) { return true; }, {10s, 10s, 100ms}, server.open());
    reconnector.serverLost();
    const auto stopping = Clock::now();
    reconnector.stop();
    EXPECT_LT(Clock::now() - stopping, 2s);
    EXPECT_EQ(server.attemptCount(), 0u);
    // Safe again, and a loss after stopping starts nothing.
    reconnector.serverLost();
    reconnector.stop();
    EXPECT_EQ(server.attemptCount(), 0u);
}

}  // namespace
