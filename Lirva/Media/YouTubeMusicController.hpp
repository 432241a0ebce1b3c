#pragma once

#include "App/WallClock.hpp"
#include "BridgeAuthentication.hpp"
#include "BridgeConnection.hpp"
#include "BridgeEvent.hpp"
#include "BridgeTiming.hpp"
#include "BridgeTokenStoring.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "MediaCommand.hpp"
#include "MediaSnapshot.hpp"
#include "Protocol.hpp"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lirva {

class BridgeEventStream;
class LoopbackServer;

/// The waits of the YouTube Music controller. The defaults are the fixed
/// ones; tests shorten them. The limits they wait for (the 2 s command
/// deadline, the 3 s track transition, the 10 s staleness) are measured on
/// the controller's wall clock.
struct YouTubeMusicTiming {
    /// Period of the maintenance tick.
    std::chrono::nanoseconds tickInterval = std::chrono::seconds(1);
    /// After a command is sent, when its deadline is checked once more.
    std::chrono::nanoseconds commandCheckDelay = std::chrono::seconds(2);
    /// After previous or next, when the end of the track transition is checked once more.
    std::chrono::nanoseconds transitionCheckDelay = std::chrono::seconds(3);
};

/// How a YouTube Music controller is set up beyond its store, port and token store.
struct YouTubeMusicConfiguration {
    /// The one browser extension allowed to connect (32 letters from a to p).
    /// None reads "YouTubeMusicExtensionID" from the bundle information at every start.
    std::optional<QString> extensionID;
    /// The wall clock; none uses the system's.
    WallClock now;
    YouTubeMusicTiming timing;
    /// The server's waits and clock.
    BridgeTiming serverTiming;
};

