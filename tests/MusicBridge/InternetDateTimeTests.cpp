#include "InternetDateTime.hpp"

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

TEST(InternetDateTimeTests, ReadsZonesAndFractions)
{
    const Clock::time_point base = Clock::time_point(std::chrono::seconds(1'700'000'000));  // 2023-11-14T22:13:20Z
    const std::vector<std::pair<std::string, Clock::time_point>> rows{
        {"2023-11-14T22:13:20.000Z", base},
        {"2023-11-14T22:13:20.5Z", base + 500ms},
        {"2023-11-14T22:13:20.123456789Z", base + 123456789ns},
        {"2023-11-14T22:13:20.1234567891234Z", base + 123456789ns},
        {"2023-11-15T00:43:20.000+02:30", base},
        {"2023-11-14T21:13:20.000-01:00", base},
        {"1969-12-31T23:59:59.999Z", Clock::time_point(-1ms)},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(InternetDateTime::parse(text), expected) << text;
    }
}

TEST(InternetDateTimeTests, TimesBeyondTheClockSaturate)
{
    EXPECT_EQ(InternetDateTime::parse("0001-01-01T00:00:00.0Z"), Clock::time_point::min());
    EXPECT_EQ(InternetDateTime::parse("9999-12-31T23:59:59.9Z"), Clock::time_point::max());
}

TEST(InternetDateTimeTests, WritesUTCWithMilliseconds)
{
    const Clock::time_point base = Clock::time_point(std::chrono::seconds(1'700'000'000));
    EXPECT_EQ(InternetDateTime::format(base), "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(InternetDateTime::format(base + 7999us), "2023-11-14T22:13:20.007Z");
    EXPECT_EQ(InternetDateTime::format(Clock::time_point(-1ms)), "1969-12-31T23:59:59.999Z");

    const Clock::time_point now = std::chrono::floor<std::chrono::milliseconds>(Clock::now());
    EXPECT_EQ(InternetDateTime::parse(InternetDateTime::format(now)), now);
}
