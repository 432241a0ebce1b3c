/*
 * Runs the local bridge through which a browser extension reports its YouTube Music track and
 * receives playback commands. A start checks the keyring, stops the bridge that is up and queues a
 * step that opens the new server, so servers follow one another on the port. The server's thread
 * only puts events into a stream; the main thread takes them out, and session and command messages
 * count only from the authenticated peer. A generation number, the events task's cancel flag and
 * m_alive turn late callbacks of an ended run into no-ops. State changes go through the setters,
 * and snapshot changes also call onStateChange.
 */
#include "Media/YouTubeMusicController.hpp"

#include "App/BoundedWorkerPool.hpp"
#include "App/ObservedValue.hpp"
#include "Bundle/BundleInfo.hpp"
#include "LoopbackServer.hpp"
#include "Media/BridgeEventStream.hpp"
#include "Media/TransientBridgeTokenStore.hpp"
#include "SecureRandom.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <limits>

namespace lirva {
namespace {

using Json = nlohmann::json;
using SystemClock = std::chrono::system_clock;

const QString enabledKey = QStringLiteral("youtubeMusicEnabled");
const QString extensionIDKey = QStringLiteral("YouTubeMusicExtensionID");
constexpr qsizetype extensionIDLength = 32;
constexpr std::size_t maximumIDBytes = 128;
constexpr std::size_t maximumConnectorVersionBytes = 32;
constexpr std::size_t pairingCodeBytes = 6;
constexpr std::size_t maximumHelloCapabilities = 3;

// A closed list: handleSessionRemove() refuses a message with a reason outside it. The transition
// reasons below must stay a subset, or they could never be reached.
constexpr std::array<std::string_view, 6> removalReasons{"navigation", "closed",           "stale",
                                                         "noSession",  "selectionChanged", "permissionRevoked"};
/// Removals after which the old track may stay on screen through a transition.
constexpr std::array<std::string_view, 3> transitionRemovalReasons{"navigation", "noSession", "selectionChanged"};
constexpr std::array<std::string_view, 5> commandResults{"success", "failed", "staleSession", "timeout",
                                                         "unsupported"};

// The status sentences.
const QString statusOff = QStringLiteral("YouTube Music controls are off.");
const QString statusApproveInPrompt = QStringLiteral("Approve Lirva’s pairing item in the keyring prompt.");
const QString statusNoSavedPairing = QStringLiteral("No saved pairing was found. Choose Pair Extension.");
const QString statusApprovalNotCompleted =
    QStringLiteral("Keyring approval was not completed. Your saved pairing has not been removed.");
// A word joiner after the option's leading hyphen keeps the option on one
// line: text layout may otherwise break a line after a hyphen.
const QString statusNoExtensionIdentity = QStringLiteral(
    "This build has no extension identifier, so YouTube Music stays off. Build Lirva with "
    "-\u2060DLIRVA_YOUTUBE_MUSIC_EXTENSION_ID set to the extension’s identifier.");
const QString statusWaitingForExtension =
    QStringLiteral("Waiting for the Chrome extension. Open its popup to connect.");
const QString statusCannotCreateCode = QStringLiteral("Cannot create a secure pairing code. Try again.");
const QString statusEnterCode = QStringLiteral("Enter this code in the extension within two minutes.");
const QString statusPairingExpired = QStringLiteral("Pairing expired. Start pairing again.");
const QString statusCannotForget =
    QStringLiteral("Cannot remove the pairing from the keyring. Unlock your keyring and retry.");
const QString statusCannotForgetKeyringFailed =
    QStringLiteral("Cannot remove the pairing from the keyring. Check that the keyring works, then retry.");
const QString statusTooMuchData = QStringLiteral("The extension sent too much data. Choose Retry to reconnect.");
const QString statusWaitingForTrack = QStringLiteral("Connected. Waiting for a YouTube Music track.");
const QString statusPairingExhausted =
    QStringLiteral("Pairing expired or attempts exhausted. Choose Pair Extension.");
const QString statusSelectTrack = QStringLiteral("Connected. Select a track in YouTube Music.");
const QString statusConnected = QStringLiteral("YouTube Music connected.");
const QString statusStale = QStringLiteral("YouTube Music is stale. Reload the tab or check extension permissions.");
const QString statusWaitingForReconnect =
    QStringLiteral("Waiting for the extension to reconnect. Check Chrome and extension permissions.");

QString statusKeychainApproval()
{
    return QString::fromStdString(description(BridgeAuthenticationError::authorizationRequired));
}

/// Whether `error` says that the keyring cannot keep a pairing now.
bool keepsNoPairing(BridgeAuthenticationError error)
{
    // handle() relies on this split: an error that counts here closes the connection, while
    // authorizationRequired leaves it open for the user to approve. All errors are listed without
    // a default, so that a compiler can point out a new one.
    switch (error) {
    case BridgeAuthenticationError::storeUnavailable:
    case BridgeAuthenticationError::storeLocked:
    case BridgeAuthenticationError::storeFailed:
        return true;
    case BridgeAuthenticationError::invalidMessage:
    case BridgeAuthenticationError::authorizationRequired:
        break;
    }
    return false;
}

QString statusCannotListen(quint16 port)
{
    return QStringLiteral("Cannot listen on 127.0.0.1:%1. Close the other listener, then Retry.").arg(port);
}

// Why a pending command ended.
const QString commandConnectionClosed = QStringLiteral("Playback connection closed.");
const QString commandConnectionFailed = QStringLiteral("Playback connection failed.");
const QString commandPairingChanged = QStringLiteral("Pairing changed.");
const QString commandStoppedResponding = QStringLiteral("YouTube Music stopped responding.");
const QString commandTimedOut = QStringLiteral("Playback command timed out. Try again.");

// The codes and sentences of "server.error".
constexpr std::string_view errorInvalidToken = "invalidToken";
constexpr std::string_view textInvalidToken = "Pair again from Lirva Settings.";
constexpr std::string_view errorPairingFailed = "pairingFailed";
constexpr std::string_view textPairingFailed =
    "Code expired, incorrect, or attempts exhausted. Start pairing in Lirva.";
constexpr std::string_view errorInvalidMessage = "invalidMessage";
constexpr std::string_view errorKeychainUnavailable = "keychainUnavailable";
constexpr std::string_view textKeychainUnavailable = "Approve the saved pairing in Lirva Settings, then Reconnect.";
constexpr std::string_view textNoKeyring =
    "Lirva cannot keep a pairing: no keyring answers. Start one, then choose Retry in Lirva.";
constexpr std::string_view textKeyringLocked =
    "Lirva cannot keep a pairing: its keyring is locked. Unlock it, then choose Retry in Lirva.";
constexpr std::string_view textKeyringFailed =
    "Lirva cannot keep a pairing: its keyring failed. Check it, then choose Retry in Lirva.";
constexpr std::string_view errorPairingRequested = "pairingRequested";
constexpr std::string_view textPairingRequested =
    "A new pairing was requested in Lirva. Your saved connection remains available if pairing is cancelled.";
constexpr std::string_view errorRevoked = "revoked";
constexpr std::string_view textRevoked = "Pairing forgotten. Connect again with a new code.";

// The shared answer for a message that breaks the protocol. Once it reaches handle(), the sender
// gets an invalidMessage error and its connection is closed.
tl::unexpected<BridgeAuthenticationError> invalid()
{
    return tl::make_unexpected(BridgeAuthenticationError::invalidMessage);
}

/// `payload[key]` when it is a string, else none.
const std::string* textMember(const Json& payload, std::string_view key)
{
    // The returned pointer leads into `payload` and is valid only while that JSON value lives
    // unchanged. A payload that is not an object finds nothing and gives null.
    const auto found = payload.find(key);
    return found != payload.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

/// `payload[key]` when it is a string of 1 to `limit` UTF-8 bytes, else none.
const std::string* boundedText(const Json& payload, std::string_view key, std::size_t limit)
{
    const std::string* text = textMember(payload, key);
    return text != nullptr && BridgeProtocol::isWithinByteLimit(*text, limit) ? text : nullptr;
}

template <std::size_t count>
bool isOneOf(const std::array<std::string_view, count>& members, std::string_view value)
{
    return std::find(members.begin(), members.end(), value) != members.end();
}

/// A hello's "capabilities": a list of at most three command names.
bool areHelloCapabilities(const Json& payload)
{
    const auto found = payload.find("capabilities");
    // A missing list is refused, but an empty one passes, since all_of() holds for no elements.
    if (found == payload.end() || !found->is_array() || found->size() > maximumHelloCapabilities) {
        return false;
    }
    return std::all_of(found->begin(), found->end(), [](const Json& name) {
        return name.is_string() && mediaCommandFromRawValue(name.get_ref<const std::string&>()).has_value();
    });
}

// Accepts exactly 32 characters from a to p, the form of Chrome's extension identifiers. An empty
// or mistyped setting fails here, and allowedOrigins() then returns no origin.
bool isExtensionID(const QString& value)
{
    return value.size() == extensionIDLength
        && std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'a' && c <= u'p'; });
}

std::optional<QString> toQString(const std::optional<std::string>& text)
{
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

// Rounds up so that a timer does not fire ahead of the moment it is meant to check: 1.2 ms becomes
// 2. A negative delay becomes 0, and a very long one is capped at the largest int that QTimer
// takes.
int timerMilliseconds(std::chrono::nanoseconds delay)
{
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    return static_cast<int>(std::clamp<long long>(milliseconds, 0, std::numeric_limits<int>::max()));
}

/// Runs `work` on the main thread's loop later, if `alive` still stands by then.
/// Callable from any thread.
void postToMainThread(const std::weak_ptr<const bool>& alive, std::function<void()> work)
{
    // Without an application object there is no loop to post to, so the work is dropped.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [alive, work = std::move(work)] {
            // The check runs on the main thread, in the same call as the work. As long as the
            // controller is destroyed on that thread too, it cannot go away between the two.
            if (alive.lock()) {
                work();
            }
        },
        Qt::QueuedConnection);
}

