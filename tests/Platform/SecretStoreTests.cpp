// The secret store and the bridge's keychain against a real Secret Service:
// gnome-keyring on a private session bus, its keyrings in a temporary home.

#include "Defaults/DefaultsStore.hpp"
#include "Media/BridgeKeychain.hpp"
#include "Secrets/SecretStore.hpp"

#include "PrivateKeyring.hpp"
#include "PrivateSessionBus.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>

using namespace lirva;
using lirva::test::PrivateKeyring;
using lirva::test::PrivateSessionBus;
using lirva::test::SessionBusAddress;

namespace {

using StringMap = QMap<QString, QString>;

constexpr auto secretsName = "org.freedesktop.secrets";
constexpr auto secretsPath = "/org/freedesktop/secrets";
constexpr auto serviceInterface = "org.freedesktop.Secret.Service";

/// Looks at and drives the service over Qt D-Bus, independently of the code
/// under test.
class SecretServiceProbe {
public:
    // Qt finds connections by name, so the name includes the probe's address to keep it apart from
    // others in the process. The connection is opened with m_name, which must therefore be
    // declared before it.
    explicit SecretServiceProbe(const PrivateSessionBus& bus)
        : m_name(QStringLiteral("secret-probe-%1").arg(quintptr(this)))
        , m_connection(QDBusConnection::connectToBus(bus.address(), m_name))
    {
        // Without this registration Qt could not marshal the attribute map that search() sends.
        qDBusRegisterMetaType<StringMap>();
    }
    // Qt keeps a named connection open until it is disconnected by name; destroying the member
    // alone would not close it.
    ~SecretServiceProbe() { QDBusConnection::disconnectFromBus(m_name); }

