#pragma once

#include "MediaCommand.hpp"
#include "Session/SystemEventsObserving.hpp"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <tl/expected.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace lirva {

/// The music player's state. The raw value of each case is its name.
enum class AppleMusicPlaybackState { playing, paused, stopped, unknown };

inline constexpr std::array<AppleMusicPlaybackState, 4> allAppleMusicPlaybackStates{
    AppleMusicPlaybackState::playing, AppleMusicPlaybackState::paused, AppleMusicPlaybackState::stopped,
    AppleMusicPlaybackState::unknown};

/// "playing", "paused", "stopped" or "unknown".
constexpr std::string_view rawValue(AppleMusicPlaybackState state)
{
    switch (state) {
    case AppleMusicPlaybackState::playing:
        return "playing";
    case AppleMusicPlaybackState::paused:
        return "paused";
    case AppleMusicPlaybackState::stopped:
        return "stopped";
    case AppleMusicPlaybackState::unknown:
        break;
    }
    return "unknown";
}

/// The state whose raw value is exactly `raw`; any other text gives none.
constexpr std::optional<AppleMusicPlaybackState> appleMusicPlaybackStateFromRawValue(std::string_view raw)
{
    for (const AppleMusicPlaybackState state : allAppleMusicPlaybackStates) {
        if (rawValue(state) == raw) {
            return state;
        }
    }
    return std::nullopt;
}

/// One reading of the music player. Texts are as the player gave them (not
/// trimmed); a number the player did not report is absent. Equal when every
/// field is, the position included.
struct AppleMusicSnapshot {
    AppleMusicPlaybackState playbackState = AppleMusicPlaybackState::unknown;
    QString title;
    QString artist;
    QString album;
    /// The track's stable identifier; absent when the player gave none.
    std::optional<QString> persistentID;
    std::optional<double> positionSeconds;
    std::optional<double> durationSeconds;
    /// The player the reading came from, as the client names it (a bus
    /// name); empty from a client that names none. Commands about this
    /// reading go to it.
    QString player;
    /// Where the player says the track's artwork is, as it gave it; absent
    /// when it gave none.
    std::optional<QString> artworkURL;

    bool operator==(const AppleMusicSnapshot&) const = default;
};

/// What names a reading's artwork: its player, its track identifier and its
/// artwork address together. A player's identifiers repeat (mpv names the
/// first track of every file "/0"), two players may use the same one, and an
/// address may come after the track: none of them alone says which artwork
/// it is. Absent without a track identifier.
inline std::optional<QString> appleMusicArtworkID(const AppleMusicSnapshot& snapshot)
{
    if (!snapshot.persistentID) {
        return std::nullopt;
    }
    // Each part after its length, so that no two readings run together into
    // the same text.
    const auto part = [](const QString& text) { return QString::number(text.size()) + u':' + text; };
    return part(snapshot.player) + u' ' + part(*snapshot.persistentID) + u' '
           + (snapshot.artworkURL ? part(*snapshot.artworkURL) : QStringLiteral("-"));
}

/// Why a request to the music player failed. The controller decides by
/// `code` alone; `message` travels with it and is not shown.
struct AppleMusicAutomationFailure {
    /// The player is not on the bus.
    static constexpr qint64 notRunningCode = -600;
    /// The bus refused to let Lirva talk to the player.
    static constexpr qint64 permissionDeniedCode = -1743;
    /// The player answered with something that is not a reading.
    static constexpr qint64 unexpectedResponseCode = -1700;

    qint64 code = 0;
    QString message;

    static AppleMusicAutomationFailure notRunning()
    {
        return {notRunningCode, QStringLiteral("Music is not running.")};
    }
    static AppleMusicAutomationFailure permissionDenied()
    {
        return {permissionDeniedCode, QStringLiteral("Automation access to Music is denied.")};
    }
    static AppleMusicAutomationFailure unexpectedMetadataResponse()
    {
        return {unexpectedResponseCode, QStringLiteral("Music returned an unexpected metadata response.")};
    }
    /// Any other failure of a request, carrying the player's or the bus's
    /// own words when there are any.
    static AppleMusicAutomationFailure requestError(const QString& message, qint64 code = 0)
    {
        return {code, message.isEmpty() ? QStringLiteral("Unknown Apple Music automation error.") : message};
    }

    bool operator==(const AppleMusicAutomationFailure&) const = default;
};

using AppleMusicSnapshotResult = tl::expected<AppleMusicSnapshot, AppleMusicAutomationFailure>;
/// No bytes means the track has no artwork (not a failure).
using AppleMusicArtworkResult = tl::expected<std::optional<QByteArray>, AppleMusicAutomationFailure>;
using AppleMusicCommandResult = tl::expected<void, AppleMusicAutomationFailure>;

/// The music player as the Apple Music controller talks to it. Every request
/// is asynchronous: its completion runs later on the main thread, never
/// inside the call, and not at all once the client is gone.
class AppleMusicControlling {
public:
    /// How long a request waits for the player's answer.
    static constexpr std::chrono::seconds requestTimeout{10};
    /// Artwork larger than this is not read.
    static constexpr qint64 largestArtworkBytes = 6291456;

    virtual ~AppleMusicControlling() = default;

    /// True while the music player runs.
    virtual bool isRunning() const = 0;
    /// The name the running player gives itself ("mpv", "Rhythmbox"); empty
    /// when none runs or it gave none.
    virtual QString playerName() const { return {}; }
    /// Calls `launched` / `terminated` on the main thread when the music
    /// player starts or quits, for as long as the token is kept.
    virtual ObserverToken observeLaunches(std::function<void()> launched, std::function<void()> terminated) = 0;
    /// Reads what the player plays now.
    virtual void fetchSnapshot(std::function<void(AppleMusicSnapshotResult)> completion) = 0;
    /// Reads the artwork `track` names (a reading this client gave), at most
    /// `largestArtworkBytes`: the artwork of that reading, not of whatever
    /// plays by the time it is read.
    virtual void fetchArtwork(const AppleMusicSnapshot& track,
                              std::function<void(AppleMusicArtworkResult)> completion) = 0;
    /// Sends one transport command to `player` (a reading's `player`: the
    /// one whose track is shown), or to the player the client reads when
    /// `player` is empty.
    virtual void send(MediaCommand command, const QString& player,
                      std::function<void(AppleMusicCommandResult)> completion) = 0;
};

}  // namespace lirva
