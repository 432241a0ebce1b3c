#pragma once

#include "Media/AppleMusicClient.hpp"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace lirva {

/// The track identifier MPRIS players give when no track is loaded.
inline constexpr auto mprisNoTrackID = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

/// A dictionary of D-Bus properties (a{sv}) out of a reply argument or a
/// property value, unwrapping a variant first; none for any other type.
std::optional<QVariantMap> mprisPropertyMap(const QVariant& value);

/// The reading of a player's properties (the answer to GetAll on
/// org.mpris.MediaPlayer2.Player):
/// - "PlaybackStatus" lower-cased, so "Playing" and "PLAYING" read as
///   playing; any other text, or none, reads as unknown;
/// - from "Metadata": "xesam:title", "xesam:artist" (the list joined by ", "),
///   "xesam:album"; "mpris:trackid" as the persistent identifier (absent when
///   empty or the no-track path); "mpris:length" in seconds;
/// - "Position" in seconds.
/// Missing texts read as empty; a length or position that is missing,
/// negative, not a number or not finite reads as absent (0 is a value).
AppleMusicSnapshot appleMusicSnapshotFromMpris(const QVariantMap& playerProperties);

/// The "mpris:artUrl" of a track's metadata; none when missing or empty.
std::optional<QString> mprisArtworkURL(const QVariantMap& metadata);

}  // namespace lirva