/// What the extension is told when the keyring cannot keep its pairing.
std::string_view keyringText(BridgeAuthenticationError error)
{
    // handle() calls this only for errors that keepsNoPairing() accepts, so in practice the last
    // return serves storeUnavailable.
    switch (error) {
    case BridgeAuthenticationError::storeLocked:
        return textKeyringLocked;
    case BridgeAuthenticationError::storeFailed:
        return textKeyringFailed;
    case BridgeAuthenticationError::storeUnavailable:
    case BridgeAuthenticationError::invalidMessage:
    case BridgeAuthenticationError::authorizationRequired:
        break;
    }
    return textNoKeyring;
}

// A null store is replaced by one in memory, so m_tokenStore can be used without a check.
std::shared_ptr<BridgeTokenStoring> orTransientStore(std::shared_ptr<BridgeTokenStoring> store)
{
    return store ? std::move(store) : std::make_shared<TransientBridgeTokenStore>();
}

}  // namespace

/// The loop that takes one server's events; cancelled by the stop that ends it.
struct YouTubeMusicController::EventsTask {
    // Copied from m_generation when the run starts; once the two differ, takeEvents() leaves the
    // remaining events alone.
    std::uint64_t generation = 0;
    bool isCancelled = false;
    // The server's callback holds this stream as well, so it can still offer events after the task
    // has been dropped.
    std::shared_ptr<BridgeEventStream> stream;
};

// Restores the saved switch state but opens no port and reads no token: the bridge comes up only
// through start() or enable(). The maintenance timer is only prepared here, and runStart() starts
// it once a server listens.
YouTubeMusicController::YouTubeMusicController(std::shared_ptr<DefaultsStore> defaults, quint16 bridgePort,
                                               std::shared_ptr<BridgeTokenStoring> tokenStore,
                                               YouTubeMusicConfiguration configuration, QObject* parent)
    : QObject(parent)
    , m_status(statusOff)
    , m_defaults(std::move(defaults))
    , m_bridgePort(bridgePort)
    , m_tokenStore(orTransientStore(std::move(tokenStore)))
    , m_authentication(m_tokenStore)
    , m_configuration(std::move(configuration))
{
    // Without the extension's identity YouTube Music stays off whatever the
    // setting says; the setting itself is kept for a build that has it.
    m_lacksExtensionIdentity = allowedOrigins().empty();
    m_isEnabled = m_defaults->boolean(enabledKey) && !m_lacksExtensionIdentity;
    if (m_lacksExtensionIdentity) {
        m_status = statusNoExtensionIdentity;
    }
    // The default timer type may be off by several percent, which would let the deadlines checked
    // in tick() slip.
    m_maintenance.setTimerType(Qt::PreciseTimer);
    m_maintenance.setInterval(timerMilliseconds(m_configuration.timing.tickInterval));
    connect(&m_maintenance, &QTimer::timeout, this, [this] { tick(now()); });
}

