/*
 * Converts between system_clock times and internet date-time text. parse walks the text once with
 * a shared position that the helpers advance, then checks the ranges, removes the offset and
 * builds the time. It is strict: a fraction, an upper-case T and either Z or a numeric offset are
 * required, and nothing may follow. format writes UTC with exactly three fraction digits.
 */
#include "InternetDateTime.hpp"

#include <cstdint>
#include <cstdio>

namespace lirva::InternetDateTime {
namespace {

using std::chrono::system_clock;

/// Reads exactly `count` decimal digits at `position`, advancing past them.
std::optional<int> readDigits(std::string_view text, std::size_t& position, std::size_t count)
{
    // position never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (text.size() - position < count) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool expect(std::string_view text, std::size_t& position, char wanted)
{
    if (position >= text.size() || text[position] != wanted) {
        return false;
    }
    ++position;
    return true;
}

// Builds a time from seconds since the epoch plus a non-negative fraction, clamping instead of
// overflowing. With nanosecond ticks, the year 9999 needs about 2.5e20 ticks, beyond the 64-bit
// limit of about 9.2e18, and gives time_point::max(); the year 0001 gives min().
system_clock::time_point saturatingTimePoint(std::int64_t seconds, std::int64_t nanoseconds)
{
    using Duration = system_clock::duration;
    constexpr std::int64_t ticksPerSecond = Duration::period::den / Duration::period::num;
    constexpr std::int64_t nanosecondsPerTick = 1'000'000'000 / ticksPerSecond;
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(seconds, ticksPerSecond, &ticks)
        || __builtin_add_overflow(ticks, nanoseconds / nanosecondsPerTick, &ticks)) {
        return seconds < 0 ? system_clock::time_point::min() : system_clock::time_point::max();
    }
    return system_clock::time_point(Duration(ticks));
}

}  // namespace

std::optional<system_clock::time_point> parse(std::string_view text)
{
    std::size_t position = 0;
    const auto year = readDigits(text, position, 4);
    if (!year || !expect(text, position, '-')) {
        return std::nullopt;
    }
    const auto month = readDigits(text, position, 2);
    if (!month || !expect(text, position, '-')) {
        return std::nullopt;
    }
    const auto day = readDigits(text, position, 2);
    if (!day || !expect(text, position, 'T')) {
        return std::nullopt;
    }
    const auto hour = readDigits(text, position, 2);
    if (!hour || !expect(text, position, ':')) {
        return std::nullopt;
    }
    const auto minute = readDigits(text, position, 2);
    if (!minute || !expect(text, position, ':')) {
        return std::nullopt;
    }
    const auto second = readDigits(text, position, 2);
    if (!second || !expect(text, position, '.')) {
        return std::nullopt;
    }

    std::int64_t nanoseconds = 0;
    std::size_t fractionDigits = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        // Digits after the ninth are still consumed but no longer counted in, so longer fractions
        // are cut off, not rounded, and nanoseconds cannot overflow.
        if (fractionDigits < 9) {
            nanoseconds = nanoseconds * 10 + (text[position] - '0');
        }
        ++fractionDigits;
        ++position;
    }
    if (fractionDigits == 0) {
        return std::nullopt;
    }
    // Scales short fractions up to nanoseconds: ".5" is read as 5 and gets eight more zeros,
    // making 500000000.
    for (std::size_t i = fractionDigits; i < 9; ++i) {
        nanoseconds *= 10;
    }

    int offsetMinutes = 0;
    if (position < text.size() && text[position] == 'Z') {
        ++position;
    } else if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        const int sign = text[position] == '-' ? -1 : 1;
        ++position;
        const auto offsetHour = readDigits(text, position, 2);
        if (!offsetHour || !expect(text, position, ':')) {
            return std::nullopt;
        }
        const auto offsetMinute = readDigits(text, position, 2);
        if (!offsetMinute || *offsetHour > 23 || *offsetMinute > 59) {
            return std::nullopt;
        }
        offsetMinutes = sign * (*offsetHour * 60 + *offsetMinute);
    } else {
        return std::nullopt;
    }
    // Rejects trailing text, so a valid time followed by even one space fails.
    if (position != text.size()) {
        return std::nullopt;
    }

    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // ok() knows month lengths and leap years, so 30 February is refused. A leap second written as
    // 60 is refused too.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    // The offset is subtracted to reach UTC: 01:30:00 at +01:30 is 5400 - 5400 = 0 seconds into
    // that day.
    const std::int64_t seconds =
        days * 86400 + *hour * 3600 + *minute * 60 + *second - std::int64_t{offsetMinutes} * 60;
    return saturatingTimePoint(seconds, nanoseconds);
}

std::string format(system_clock::time_point time)
{
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970, where a plain cast would round towards
    // zero. One nanosecond before the epoch becomes 1969-12-31T23:59:59.999Z, and the time within
    // the day stays non-negative.
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto dayStart = floor<days>(milliseconds);
    const year_month_day date{dayStart};
    const hh_mm_ss clock{milliseconds - dayStart};

    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return buffer;
}

}  // namespace lirva::InternetDateTime
