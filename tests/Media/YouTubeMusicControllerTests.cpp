// The YouTube Music controller against a scripted extension over the real
// loopback server: start and stop, pairing, messages, commands and the
// status sentences. Time moves by a hand-set wall clock and short waits.

#include "Media/YouTubeMusicController.hpp"

#include "Media/BridgeEventStream.hpp"

#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"
#include "ControllerFixture.hpp"
#include "ScriptedExtension.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QSignalSpy>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace lirva;
using namespace std::chrono_literals;
using test::ScriptedExtension;
using test::waitUntil;
using Json = nlohmann::json;

namespace {

// The identity of BridgeTestClient's origin.
const QString extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
// Has the length of a real token. Tests put it in the store and in the extension's hello, so the
// two match.
const std::string savedToken(BridgeAuthentication::tokenLength, 'T');

const QString waitingForExtension = QStringLiteral("Waiting for the Chrome extension. Open its popup to connect.");
const QString waitingForTrack = QStringLiteral("Connected. Waiting for a YouTube Music track.");
const QString waitingForReconnect =
    QStringLiteral("Waiting for the extension to reconnect. Check Chrome and extension permissions.");
// A `std::string`, unlike the status texts around it, because it is compared inside JSON received
// by the extension.
const std::string invalidMessageText = "Incompatible or invalid bridge message. Update both Lirva and the extension.";
const QString noKeyring = QStringLiteral(
    "No keyring answers, so Lirva cannot keep the pairing. Start a keyring service such as GNOME "
    "Keyring, then choose Retry.");
const QString keyringLocked = QStringLiteral(
    "The desktop\u2019s keyring is locked, so Lirva cannot keep the pairing. Unlock the keyring, then choose Retry.");
const QString keyringFailed = QStringLiteral(
    "The desktop\u2019s keyring could not keep the pairing. Check that the keyring works, then choose Retry.");
const QString needsApproval =
    QStringLiteral("Saved pairing needs keyring approval. Choose Authorize Saved Pairing, or pair again.");

/// A keyring that cannot keep a pairing: what the token store answers, what
/// the card then says and what the extension is told.
struct KeyringFailure {
    BridgeAuthenticationError error;
    QString status;
    std::string message;
};
// The failures that leave no place for a new pairing. `authorizationRequired` is not among them:
// there a pairing is saved and waits for approval.
const std::array<KeyringFailure, 3> keyringFailures{{
    {BridgeAuthenticationError::storeUnavailable, noKeyring,
     "Lirva cannot keep a pairing: no keyring answers. Start one, then choose Retry in Lirva."},
    {BridgeAuthenticationError::storeLocked, keyringLocked,
     "Lirva cannot keep a pairing: its keyring is locked. Unlock it, then choose Retry in Lirva."},
    {BridgeAuthenticationError::storeFailed, keyringFailed,
     "Lirva cannot keep a pairing: its keyring failed. Check it, then choose Retry in Lirva."},
}};

// The payload of a hello that the controller accepts: its version range includes protocol 2, which
// the server's answers name. Without a token the answer asks for pairing; with the stored token it
// logs the extension in.
Json hello(std::optional<std::string> token = std::nullopt)
{
    Json payload = {{"minVersion", 1},
                    {"maxVersion", 2},
                    {"browser", "chrome"},
                    {"connectorVersion", "1.4.0"},
                    {"instanceId", "instance-1"},
                    {"capabilities", Json::array({"previous", "playPause", "next"})}};
    // Without a token the member is absent altogether, not null.
    if (token) {
        payload["token"] = *token;
    }
    return payload;
}

/// `base` with the members of `changes` put over it.
Json merged(Json base, const Json& changes)
{
    // Members of the same name are replaced and the others stay. With `{"minVersion", 3}` and
    // `{"maxVersion", 5}` over a hello, the browser and the capabilities remain valid, so the
    // version range alone is what gets refused.
    base.update(changes);
    return base;
}

// Every report names the session "tab-1", so a run of them describes one session. On one
// connection the sequence must rise with each report; 5 after 5 is refused. An empty title means
// that no track is selected.
Json sessionReport(int sequence, std::string title = "Song", std::string state = "playing")
{
    return {{"sessionId", "tab-1"},
            {"sequence", sequence},
            {"state", state},
            {"title", title},
            {"artist", "Artist"},
            {"album", "Album"},
            {"trackId", "track-1"},
            {"capabilities", Json::array({"previous", "playPause", "next"})}};
}

/// A port of 127.0.0.1 that nothing listens on right now.
std::uint16_t freePort()
{
    // Port 0 makes the system pick a free port. The acceptor closes on return, so the number can
    // be given to a controller, or probed to show that nothing listens there.
    asio::io_context context;
    asio::ip::tcp::acceptor probe(context, {asio::ip::make_address_v4("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

/// Runs what the controller has posted to the main thread so far, and what
/// that posts in turn (the steps of its start and stop chain).
void runPostedWork()
{
    // Several rounds, because handling one event may post the next. It does not wait for work
    // still running on another thread; `waitUntil` is for that.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::processEvents();
    }
}

bool acceptsConnections(std::uint16_t port)
{
    // The client lives for this expression alone and asks for no upgrade, so the answer is just
    // whether something accepts TCP connections there.
    return test::RawClient(port).isConnected();
}

// Keeps everything around the controller in the test's hands: settings in temporary folders, a
// token store in memory and a clock that moves when `now` is assigned. A test prepares the store,
// makes a controller, plays extensions against its port and reads the status, snapshot and pairing
// code. The server has its own thread and the controller works on the main one, so effects that
// start at the extension are awaited, while many effects of a direct call can be checked at once.
class YouTubeMusicControllerTests : public testing::Test {
protected:
    // Neither enables nor starts the controller. Port 0 lets the system choose, and tests then
    // read `listeningPort`; a fixed port is for tests that bind it again or check that it stays
    // closed.
    std::unique_ptr<YouTubeMusicController> makeController(std::optional<QString> identifier = extensionID,
                                                           quint16 port = 0)
    {
        YouTubeMusicConfiguration configuration;
        configuration.extensionID = std::move(identifier);
        // Reads the fixture's clock at each call, so assigning `now` later moves the controller's
        // time as well. The controller must therefore not outlive the fixture.
        configuration.now = [this] { return now; };
        // Short real intervals, so the controller notices soon that a test has moved the clock.
        configuration.timing = {5ms, 5ms, 5ms};
        // Handed over at this point: a test that changes `serverTiming` must do so before it makes
        // the controller.
        configuration.serverTiming = serverTiming;
        // The settings and the token store are shared, so a test can still change what they answer
        // while the controller runs.
        auto controller = std::make_unique<YouTubeMusicController>(defaults, port, tokens, configuration);
        // Set after construction, so whatever the constructor does is not counted.
        controller->onStateChange = [this] { ++stateChanges; };
        return controller;
    }

    /// Enabled, and listening.
    std::unique_ptr<YouTubeMusicController> makeListening()
    {
        auto controller = makeController();
        // Returns before the server listens, hence the wait. If the store is empty, turning the
        // switch on also opens a pairing; with a saved token it does not.
        controller->enable();
        EXPECT_TRUE(waitUntil([&] { return controller->listeningPort().has_value(); }));
        return controller;
    }

    /// A connected extension that presented the saved token; gives its connection id.
    std::string authenticate(ScriptedExtension& extension)
    {
        EXPECT_TRUE(extension.isOpen());
        // The token store must already hold `savedToken`, or the hello is refused.
        extension.send("client.hello", hello(savedToken));
        const auto accepted = extension.receive("server.hello");
        EXPECT_TRUE(accepted && (*accepted)["status"] == "authenticated") << (accepted ? accepted->dump() : "none");
        // The resync has to be read here. `receive(type)` takes the next message whatever its
        // type, so one left over would make a later call in the test return nothing.
        EXPECT_TRUE(extension.receive("server.resync"));
        // An empty id after a refusal lets the test run on to its own checks without dereferencing
        // an empty value.
        return accepted ? accepted->value("connectionId", "") : "";
    }

    /// An authenticated extension whose playing session is the controller's snapshot.
    std::unique_ptr<ScriptedExtension> playing(YouTubeMusicController& controller)
    {
        // On the heap because the connection has to outlive this function; the caller keeps it for
        // as long as the session should last.
        auto extension = std::make_unique<ScriptedExtension>(*controller.listeningPort());
        authenticate(*extension);
        // Uses sequence 1, so the reports a test sends afterwards start at 2.
        extension->send("client.sessionUpsert", sessionReport(1));
        EXPECT_TRUE(waitUntil([&] { return controller.snapshot().has_value(); }));
        return extension;
    }

    // Declared before `defaults`, whose initializer takes its file from here. Members are
    // destroyed in reverse order, so the folders go last.
    test::TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
    std::shared_ptr<InMemoryBridgeTokenStore> tokens = std::make_shared<InMemoryBridgeTokenStore>();
    // Stands still until a test moves it, which makes limits exact: at 10 s a snapshot is still
    // shown, at 10.001 s it is stale.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
    // Adds up over all the controllers a test makes, so it is compared with an earlier reading,
    // not with a fixed number.
    int stateChanges = 0;
    BridgeTiming serverTiming;
};

TEST_F(YouTubeMusicControllerTests, AMalformedExtensionIdentifierStartsNoServer)
{
    // A word joiner keeps the option's name whole where the line wraps.
    const QString noIdentity = QStringLiteral(
        "This build has no extension identifier, so YouTube Music stays off. Build Lirva with "
        "-\u2060DLIRVA_YOUTUBE_MUSIC_EXTENSION_ID set to the extension\u2019s identifier.");
    // Nothing else listens on this port, so a refused connection below shows that the controller
    // opened no server.
    const std::uint16_t port = freePort();
    // Whatever the keyring says: without an identity nothing else matters.
    tokens->readFailure = BridgeAuthenticationError::storeUnavailable;
    // Each one breaks the form in one way: 31 letters, 33 letters, a letter after "p", a capital
    // letter, and nothing at all. The valid one has 32 letters from "a" to "p".
    for (const QString& identifier : {QStringLiteral("abcdefghijklmnopabcdefghijklmno"),
                                      QStringLiteral("abcdefghijklmnopabcdefghijklmnopa"),
                                      QStringLiteral("abcdefghijklmnopabcdefghijklmnoq"),
                                      QStringLiteral("Abcdefghijklmnopabcdefghijklmnop"), QString()}) {
        SCOPED_TRACE(identifier.toStdString());
        // On in the settings (from a build that had the identity): it still
        // stays off, and says why before anything is pressed.
        defaults->set("youtubeMusicEnabled", true);
        auto controller = makeController(identifier, port);
        EXPECT_TRUE(controller->lacksExtensionIdentity());
        EXPECT_FALSE(controller->isEnabled());
        EXPECT_EQ(controller->status(), noIdentity);

        // The switch does not stay on, and the setting is kept as it was.
        defaults->set("youtubeMusicEnabled", false);
        // The setting is off at this point, so an enable that stored its value in spite of the
        // missing identity would show in the check below.
        controller->enable();
        EXPECT_FALSE(controller->isEnabled());
        EXPECT_FALSE(defaults->boolean("youtubeMusicEnabled"));
        EXPECT_EQ(controller->status(), noIdentity);
        EXPECT_FALSE(controller->isKeyringUnavailable());
        EXPECT_FALSE(controller->pairingCode());
        controller->disable();
        EXPECT_EQ(controller->status(), noIdentity);
        // Retry and Pair Extension change nothing.
        controller->start(false);
        controller->startPairing();
        // A start does its work in posted steps. Without running them, the checks that nothing
        // listens would pass merely because it was too early.
        runPostedWork();
        EXPECT_EQ(controller->status(), noIdentity);
        EXPECT_FALSE(controller->pairingCode());
        EXPECT_FALSE(controller->listeningPort());
        EXPECT_FALSE(acceptsConnections(port));
    }
    // Still zero after all five identifiers: the identity is checked before the keyring is read,
    // so the read failure set above never reaches the status.
    EXPECT_EQ(tokens->readCount, 0);
    // The counterpart: with the valid identifier and the same port the identity is accepted.
    EXPECT_FALSE(makeController(extensionID, port)->lacksExtensionIdentity());
}

TEST_F(YouTubeMusicControllerTests, ATakenPortFailsTheStartAndRetryListensOnceItIsFree)
{
    // Occupies a port for as long as it exists, so the controller's own bind must fail.
    auto holder = std::make_unique<test::RunningServer>();
    const std::uint16_t port = holder->port;
    // Port 0 would let the controller pick any free port, and the start would then succeed.
    ASSERT_NE(port, 0);
    auto controller = makeController(extensionID, port);
    controller->enable();
    ASSERT_TRUE(waitUntil([&] {
        return controller->status()
            == QStringLiteral("Cannot listen on 127.0.0.1:%1. Close the other listener, then Retry.").arg(port);
    }));
    EXPECT_FALSE(controller->listeningPort());

    holder.reset();
    // The controller is still enabled after the failed start, so a plain start is enough to try
    // again.
    controller->start(false);
    ASSERT_TRUE(waitUntil([&] { return controller->listeningPort() == port; }));
    EXPECT_EQ(controller->status(), waitingForExtension);
}

TEST_F(YouTubeMusicControllerTests, StartsAndStopsFormOneChainThatNeverOverlaps)
{
    const std::uint16_t port = freePort();
    auto controller = makeController(extensionID, port);
    // With a saved token the switch opens no pairing, and the client below can log in.
    tokens->token = savedToken;
    controller->start(false);
    EXPECT_FALSE(controller->listeningPort()) << "nothing starts while disabled";

    controller->enable();
    ASSERT_TRUE(waitUntil([&] { return controller->listeningPort() == port; }));
    ScriptedExtension connected(port);
    authenticate(connected);

    // Each restart binds the same port again, so a start that did not wait for
    // the stop before it would fail to listen.
    controller->start(false);
    controller->start(false);
    controller->start(false);
    // The port is withdrawn during the call itself. The old server is closed later, in the posted
    // steps, so nobody is pointed to a port that is about to go.
    EXPECT_FALSE(controller->listeningPort());
    ASSERT_TRUE(waitUntil([&] { return controller->listeningPort() == port; }));
    EXPECT_EQ(controller->status(), waitingForExtension);
    // A restart drops the old connection without sending an error first.
    EXPECT_TRUE(connected.closesWithoutMore());

    controller->disable();
    EXPECT_EQ(controller->status(), "YouTube Music controls are off.");
    EXPECT_FALSE(defaults->boolean("youtubeMusicEnabled"));
    // The status changes at once, but the server closes in a later step, so the closed port is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return !acceptsConnections(port); }));
}

TEST_F(YouTubeMusicControllerTests, TheShownCodePairsTheExtension)
{
    auto controller = makeListening();
    // Listening does not yet mean that a code is shown, so the code is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return controller->pairingCode().has_value(); }));
    EXPECT_EQ(controller->status(), "Enter this code in the extension within two minutes.");
    EXPECT_TRUE(defaults->boolean("youtubeMusicEnabled"));

    ScriptedExtension extension(*controller->listeningPort());
    extension.send("client.hello", hello());
    const auto required = extension.receive("server.hello");
    ASSERT_TRUE(required);
    // Compares the whole payload, so an extra member would fail too: a hello without a token gets
    // no connection id.
    EXPECT_EQ(*required, (Json{{"status", "pairingRequired"},
                               {"protocol", 2},
                               {"heartbeatSeconds", 20},
                               {"maxMessageBytes", 65536}}));

    // The instance id is the one that `hello()` sent on this connection.
    extension.send("client.pair", {{"code", controller->pairingCode()->toStdString()}, {"instanceId", "instance-1"}});
    const auto paired = extension.receive("server.paired");
    ASSERT_TRUE(paired);
    const std::string token = paired->value("token", "");
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(tokens->token, token);
    // The pairing logs the extension in on the same connection: after the token comes a second
    // `server.hello`, with no new hello from the client.
    const auto accepted = extension.receive("server.hello");
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)["status"], "authenticated");
    EXPECT_TRUE((*accepted)["connectionId"].is_string());
    EXPECT_EQ((*accepted)["protocol"], 2);
    EXPECT_EQ(extension.receive("server.resync"), Json::object());
    EXPECT_EQ(controller->status(), waitingForTrack);
    // A code serves one pairing and is withdrawn once it has been used.
    EXPECT_FALSE(controller->pairingCode());

    // Gone and back: the saved token logs the extension in again.
    extension.raw().closeNow();
    // Waits until the controller has noticed the loss, so the status checked after the new login
    // cannot be left over from the first connection.
    ASSERT_TRUE(waitUntil([&] { return controller->status() == waitingForReconnect; }));
    ScriptedExtension again(*controller->listeningPort());
    again.send("client.hello", hello(token));
    const auto reaccepted = again.receive("server.hello");
    ASSERT_TRUE(reaccepted);
    EXPECT_EQ((*reaccepted)["status"], "authenticated");
    // Needs no wait: `receive` runs the main loop before each read, so the controller's handler
    // has returned by the time its answer is read.
    EXPECT_EQ(controller->status(), waitingForTrack);
}

TEST_F(YouTubeMusicControllerTests, AKeyringThatCannotKeepThePairingSaysWhyAndTakesThePairingOffer)
{
    for (const KeyringFailure& failure : keyringFailures) {
        SCOPED_TRACE(failure.status.toStdString());
        // Clears the token so that turning the switch on opens a pairing.
        tokens->token.reset();
        auto controller = makeListening();
        ASSERT_TRUE(waitUntil([&] { return controller->pairingCode().has_value(); }));

        // The code was shown while the keyring could keep a pairing; by the
        // time the pairing is saved it cannot.
        tokens->saveFailure = failure.error;
        tokens->readFailure = failure.error;
        ScriptedExtension extension(*controller->listeningPort());
        extension.send("client.hello", hello());
        ASSERT_TRUE(extension.receive("server.hello"));
        extension.send("client.pair",
                       {{"code", controller->pairingCode()->toStdString()}, {"instanceId", "instance-1"}});
        // The code is the same for all three failures; the message alone tells the extension's
        // user which one it is.
        EXPECT_EQ(extension.receive("server.error"),
                  (Json{{"code", "keychainUnavailable"}, {"message", failure.message}}));
        EXPECT_TRUE(extension.closesWithoutMore());
        EXPECT_EQ(controller->status(), failure.status);
        EXPECT_TRUE(controller->isKeyringUnavailable());
        EXPECT_FALSE(controller->pairingCode()) << "no code is offered that could not be kept";

        // Asking again finds the keyring as it was; once it can keep a
        // pairing, Retry offers pairing again.
        controller->startPairing();
        EXPECT_FALSE(controller->pairingCode());
        EXPECT_EQ(controller->status(), failure.status);
        tokens->saveFailure.reset();
        tokens->readFailure.reset();
        controller->start(false);
        // The keyring is looked at within the call, so the flag is already right here, while the
        // status about the extension comes once the server listens.
        EXPECT_FALSE(controller->isKeyringUnavailable());
        ASSERT_TRUE(waitUntil([&] { return controller->status() == waitingForExtension; }));
        // Retry restores the possibility to pair but shows no code by itself; that takes this
        // call.
        controller->startPairing();
        EXPECT_TRUE(controller->pairingCode());
    }
}

TEST_F(YouTubeMusicControllerTests, EveryCodeOfferAsksWhetherThePairingCouldBeKept)
{
    for (const KeyringFailure& failure : keyringFailures) {
        SCOPED_TRACE(failure.status.toStdString());
        // A saved pairing reads back, so the switch opens no pairing; a new
        // one could not be kept.
        tokens->token = savedToken;
        // The store is shared by all rows, so the failure from the row before has to be cleared,
        // or the switch would start from it.
        tokens->saveFailure.reset();
        auto controller = makeListening();
        ASSERT_TRUE(waitUntil([&] { return controller->status() == waitingForExtension; }));
        tokens->saveFailure = failure.error;
        // Taken just before the call, since turning the switch on may have asked the store as
        // well.
        const int checks = tokens->checkCount;

        controller->startPairing();
        // One question to the store for one offer. An earlier good answer is not reused, which
        // matters because the keyring can be locked at any time.
        EXPECT_EQ(tokens->checkCount, checks + 1);
        EXPECT_FALSE(controller->pairingCode());
        EXPECT_EQ(controller->status(), failure.status);
        EXPECT_TRUE(controller->isKeyringUnavailable());
        EXPECT_TRUE(controller->listeningPort()) << "an extension with the saved token can still connect";

        // Turning the switch on with nothing saved offers the code through
        // the same check.
        tokens->token.reset();
        // The switch offers a code when it is turned on, so it has to go off first.
        controller->disable();
        controller->enable();
        // The offer that follows turning the switch on may come after `enable` has returned,
        // unlike that of `startPairing` above.
        EXPECT_TRUE(waitUntil([&] { return controller->isKeyringUnavailable(); }));
        EXPECT_TRUE(controller->listeningPort());
        EXPECT_FALSE(controller->pairingCode());
        EXPECT_EQ(controller->status(), failure.status);
    }
}

TEST_F(YouTubeMusicControllerTests, ALockedKeyringHoldingAPairingOffersApprovalButNoCode)
{
    // The read failure means that a pairing is saved but needs approval; the save failure means
    // that no new one can be written. Together they set both flags, and the locked keyring decides
    // the status.
    tokens->readFailure = BridgeAuthenticationError::authorizationRequired;
    tokens->saveFailure = BridgeAuthenticationError::storeLocked;
    auto controller = makeController();
    controller->enable();
    // Nothing has run the event loop yet: `enable` looks at the keyring itself before it returns.
    EXPECT_TRUE(controller->requiresKeychainAuthorization());
    EXPECT_TRUE(controller->isKeyringUnavailable());
    EXPECT_EQ(controller->status(), keyringLocked);
    ASSERT_TRUE(waitUntil([&] { return controller->listeningPort().has_value(); }));
    // Gives the steps that follow listening their chance to overwrite the status before it is
    // checked again.
    runPostedWork();
    EXPECT_EQ(controller->status(), keyringLocked) << "the bridge listening is not the news";

    // Pair Extension, Retry and a wake all find it as it is.
    controller->startPairing();
    EXPECT_FALSE(controller->pairingCode());
    EXPECT_TRUE(controller->requiresKeychainAuthorization()) << "approval may still unlock the saved pairing";
    controller->start(false);
    runPostedWork();
    EXPECT_FALSE(controller->pairingCode());
    EXPECT_EQ(controller->status(), keyringLocked);
    EXPECT_TRUE(controller->requiresKeychainAuthorization());

    // Unlocked: the approval status, and pairing is offered again.
    tokens->saveFailure.reset();
    controller->start(false);
    EXPECT_FALSE(controller->isKeyringUnavailable());
    EXPECT_EQ(controller->status(), needsApproval);
    // The start above is a restart, so the new server is waited for before pairing is asked for.
    ASSERT_TRUE(waitUntil([&] { return controller->listeningPort().has_value(); }));
    controller->startPairing();
    // The saved pairing is still unapproved, as the read failure remains set. A new code needs
    // only that a pairing can be written.
    EXPECT_TRUE(controller->pairingCode());
}

TEST_F(YouTubeMusicControllerTests, AStartLooksAtTheKeyringAsTurningTheSwitchOnDoes)
{
    // On at launch: the application starts the bridge without turning the switch.
    defaults->set("youtubeMusicEnabled", true);
    for (const KeyringFailure& failure : keyringFailures) {
        SCOPED_TRACE(failure.status.toStdString());
        tokens->readFailure = failure.error;
        auto controller = makeController();
        // The stored setting is taken over when the controller is built; `enable` is not called in
        // this test.
        ASSERT_TRUE(controller->isEnabled());
        controller->start(false);
        EXPECT_EQ(controller->status(), failure.status);
        EXPECT_TRUE(controller->isKeyringUnavailable());
        runPostedWork();
        // A store that cannot be read keeps the bridge from listening. If it can be read but not
        // written, the bridge listens, since a saved token may still log an extension in.
        EXPECT_FALSE(controller->listeningPort());
        EXPECT_EQ(controller->status(), failure.status);
        controller->startPairing();
        EXPECT_FALSE(controller->pairingCode());
    }

    // A saved pairing that needs approval asks for it at once.
    tokens->readFailure = BridgeAuthenticationError::authorizationRequired;
    auto controller = makeController();
    controller->start(false);
    EXPECT_TRUE(controller->requiresKeychainAuthorization());
    EXPECT_EQ(controller->status(), needsApproval);
    EXPECT_FALSE(controller->isKeyringUnavailable());
    EXPECT_TRUE(waitUntil([&] { return controller->listeningPort().has_value(); }));
    EXPECT_FALSE(controller->pairingCode()) << "a start opens no pairing by itself";
}

TEST_F(YouTubeMusicControllerTests, WrongCodesFailAndTheFifthEndsThePairing)
{
    auto controller = makeListening();
    ASSERT_TRUE(waitUntil([&] { return controller->pairingCode().has_value(); }));
    const QString code = *controller->pairingCode();
    // The code can be any six digits, so the wrong one must be chosen after seeing it: "000000",
    // or "111111" when the code happens to be "000000".
    const std::string wrong = code == "000000" ? "111111" : "000000";

    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // Each wrong code costs the connection, so every attempt needs a new one. The attempts are
        // therefore counted for the pairing, not for a connection.
        ScriptedExtension extension(*controller->listeningPort());
        extension.send("client.hello", hello());
        ASSERT_TRUE(extension.receive("server.hello"));
        extension.send("client.pair", {{"code", wrong}, {"instanceId", "instance-1"}});
        EXPECT_EQ(extension.receive("server.error"),
                  (Json{{"code", "pairingFailed"},
                        {"message", "Code expired, incorrect, or attempts exhausted. Start pairing in Lirva."}}));
        EXPECT_TRUE(extension.closesWithoutMore());
        // Attempts 1 to 4 leave the same code in force; the fifth takes it away.
        if (attempt < 5) {
            EXPECT_EQ(controller->pairingCode(), code);
        }
    }
    EXPECT_FALSE(controller->pairingCode());
    EXPECT_EQ(controller->status(), "Pairing expired or attempts exhausted. Choose Pair Extension.");
    // None of the wrong codes left a token in the store.
    EXPECT_FALSE(tokens->token);
}

TEST_F(YouTubeMusicControllerTests, ATokenThatDoesNotMatchIsRefused)
{
    tokens->token = savedToken;
    auto controller = makeListening();
    EXPECT_FALSE(controller->pairingCode()) << "a saved pairing starts without a code";

    // A token of plausible length with wrong letters, one that is too short, and the number 43 in
    // place of a string. All three get the same answer, so the client does not learn what was
    // wrong with it.
    for (const Json& token : {Json(std::string(43, 'X')), Json("short"), Json(43)}) {
        SCOPED_TRACE(token.dump());
        ScriptedExtension extension(*controller->listeningPort());
        Json payload = hello();
        // Set on the payload directly, because `hello()` takes strings only and one of the tokens
        // is a number.
        payload["token"] = token;
        extension.send("client.hello", payload);
        EXPECT_EQ(extension.receive("server.error"),
                  (Json{{"code", "invalidToken"}, {"message", "Pair again from Lirva Settings."}}));
        EXPECT_TRUE(extension.closesWithoutMore());
    }
}

TEST_F(YouTubeMusicControllerTests, InvalidMessagesAreAnsweredAndClosed)
{
    tokens->token = savedToken;
    auto controller = makeListening();
    // One refused message: `authenticated` and then `before` bring a new connection into the state
    // the case needs, and `type` with `payload` is the message that must be answered with an
    // error.
    struct Case {
        const char* name;
        bool authenticated;
        std::function<void(ScriptedExtension&)> before;
        std::string type;
        Json payload;
    };
    const std::vector<Case> cases{
        {"a second hello", false,
         [](ScriptedExtension& extension) {
             extension.send("client.hello", hello());
             EXPECT_TRUE(extension.receive("server.hello"));
         },
         "client.hello", hello()},
        {"a pair before any hello", false, nullptr, "client.pair",
         Json{{"code", "123456"}, {"instanceId", "instance-1"}}},
        {"a ping with another connection's id", true, nullptr, "client.ping",
         Json{{"connectionId", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}}},
        {"sequences 5 then 5", true,
         [&](ScriptedExtension& extension) {
             // The first report with sequence 5 is valid, and its snapshot is waited for, so the
             // second one is refused for its repeated number and nothing else.
             extension.send("client.sessionUpsert", sessionReport(5));
             EXPECT_TRUE(waitUntil([&] { return controller->snapshot().has_value(); }));
         },
         "client.sessionUpsert", sessionReport(5, "Other")},
        {"a session report before authenticating", false, nullptr, "client.sessionUpsert", sessionReport(1)},
        {"a hello offering only version 3", false, nullptr, "client.hello",
         merged(hello(), {{"minVersion", 3}, {"maxVersion", 5}})},
        {"a hello with four capabilities", false, nullptr, "client.hello",
         merged(hello(), {{"capabilities", Json::array({"next", "next", "next", "next"})}})},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The error closes the connection, so each row opens its own to the same controller, which
        // has to go on serving.
        ScriptedExtension extension(*controller->listeningPort());
        if (row.authenticated) {
            authenticate(extension);
        }
        if (row.before) {
            row.before(extension);
        }
        extension.send(row.type, row.payload);
        EXPECT_EQ(extension.receive("server.error"),
                  (Json{{"code", "invalidMessage"}, {"message", invalidMessageText}}));
        EXPECT_TRUE(extension.closesWithoutMore());
        // Losing a logged-in connection also takes its snapshot away. The wait keeps this late
        // change from reaching into the next row.
        if (row.authenticated) {
            EXPECT_TRUE(waitUntil([&] { return controller->status() == waitingForReconnect; }));
            EXPECT_FALSE(controller->snapshot());
        }
    }
}

TEST_F(YouTubeMusicControllerTests, APingIsAnsweredWithTheConnectionID)
{
    tokens->token = savedToken;
    auto controller = makeListening();
    ScriptedExtension extension(*controller->listeningPort());
    const std::string id = authenticate(extension);
    extension.send("client.ping", {{"connectionId", id}});
    // The answer repeats the id from the login. A ping with a different id counts as an invalid
    // message, as the cases above show.
    EXPECT_EQ(extension.receive("server.pong"), (Json{{"connectionId", id}}));
}

TEST_F(YouTubeMusicControllerTests, ASessionReportBecomesTheSnapshot)
{
    tokens->token = savedToken;
    auto controller = makeListening();
    // Read after the start, which may report changes of its own, so the increase below comes from
    // the session.
    const int changesBefore = stateChanges;
    auto extension = playing(*controller);
    const MediaSnapshot& snapshot = *controller->snapshot();
    EXPECT_EQ(snapshot.source, MediaSourceID::youtubeMusic);
    EXPECT_EQ(snapshot.sessionID, "tab-1");
    EXPECT_EQ(snapshot.title, "Song");
    EXPECT_EQ(snapshot.playbackState, MediaPlaybackState::playing);
    EXPECT_EQ(controller->status(), "YouTube Music connected.");
    EXPECT_GT(stateChanges, changesBefore);

    // The empty title takes the snapshot away although the state still says "playing"; the
    // connection itself stays.
    extension->send("client.sessionUpsert", sessionReport(2, "", "playing"));
    ASSERT_TRUE(waitUntil([&] { return !controller->snapshot(); }));
    EXPECT_EQ(controller->status(), "Connected. Select a track in YouTube Music.");

    extension->send("client.sessionUpsert", sessionReport(3));
    ASSERT_TRUE(waitUntil([&] { return controller->snapshot().has_value(); }));
    extension->send("client.sessionRemove", {{"sessionId", "tab-1"}, {"reason", "closed"}});
    ASSERT_TRUE(waitUntil([&] { return !controller->snapshot(); }));
    // After a removal the status waits for a track to appear, whereas an empty title asks the user
    // to select one.
    EXPECT_EQ(controller->status(), waitingForTrack);
}

TEST_F(YouTubeMusicControllerTests, ASnapshotOlderThanTenSecondsGoesStale)
{
    tokens->token = savedToken;
    auto controller = makeListening();
    auto extension = playing(*controller);

    now = now.addSecs(10);
    // Real time in which the controller checks its clock several times; the snapshot must survive
    // at exactly ten seconds.
    test::spin(30);
    EXPECT_TRUE(controller->snapshot()) << "ten seconds is not yet stale";
    now = now.addMSecs(1);
    ASSERT_TRUE(waitUntil([&] { return !controller->snapshot(); }));
    EXPECT_EQ(controller->status(), "YouTube Music is stale. Reload the tab or check extension permissions.");
}

TEST_F(YouTubeMusicControllerTests, NextSendsACommandThatEndsByItsResultOrItsDeadline)
{
    // A row with a `result` ends the command through the extension's answer; one without leaves
    // the controller to give up by its clock.
    struct Case {
        const char* name;
        /// The extension's answer; none leaves the deadline to pass.
        std::optional<std::string> result;
        std::optional<QString> commandError;
    };
    // "timeout" as a result is the extension's own report and is named in the error. Hearing
    // nothing leads to a different sentence.
    for (const Case& row : {Case{"success", "success", std::nullopt},
                            Case{"timeout", "timeout", QStringLiteral("Playback command failed (timeout).")},
                            Case{"no answer", std::nullopt,
                                 QStringLiteral("Playback command timed out. Try again.")}}) {
        SCOPED_TRACE(row.name);
        tokens->token = savedToken;
        auto controller = makeListening();
        auto extension = playing(*controller);

        controller->send(MediaCommand::next, "tab-1");
        const auto command = extension->receive("server.command");
        ASSERT_TRUE(command);
        EXPECT_EQ((*command)["action"], "next");
        EXPECT_EQ((*command)["sessionId"], "tab-1");
        const std::string requestID = command->value("requestId", "");
        EXPECT_FALSE(requestID.empty());
        // The activity shows from the moment the command is out until its result or deadline.
        EXPECT_TRUE(controller->isShowingRequestActivity());

        // One command at a time.
        controller->send(MediaCommand::playPause, "tab-1");
        // Leaves time for the second command to go out if it were not held back; the last check of
        // the row would then receive it.
        test::spin(20);

        if (row.result) {
            // Answers a request that was never made. If it ended the command, the "failed" in it
            // would show up in `commandError`.
            extension->send("client.commandResult",
                            {{"requestId", "another"}, {"sessionId", "tab-1"}, {"result", "failed"}});
            extension->send("client.commandResult",
                            {{"requestId", requestID}, {"sessionId", "tab-1"}, {"result", *row.result}});
        } else {
            // Real time passes but `now` stands still, so the deadline must not come any nearer.
            test::spin(20);
            EXPECT_TRUE(controller->isShowingRequestActivity()) << "the deadline is 2 s away";
            // The deadline counts as reached at exactly two seconds, while a snapshot goes stale
            // only after more than ten.
            now = now.addSecs(2);
        }
        ASSERT_TRUE(waitUntil([&] { return !controller->isShowingRequestActivity(); }));
        EXPECT_EQ(controller->commandError(), row.commandError);
        // This overload takes a time and accepts any message, so whatever the server might still
        // send would fail the check.
        EXPECT_FALSE(extension->receive(200ms)) << "no second command was sent";
    }
}

TEST_F(YouTubeMusicControllerTests, AfterNextTheOldTrackStaysForThreeSecondsWithoutCommands)
{
    tokens->token = savedToken;
    auto controller = makeListening();
    auto extension = playing(*controller);
    controller->send(MediaCommand::next, "tab-1");
    ASSERT_TRUE(extension->receive("server.command"));

    // The player is between tracks: the old one stays on screen, without commands.
    extension->send("client.sessionUpsert", sessionReport(2, "", "buffering"));
    // The snapshot is meant to stay, so it cannot show that the report was handled; the status
    // does.
    ASSERT_TRUE(waitUntil([&] { return controller->status() == "Connected. Select a track in YouTube Music."; }));
    ASSERT_TRUE(controller->snapshot());
    EXPECT_EQ(controller->snapshot()->title, "Song");
    EXPECT_TRUE(controller->snapshot()->capabilities.empty());

    // Three seconds end the wait for the next track. The snapshot is far younger than the ten
    // seconds after which it would go stale, so that rule is not what removes it.
    now = now.addSecs(3);
    ASSERT_TRUE(waitUntil([&] { return !controller->snapshot(); }));
}

std::filesystem::path wsClientFolder()
{
    // The path comes from the build as a macro.
    return LIRVA_WS_CLIENT_FOLDER;
}

TEST_F(YouTubeMusicControllerTests, LocalClientsThatFloodTheBridgeLoseOnlyTheirOwnConnections)
{
    ASSERT_TRUE(std::filesystem::exists(wsClientFolder() / "node_modules" / "ws" / "package.json"))
        << "The npm package ws is missing; scripts/install-deps installs it.";
    tokens->token = savedToken;
    auto controller = makeListening();
    const std::uint16_t port = *controller->listeningPort();
    // Logged in before the flood starts, so the test can show that a paired connection survives
    // what others send.
    auto extension = playing(*controller);

    // Two unauthenticated clients, both connected, send forty 60 KB messages
    // each while the main thread reads none of them: together they overfill
    // the stream, and the one holding more of it is closed.
    const std::string command = "node '" + (wsClientFolder() / "flood.mjs").string() + "' ws://127.0.0.1:"
                                + std::to_string(port) + "/v1/extension '" + std::string(test::extensionOrigin)
                                + "' 40 2 2>&1";
    // The flood comes from another process. The command joins its error output to its normal
    // output, so failure messages also end up in `output`.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    // Reading blocks the main thread until the client has finished. That is what keeps the
    // controller from emptying the stream, so running the event loop here would undo the test.
    while (const std::size_t length = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), length);
    }
    // Waits for the process and gives its exit status, so a client that could not run or failed is
    // noticed here, with its output.
    EXPECT_EQ(::pclose(pipe), 0) << output;
    EXPECT_TRUE(output.starts_with("open\n")) << output;
    // The leading line break makes the match start at a line, so the word inside some other
    // message does not count.
    EXPECT_TRUE(output.find("\nclosed ") != std::string::npos) << output;
    EXPECT_TRUE(output.find("\npong\n") != std::string::npos) << "the other one keeps its connection\n" << output;

    // The bridge stays up, and the paired extension goes on as before.
    extension->send("client.sessionUpsert", sessionReport(2, "After the flood"));
    // The wait runs the main loop again, so the controller can work through what has piled up and
    // reach this report.
    ASSERT_TRUE(waitUntil([&] { return controller->snapshot() && controller->snapshot()->title == "After the flood"; }))
        << controller->status().toStdString();
    EXPECT_EQ(controller->listeningPort(), port);
    EXPECT_TRUE(acceptsConnections(port));
    EXPECT_TRUE(extension->raw().pingPong());
}