YouTubeMusicController::~YouTubeMusicController()
{
    // Nothing started from here may come back.
    m_alive.reset();
    // Cleared before the peer and the server are closed, so that nothing below can call into an
    // owner that may be going away too.
    onStateChange = nullptr;
    m_maintenance.stop();
    if (m_eventsTask) {
        m_eventsTask->isCancelled = true;
    }
    if (m_peer) {
        m_peer->close();
    }
    // The port is free once the controller is gone. Servers still waiting in
    // the chain stop as their steps are dropped.
    if (m_server) {
        // Runs right here and waits, unlike stop(), which hands the work to a worker thread; the
        // posts that carry that chain forward do nothing once m_alive is gone.
        m_server->stop();
    }
    m_lifecycle.clear();
}

// None before a start, after a stop, and in the gap between a restart's stop and its queued start
// step.
std::optional<quint16> YouTubeMusicController::listeningPort() const
{
    return m_server ? m_server->boundPort() : std::nullopt;
}

SystemClock::time_point YouTubeMusicController::now() const
{
    if (!m_configuration.now) {
        // An injected clock replaces the system clock for all deadlines of this class; it is read
        // in whole milliseconds.
        return SystemClock::now();
    }
    return SystemClock::time_point(std::chrono::milliseconds(m_configuration.now().toMSecsSinceEpoch()));
}

// MARK: - The user's switch and the life of the bridge

void YouTubeMusicController::enable()
{
    // Comes before the setting is written, so a refused attempt leaves the stored value as it was.
    if (refuseWithoutExtensionIdentity()) {
        return;
    }
    // Must be set before the start below: the queued runStart() gives up when the switch is off.
    setEnabled(true);
    m_defaults->set(enabledKey, true);
    if (m_isAuthorizingKeychain) {
        // The running authorisation starts the bridge when it finds the token.
        return;
    }
    startCheckingKeyring(PairingOffer::whenNoneSaved);
}

// The switch goes off before stop(), so whoever is called back from clearSnapshot() already sees
// it off. The stored setting is cleared even in a build without an extension identity.
void YouTubeMusicController::disable()
{
    setEnabled(false);
    m_defaults->set(enabledKey, false);
    stop();
    setStatus(m_lacksExtensionIdentity ? statusNoExtensionIdentity : statusOff);
}

// Does nothing while the switch is off. With `pairing` false no code is offered even if no pairing
// is saved; with true a code is offered even if one is.
void YouTubeMusicController::start(bool pairing)
{
    if (!m_isEnabled) {
        return;
    }
    startCheckingKeyring(pairing ? PairingOffer::always : PairingOffer::never);
}

// Returns true when the bridge was refused; the caller must then return at once, since the switch,
// the keyring flags and the status are already settled. It also refreshes the flag for the
// identity when nothing is wrong.
bool YouTubeMusicController::refuseWithoutExtensionIdentity()
{
    // Without the extension's identity no extension could ever connect.
    const bool lacksIdentity = allowedOrigins().empty();
    setLacksExtensionIdentity(lacksIdentity);
    if (!lacksIdentity) {
        return false;
    }
    // The switch cannot stay on; the stored setting is left as it is.
    stop();
    setEnabled(false);
    setKeyringUnavailable(false);
    setRequiresKeychainAuthorization(false);
    setStatus(statusNoExtensionIdentity);
    return true;
}

void YouTubeMusicController::startCheckingKeyring(PairingOffer offer)
{
    if (refuseWithoutExtensionIdentity()) {
        return;
    }
    // Every start (at launch, on waking, on Retry) looks at the keyring as
    // turning the switch on does, so that what the card offers fits it.
    const auto saved = m_authentication.hasSavedPairing();
    // On false the status already names the keyring problem and the code on offer is gone.
    // Returning here starts nothing and leaves a bridge that is already up as it was.
    if (!noteKeyring(saved, SavedPairing::read)) {
        return;
    }
    if (saved) {
        // `always` offers a code either way and `never` in neither case. whenNoneSaved, which
        // enable() uses, offers one only if the read succeeded and found no pairing.
        startBridge(offer == PairingOffer::always || (offer == PairingOffer::whenNoneSaved && !*saved));
        return;
    }
    // The bridge starts even though the token could not be read, but without offering a code.
    startBridge(false);
    const bool needsApproval = saved.error() == BridgeAuthenticationError::authorizationRequired;
    setRequiresKeychainAuthorization(needsApproval);
    setStatus(statusKeychainApproval());
    if (needsApproval) {
        // The saved pairing's keyring is locked; when it cannot keep a new
        // pairing either, pairing again is no way out and the card says so.
        noteKeyring(m_tokenStore->checkCanSave(), SavedPairing::unknown);
    }
}

// The generation is read after stop() has raised it, so the step belongs to the new run. Stop
// queues its own step first, which means that the previous server has closed before this one binds
// the same port. With two starts in a row, the first start step finds a newer generation and does
// nothing.
void YouTubeMusicController::startBridge(bool pairing)
{
    stop();
    const std::uint64_t generation = m_generation;
    appendLifecycleStep([this, generation, pairing](std::function<void()> done) {
        runStart(generation, pairing);
        done();
    });
}

