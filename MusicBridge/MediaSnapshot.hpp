#pragma once

#include "MediaCommand.hpp"
#include "MediaPlaybackState.hpp"
#include "MediaSourceID.hpp"

#include <chrono>
#include <optional>
#include <set>
#include <string>

namespace lirva {

/// One media session's now-playing state at one moment. A plain value: build it
/// field by field in this order (aggregate or designated initialisers).
///
/// Two snapshots are equal when every field is: optional numbers compare with
/// `==`, so a not-a-number duration or position never equals itself; times
/// compare exactly.
struct MediaSnapshot {
    MediaSourceID source = MediaSourceID::appleMusic;
    /// The source's identifier of the session: the extension's session id for
    /// YouTube Music (1 to 128 UTF-8 bytes), "appleMusic" for Apple Music.
    std::string sessionID;
    /// The state at `observedAt`.
    MediaPlaybackState playbackState = MediaPlaybackState::stopped;
    std::string title;
    std::string artist;
    std::string album;
    /// Track length in seconds, when the source reports it.
    std::optional<double> durationSeconds;
    /// Position in seconds at `observedAt`, when the source reports it.
    std::optional<double> positionSeconds;
    /// Stable identifier of the track, used to key its artwork.
    std::optional<std::string> trackID;
    /// Artwork address; only ever one that `MediaArtworkURLPolicy::validatedURL` gave.
    std::optional<std::string> artworkURL;
    /// The commands the session accepts now.
    std::set<MediaCommand> capabilities;
    /// When the state was observed; a playing position advances from here.
    std::chrono::system_clock::time_point observedAt;

    /// The played fraction at `now`, in 0 to 1. None without a position or a
    /// positive duration. A playing session's position advances from
    /// `observedAt` (never backwards); any other state holds its position.
    std::optional<double> progress(std::chrono::system_clock::time_point now) const;

    bool operator==(const MediaSnapshot& other) const = default;
};

}  // namespace lirva
