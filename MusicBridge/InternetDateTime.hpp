#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lirva::InternetDateTime {

/// Reads an internet date-time with fractional seconds, such as
/// "2025-03-01T12:30:05.250Z" or "2025-03-01T13:30:05.25+01:00": a four-digit
/// year, a valid calendar date and time of day, at least one digit of
/// fraction, and "Z" or a "+hh:mm"/"-hh:mm" offset. Fraction digits past the
/// ninth are read but not kept. Times the system clock cannot hold (before
/// 1677 or after 2262) read as its earliest or latest time.
std::optional<std::chrono::system_clock::time_point> parse(std::string_view text);

/// Writes `time` in UTC with milliseconds and the zone "Z", for example
/// "2025-03-01T12:30:05.250Z". Sub-millisecond parts are dropped (rounded down).
std::string format(std::chrono::system_clock::time_point time);

}  // namespace lirva::InternetDateTime