TEST_F(YouTubeMusicControllerTests, TheAuthenticatedExtensionFloodingTheBridgeStopsIt)
{
    // No limit of frames a second: the stream is what fills.
    serverTiming.rateWindow = 1ns;
    tokens->token = savedToken;
    // Made after the rate window is set, because `makeController` hands the timing over as it
    // stands.
    auto controller = makeListening();
    const std::uint16_t port = *controller->listeningPort();
    auto extension = playing(*controller);

    // The main thread's loop does not run until all of them are in.
    for (std::size_t message = 0; message <= BridgeEventStream::capacity; ++message) {
        // The loop includes `capacity` itself, so it sends `capacity + 1` messages. `raw()`
        // bypasses `receive`, which would run the main loop and let the controller take messages
        // out.
        extension->raw().sendFrame(WebSocketOpcode::text, "{}");
    }
    // The answer to a ping shows the server read every frame before it; the
    // close that the full stream asked for may come just after it.
    extension->raw().pingPong();

    // A flood from clients that are not logged in costs them their own connections; one from the
    // paired extension stops the whole bridge until the user chooses Retry.
    ASSERT_TRUE(waitUntil([&] {
        return controller->status() == "The extension sent too much data. Choose Retry to reconnect.";
    }));
    EXPECT_FALSE(extension->raw().pingPong()) << "its connection is closed";
    EXPECT_FALSE(controller->listeningPort());
    EXPECT_TRUE(waitUntil([&] { return !acceptsConnections(port); }));
}

