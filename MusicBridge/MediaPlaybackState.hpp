#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lirva {

/// The playback state of one media session. The raw value of each case is its
/// name. Only `playing` counts as playing: a buffering session does not.
enum class MediaPlaybackState { playing, paused, buffering, stopped, unavailable };

inline constexpr std::array<MediaPlaybackState, 5> allMediaPlaybackStates{
    MediaPlaybackState::playing, MediaPlaybackState::paused, MediaPlaybackState::buffering,
    MediaPlaybackState::stopped, MediaPlaybackState::unavailable};

/// "playing", "paused", "buffering", "stopped" or "unavailable".
std::string_view rawValue(MediaPlaybackState state);
/// The state whose raw value is exactly `raw` (letter case counts); any other
/// text gives none.
std::optional<MediaPlaybackState> mediaPlaybackStateFromRawValue(std::string_view raw);

}  // namespace lirva
