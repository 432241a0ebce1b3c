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

    bool operator==(const AppleMusicSnapshot&) const = default;
};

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
    /// Reads the current track's artwork bytes, at most `largestArtworkBytes`.
    virtual void fetchArtwork(std::function<void(AppleMusicArtworkResult)> completion) = 0;
    /// Sends one transport command.
    virtual void send(MediaCommand command, std::function<void(AppleMusicCommandResult)> completion) = 0;
};

}  // namespace lirva