// Puts all visible state back at once on the main thread and leaves only the slow part, closing
// the server, to a queued step. Calling it with nothing running is allowed: the generation still
// rises and the queued step finishes immediately.
void YouTubeMusicController::stop()
{
    // Makes each start step still in the queue and each earlier events task out of date.
    ++m_generation;
    m_maintenance.stop();
    // The cancel flag matters when stop() is called from inside takeEvents(), for example through
    // a forget message: the loop up the stack still holds this task and must see that it is over.
    if (m_eventsTask) {
        m_eventsTask->isCancelled = true;
        m_eventsTask.reset();
    }
    if (m_peer) {
        m_peer->close();
        m_authentication.disconnect(m_peer->id());
        m_peer.reset();
    }
    m_authentication.cancelPairing();
    setPairingCode(std::nullopt);
    m_helloProtocols.clear();
    m_peerProtocol.reset();
    // One below the lowest sequence number a report is expected to carry, so a first report
    // numbered 0 passes the check in handleSessionUpsert().
    m_lastSequence = -1;
    // Reports an error only if a command was pending; the snapshot goes after it, so no track is
    // left that commands could name.
    finishRequest(commandConnectionClosed);
    clearSnapshot();

    // Stopping waits for every connection to close, so it runs off the main thread.
    std::shared_ptr<LoopbackServer> server = std::move(m_server);
    m_server.reset();
    appendLifecycleStep([server](std::function<void()> done) mutable {
        if (!server) {
            done();
            return;
        }
        // One stop at a time (the steps run in turn), none ever dropped.
        static BoundedWorkerPool stops("lirva-bridge-stop",
                                       {.maximumThreads = 1, .queueLimit = BoundedWorkerPool::unboundedQueue});
        // Here `done` is called on the worker thread, which is allowed because it only posts to
        // the main thread. The server reference is given up first, before the next step may bind
        // the port.
        stops.tryStart([server = std::move(server), done = std::move(done)]() mutable {
            server->stop();
            server.reset();
            done();
        });
    });
}

// Steps run one after another on the main loop. Even the first is posted instead of called, so the
// caller finishes its own work before any step begins; while the chain is running, a new step just
// joins the end.
void YouTubeMusicController::appendLifecycleStep(LifecycleStep step)
{
    m_lifecycle.push_back(std::move(step));
    if (!m_isLifecycleRunning) {
        m_isLifecycleRunning = true;
        postToMainThread(m_alive, [this] { runNextLifecycleStep(); });
    }
}

// Runs one step and waits for its `done` before it takes the next. Each step must call `done`
// exactly once: without the call the queue stands still, and a second call would start two chains.
void YouTubeMusicController::runNextLifecycleStep()
{
    if (m_lifecycle.empty()) {
        m_isLifecycleRunning = false;
        return;
    }
    // Taken out of the queue before it runs, because a step may append further steps.
    LifecycleStep step = std::move(m_lifecycle.front());
    m_lifecycle.pop_front();
    std::weak_ptr<const bool> alive = m_alive;
    step([this, alive] { postToMainThread(alive, [this] { runNextLifecycleStep(); }); });
}

void YouTubeMusicController::runStart(std::uint64_t generation, bool pairing)
{
    // If stop() has moved the generation from 4 to 5 since this step was queued with 4, the start
    // is no longer wanted.
    if (m_generation != generation || !m_isEnabled) {
        return;
    }
    const auto origins = allowedOrigins();
    setLacksExtensionIdentity(origins.empty());
    if (origins.empty()) {
        setStatus(statusNoExtensionIdentity);
        return;
    }
    auto server = std::make_shared<LoopbackServer>(m_configuration.serverTiming);
    m_server = server;
    // Must exist before the server starts, because the callback given to start() captures its
    // stream.
    auto task = makeEventsTask(generation);
    m_eventsTask = task;

    // Runs on the server's thread: only hands the event on. A connection
    // that floods the stream loses only itself; when the authenticated
    // extension's own events fill it, the stream ends and the bridge stops.
    const auto started = server->start(m_bridgePort, origins, [stream = task->stream](const BridgeEvent& event) {
        if (stream->offer(event) == BridgeEventStream::Offer::full) {
            event.connection->close();
            // Ending the stream wakes nobody's state directly: takeEvents() finds it ended on the
            // main thread, stops the bridge and shows that too much data came.
            stream->finish();
        }
    });
    if (!started) {
        // Takes back the two members set above, so listeningPort() gives none and startPairing()
        // refuses. The switch stays on, and a later start tries the port again.
        task->isCancelled = true;
        m_eventsTask.reset();
        m_server.reset();
        setStatus(statusCannotListen(m_bridgePort));
        return;
    }
    // Binding happened right here on the main thread, so no stop came in
    // between. A keyring that cannot keep a pairing stays the news.
    if (!m_isKeyringUnavailable) {
        setStatus(statusWaitingForExtension);
    }
    if (pairing) {
        // Comes after m_server is set, since startPairing() returns without a server, and after
        // the waiting status, which the text about the code has to replace.
        startPairing();
    }
    m_maintenance.start();
}

// Returns either one origin or none. The empty set is the sign, used throughout the class, that
// there is no extension identity. A configured identifier wins over the bundle's, even if it is
// malformed and so yields none.
std::set<std::string, std::less<>> YouTubeMusicController::allowedOrigins() const
{
    const QString identifier =
        m_configuration.extensionID ? *m_configuration.extensionID : BundleInfo::main().string(extensionIDKey);
    if (!isExtensionID(identifier)) {
        return {};
    }
    return {"chrome-extension://" + identifier.toStdString()};
}

// MARK: - Pairing

void YouTubeMusicController::startPairing()
{
    if (!m_isEnabled || !m_server) {
        return;
    }
    // Every code offered (on turning the switch on, on Pair Extension) comes
    // from here, and the authentication hands one out only where the
    // pairing it makes can be kept.
    const auto started = m_authentication.startPairing(now());
    // Sorts out keyring errors first, with their own status; what is left for the next check is a
    // code that could not be made.
    if (!noteKeyring(started, SavedPairing::unknown)) {
        return;
    }
    if (!started) {
        setStatus(statusCannotCreateCode);
        return;
    }
    // The connected extension hears why before its connection is closed. trustPeer() reads m_peer,
    // so it must follow the reset. A command still waiting ends here, because its answer could no
    // longer be accepted.
    if (m_peer) {
        sendError(*m_peer, errorPairingRequested, textPairingRequested);
        m_peer->close();
        m_peer.reset();
        trustPeer();
        clearSnapshot();
        finishRequest(commandPairingChanged);
    }
    // The code is kept by m_authentication and only mirrored here; tick() compares the two to
    // notice when it has run out.
    setPairingCode(toQString(m_authentication.code()));
    setStatus(statusEnterCode);
}

