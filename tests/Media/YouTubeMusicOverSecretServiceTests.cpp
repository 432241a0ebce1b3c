// The YouTube Music controller keeping its pairing in a real Secret Service:
// gnome-keyring on a private session bus, locked as the session bus leaves
// it, locked while a code is shown or while it holds a saved pairing, gone
// while the bridge runs, and no Secret Service at all when the application
// starts with YouTube Music on. The extension is played by the test over the
// real loopback bridge.

#include "Media/YouTubeMusicController.hpp"

#include "Defaults/DefaultsStore.hpp"
#include "Media/BridgeKeychain.hpp"
#include "Secrets/SecretStore.hpp"

#include "ControllerFixture.hpp"
#include "PrivateKeyring.hpp"
#include "PrivateSessionBus.hpp"
#include "ScriptedExtension.hpp"
#include "TemporaryXdgFolders.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace lirva;
using lirva::test::PrivateKeyring;
using lirva::test::PrivateSessionBus;
using lirva::test::ScriptedExtension;
using lirva::test::SessionBusAddress;
using lirva::test::waitUntil;
using Json = nlohmann::json;

namespace {

constexpr int patienceMs = 30000;

const QString extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
const QString keyringLocked = QStringLiteral(
    "The desktop\u2019s keyring is locked, so Lirva cannot keep the pairing. Unlock the keyring, then choose Retry.");
const QString noKeyring = QStringLiteral(
    "No keyring answers, so Lirva cannot keep the pairing. Start a keyring service such as GNOME "
    "Keyring, then choose Retry.");

Json hello()
{
    return {{"minVersion", 1},
            {"maxVersion", 2},
            {"browser", "chrome"},
            {"connectorVersion", "1.4.0"},
            {"instanceId", "instance-1"},
            {"capabilities", Json::array({"previous", "playPause", "next"})}};
}

/// The payload of the next message when it is of `type`; the keyring's
/// answers may take a while on a busy machine.
std::optional<Json> receive(ScriptedExtension& extension, std::string_view type)
{
    std::optional<Json> message = extension.receive(std::chrono::milliseconds(patienceMs));
    if (!message || !message->is_object() || message->value("type", "") != type) {
        return std::nullopt;
    }
    return (*message)["payload"];
}

/// The controller over the application's keychain, on a session bus of the
/// test's own (with a keyring only when the test starts one).
class YouTubeMusicOverSecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString(); }

    /// Starts gnome-keyring on the bus; false (the test skips) where it is not installed.
    bool startKeyring(PrivateKeyring::Login login)
    {
        keyring = std::make_unique<PrivateKeyring>(bus, login);
        if (!keyring->isInstalled()) {
            return false;
        }
        EXPECT_TRUE(keyring->isRunning()) << keyring->errorString().toStdString();
        return true;
    }

    std::unique_ptr<YouTubeMusicController> makeController()
    {
        YouTubeMusicConfiguration configuration;
        configuration.extensionID = extensionID;
        auto keychain = std::make_shared<BridgeKeychain>(std::make_shared<SecretStore>(), defaults);
        return std::make_unique<YouTubeMusicController>(defaults, 0, std::move(keychain), configuration);
    }

    PrivateSessionBus bus;
    SessionBusAddress address{bus.address()};
    std::unique_ptr<PrivateKeyring> keyring;
    test::TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
};

TEST_F(YouTubeMusicOverSecretServiceTest, ALockedLoginKeyringOffersNoCodeAndSaysToUnlockIt)
{
    if (!startKeyring(PrivateKeyring::Login::locked)) {
        GTEST_SKIP() << keyring->errorString().toStdString();
    }
    auto controller = makeController();
    controller->enable();
    EXPECT_EQ(controller->status().toStdString(), keyringLocked.toStdString());
    EXPECT_TRUE(controller->isKeyringUnavailable());
    EXPECT_FALSE(controller->pairingCode());

    // Pair Extension and Retry look again and find it still locked.
    controller->startPairing();
    controller->start(false);
    EXPECT_EQ(controller->status().toStdString(), keyringLocked.toStdString());
    EXPECT_FALSE(controller->pairingCode());
}

