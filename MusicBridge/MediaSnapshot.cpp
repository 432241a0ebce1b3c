#include "MediaSnapshot.hpp"

#include <algorithm>
#include <cmath>

namespace lirva {
namespace {

/// Seconds from `from` to `to`, exact for any interval the clock can hold and
/// without overflow for the rest.
double secondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to)
{
    using Rep = std::chrono::system_clock::rep;
    Rep ticks = 0;
    if (!__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(), &ticks)) {
        return std::chrono::duration<double>(std::chrono::system_clock::duration(ticks)).count();
    }
    return std::chrono::duration<double>(to.time_since_epoch()).count()
           - std::chrono::duration<double>(from.time_since_epoch()).count();
}

}  // namespace

std::optional<double> MediaSnapshot::progress(std::chrono::system_clock::time_point now) const
{
    if (!durationSeconds || !(*durationSeconds > 0) || !positionSeconds) {
        return std::nullopt;
    }
    double position = *positionSeconds;
    if (playbackState == MediaPlaybackState::playing) {
        position += std::max(0.0, secondsBetween(observedAt, now));
    }
    const double fraction = position / *durationSeconds;
    if (std::isnan(fraction)) {
        // A not-a-number position has no fraction to show.
        return std::nullopt;
    }
    if (fraction <= 0) {
        return 0.0;
    }
    if (fraction > 1) {
        return 1.0;
    }
    return fraction;
}

}  // namespace lirva
