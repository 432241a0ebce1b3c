#pragma once

#include "MediaSnapshot.hpp"

#include <optional>

namespace lirva {

/// What the Apple Music side shows.
struct AppleMusicPresentationState {
    enum class Kind { ready, notEnabled, notRunning, noTrack, permissionDenied, unavailable };

    Kind kind = Kind::notEnabled;
    /// The playing track, with `ready` only.
    std::optional<MediaSnapshot> snapshot;

    static AppleMusicPresentationState ready(MediaSnapshot snapshot) { return {Kind::ready, std::move(snapshot)}; }
    static AppleMusicPresentationState of(Kind kind) { return {kind, std::nullopt}; }

    bool operator==(const AppleMusicPresentationState&) const = default;
};

}  // namespace lirva