TEST_F(YouTubeMusicOverSecretServiceTest, AKeyringLockedWhileTheCodeShowsFailsThePairingWithTheKeyringSentence)
{
    if (!startKeyring(PrivateKeyring::Login::unlocked)) {
        GTEST_SKIP() << keyring->errorString().toStdString();
    }
    auto controller = makeController();
    controller->enable();
    ASSERT_TRUE(waitUntil([&] { return controller->pairingCode().has_value(); }, patienceMs))
        << controller->status().toStdString();
    const std::string code = controller->pairingCode()->toStdString();

    ASSERT_TRUE(keyring->lockLogin()) << keyring->errorString().toStdString();
    ScriptedExtension extension(*controller->listeningPort());
    ASSERT_TRUE(extension.isOpen());
    extension.send("client.hello", hello());
    ASSERT_TRUE(receive(extension, "server.hello"));
    extension.send("client.pair", {{"code", code}, {"instanceId", "instance-1"}});
    EXPECT_EQ(receive(extension, "server.error"),
              (Json{{"code", "keychainUnavailable"},
                    {"message", "Lirva cannot keep a pairing: its keyring is locked. Unlock it, then choose Retry in "
                                "Lirva."}}));
    EXPECT_TRUE(extension.closesWithoutMore(std::chrono::milliseconds(patienceMs)));
    EXPECT_EQ(controller->status().toStdString(), keyringLocked.toStdString());
    EXPECT_TRUE(controller->isKeyringUnavailable());
    EXPECT_FALSE(controller->pairingCode());
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(BridgeKeychain::accountKey)));
}

TEST_F(YouTubeMusicOverSecretServiceTest, ALockedKeyringHoldingAPairingOffersApprovalButNoCode)
{
    if (!startKeyring(PrivateKeyring::Login::unlocked)) {
        GTEST_SKIP() << keyring->errorString().toStdString();
    }
    ASSERT_TRUE(BridgeKeychain(std::make_shared<SecretStore>(), defaults).saveToken(std::string(43, 'T')));
    ASSERT_TRUE(keyring->lockLogin()) << keyring->errorString().toStdString();

    auto controller = makeController();
    controller->enable();
    EXPECT_TRUE(controller->requiresKeychainAuthorization());
    EXPECT_TRUE(controller->isKeyringUnavailable());
    EXPECT_EQ(controller->status().toStdString(), keyringLocked.toStdString());
    ASSERT_TRUE(waitUntil([&] { return controller->listeningPort().has_value(); }, patienceMs));

    // Pair Extension and Retry (as on waking) find it locked: no code.
    controller->startPairing();
    EXPECT_FALSE(controller->pairingCode());
    controller->start(false);
    ASSERT_TRUE(waitUntil([&] { return controller->listeningPort().has_value(); }, patienceMs));
    controller->startPairing();
    EXPECT_FALSE(controller->pairingCode());
    EXPECT_EQ(controller->status().toStdString(), keyringLocked.toStdString());
    EXPECT_TRUE(controller->requiresKeychainAuthorization());
}

TEST_F(YouTubeMusicOverSecretServiceTest, AKeyringThatGoesAwayTakesThePairingOfferWithIt)
{
    if (!startKeyring(PrivateKeyring::Login::unlocked)) {
        GTEST_SKIP() << keyring->errorString().toStdString();
    }
    auto controller = makeController();
    controller->enable();
    ASSERT_TRUE(waitUntil([&] { return controller->pairingCode().has_value(); }, patienceMs))
        << controller->status().toStdString();

    // No Secret Service on the bus any more.
    keyring.reset();
    controller->startPairing();
    EXPECT_FALSE(controller->pairingCode());
    EXPECT_EQ(controller->status().toStdString(), noKeyring.toStdString());
    EXPECT_TRUE(controller->isKeyringUnavailable());

    // An extension with a token is told that no keyring answers.
    ScriptedExtension extension(*controller->listeningPort());
    ASSERT_TRUE(extension.isOpen());
    Json withToken = hello();
    withToken["token"] = std::string(43, 'T');
    extension.send("client.hello", withToken);
    EXPECT_EQ(receive(extension, "server.error"),
              (Json{{"code", "keychainUnavailable"},
                    {"message", "Lirva cannot keep a pairing: no keyring answers. Start one, then choose Retry in "
                                "Lirva."}}));
    EXPECT_EQ(controller->status().toStdString(), noKeyring.toStdString());
    EXPECT_FALSE(controller->pairingCode());
}

TEST_F(YouTubeMusicOverSecretServiceTest, OnAtLaunchWithoutAKeyringSaysSoBeforeAnyPress)
{
    defaults->set(QStringLiteral("youtubeMusicEnabled"), true);
    auto controller = makeController();
    // What the application does at launch when YouTube Music is on.
    controller->start(false);
    EXPECT_EQ(controller->status().toStdString(), noKeyring.toStdString());
    EXPECT_TRUE(controller->isKeyringUnavailable());
    EXPECT_FALSE(controller->pairingCode());
    EXPECT_FALSE(controller->listeningPort());
}

}  // namespace
