#pragma once

#include "Media/AppleMusicClient.hpp"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace lirva {

/// The track identifier MPRIS players give when no track is loaded.
inline constexpr auto mprisNoTrackID = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

/// The most UTF-16 code units kept of a title, artist text, album or track
/// identifier from a player: generous for any real track, and a bound on what
/// a player can make Lirva measure, draw and keep.
inline constexpr qsizetype mprisLongestText = 4096;
/// The most names of "xesam:artist" joined into the artist text.
inline constexpr qsizetype mprisMostArtists = 64;
/// The longest artwork address taken: longer than any local path can be
/// written as a URL.
inline constexpr qsizetype mprisLongestArtworkURL = 16384;

/// `text` cut to at most `limit` code units, at the end of a user-perceived
/// character where one ends within the limit, else between two code points
/// (never inside a surrogate pair). Looks at no more of `text` than a little
/// past the limit.
QString mprisBoundedText(const QString& text, qsizetype limit = mprisLongestText);

/// A dictionary of D-Bus properties (a{sv}) out of a reply argument or a
/// property value, unwrapping a variant first; none for any other type. With
/// `keys`, only the entries they name: the others are stepped over without
/// being read.
std::optional<QVariantMap> mprisPropertyMap(const QVariant& value, const QStringList& keys = {});

/// The reading of a player's properties (the answer to GetAll on
/// org.mpris.MediaPlayer2.Player):
/// - "PlaybackStatus" lower-cased, so "Playing" and "PLAYING" read as
///   playing; any other text, or none, reads as unknown;
/// - from "Metadata": "xesam:title", "xesam:artist" (the first
///   `mprisMostArtists` names of the list joined by ", "), "xesam:album";
///   "mpris:trackid" as the persistent identifier (absent when empty or the
///   no-track path); "mpris:length" in seconds; every text cut by
///   `mprisBoundedText`; "mpris:artUrl" as by `mprisArtworkURL`;
/// - "Position" in seconds.
/// The player is left empty: the caller knows which one it asked.
/// Missing texts read as empty; a length or position that is missing,
/// negative, not a number or not finite reads as absent (0 is a value).
AppleMusicSnapshot appleMusicSnapshotFromMpris(const QVariantMap& playerProperties);

/// The reading of a reply to GetAll on the player interface (its arguments):
/// as `appleMusicSnapshotFromMpris`, reading only the properties and fields
/// a reading uses. None when the reply holds no dictionary.
///
/// Qt converts every text it reads out of a reply whole, however long: a
/// player's megabytes of title cost time here. This touches no shared state
/// and runs on any thread, so that the cost is not the main thread's.
std::optional<AppleMusicSnapshot> appleMusicSnapshotFromMprisReply(const QVariantList& replyArguments);

/// The "mpris:artUrl" of a track's metadata; none when missing, empty or
/// longer than `mprisLongestArtworkURL` (an address cut short would name
/// something else).
std::optional<QString> mprisArtworkURL(const QVariantMap& metadata);

}  // namespace lirva
