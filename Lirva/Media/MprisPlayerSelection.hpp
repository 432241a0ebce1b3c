#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace lirva {

/// One media player on the bus, as the selection sees it.
struct MprisPlayerEntry {
    /// Its well-known name, "org.mpris.MediaPlayer2." and the player's own part.
    QString busName;
    /// Its last known "PlaybackStatus"; empty until read.
    QString playbackStatus;
    /// When it last appeared or changed its status or track, as a count that
    /// only grows; 0 for players already on the bus when the watch began.
    quint64 changeOrder = 0;
    /// False once a request to it failed or went unanswered, until it answers
    /// again; a player that names a status other than "Playing", "Paused" or
    /// "Stopped" counts as not answering too.
    bool isAnswering = true;
    /// True once it has answered a call since it took its name. A player
    /// that only announces (signals cost it nothing) has not shown that it
    /// answers, and gives way to one that has.
    bool hasAnswered = false;
};

/// True for "Playing", "Paused" and "Stopped" in any case, the statuses a player may report.
bool isKnownMprisPlaybackStatus(const QString& status);

/// The prefix of every media player's bus name.
inline constexpr auto mprisBusNamePrefix = "org.mpris.MediaPlayer2.";

/// True for a browser's own media player (chromium, chrome, firefox and the
/// like): YouTube Music in a browser comes through the extension instead.
bool isBrowserMprisPlayer(const QString& busName);

/// True for a media player's bus name that is not a browser's.
bool isMusicMprisPlayer(const QString& busName);

/// Which player stands for "the Music application": among the players that
/// are not browsers, one that answers before one that does not; then one
/// that has answered a call, or has not changed since the watch began,
/// before one that came or changed since and has not answered yet; then a
/// playing one before any other; then the one that changed most recently; on
/// a tie the smallest bus name. None when no player is left.
std::optional<QString> selectMprisPlayer(const std::vector<MprisPlayerEntry>& players);

}  // namespace lirva
