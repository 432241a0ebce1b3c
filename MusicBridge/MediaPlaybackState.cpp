/*
 * Converts playback states to text and back, using one switch for both directions.
 */
#include "MediaPlaybackState.hpp"

namespace lirva {

std::string_view rawValue(MediaPlaybackState state)
{
    switch (state) {
    case MediaPlaybackState::playing:
        return "playing";
    case MediaPlaybackState::paused:
        return "paused";
    case MediaPlaybackState::buffering:
        return "buffering";
    case MediaPlaybackState::stopped:
        return "stopped";
    case MediaPlaybackState::unavailable:
        return "unavailable";
    }
    // Reached only by a value that is none of the five cases.
    return {};
}

std::optional<MediaPlaybackState> mediaPlaybackStateFromRawValue(std::string_view raw)
{
    // A state missing from this array would have a raw value but could not be read back.
    for (MediaPlaybackState state : allMediaPlaybackStates) {
        if (rawValue(state) == raw) {
            return state;
        }
    }
    return std::nullopt;
}

}  // namespace lirva