/// The application's side of the music bridge. It starts and stops the
/// loopback server, takes the events of its connections, pairs one browser
/// extension, publishes the YouTube Music session that extension reports and
/// sends it playback commands.
///
/// Lives on the main thread. Starts and stops of the server form one chain in
/// which each step waits for the one before, so a new server never binds
/// before the previous one has stopped; every stop raises a generation number
/// that lets late work of an older start be ignored. Events reach the main
/// thread through a stream that keeps the oldest 64 undelivered ones; when it
/// overflows the bridge stops.
class YouTubeMusicController : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultBridgePort = 38417;
    /// How long a sent command waits for its result.
    static constexpr std::chrono::seconds commandTimeout{2};
    /// How long the old track may stay on screen after previous or next.
    static constexpr std::chrono::seconds trackTransitionWindow{3};
    /// A snapshot observed longer ago than this is stale.
    static constexpr std::chrono::seconds stalenessLimit{10};
    /// What the hellos announce.
    static constexpr int heartbeatSeconds = 20;

    YouTubeMusicController(std::shared_ptr<DefaultsStore> defaults, quint16 bridgePort,
                           std::shared_ptr<BridgeTokenStoring> tokenStore, YouTubeMusicConfiguration configuration,
                           QObject* parent = nullptr);
    /// Stops the server, if one runs, before returning.
    ~YouTubeMusicController() override;

    // Observable state.
    /// The user's switch; always off in a build without the extension's
    /// identity, whatever the stored setting says.
    bool isEnabled() const { return m_isEnabled; }
    const std::optional<MediaSnapshot>& snapshot() const { return m_snapshot; }
    /// The one sentence the settings show.
    const QString& status() const { return m_status; }
    /// A pairing is saved but the token store wants the user's approval to hand it out.
    bool requiresKeychainAuthorization() const { return m_requiresKeychainAuthorization; }
    bool isAuthorizingKeychain() const { return m_isAuthorizingKeychain; }
    /// The keyring could not keep a pairing when it was last read or
    /// written (none answered, it was locked, or it failed): none is offered
    /// until a start (Retry) finds it able to. The status says which.
    bool isKeyringUnavailable() const { return m_isKeyringUnavailable; }
    /// Of those, the case where no keyring answers at all (no Secret Service
    /// runs): there is nothing to unlock, and no saved pairing can be
    /// forgotten until one answers. Signalled with keyringUnavailableChanged.
    bool isKeyringMissing() const { return m_isKeyringMissing; }
    /// This build names no extension (or a malformed identifier), so the
    /// bridge never starts, the switch cannot be turned on and nothing can
    /// be paired or retried. The status says so from the start.
    bool lacksExtensionIdentity() const { return m_lacksExtensionIdentity; }
    /// The six-digit code to type into the extension, while a pairing is open.
    const std::optional<QString>& pairingCode() const { return m_pairingCode; }
    /// A playback command waits for its result.
    bool isShowingRequestActivity() const { return m_isShowingRequestActivity; }
    /// Why the last command failed.
    const std::optional<QString>& commandError() const { return m_commandError; }

    quint16 bridgePort() const { return m_bridgePort; }
    /// The port the running server listens on; none while none does.
    std::optional<quint16> listeningPort() const;

    /// Called when the snapshot may have changed.
    std::function<void()> onStateChange;

    /// The user's switch. Without the extension's identity, `enable` leaves
    /// it off, stores nothing and says why.
    void enable();
    void disable();
    /// (Re)starts the bridge when enabled; with `pairing` it also opens a
    /// pairing once the server listens. It first looks at the keyring as
    /// `enable` does: one that cannot keep a pairing starts nothing and says
    /// why, and a saved pairing that needs approval asks for it.
    void start(bool pairing);
    /// Stops the bridge and drops every connection's state; the status stays.
    void stop();

    /// Opens a pairing: a new six-digit code, and a connected extension is let go.
    void startPairing();
    /// Reads the saved pairing, letting the token store ask the user, off the
    /// main thread; the bridge stays stopped meanwhile and restarts when a
    /// token is found.
    void authorizeSavedPairing();
    /// Deletes the saved pairing and restarts the bridge. When no keyring
    /// answers, says so as a start does and offers no pairing.
    void forgetPairing();

    /// Asks the extension to run `command` on `sessionID`. Does nothing unless
    /// the snapshot is that session's, fresh, offers the command, an
    /// extension is connected and no other command waits.
    void send(MediaCommand command, const std::string& sessionID);

    /// The timed checks, in order: the end of a track transition, the pairing
    /// code's expiry, staleness of the snapshot, the command deadline.
    void tick(std::chrono::system_clock::time_point now);

signals:
    void enabledChanged();
    void snapshotChanged();
    void statusChanged();
    void requiresKeychainAuthorizationChanged();
    void authorizingKeychainChanged();
    void keyringUnavailableChanged();
    void lacksExtensionIdentityChanged();
    void pairingCodeChanged();
    void requestActivityChanged();
    void commandErrorChanged();

