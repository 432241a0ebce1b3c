#pragma once

#include "Media/AppleMusicClient.hpp"
#include "MediaSnapshot.hpp"

#include <chrono>
#include <optional>

namespace lirva {

/// What the Apple Music side shows.
struct AppleMusicPresentationState {
    enum class Kind {
        /// Playing or paused on a track with a title.
        ready,
        /// Turned off in the settings.
        notEnabled,
        /// No music player runs.
        notRunning,
        /// The player runs but is stopped or names no track.
        noTrack,
        /// The bus does not let Lirva talk to the player.
        permissionDenied,
        /// The player's state cannot be read (or has not been yet).
        unavailable,
    };

    Kind kind = Kind::notEnabled;
    /// The playing track, with `ready` only.
    std::optional<AppleMusicSnapshot> snapshot;
    /// The name the player that was read gives itself; empty when it gave
    /// none or no player was read.
    QString playerName;

    static AppleMusicPresentationState ready(AppleMusicSnapshot snapshot)
    {
        AppleMusicPresentationState state;
        state.kind = Kind::ready;
        state.snapshot = std::move(snapshot);
        return state;
    }
    static AppleMusicPresentationState of(Kind kind)
    {
        AppleMusicPresentationState state;
        state.kind = kind;
        return state;
    }
    /// This state, read from the player named `name`.
    AppleMusicPresentationState named(QString name) const
    {
        AppleMusicPresentationState state = *this;
        state.playerName = std::move(name);
        return state;
    }

    /// The state a failed request leaves: not running, permission denied, or
    /// unavailable for every other code.
    static AppleMusicPresentationState forFailure(const AppleMusicAutomationFailure& failure)
    {
        switch (failure.code) {
        case AppleMusicAutomationFailure::notRunningCode:
            return of(Kind::notRunning);
        case AppleMusicAutomationFailure::permissionDeniedCode:
            return of(Kind::permissionDenied);
        default:
            return of(Kind::unavailable);
        }
    }

    bool hasSnapshot() const { return kind == Kind::ready; }

    /// Full equality: the same case and, for `ready`, every field of the
    /// snapshot, the position included.
    bool operator==(const AppleMusicPresentationState&) const = default;

    /// Whether the two look the same on screen: the same case and, for
    /// `ready`, the same track and play state; and the same player's name.
    /// The position is not compared.
    bool isPresentationEqual(const AppleMusicPresentationState& other) const
    {
        if (kind != other.kind || playerName != other.playerName) {
            return false;
        }
        if (kind != Kind::ready) {
            return true;
        }
        if (!snapshot || !other.snapshot) {
            return snapshot.has_value() == other.snapshot.has_value();
        }
        const AppleMusicSnapshot& mine = *snapshot;
        const AppleMusicSnapshot& theirs = *other.snapshot;
        return mine.playbackState == theirs.playbackState && mine.title == theirs.title
               && mine.artist == theirs.artist && mine.album == theirs.album
               && mine.persistentID == theirs.persistentID && mine.durationSeconds == theirs.durationSeconds;
    }

    /// The media snapshot the coordinator takes for a `ready` state, observed
    /// at `observedAt`; none in every other state.
    std::optional<MediaSnapshot> mediaSnapshot(std::chrono::system_clock::time_point observedAt) const
    {
        if (kind != Kind::ready || !snapshot) {
            return std::nullopt;
        }
        MediaSnapshot media;
        media.source = MediaSourceID::appleMusic;
        media.sessionID = "appleMusic";
        media.playbackState = snapshot->playbackState == AppleMusicPlaybackState::playing
                                  ? MediaPlaybackState::playing
                                  : MediaPlaybackState::paused;
        media.title = snapshot->title.toStdString();
        media.artist = snapshot->artist.toStdString();
        media.album = snapshot->album.toStdString();
        media.durationSeconds = snapshot->durationSeconds;
        media.positionSeconds = snapshot->positionSeconds;
        // The artwork is keyed by the track identifier: the local player's
        // names the player and the artwork address too, since its own
        // identifiers repeat across files and players.
        if (const std::optional<QString> artworkID = appleMusicArtworkID(*snapshot)) {
            media.trackID = artworkID->toStdString();
        }
        media.capabilities = {allMediaCommands.begin(), allMediaCommands.end()};
        media.observedAt = observedAt;
        return media;
    }
};

}  // namespace lirva