/// A token store whose saved token needs the user's approval until it is read asking the user.
class ApprovalTokenStore final : public BridgeTokenStoring {
public:
    explicit ApprovalTokenStore(std::string token)
        : m_token(std::move(token))
    {
    }

    tl::expected<std::optional<std::string>, BridgeAuthenticationError> readToken() override
    {
        // The approving read comes from another thread than the test's own calls, so every access
        // to the members takes the lock.
        const std::lock_guard guard(m_mutex);
        if (!m_approved) {
            return tl::make_unexpected(BridgeAuthenticationError::authorizationRequired);
        }
        return m_token;
    }

    // Plays a user who agrees at once. It counts the call and notes its thread, so the test can
    // check that it was asked once and away from the main thread.
    tl::expected<std::optional<std::string>, BridgeAuthenticationError> readTokenAskingUser() override
    {
        const std::lock_guard guard(m_mutex);
        ++m_asked;
        m_askedOn = std::this_thread::get_id();
        // The approval lasts: from here on `readToken` gives the token too, which the controller
        // needs when it starts again.
        m_approved = true;
        return m_token;
    }

    // Saving none clears the token; the approval stays as it was.
    tl::expected<void, BridgeAuthenticationError> saveToken(const std::optional<std::string>& token) override
    {
        const std::lock_guard guard(m_mutex);
        m_token = token;
        return {};
    }