// Stops the bridge, reads the token on a worker thread and comes back to finishAuthorization().
// The flag turns a second call into a no-op and makes enable() leave the start to this run.
void YouTubeMusicController::authorizeSavedPairing()
{
    if (m_isAuthorizingKeychain) {
        return;
    }
    setAuthorizingKeychain(true);
    stop();
    setStatus(statusApproveInPrompt);

    // The store may wait on the user here, so the read runs off the main thread.
    std::weak_ptr<const bool> alive = m_alive;
    static BoundedWorkerPool reads("lirva-token-read",
                                   {.maximumThreads = 1, .queueLimit = BoundedWorkerPool::unboundedQueue});
    // The store is captured by its shared pointer, so the read may outlast the controller. `this`
    // is used only in the posted part, behind the check of `alive`.
    reads.tryStart([this, alive, store = m_tokenStore] {
        auto result = store->readTokenAskingUser();
        postToMainThread(alive, [this, result = std::move(result)] { finishAuthorization(result); });
    });
}

// Tells four results apart: a token starts the bridge again, an empty result means nothing was
// saved, a keyring failure gets its status from noteKeyring(), and any other error counts as an
// approval that was not completed. In that last case the request for approval stays as it was.
void YouTubeMusicController::finishAuthorization(
    const tl::expected<std::optional<std::string>, BridgeAuthenticationError>& result)
{
    if (result && *result) {
        setRequiresKeychainAuthorization(false);
        // The user may have turned the switch off while the prompt was open.
        if (m_isEnabled) {
            start(false);
        }
    } else if (result) {
        setStatus(statusNoSavedPairing);
    } else if (noteKeyring(result, SavedPairing::read)) {
        setStatus(statusApprovalNotCompleted);
    }
    // Cleared last, so that code reacting to the changes above still sees the authorisation as
    // running.
    setAuthorizingKeychain(false);
}

// Deletes the saved pairing first and touches the connection only if that worked. On failure the
// peer stays connected and the status says what to do about the keyring.
void YouTubeMusicController::forgetPairing()
{
    if (const auto forgotten = m_authentication.forget(); !forgotten) {
        switch (forgotten.error()) {
        case BridgeAuthenticationError::storeUnavailable:
            // Nothing to unlock: the card says that no keyring answers, as
            // a start does.
            noteKeyring(forgotten, SavedPairing::unknown);
            break;
        case BridgeAuthenticationError::storeFailed:
            setStatus(statusCannotForgetKeyringFailed);
            break;
        case BridgeAuthenticationError::storeLocked:
        case BridgeAuthenticationError::authorizationRequired:
        case BridgeAuthenticationError::invalidMessage:
            setStatus(statusCannotForget);
            break;
        }
        return;
    }
    if (m_peer) {
        // Sent before start(), whose stop() closes the peer.
        sendError(*m_peer, errorRevoked, textRevoked);
    }
    start(false);
}

// MARK: - Timed checks

void YouTubeMusicController::tick(SystemClock::time_point now)
{
    // The end of the window clears the track only if it is a retained one; a track reported in the
    // meantime has reset that flag and stays.
    if (m_trackTransitionDeadline && now >= *m_trackTransitionDeadline) {
        m_trackTransitionDeadline.reset();
        if (m_isRetainingTransitionSnapshot) {
            clearSnapshot();
        }
    }

    m_authentication.expireIfNeeded(now);
    const auto code = toQString(m_authentication.code());
    // The code on show differs once the authentication has dropped it. The expiry text is held
    // back while an extension is connected, so as not to cover the connection's status.
    if (m_pairingCode != code) {
        setPairingCode(code);
        if (!m_peer) {
            setStatus(statusPairingExpired);
        }
    }

    // Exactly at the limit a snapshot still counts as fresh. A pending command ends here with its
    // own reason, and since that removes the request, the timeout check below cannot overwrite the
    // message.
    if (m_snapshot && now - m_snapshot->observedAt > stalenessLimit) {
        clearSnapshot();
        finishRequest(commandStoppedResponding);
        setStatus(statusStale);
    }

    if (m_request && now >= m_request->deadline) {
        finishRequest(commandTimedOut);
    }
}

// MARK: - Events

std::shared_ptr<YouTubeMusicController::EventsTask> YouTubeMusicController::makeEventsTask(std::uint64_t generation)
{
    auto task = std::make_shared<EventsTask>();
    task->generation = generation;
    // The task owns the stream and the stream owns this callback; a strong pointer here would
    // close the circle and keep both alive for good.
    std::weak_ptr<EventsTask> weakTask = task;
    std::weak_ptr<const bool> alive = m_alive;
    // The callback only posts a wake-up; the events themselves are taken in takeEvents() on the
    // main thread, and a wake-up for a task that is gone does nothing.
    task->stream = std::make_shared<BridgeEventStream>([this, weakTask, alive] {
        postToMainThread(alive, [this, weakTask] {
            if (const auto current = weakTask.lock()) {
                takeEvents(current);
            }
        });
    });
    return task;
}

// Takes events until the stream is empty, then returns and waits for the next wake-up. The task is
// passed by value because handling an event can call stop(), which drops the member's reference
// while this loop is still using it.
void YouTubeMusicController::takeEvents(std::shared_ptr<EventsTask> task)
{
    // Tested again before each event, so events left after a stop or restart are not applied to
    // the new run.
    while (!task->isCancelled && task->generation == m_generation) {
        auto event = task->stream->take();
        if (!event) {
            if (task->stream->hasEnded()) {
                // The stream overflowed.
                stop();
                setStatus(statusTooMuchData);
            }
            return;
        }
        handle(*event);
    }
}

