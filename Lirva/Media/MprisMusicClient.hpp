#pragma once

#include "Media/AppleMusicClient.hpp"
#include "Media/MprisPlayerDirectory.hpp"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace lirva {

/// The local music player over MPRIS (org.mpris.MediaPlayer2) on a D-Bus
/// connection, in the role of the Apple Music client.
///
/// "The Music application runs" while a media player that is not a browser
/// is on the bus; `MprisPlayerDirectory` says which one, and readings go to
/// it. Its bus name appearing and vanishing are the launch and the quit, and
/// another player taking the selection is a launch too. A player that fails
/// or reads as an unknown status gives way to one that answers. A reading is
/// one GetAll of the player interface, read into a snapshot on a thread of
/// its own (a player's texts may be megabytes long); the commands are
/// Previous, PlayPause and Next, sent to the player whose reading is shown;
/// the artwork is the file a reading's "mpris:artUrl" names, read on a pool
/// thread. Every call is asynchronous with a timeout, one player's calls
/// never wait for another's, and every completion runs later on the main
/// thread.
class MprisMusicClient : public QObject, public AppleMusicControlling {
    Q_OBJECT

public:
    static constexpr auto objectPath = "/org/mpris/MediaPlayer2";
    static constexpr auto playerInterface = "org.mpris.MediaPlayer2.Player";

    /// Works on the session bus, which it connects to (and starts watching)
    /// on first use; each call waits at most `callTimeout` for its answer.
    explicit MprisMusicClient(std::chrono::milliseconds callTimeout = requestTimeout, QObject* parent = nullptr);
    /// Works on `connection`, watching it from now on.
    explicit MprisMusicClient(QDBusConnection connection, std::chrono::milliseconds callTimeout = requestTimeout,
                              QObject* parent = nullptr);

    bool isRunning() const override;
    /// The selected player's "Identity".
    QString playerName() const override;
    ObserverToken observeLaunches(std::function<void()> launched, std::function<void()> terminated) override;
    void fetchSnapshot(std::function<void(AppleMusicSnapshotResult)> completion) override;
    /// Reads the file `track`'s artwork address names; no address, or one
    /// that names no local file, is no artwork. Asks the player nothing.
    void fetchArtwork(const AppleMusicSnapshot& track,
                      std::function<void(AppleMusicArtworkResult)> completion) override;
    /// To `player` while it is on the bus (not running once it is gone), or
    /// to the selected player when `player` is empty.
    void send(MediaCommand command, const QString& player,
              std::function<void(AppleMusicCommandResult)> completion) override;

    const MprisPlayerDirectory& players() const { return directory(); }

    /// The failure a D-Bus error stands for: access denied is -1743; a name
    /// missing from the bus, or a player no longer on it when the error
    /// came, is -600; anything else is a request error with the bus's words.
    static AppleMusicAutomationFailure failureFor(const QDBusError& error, bool playerStillPresent);

private:
    using ReplyHandler = std::function<void(const QDBusMessage& reply, const QString& player)>;
    using FailureHandler = std::function<void(const AppleMusicAutomationFailure& failure)>;

    /// Calls `method` on the player `target` names (the selected player when
    /// empty); `onReply` or `onFailure` runs later. A failure is noted
    /// against the player before `onFailure` runs.
    void callPlayer(const QString& target, const QString& interfaceName, const QString& method,
                    const QVariantList& arguments, ReplyHandler onReply, FailureHandler onFailure);
    /// Reads the reply to GetAll off this thread; `completion` gets the
    /// snapshot (none for a reply that is not a reading) later on this one.
    void readReply(const QDBusMessage& reply, std::function<void(std::optional<AppleMusicSnapshot>)> completion);
    void readArtworkFile(const QString& path, std::function<void(AppleMusicArtworkResult)> completion);
    template <typename Function>
    void later(Function function);
    /// The players; made, with the connection when there is none yet, on first use.
    MprisPlayerDirectory& directory() const;
    void playersChanged();

    std::chrono::milliseconds m_callTimeout;
    int m_callTimeoutMs;
    mutable std::optional<QDBusConnection> m_connection;
    mutable std::unique_ptr<MprisPlayerDirectory> m_players;
    /// The player launches and quits are reported for.
    std::optional<QString> m_reportedPlayer;
    std::map<std::uint64_t, std::pair<std::function<void()>, std::function<void()>>> m_observers;
    std::uint64_t m_nextObserverID = 0;
    /// Receiver of replies and queued completions; they die with it.
    QObject m_context;
};

}  // namespace lirva