    int asked() const
    {
        const std::lock_guard guard(m_mutex);
        return m_asked;
    }
    std::thread::id askedOn() const
    {
        const std::lock_guard guard(m_mutex);
        return m_askedOn;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::optional<std::string> m_token;
    bool m_approved = false;
    int m_asked = 0;
    // Holds the id of no thread until the user is asked, and that differs from the main thread's
    // id as well. A comparison means something only together with `asked()`.
    std::thread::id m_askedOn;
};

TEST_F(YouTubeMusicControllerTests, ASavedPairingThatNeedsApprovalIsAuthorizedOffTheMainThread)
{
    auto store = std::make_shared<ApprovalTokenStore>(savedToken);
    // Built by hand because `makeController` passes the fixture's own store, which is of another
    // type.
    YouTubeMusicConfiguration configuration;
    configuration.extensionID = extensionID;
    configuration.now = [this] { return now; };
    YouTubeMusicController controller(defaults, 0, store, configuration);

    controller.enable();
    EXPECT_TRUE(controller.requiresKeychainAuthorization());
    EXPECT_EQ(controller.status(), needsApproval);
    ASSERT_TRUE(waitUntil([&] { return controller.listeningPort().has_value(); }));
    EXPECT_FALSE(controller.pairingCode()) << "a saved pairing was found, so no new pairing opens";

    // The extension's token cannot be checked yet; its connection stays.
    ScriptedExtension waiting(*controller.listeningPort());
    waiting.send("client.hello", hello(savedToken));
    // This error does not end the connection, unlike a wrong token: the token may turn out to be
    // right once the saved one can be read.
    EXPECT_EQ(waiting.receive("server.error"),
              (Json{{"code", "keychainUnavailable"},
                    {"message", "Approve the saved pairing in Lirva Settings, then Reconnect."}}));
    EXPECT_EQ(controller.status(), needsApproval);

    controller.authorizeSavedPairing();
    // A second call while the first is under way must not prompt again; the count of one below
    // checks that.
    controller.authorizeSavedPairing();
    EXPECT_TRUE(controller.isAuthorizingKeychain());
    EXPECT_EQ(controller.status(), QStringLiteral("Approve Lirva’s pairing item in the keyring prompt."));
    EXPECT_FALSE(controller.listeningPort()) << "the bridge stops while the user decides";
    EXPECT_TRUE(waiting.closesWithoutMore());

    // The wait also runs the main loop, through which the outcome from the other thread reaches
    // the controller.
    ASSERT_TRUE(waitUntil([&] { return !controller.isAuthorizingKeychain(); }));
    EXPECT_EQ(store->asked(), 1);
    EXPECT_NE(store->askedOn(), std::this_thread::get_id());
    EXPECT_FALSE(controller.requiresKeychainAuthorization());
    ASSERT_TRUE(waitUntil([&] { return controller.listeningPort().has_value(); }));

    // The first connection went with the stopped bridge, so the extension has to come back on the
    // new port.
    ScriptedExtension extension(*controller.listeningPort());
    extension.send("client.hello", hello(savedToken));
    const auto accepted = extension.receive("server.hello");
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)["status"], "authenticated");
}