void YouTubeMusicController::handle(const BridgeEvent& event)
{
    const std::shared_ptr<BridgeConnection>& connection = event.connection;
    switch (event.kind) {
    case BridgeEvent::Kind::connected:
        // Nothing is known about a new connection yet; it counts only from its hello on.
        return;
    case BridgeEvent::Kind::disconnected: {
        // A reference into the connection, which `event` keeps alive even when m_peer lets go of
        // it below.
        const std::string& id = connection->id();
        m_helloProtocols.erase(id);
        // The end of any other connection, such as one that never paired, removes its hello entry
        // and leaves the state on show alone.
        if (m_peer && m_peer->id() == id) {
            m_authentication.disconnect(id);
            m_peer.reset();
            trustPeer();
            m_peerProtocol.reset();
            m_lastSequence = -1;
            clearSnapshot();
            finishRequest(commandConnectionClosed);
            setStatus(statusWaitingForReconnect);
        }
        return;
    }
    case BridgeEvent::Kind::message:
        break;
    }

    const auto decoded = WireMessage::decode(event.text);
    // Text that cannot be decoded takes the same path as a message with wrong content: an error,
    // then the close.
    const Outcome outcome = decoded ? handleMessage(*decoded, connection) : invalid();
    if (outcome) {
        return;
    }
    if (keepsNoPairing(outcome.error())) {
        // The pairing or the token check met a keyring that cannot keep a
        // pairing (none runs, it is locked, or it failed). The protocol's
        // keyring code tells the extension; the card says why.
        sendError(*connection, errorKeychainUnavailable, keyringText(outcome.error()));
        connection->close();
        noteKeyring(outcome, SavedPairing::unknown);
        return;
    }
    if (outcome.error() == BridgeAuthenticationError::authorizationRequired) {
        // A token check met a saved pairing that needs the user's approval; the connection stays.
        setRequiresKeychainAuthorization(true);
        setStatus(statusKeychainApproval());
        sendError(*connection, errorKeychainUnavailable, textKeychainUnavailable);
        return;
    }
    sendError(*connection, errorInvalidMessage, description(BridgeError::invalidMessage));
    // The peer's track and pending command go at once. m_peer itself is reset when the
    // disconnected event arrives.
    if (m_peer && m_peer->id() == connection->id()) {
        clearSnapshot();
        finishRequest(commandConnectionFailed);
    }
    connection->close();
}

// An empty outcome means that the message is dealt with, even if the answer was a refusal already
// sent from here. An error leaves the reply and the possible close to handle().
YouTubeMusicController::Outcome YouTubeMusicController::handleMessage(
    const WireMessage& message, const std::shared_ptr<BridgeConnection>& connection)
{
    const Json& payload = message.payload;
    if (message.type == BridgeProtocol::clientHello) {
        return handleHello(payload, connection);
    }
    if (message.type == BridgeProtocol::clientPair) {
        return handlePair(payload, connection);
    }

    // Everything else only from the authenticated extension.
    const std::string& id = connection->id();
    // The connection must be the current peer and also the one that m_authentication holds as
    // authenticated; failing either check closes the sender.
    if (!m_peer || m_peer->id() != id || m_authentication.authenticatedConnection() != id) {
        return invalid();
    }
    if (message.type == BridgeProtocol::clientForget) {
        if (!payload.empty()) {
            return invalid();
        }
        // Counts as handled even when the keyring refuses; the user then sees it in the status. On
        // success this call has already stopped the run that delivered the message.
        forgetPairing();
        return {};
    }
    if (message.type == BridgeProtocol::clientPing) {
        const std::string* echoed = textMember(payload, "connectionId");
        // The peer must repeat the id it got in the authenticated hello, so a ping meant for an
        // earlier connection is refused.
        if (echoed == nullptr || *echoed != id) {
            return invalid();
        }
        connection->touch();
        connection->send(WireMessage::encode(BridgeProtocol::serverPong, {{"connectionId", id}}));
        return {};
    }
    if (message.type == BridgeProtocol::clientSessionUpsert) {
        return handleSessionUpsert(payload);
    }
    if (message.type == BridgeProtocol::clientSessionRemove) {
        return handleSessionRemove(payload);
    }
    if (message.type == BridgeProtocol::clientCommandResult) {
        return handleCommandResult(payload);
    }
    return invalid();
}

// Checks the greeting, then takes one of two ways: with a token it is verified at once, without
// one the extension is told to pair. A connection may greet only once; a second hello is an
// invalid message.
YouTubeMusicController::Outcome YouTubeMusicController::handleHello(
    const Json& payload, const std::shared_ptr<BridgeConnection>& connection)
{
    const std::string& id = connection->id();
    if (m_helloProtocols.contains(id)) {
        return invalid();
    }
    const auto low = BridgeProtocol::integerValue(payload, "minVersion");
    const auto high = BridgeProtocol::integerValue(payload, "maxVersion");
    // Both bounds must be present; the agreed version is later repeated in the server's hello.
    const auto protocol = low && high ? BridgeProtocol::negotiatedVersion(*low, *high) : std::nullopt;
    if (!protocol) {
        return invalid();
    }
    const std::string* browser = textMember(payload, "browser");
    if (browser == nullptr || *browser != "chrome"
        || !boundedText(payload, "connectorVersion", maximumConnectorVersionBytes)
        || !boundedText(payload, "instanceId", maximumIDBytes) || !areHelloCapabilities(payload)) {
        return invalid();
    }
    // Recorded before the token is checked, because handlePair() looks the version up here and
    // refuses a connection without an entry.
    m_helloProtocols[id] = *protocol;

    // A token that is present but not a string is treated as a wrong token, not as a malformed
    // message, so the extension is told to pair again.
    if (const auto token = payload.find("token"); token != payload.end()) {
        bool verified = false;
        if (token->is_string()) {
            const auto checked = m_authentication.verify(token->get_ref<const std::string&>(), id, now());
            // An error means that the token could not be checked, for example because of the
            // keyring, and goes to handle(). A plain false means that it was checked and does not
            // match.
            if (!checked) {
                return tl::make_unexpected(checked.error());
            }
            verified = *checked;
        }
        if (verified) {
            completeAuthentication(connection, *protocol);
        } else {
            sendError(*connection, errorInvalidToken, textInvalidToken);
            connection->close();
        }
        return {};
    }

    if (m_peer) {
        // One extension at a time: another one must present the saved token.
        return invalid();
    }
    connection->send(WireMessage::encode(BridgeProtocol::serverHello,
                                         {{"status", "pairingRequired"},
                                          {"protocol", *protocol},
                                          {"heartbeatSeconds", heartbeatSeconds},
                                          {"maxMessageBytes", BridgeProtocol::maximumMessageBytes}}));
    return {};
}