    // Asks the service which collection the alias "default" stands for. A reply that carries no
    // object path gives an empty one, and the reason is then in lastError().
    QDBusObjectPath defaultCollection()
    {
        const QDBusMessage reply = callService(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        return reply.arguments().value(0).value<QDBusObjectPath>();
    }

    /// The paths of the unlocked and of the locked items with these attributes.
    std::pair<QList<QDBusObjectPath>, QList<QDBusObjectPath>> search(const QString& service, const QString& account)
    {
        const StringMap attributes{{QStringLiteral("service"), service}, {QStringLiteral("account"), account}};
        const QDBusMessage reply = callService(QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
        const QList<QVariant> arguments = reply.arguments();
        // A proper answer has two lists, unlocked items first and locked ones second. Anything
        // else, such as an error reply, becomes two empty lists.
        if (arguments.size() != 2) {
            return {};
        }
        return {qdbus_cast<QList<QDBusObjectPath>>(arguments[0]), qdbus_cast<QList<QDBusObjectPath>>(arguments[1])};
    }

    // Counts locked items as well, so an item does not seem to vanish when its collection is
    // locked. A failed search also counts as 0.
    int itemCount(const QString& service, const QString& account)
    {
        const auto [unlocked, locked] = search(service, account);
        return int(unlocked.size() + locked.size());
    }

    // The standard Get call wraps its value in a D-Bus variant, which is unwrapped here. A failed
    // read gives an invalid QVariant and does not touch lastError(), as it does not go through
    // callService().
    QVariant property(const QDBusObjectPath& path, const QString& interface, const QString& name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(secretsName), path.path(),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call.setArguments({interface, name});
        const QDBusMessage reply = m_connection.call(call);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // A property that cannot be read also gives false, so a true answer is the one that proves
    // something.
    bool isLocked(const QDBusObjectPath& collection)
    {
        return property(collection, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"))
            .toBool();
    }

    /// Locks the collection; the service does that without a prompt.
    void lock(const QDBusObjectPath& collection)
    {
        callService(QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
    }

    // The text of the latest failed service call; a later success does not clear it.
    QString lastError() const { return m_lastError; }

private:
    // Blocks until the reply arrives. Errors are noted for lastError() but still returned, and the
    // callers turn them into empty results.
    QDBusMessage callService(const QString& method, const QList<QVariant>& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(secretsName),
                                                           QString::fromLatin1(secretsPath),
                                                           QString::fromLatin1(serviceInterface), method);
        call.setArguments(arguments);
        const QDBusMessage reply = m_connection.call(call);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            m_lastError = reply.errorMessage();
        }
        return reply;
    }

    QString m_name;
    QDBusConnection m_connection;
    QString m_lastError;
};

QString pairingService()
{
    return QString::fromLatin1(BridgeKeychain::service);
}

QString earlierService()
{
    return QString::fromLatin1(BridgeKeychain::earlierService);
}

// Matches "revoked." followed by an upper-case UUID in groups of 8, 4, 4, 4 and 12 digits, for
// example revoked.0123ABCD-0123-4567-89AB-0123456789AB.
const QRegularExpression revokedAccount(QStringLiteral("^revoked\\.[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));

/// A keychain over the real store, a defaults file of its own and a captured
/// diagnostics stream.
class SecretStoreTest : public ::testing::Test {
protected:
    // The login state is a constructor argument because SetUp() starts the keyring with it; a
    // derived fixture has no later chance to choose.
    explicit SecretStoreTest(PrivateKeyring::Login login = PrivateKeyring::Login::unlocked)
        : login(login)
    {
    }

    // Builds from the bus upwards: the bus, the keyring on it, the session address, then the store
    // and its users. A missing keyring program skips the test, while one that is installed but
    // does not run fails it.
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
        keyring = std::make_unique<PrivateKeyring>(bus, login);
        if (!keyring->isInstalled()) {
            GTEST_SKIP() << keyring->errorString().toStdString();
        }
        ASSERT_TRUE(keyring->isRunning()) << keyring->errorString().toStdString();
        ASSERT_TRUE(folder.isValid());
        // Set before the store is made: SecretStore takes no address, whereas the probe is given
        // the bus directly.
        busAddress.emplace(bus.address());
        store = std::make_shared<SecretStore>();
        defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("settings.plist")));
        keychain = std::make_unique<BridgeKeychain>(store, defaults, true, &diagnostics);
        probe = std::make_unique<SecretServiceProbe>(bus);
    }

    // The account name the keychain has noted in the defaults, or nothing while none has been
    // selected.
    std::optional<QString> account() const { return defaults->string(QString::fromLatin1(BridgeKeychain::accountKey)); }

    // Members are destroyed in reverse order, so the probe, keychain and store go before the
    // session address, the keyring and the bus. The diagnostics stream likewise outlives the
    // keychain that holds a pointer to it.
    PrivateKeyring::Login login;
    PrivateSessionBus bus;
    std::unique_ptr<PrivateKeyring> keyring;
    std::optional<SessionBusAddress> busAddress;
    QTemporaryDir folder;
    std::shared_ptr<SecretStore> store;
    std::shared_ptr<DefaultsStore> defaults;
    std::ostringstream diagnostics;
    std::unique_ptr<BridgeKeychain> keychain;
    std::unique_ptr<SecretServiceProbe> probe;
};

/// The same over a login keyring that the session bus started and nobody unlocked.
class LockedLoginSecretStoreTest : public SecretStoreTest {
protected:
    LockedLoginSecretStoreTest()
        : SecretStoreTest(PrivateKeyring::Login::locked)
    {
    }
};

const std::string token = "Zm9yLXRoZS1icmlkZ2Utb25seS0xMjM0NTY3ODkwYWI";

BridgeKeychain::ReadResult found(const std::string& value)
{
    return std::optional(value);
}
// A successful read that found no token: an empty optional inside a good result, which is not
// equal to an error.
const BridgeKeychain::ReadResult nothingFound = std::optional<std::string>();

TEST_F(SecretStoreTest, SavedTokenIsReadBackFromTheLoginKeyringAndDeleted)
{
    EXPECT_EQ(store->checkCanStore().status, SecretStatus::success);
    // With no account selected the keychain looks twice, under its own service and then under the
    // earlier one. That is why this single call leaves two lines in the diagnostics.
    EXPECT_EQ(keychain->readToken(), nothingFound);
    ASSERT_TRUE(keychain->saveToken(token));
    EXPECT_EQ(account(), QStringLiteral("chrome"));

    // One item, in the default (login) collection, under our label.
    const auto [unlocked, locked] = probe->search(pairingService(), QStringLiteral("chrome"));
    ASSERT_EQ(unlocked.size(), 1) << probe->lastError().toStdString();
    EXPECT_TRUE(locked.isEmpty());
    const QString item = unlocked.front().path();
    // The slash is part of the prefix, so a collection whose path merely begins with the same
    // letters does not match.
    EXPECT_TRUE(item.startsWith(probe->defaultCollection().path() + u'/')) << item.toStdString();
    EXPECT_EQ(probe->property(unlocked.front(), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Label"))
                  .toString(),
              QStringLiteral("Lirva YouTube Music pairing"));

    EXPECT_EQ(keychain->readToken(), found(token));
    // A second save replaces the secret of the same item.
    ASSERT_TRUE(keychain->saveToken(std::string("replaced")));
    EXPECT_EQ(keychain->readToken(), found("replaced"));
    EXPECT_EQ(probe->itemCount(pairingService(), QStringLiteral("chrome")), 1);

    // Saving no token deletes the item and selects a new, random account name in place of chrome.
    ASSERT_TRUE(keychain->saveToken(std::nullopt));
    ASSERT_TRUE(account());
    EXPECT_TRUE(revokedAccount.match(*account()).hasMatch()) << account()->toStdString();
    EXPECT_EQ(probe->itemCount(pairingService(), QStringLiteral("chrome")), 0);
    // An account is selected now, so the earlier service is not asked: the diagnostics gain one
    // line here, not two.
    EXPECT_EQ(keychain->readToken(), nothingFound);

    // In order: two lines for the first read, then save, read, save, read, and one for the read
    // after the deletion. The deletion itself writes none. Status -25300 goes with finding nothing
    // and 0 with success.
    EXPECT_EQ(diagnostics.str(),
              "Lirva bridge Keychain read: status=-25300, selectedAccount=false\n"
              "Lirva bridge Keychain read: status=-25300, selectedAccount=false\n"
              "Lirva bridge Keychain save: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain save: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=-25300, selectedAccount=true\n");
    EXPECT_EQ(diagnostics.str().find(token), std::string::npos);
}

TEST_F(SecretStoreTest, EarlierItemIsTakenOverAndLeftInPlace)
{
    // Written straight through the store, so the defaults hold no account and the keychain has to
    // find the item by itself.
    ASSERT_EQ(store->store({earlierService(), QStringLiteral("chrome")}, token, QStringLiteral("earlier")).status,
              SecretStatus::success);

    // The read finds nothing under the pairing service, finds the token under the earlier one and
    // saves it under the first before returning it. The three diagnostics lines below show these
    // steps.
    EXPECT_EQ(keychain->readToken(), found(token));
    EXPECT_EQ(account(), QStringLiteral("chrome"));
    EXPECT_EQ(probe->itemCount(pairingService(), QStringLiteral("chrome")), 1);
    EXPECT_EQ(probe->itemCount(earlierService(), QStringLiteral("chrome")), 1);
    EXPECT_EQ(diagnostics.str(),
              "Lirva bridge Keychain read: status=-25300, selectedAccount=false\n"
              "Lirva bridge Keychain read: status=0, selectedAccount=false\n"
              "Lirva bridge Keychain save: status=0, selectedAccount=true\n");
}

TEST_F(SecretStoreTest, LockedCollectionNeedsApprovalAndIsNeverUnlockedWithoutAsking)
{
    ASSERT_TRUE(keychain->saveToken(token));
    const QDBusObjectPath collection = probe->defaultCollection();
    probe->lock(collection);
    // The rest of the test means nothing unless the collection really is locked, so this stops it
    // otherwise.
    ASSERT_TRUE(probe->isLocked(collection)) << probe->lastError().toStdString();

    const SecretItemKey key{pairingService(), QStringLiteral("chrome")};
    // Without leave to interact, the store reports that the item needs the user, and hands over no
    // secret.
    const SecretLookup lookup = store->lookup(key, SecretInteraction::notAllowed);
    EXPECT_EQ(lookup.status, SecretStatus::interactionNotAllowed);
    EXPECT_FALSE(lookup.secret);
    // A token that exists but cannot be read is an error. Answering "nothing found" would make a
    // saved pairing look as if it had never been made.
    EXPECT_EQ(keychain->readToken(), tl::make_unexpected(BridgeAuthenticationError::authorizationRequired));
    // Asking the user: the service's unlock prompt finds no prompter on this
    // bus and ends dismissed, as if the user had cancelled it.
    EXPECT_EQ(store->lookup(key, SecretInteraction::allowed).status, SecretStatus::authorizationFailed);
    EXPECT_EQ(keychain->readTokenAskingUser(),
              tl::make_unexpected(BridgeAuthenticationError::authorizationRequired));
    // Only the keychain writes here; the two direct lookups on the store leave no line. Reading
    // without asking gives -25308, and a dismissed prompt gives -25293.
    EXPECT_EQ(diagnostics.str(),
              "Lirva bridge Keychain save: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=-25308, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=-25293, selectedAccount=true\n");

    // The locked item refuses the update, and the fresh item would go into the
    // same locked collection: the save fails and the account stays.
    EXPECT_EQ(store->checkCanStore().status, SecretStatus::collectionLocked);
    EXPECT_EQ(keychain->saveToken(std::string("newer")),
              tl::make_unexpected(BridgeAuthenticationError::storeLocked));
    EXPECT_EQ(account(), QStringLiteral("chrome"));
    // Neither the failed save nor the prompt has unlocked the collection behind the user's back.
    EXPECT_TRUE(probe->isLocked(collection));

    // A delete the store refuses abandons the item.
    EXPECT_TRUE(keychain->saveToken(std::nullopt));
    ASSERT_TRUE(account());
    EXPECT_TRUE(revokedAccount.match(*account()).hasMatch()) << account()->toStdString();
    // The old item is still there, locked, but the keychain now selects a revoked account and so
    // no longer looks for it.
    const auto [unlocked, locked] = probe->search(pairingService(), QStringLiteral("chrome"));
    EXPECT_TRUE(unlocked.isEmpty());
    EXPECT_EQ(locked.size(), 1);
    EXPECT_TRUE(probe->isLocked(collection));
}

TEST_F(LockedLoginSecretStoreTest, NothingIsStoredAndEveryAnswerSaysTheKeyringIsLocked)
{
    const QDBusObjectPath collection = probe->defaultCollection();
    // Checked first because an empty path would mean that the collection was never found.
    ASSERT_FALSE(collection.path().isEmpty()) << probe->lastError().toStdString();
    ASSERT_TRUE(probe->isLocked(collection));

    const SecretItemKey key{pairingService(), QStringLiteral("chrome")};
    EXPECT_EQ(store->checkCanStore().status, SecretStatus::collectionLocked);
    EXPECT_EQ(store->store(key, token, QStringLiteral("label")).status, SecretStatus::collectionLocked);
    // Nothing was ever stored, so the store by itself says "not found" and gives no hint of the
    // lock. The keychain's answer below has to say more than that.
    EXPECT_EQ(store->lookup(key, SecretInteraction::notAllowed).status, SecretStatus::itemNotFound);

    // Nothing saved, and no new pairing could be kept: the keychain says why.
    const auto locked = tl::make_unexpected(BridgeAuthenticationError::storeLocked);
    EXPECT_EQ(keychain->readToken(), locked);
    EXPECT_EQ(keychain->saveToken(token), locked);
    // A failed save must not select an account, or later reads would look for an item that was
    // never written.
    EXPECT_FALSE(account());
    EXPECT_EQ(probe->itemCount(pairingService(), QStringLiteral("chrome")), 0);
    EXPECT_TRUE(probe->isLocked(collection));
}

// Uses the bus alone and no keyring, so it also runs where the keyring program is not installed.
TEST(SecretStoreWithoutServiceTest, EveryCallFailsWithTheServicesReasonAndNothingIsKept)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // A bus without the service, and no bus at all.
    for (const QString& address : {bus.address(), QStringLiteral("unix:path=%1").arg(folder.filePath("no-bus"))}) {
        SCOPED_TRACE(address.toStdString());
        // Lives for one pass of the loop, so each address is in force only for the store made
        // after it.
        const SessionBusAddress busAddress(address);
        const auto store = std::make_shared<SecretStore>();
        const SecretItemKey key{pairingService(), QStringLiteral("chrome")};
        const SecretLookup lookup = store->lookup(key, SecretInteraction::allowed);
        EXPECT_EQ(lookup.status, SecretStatus::serviceUnavailable);
        EXPECT_FALSE(lookup.failure.isEmpty());
        const SecretOutcome stored = store->store(key, token, QStringLiteral("label"));
        EXPECT_EQ(stored.status, SecretStatus::serviceUnavailable);
        // The failure text may end up in front of people, so it must not repeat the secret that
        // could not be stored.
        EXPECT_FALSE(stored.failure.contains(QString::fromStdString(token)));
        EXPECT_EQ(store->clear(key).status, SecretStatus::serviceUnavailable);
        EXPECT_EQ(store->checkCanStore().status, SecretStatus::serviceUnavailable);

        const auto defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("settings.plist")));
        std::ostringstream diagnostics;
        BridgeKeychain keychain(store, defaults, true, &diagnostics);
        const auto unavailable = tl::make_unexpected(BridgeAuthenticationError::storeUnavailable);
        EXPECT_EQ(keychain.readToken(), unavailable);
        EXPECT_EQ(keychain.readTokenAskingUser(), unavailable);
        EXPECT_EQ(keychain.saveToken(token), unavailable);
        // Unlike a delete refused by a locked collection, which abandons the item and succeeds, a
        // delete without any service fails and leaves the account as it was.
        EXPECT_EQ(keychain.saveToken(std::nullopt), unavailable);
        EXPECT_FALSE(defaults->contains(QString::fromLatin1(BridgeKeychain::accountKey)));
        // Each of the two reads leaves one line: when the service is out of reach, the earlier
        // item is not tried. The failed saves add none.
        EXPECT_EQ(diagnostics.str(),
                  "Lirva bridge Keychain read: status=-25291, selectedAccount=false\n"
                  "Lirva bridge Keychain read: status=-25291, selectedAccount=false\n");
        // No settings file was written, so the second pass starts from the same state as the first
        // although both use this folder.
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("settings.plist"))));
    }
}

}  // namespace