TEST_F(YouTubeMusicControllerTests, AnApprovalThatFindsAKeyringUnableToKeepThePairingSaysWhy)
{
    for (const KeyringFailure& failure : keyringFailures) {
        SCOPED_TRACE(failure.status.toStdString());
        // With this failure `enable` finds a pairing to approve; the failure is exchanged below,
        // before the approving read takes place.
        tokens->readFailure = BridgeAuthenticationError::authorizationRequired;
        auto controller = makeController();
        controller->enable();
        ASSERT_TRUE(controller->requiresKeychainAuthorization());

        // The approved read finds nothing, and no new pairing could be kept.
        tokens->readFailure = failure.error;
        controller->authorizeSavedPairing();
        // Allows up to 30 seconds, since the read runs on another thread.
        ASSERT_TRUE(waitUntil([&] { return !controller->isAuthorizingKeychain(); }, 30000));
        EXPECT_EQ(controller->status(), failure.status);
        EXPECT_TRUE(controller->isKeyringUnavailable());
        // The read found nothing that could be approved, so approval is no longer offered.
        EXPECT_FALSE(controller->requiresKeychainAuthorization());
    }
}

TEST_F(YouTubeMusicControllerTests, ForgettingRevokesTheExtensionAndRestarts)
{
    tokens->token = savedToken;
    auto controller = makeListening();
    ScriptedExtension extension(*controller->listeningPort());
    authenticate(extension);

    // Sent with an empty payload: the logged-in connection itself says which pairing is meant.
    extension.send("client.forget");
    EXPECT_EQ(extension.receive("server.error"),
              (Json{{"code", "revoked"}, {"message", "Pairing forgotten. Connect again with a new code."}}));
    EXPECT_TRUE(extension.closesWithoutMore());
    EXPECT_FALSE(tokens->token);
    // Forgetting restarts the bridge, so the port has to be waited for again.
    ASSERT_TRUE(waitUntil([&] { return controller->listeningPort().has_value(); }));
    // No code is opened by this restart: the status waits for an extension and does not ask for a
    // code to be entered.
    EXPECT_EQ(controller->status(), waitingForExtension);
}