// Needs an earlier hello on the same connection. The code's length is tested first, so a malformed
// one is refused without reaching pair().
YouTubeMusicController::Outcome YouTubeMusicController::handlePair(
    const Json& payload, const std::shared_ptr<BridgeConnection>& connection)
{
    const std::string& id = connection->id();
    const auto hello = m_helloProtocols.find(id);
    if (hello == m_helloProtocols.end()) {
        return invalid();
    }
    const int protocol = hello->second;
    const std::string* code = textMember(payload, "code");
    if (code == nullptr || code->size() != pairingCodeBytes || !boundedText(payload, "instanceId", maximumIDBytes)) {
        return invalid();
    }

    // Three results are possible: an error, which goes to handle(); a token, which completes the
    // pairing; or no token, which means that the code was not accepted.
    const auto paired = m_authentication.pair(*code, id, now());
    if (!paired) {
        return tl::make_unexpected(paired.error());
    }
    if (*paired) {
        setPairingCode(std::nullopt);
        // Sent ahead of completeAuthentication(), so the extension has its token before the
        // authenticated hello arrives.
        connection->send(WireMessage::encode(BridgeProtocol::serverPaired, {{"token", **paired}}));
        completeAuthentication(connection, protocol);
        return {};
    }
    // Read back after the failed try, because the authentication may have withdrawn the code; if
    // it has, the status asks for a new pairing.
    setPairingCode(toQString(m_authentication.code()));
    if (!m_pairingCode) {
        setStatus(statusPairingExhausted);
    }
    sendError(*connection, errorPairingFailed, textPairingFailed);
    // Another try therefore needs a new connection with a hello of its own.
    connection->close();
    return {};
}

// Takes a track report, which either replaces the snapshot, keeps the previous one through a track
// change, or clears it. Only a malformed or out-of-order report is an error and costs the
// connection.
YouTubeMusicController::Outcome YouTubeMusicController::handleSessionUpsert(const Json& payload)
{
    const auto current = now();
    auto report = BridgeProtocol::decodeSessionUpsert(payload, current);
    if (!report) {
        return invalid();
    }
    // Numbers must rise strictly: after 7, both 7 and 5 are refused and 8 passes. Gaps are
    // allowed.
    if (m_lastSequence >= report->sequence) {
        return invalid();
    }
    m_lastSequence = report->sequence;

    const MediaSnapshot& incoming = report->snapshot;
    // A report that is already too old when it arrives clears the track but is no protocol error,
    // so the connection stays. Its sequence number has been used up all the same.
    if (current - incoming.observedAt > stalenessLimit) {
        clearSnapshot();
        return {};
    }
    // Between two tracks the page may report no title or a stopped player; this lets the previous
    // track stay if a skip was just sent.
    if (incoming.title.empty() || incoming.playbackState == MediaPlaybackState::stopped
        || incoming.playbackState == MediaPlaybackState::unavailable) {
        retainTransitionSnapshot(current);
        setStatus(statusSelectTrack);
        return {};
    }

    // Only the same track of the same session keeps a running transition window.
    const bool sameTrack = m_snapshot && m_snapshot->sessionID == incoming.sessionID
                        && m_snapshot->trackID == incoming.trackID && m_snapshot->title == incoming.title;
    // After a skip the extension may still report the outgoing track; the window must survive that
    // to bridge the gap that follows. A different track means that the skip is over.
    if (!sameTrack) {
        m_trackTransitionDeadline.reset();
    }
    setSnapshot(incoming);
    // Without this, the check in tick() at the end of the window would clear the track that was
    // just reported.
    m_isRetainingTransitionSnapshot = false;
    setStatus(statusConnected);
    notifyStateChange();
    return {};
}

YouTubeMusicController::Outcome YouTubeMusicController::handleSessionRemove(const Json& payload)
{
    const std::string* sessionID = boundedText(payload, "sessionId", maximumIDBytes);
    const std::string* reason = textMember(payload, "reason");
    if (sessionID == nullptr || reason == nullptr || !isOneOf(removalReasons, *reason)) {
        return invalid();
    }
    // The removal of a session that is not on show leaves the track alone. For the one on show,
    // "navigation" may keep it through a transition, while "closed" clears it at once.
    if (m_snapshot && m_snapshot->sessionID == *sessionID) {
        if (isOneOf(transitionRemovalReasons, *reason)) {
            retainTransitionSnapshot(now());
        } else {
            clearSnapshot();
        }
    }
    setStatus(statusWaitingForTrack);
    return {};
}

YouTubeMusicController::Outcome YouTubeMusicController::handleCommandResult(const Json& payload)
{
    const std::string* requestID = boundedText(payload, "requestId", maximumIDBytes);
    const std::string* sessionID = boundedText(payload, "sessionId", maximumIDBytes);
    const std::string* result = textMember(payload, "result");
    if (requestID == nullptr || sessionID == nullptr || result == nullptr || !isOneOf(commandResults, *result)) {
        return invalid();
    }
    // An answer that matches no pending command is ignored without an error, since it may simply
    // come after the timeout has ended the command.
    if (!m_request || m_request->id != *requestID || m_request->session != *sessionID) {
        return {};
    }
    if (*result != "success") {
        setCommandError(QStringLiteral("Playback command failed (%1).").arg(QString::fromStdString(*result)));
    }
    // finishRequest() is not used here because it would set an error even after a success; send()
    // has already cleared the previous one.
    m_request.reset();
    setShowingRequestActivity(false);
    return {};
}

// Tells the stream which connection is the authenticated peer. It must follow each change of
// m_peer while an events task exists, since the stream treats an overflow by that peer differently
// from one by a stranger.
void YouTubeMusicController::trustPeer()
{
    if (m_eventsTask) {
        m_eventsTask->stream->trust(m_peer ? std::optional(m_peer->id()) : std::nullopt);
    }
}

// The common end of a verified token and of a successful pairing. It withdraws any code on offer,
// makes the connection the peer and starts with an empty track until the first report comes.
void YouTubeMusicController::completeAuthentication(const std::shared_ptr<BridgeConnection>& connection,
                                                    int protocol)
{
    setRequiresKeychainAuthorization(false);
    m_authentication.cancelPairing();
    setPairingCode(std::nullopt);
    m_peer = connection;
    trustPeer();
    m_peerProtocol = protocol;
    connection->touch();
    // The new connection counts its reports afresh; keeping the last number would refuse them.
    m_lastSequence = -1;
    clearSnapshot();
    setStatus(statusWaitingForTrack);
    connection->send(WireMessage::encode(BridgeProtocol::serverHello,
                                         {{"status", "authenticated"},
                                          {"connectionId", connection->id()},
                                          {"protocol", protocol},
                                          {"heartbeatSeconds", heartbeatSeconds},
                                          {"maxMessageBytes", BridgeProtocol::maximumMessageBytes}}));
    // Asks the extension to report its session again.
    connection->send(WireMessage::encode(BridgeProtocol::serverResync, Json::object()));
}