private:
    struct EventsTask;
    struct PendingRequest {
        std::string id;
        std::string session;
        std::chrono::system_clock::time_point deadline;
    };
    using Outcome = tl::expected<void, BridgeAuthenticationError>;
    /// One step of the start and stop chain; calls `done` (from any thread) when finished.
    using LifecycleStep = std::function<void(std::function<void()> done)>;
    /// When a start opens a pairing.
    enum class PairingOffer { never, always, whenNoneSaved };
    /// What an answer of the token store tells of the saved pairing: a read
    /// found what there is, other answers (a check, a save) say nothing of it.
    enum class SavedPairing { read, unknown };

    std::chrono::system_clock::time_point now() const;

    // The chain of starts and stops.
    /// In a build without the extension's identity: stops, turns the switch
    /// off (not the stored setting) and says why. True when it did.
    bool refuseWithoutExtensionIdentity();
    /// Checks the extension's identity and the keyring, then starts the bridge.
    void startCheckingKeyring(PairingOffer offer);
    /// Stops the bridge and queues a new start.
    void startBridge(bool pairing);
    void appendLifecycleStep(LifecycleStep step);
    void runNextLifecycleStep();
    void runStart(std::uint64_t generation, bool pairing);
    std::set<std::string, std::less<>> allowedOrigins() const;

    // Events.
    std::shared_ptr<EventsTask> makeEventsTask(std::uint64_t generation);
    void takeEvents(std::shared_ptr<EventsTask> task);
    void handle(const BridgeEvent& event);
    Outcome handleMessage(const WireMessage& message, const std::shared_ptr<BridgeConnection>& connection);
    Outcome handleHello(const nlohmann::json& payload, const std::shared_ptr<BridgeConnection>& connection);
    Outcome handlePair(const nlohmann::json& payload, const std::shared_ptr<BridgeConnection>& connection);
    Outcome handleSessionUpsert(const nlohmann::json& payload);
    Outcome handleSessionRemove(const nlohmann::json& payload);
    Outcome handleCommandResult(const nlohmann::json& payload);
    void completeAuthentication(const std::shared_ptr<BridgeConnection>& connection, int protocol);
    /// Tells the event stream which connection is the authenticated extension.
    void trustPeer();
    void retainTransitionSnapshot(std::chrono::system_clock::time_point now);
    void finishAuthorization(const tl::expected<std::optional<std::string>, BridgeAuthenticationError>& result);
    static void sendError(BridgeConnection& connection, std::string_view code, std::string_view message);

    // Shared steps.
    void finishRequest(const QString& error);
    void clearSnapshot();
    void notifyStateChange();

    void setEnabled(bool value);
    void setSnapshot(const std::optional<MediaSnapshot>& value);
    void setStatus(const QString& value);
    void setRequiresKeychainAuthorization(bool value);
    void setAuthorizingKeychain(bool value);
    /// `missing`: no keyring answers at all (see isKeyringMissing).
    void setKeyringUnavailable(bool value, bool missing = false);
    void setLacksExtensionIdentity(bool value);
    /// Notes whether `result` shows a keyring that can keep a pairing; when
    /// it shows none, the bridge offers no pairing and says why, and, unless
    /// the keyring is only locked and `saved` is `unknown`, offers no
    /// approval of a saved pairing either. True when the keyring can.
    template <typename Result>
    bool noteKeyring(const Result& result, SavedPairing saved);
    void setPairingCode(const std::optional<QString>& value);
    void setShowingRequestActivity(bool value);
    void setCommandError(const std::optional<QString>& value);

    // Observable state.
    bool m_isEnabled = false;
    std::optional<MediaSnapshot> m_snapshot;
    QString m_status;
    bool m_requiresKeychainAuthorization = false;
    bool m_isAuthorizingKeychain = false;
    bool m_isKeyringUnavailable = false;
    bool m_isKeyringMissing = false;
    bool m_lacksExtensionIdentity = false;
    std::optional<QString> m_pairingCode;
    bool m_isShowingRequestActivity = false;
    std::optional<QString> m_commandError;

    std::shared_ptr<DefaultsStore> m_defaults;
    quint16 m_bridgePort;
    std::shared_ptr<BridgeTokenStoring> m_tokenStore;
    BridgeAuthentication m_authentication;
    YouTubeMusicConfiguration m_configuration;

    // The bridge.
    std::shared_ptr<LoopbackServer> m_server;
    std::shared_ptr<BridgeConnection> m_peer;
    /// Protocol agreed in each connection's hello, by connection id.
    std::map<std::string, int, std::less<>> m_helloProtocols;
    std::optional<int> m_peerProtocol;
    std::int64_t m_lastSequence = -1;
    QTimer m_maintenance;
    std::shared_ptr<EventsTask> m_eventsTask;
    std::deque<LifecycleStep> m_lifecycle;
    bool m_isLifecycleRunning = false;
    std::uint64_t m_generation = 0;
    std::optional<PendingRequest> m_request;
    std::optional<std::chrono::system_clock::time_point> m_trackTransitionDeadline;
    bool m_isRetainingTransitionSnapshot = false;

    /// Work coming back from other threads runs only while this is alive.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

}  // namespace lirva