TEST_F(YouTubeMusicControllerTests, ForgettingSaysWhyItCouldNotAndOffersNothingToUnlockWithoutAKeyring)
{
    const struct Case {
        BridgeAuthenticationError error;
        QString status;
        bool missing;
    } cases[] = {
        // No keyring at all: the card says so as a start does, and nothing
        // is left to forget or unlock until one answers.
        {BridgeAuthenticationError::storeUnavailable, noKeyring, true},
        {BridgeAuthenticationError::storeLocked,
         QStringLiteral("Cannot remove the pairing from the keyring. Unlock your keyring and retry."), false},
        {BridgeAuthenticationError::storeFailed,
         QStringLiteral("Cannot remove the pairing from the keyring. Check that the keyring works, then retry."),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        // A new store for each case. It must be in place before the controller is made, which
        // takes whatever `tokens` points to at that moment.
        tokens = std::make_shared<InMemoryBridgeTokenStore>();
        tokens->token = savedToken;
        auto controller = makeListening();
        EXPECT_FALSE(controller->isKeyringMissing());
        // Opens a code next to the saved pairing, so the checks below can tell whether a failed
        // forget takes the offer away.
        controller->startPairing();
        ASSERT_TRUE(controller->pairingCode());

        // Only writing fails. Forgetting has to write to the store, while the saved token can
        // still be read.
        tokens->saveFailure = c.error;
        controller->forgetPairing();
        EXPECT_EQ(controller->status(), c.status);
        EXPECT_EQ(controller->isKeyringMissing(), c.missing);
        EXPECT_EQ(controller->isKeyringUnavailable(), c.missing);
        // A missing keyring withdraws the offered code; one that is locked or failing leaves it in
        // place.
        EXPECT_EQ(controller->pairingCode().has_value(), !c.missing);
        // A removal that failed must leave the saved token untouched.
        EXPECT_EQ(tokens->token, savedToken);

        // A keyring that answers again: Retry finds the pairing, and Forget
        // removes it.
        tokens->saveFailure.reset();
        controller->start(false);
        EXPECT_FALSE(controller->isKeyringMissing());
        EXPECT_FALSE(controller->isKeyringUnavailable());
        controller->forgetPairing();
        EXPECT_FALSE(tokens->token);
    }
}

TEST_F(YouTubeMusicControllerTests, OnlyAKeyringThatDoesNotAnswerAtAllCountsAsMissing)
{
    for (const KeyringFailure& failure : keyringFailures) {
        SCOPED_TRACE(failure.status.toStdString());
        tokens->readFailure = failure.error;
        auto controller = makeController();
        // Set up before `enable`, so the first change is counted too.
        QSignalSpy changed(controller.get(), &YouTubeMusicController::keyringUnavailableChanged);
        controller->enable();
        EXPECT_EQ(controller->status(), failure.status);
        EXPECT_TRUE(controller->isKeyringUnavailable());
        // All three failures make the keyring unavailable, but it is missing only when nothing
        // answers. A locked or failing one exists and can be put right.
        EXPECT_EQ(controller->isKeyringMissing(), failure.error == BridgeAuthenticationError::storeUnavailable);
        // One signal when the keyring becomes unavailable and a second when it is usable again, so
        // the count after the recovery is 2.
        EXPECT_EQ(changed.count(), 1);
        tokens->readFailure.reset();
        controller->start(false);
        EXPECT_FALSE(controller->isKeyringUnavailable());
        EXPECT_FALSE(controller->isKeyringMissing());
        EXPECT_EQ(changed.count(), 2);
        controller->disable();
        // Lets the steps of the stop run before the controller is destroyed at the end of the
        // pass.
        runPostedWork();
    }
}

TEST_F(YouTubeMusicControllerTests, PairingAgainLetsTheConnectedExtensionGo)
{
    tokens->token = savedToken;
    auto controller = makeListening();
    auto extension = playing(*controller);

    controller->startPairing();
    // The code is there and the snapshot gone before the event loop has run, so the card changes
    // at once, ahead of the message to the extension.
    EXPECT_TRUE(controller->pairingCode());
    EXPECT_FALSE(controller->snapshot());
    EXPECT_EQ(extension->receive("server.error"),
              (Json{{"code", "pairingRequested"},
                    {"message", "A new pairing was requested in Lirva. Your saved connection remains available if "
                                "pairing is cancelled."}}));
    EXPECT_TRUE(extension->closesWithoutMore());
}

TEST_F(YouTubeMusicControllerTests, AnUnusedCodeExpiresAtTheNextTick)
{
    auto controller = makeListening();
    ASSERT_TRUE(waitUntil([&] { return controller->pairingCode().has_value(); }));
    // The code lasts two minutes and counts as expired at exactly 120 s. No extension connects
    // here; the controller finds this out by itself.
    now = now.addSecs(120);
    ASSERT_TRUE(waitUntil([&] { return !controller->pairingCode(); }));
    // A different sentence from the one after five wrong codes, so the user can tell time running
    // out from failed attempts.
    EXPECT_EQ(controller->status(), "Pairing expired. Start pairing again.");
}

TEST(YouTubeMusicAppControllerTests, TheAppStartsTheBridgeWhenEnabledAndShowsItsSession)
{
    test::ControllerFixture fixture;
    // Stored before the application is built, as when the switch was left on in an earlier run.
    fixture.defaults->set("youtubeMusicEnabled", true);
    auto tokens = std::make_shared<InMemoryBridgeTokenStore>();
    tokens->token = savedToken;
    YouTubeMusicConfiguration configuration;
    configuration.extensionID = extensionID;
    configuration.now = [&fixture] { return fixture.now; };
    // Put in place before `makeController`, so the application works with a bridge that uses the
    // test's token store and clock.
    fixture.youtubeMusic = std::make_shared<YouTubeMusicController>(fixture.defaults, 0, tokens, configuration);
    const auto store = fixture.openStore();
    auto app = fixture.makeController();
    app->configure(store->mainContext());
    app->start();
    YouTubeMusicController& youtubeMusic = app->youtubeMusic();
    ASSERT_TRUE(waitUntil([&] { return youtubeMusic.listeningPort().has_value(); }));

    ScriptedExtension extension(*youtubeMusic.listeningPort());
    extension.send("client.hello", hello(savedToken));
    // The resync that follows the login stays unread; nothing else is received on this connection,
    // so it gets in nobody's way.
    ASSERT_TRUE(extension.receive("server.hello"));
    extension.send("client.sessionUpsert", sessionReport(1));
    // The session has to pass from the bridge to the application's media state, so that is what is
    // waited for, not the controller's snapshot.
    ASSERT_TRUE(waitUntil([&] { return app->media().active().has_value(); }));
    EXPECT_EQ(app->media().active()->source, MediaSourceID::youtubeMusic);
    EXPECT_EQ(app->media().active()->title, "Song");

    extension.send("client.sessionRemove", {{"sessionId", "tab-1"}, {"reason", "closed"}});
    EXPECT_TRUE(waitUntil([&] { return !app->media().active(); }));

    // Going to sleep withdraws the port within the call. Waking starts the bridge again without
    // the user, and the new port is waited for.
    fixture.systemEvents->send(SystemEventsObserving::Event::willSleep);
    EXPECT_FALSE(youtubeMusic.listeningPort());
    fixture.systemEvents->send(SystemEventsObserving::Event::didWake);
    EXPECT_TRUE(waitUntil([&] { return youtubeMusic.listeningPort().has_value(); }));
}

}  // namespace