// Keeps the track only while the window that send() opens for previous and next is running.
// Without a skip, or after the deadline, it clears the track instead. The deadline is not
// extended, so repeated calls cannot hold a track for longer.
void YouTubeMusicController::retainTransitionSnapshot(SystemClock::time_point now)
{
    if (m_trackTransitionDeadline && now < *m_trackTransitionDeadline && m_snapshot) {
        // The old track stays on screen, but no command can be sent for it.
        MediaSnapshot kept = *m_snapshot;
        kept.capabilities.clear();
        setSnapshot(kept);
        m_isRetainingTransitionSnapshot = true;
        notifyStateChange();
        return;
    }
    clearSnapshot();
}

void YouTubeMusicController::sendError(BridgeConnection& connection, std::string_view code, std::string_view message)
{
    connection.send(WireMessage::encode(BridgeProtocol::serverError, {{"code", code}, {"message", message}}));
}

// MARK: - Commands

void YouTubeMusicController::send(MediaCommand command, const std::string& sessionID)
{
    const auto current = now();
    if (!m_snapshot || m_snapshot->sessionID != sessionID || current - m_snapshot->observedAt > stalenessLimit
        || !m_snapshot->capabilities.contains(command) || !m_peer || m_request) {
        return;
    }
    const std::string requestID = randomUUIDText();
    const YouTubeMusicTiming& timing = m_configuration.timing;
    if (command == MediaCommand::previous || command == MediaCommand::next) {
        m_trackTransitionDeadline = current + trackTransitionWindow;
        // Asks for a check near the end of the window, so that a retained track does not wait for
        // the next maintenance tick.
        QTimer::singleShot(timerMilliseconds(timing.transitionCheckDelay), Qt::PreciseTimer, this,
                           [this] { tick(now()); });
    }
    // handleCommandResult() needs both ids to match before it accepts an answer.
    m_request = PendingRequest{requestID, sessionID, current + commandTimeout};
    setShowingRequestActivity(true);
    setCommandError(std::nullopt);
    m_peer->send(WireMessage::encode(
        BridgeProtocol::serverCommand,
        {{"requestId", requestID}, {"sessionId", sessionID}, {"action", std::string(rawValue(command))}}));
    QTimer::singleShot(timerMilliseconds(timing.commandCheckDelay), Qt::PreciseTimer, this, [this] { tick(now()); });
}

// MARK: - Shared steps

void YouTubeMusicController::finishRequest(const QString& error)
{
    if (m_request) {
        setCommandError(error);
    }
    m_request.reset();
    setShowingRequestActivity(false);
}

// Also closes the transition window, so a later report without a title cannot bring the removed
// track back. onStateChange is called even if there was no track.
void YouTubeMusicController::clearSnapshot()
{
    m_trackTransitionDeadline.reset();
    m_isRetainingTransitionSnapshot = false;
    setSnapshot(std::nullopt);
    notifyStateChange();
}

void YouTubeMusicController::notifyStateChange()
{
    if (onStateChange) {
        onStateChange();
    }
}

// MARK: - Observable setters

void YouTubeMusicController::setEnabled(bool value)
{
    setObserved(this, m_isEnabled, value, &YouTubeMusicController::enabledChanged);
}

void YouTubeMusicController::setSnapshot(const std::optional<MediaSnapshot>& value)
{
    setObserved(this, m_snapshot, value, &YouTubeMusicController::snapshotChanged);
}

void YouTubeMusicController::setStatus(const QString& value)
{
    setObserved(this, m_status, value, &YouTubeMusicController::statusChanged);
}

// Brings the keyring flags in line with a result and returns false only if the keyring cannot keep
// a pairing. A success, and also an error of another kind such as authorizationRequired, clears
// the flags and returns true; the caller must then still look at the result itself. It is a
// template because the results it gets hold different value types.
template <typename Result>
bool YouTubeMusicController::noteKeyring(const Result& result, SavedPairing saved)
{
    const bool unavailable = !result && keepsNoPairing(result.error());
    setKeyringUnavailable(unavailable, unavailable && result.error() == BridgeAuthenticationError::storeUnavailable);
    if (unavailable) {
        // The server stays as it is; only the pairing on offer goes.
        m_authentication.cancelPairing();
        setPairingCode(std::nullopt);
        // A locked keyring may still hold a saved pairing that approval
        // unlocks; only a read knows whether it does.
        if (saved == SavedPairing::read || result.error() != BridgeAuthenticationError::storeLocked) {
            setRequiresKeychainAuthorization(false);
        }
        setStatus(QString::fromStdString(description(result.error())));
    }
    return !unavailable;
}

void YouTubeMusicController::setLacksExtensionIdentity(bool value)
{
    setObserved(this, m_lacksExtensionIdentity, value, &YouTubeMusicController::lacksExtensionIdentityChanged);
}

void YouTubeMusicController::setKeyringUnavailable(bool value, bool missing)
{
    // Worked out before the condition, because || would skip the second assignment when the first
    // had changed something. One signal covers both flags, and the keyring can be marked missing
    // only while it is unavailable.
    const bool missingChanged = assignIfChanged(m_isKeyringMissing, value && missing);
    if (assignIfChanged(m_isKeyringUnavailable, value) || missingChanged) {
        emit keyringUnavailableChanged();
    }
}

void YouTubeMusicController::setRequiresKeychainAuthorization(bool value)
{
    setObserved(this, m_requiresKeychainAuthorization, value,
                &YouTubeMusicController::requiresKeychainAuthorizationChanged);
}

void YouTubeMusicController::setAuthorizingKeychain(bool value)
{
    setObserved(this, m_isAuthorizingKeychain, value, &YouTubeMusicController::authorizingKeychainChanged);
}

void YouTubeMusicController::setPairingCode(const std::optional<QString>& value)
{
    setObserved(this, m_pairingCode, value, &YouTubeMusicController::pairingCodeChanged);
}

void YouTubeMusicController::setShowingRequestActivity(bool value)
{
    setObserved(this, m_isShowingRequestActivity, value, &YouTubeMusicController::requestActivityChanged);
}

void YouTubeMusicController::setCommandError(const std::optional<QString>& value)
{
    setObserved(this, m_commandError, value, &YouTubeMusicController::commandErrorChanged);
}

}  // namespace lirva
