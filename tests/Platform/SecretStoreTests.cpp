// The secret store and the bridge's keychain against a real Secret Service:
// gnome-keyring on a private session bus, its keyrings in a temporary home.

#include "Defaults/DefaultsStore.hpp"
#include "Media/BridgeKeychain.hpp"
#include "Secrets/SecretStore.hpp"

#include "PrivateSessionBus.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>

using namespace lirva;
using lirva::test::PrivateSessionBus;
using lirva::test::SessionBusAddress;

namespace {

using StringMap = QMap<QString, QString>;

constexpr int keyringStartTimeoutMs = 10000;
constexpr int keyringStopTimeoutMs = 5000;
constexpr auto secretsName = "org.freedesktop.secrets";
constexpr auto secretsPath = "/org/freedesktop/secrets";
constexpr auto serviceInterface = "org.freedesktop.Secret.Service";

/// gnome-keyring serving the Secret Service on `bus`, with its keyrings in a
/// temporary home and its login keyring created and unlocked by a password
/// given on standard input. Stopped by its process id when it goes.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const PrivateSessionBus& bus)
    {
        if (!start(bus)) {
            stop();
        }
    }
    ~PrivateKeyring() { stop(); }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool isInstalled() const { return !m_executable.isEmpty(); }
    bool isRunning() const { return m_process.state() == QProcess::Running && m_error.isEmpty(); }
    const QString& errorString() const { return m_error; }

private:
    bool start(const PrivateSessionBus& bus)
    {
        m_executable = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (m_executable.isEmpty()) {
            m_error = QStringLiteral("gnome-keyring-daemon is not installed (scripts/install-deps installs it)");
            return false;
        }
        if (!bus.isRunning()) {
            m_error = QStringLiteral("no private session bus: %1").arg(bus.errorString());
            return false;
        }
        const QDir home(m_home.path());
        for (const char* folder : {"data", "config", "cache", "runtime"}) {
            home.mkpath(QString::fromLatin1(folder));
        }
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(home.filePath(QStringLiteral("keyring.log")));
        m_process.setStandardErrorFile(home.filePath(QStringLiteral("keyring.log")), QIODevice::Append);
        m_process.start(m_executable, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                       QStringLiteral("--components=secrets")});
        if (!m_process.waitForStarted(keyringStartTimeoutMs)) {
            m_error = QStringLiteral("gnome-keyring-daemon did not start: %1").arg(m_process.errorString());
            return false;
        }
        // The password, then the end of standard input, unlock the login
        // keyring (created with this password).
        m_process.write("keyring test password");
        m_process.waitForBytesWritten(keyringStartTimeoutMs);
        m_process.closeWriteChannel();

        // Ready once it owns the service's name.
        const QString watcherName = QStringLiteral("keyring-watch-%1").arg(quintptr(this));
        bool registered = false;
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), watcherName);
            const QDeadlineTimer deadline(keyringStartTimeoutMs);
            while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
                if (connection.interface()->isServiceRegistered(QString::fromLatin1(secretsName)).value()) {
                    registered = true;
                    break;
                }
                m_process.waitForFinished(10);
            }
        }
        QDBusConnection::disconnectFromBus(watcherName);
        if (!registered) {
            QFile log(home.filePath(QStringLiteral("keyring.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("gnome-keyring-daemon did not take %1: %2")
                          .arg(QString::fromLatin1(secretsName), QString::fromLocal8Bit(log.readAll()));
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(keyringStopTimeoutMs)) {
                m_process.kill();
                m_process.waitForFinished(keyringStopTimeoutMs);
            }
        }
    }

    QTemporaryDir m_home;
    QProcess m_process;
    QString m_executable;
    QString m_error;
};

/// Looks at and drives the service over Qt D-Bus, independently of the code
/// under test.
class SecretServiceProbe {
public:
    explicit SecretServiceProbe(const PrivateSessionBus& bus)
        : m_name(QStringLiteral("secret-probe-%1").arg(quintptr(this)))
        , m_connection(QDBusConnection::connectToBus(bus.address(), m_name))
    {
        qDBusRegisterMetaType<StringMap>();
    }
    ~SecretServiceProbe() { QDBusConnection::disconnectFromBus(m_name); }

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
        if (arguments.size() != 2) {
            return {};
        }
        return {qdbus_cast<QList<QDBusObjectPath>>(arguments[0]), qdbus_cast<QList<QDBusObjectPath>>(arguments[1])};
    }

    int itemCount(const QString& service, const QString& account)
    {
        const auto [unlocked, locked] = search(service, account);
        return int(unlocked.size() + locked.size());
    }

    QVariant property(const QDBusObjectPath& path, const QString& interface, const QString& name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(secretsName), path.path(),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call.setArguments({interface, name});
        const QDBusMessage reply = m_connection.call(call);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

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

    QString lastError() const { return m_lastError; }

private:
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

const QRegularExpression revokedAccount(QStringLiteral("^revoked\\.[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));

/// A keychain over the real store, a defaults file of its own and a captured
/// diagnostics stream.
class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
        keyring = std::make_unique<PrivateKeyring>(bus);
        if (!keyring->isInstalled()) {
            GTEST_SKIP() << keyring->errorString().toStdString();
        }
        ASSERT_TRUE(keyring->isRunning()) << keyring->errorString().toStdString();
        ASSERT_TRUE(folder.isValid());
        busAddress.emplace(bus.address());
        store = std::make_shared<SecretStore>();
        defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("settings.plist")));
        keychain = std::make_unique<BridgeKeychain>(store, defaults, true, &diagnostics);
        probe = std::make_unique<SecretServiceProbe>(bus);
    }

    std::optional<QString> account() const { return defaults->string(QString::fromLatin1(BridgeKeychain::accountKey)); }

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

const std::string token = "Zm9yLXRoZS1icmlkZ2Utb25seS0xMjM0NTY3ODkwYWI";

BridgeKeychain::ReadResult found(const std::string& value)
{
    return std::optional(value);
}
const BridgeKeychain::ReadResult nothingFound = std::optional<std::string>();

TEST_F(SecretStoreTest, SavedTokenIsReadBackFromTheLoginKeyringAndDeleted)
{
    ASSERT_TRUE(keychain->saveToken(token));
    EXPECT_EQ(account(), QStringLiteral("chrome"));

    // One item, in the default (login) collection, under our label.
    const auto [unlocked, locked] = probe->search(pairingService(), QStringLiteral("chrome"));
    ASSERT_EQ(unlocked.size(), 1) << probe->lastError().toStdString();
    EXPECT_TRUE(locked.isEmpty());
    const QString item = unlocked.front().path();
    EXPECT_TRUE(item.startsWith(probe->defaultCollection().path() + u'/')) << item.toStdString();
    EXPECT_EQ(probe->property(unlocked.front(), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Label"))
                  .toString(),
              QStringLiteral("Lirva YouTube Music pairing"));

    EXPECT_EQ(keychain->readToken(), found(token));
    // A second save replaces the secret of the same item.
    ASSERT_TRUE(keychain->saveToken(std::string("replaced")));
    EXPECT_EQ(keychain->readToken(), found("replaced"));
    EXPECT_EQ(probe->itemCount(pairingService(), QStringLiteral("chrome")), 1);

    ASSERT_TRUE(keychain->saveToken(std::nullopt));
    ASSERT_TRUE(account());
    EXPECT_TRUE(revokedAccount.match(*account()).hasMatch()) << account()->toStdString();
    EXPECT_EQ(probe->itemCount(pairingService(), QStringLiteral("chrome")), 0);
    EXPECT_EQ(keychain->readToken(), nothingFound);

    EXPECT_EQ(diagnostics.str(),
              "Lirva bridge Keychain save: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain save: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=-25300, selectedAccount=true\n");
    EXPECT_EQ(diagnostics.str().find(token), std::string::npos);
}

TEST_F(SecretStoreTest, EarlierItemIsTakenOverAndLeftInPlace)
{
    ASSERT_EQ(store->store({earlierService(), QStringLiteral("chrome")}, token, QStringLiteral("earlier")).status,
              SecretStatus::success);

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
    ASSERT_TRUE(probe->isLocked(collection)) << probe->lastError().toStdString();

    const SecretItemKey key{pairingService(), QStringLiteral("chrome")};
    const SecretLookup lookup = store->lookup(key, SecretInteraction::notAllowed);
    EXPECT_EQ(lookup.status, SecretStatus::interactionNotAllowed);
    EXPECT_FALSE(lookup.secret);
    EXPECT_EQ(keychain->readToken(), tl::make_unexpected(BridgeAuthenticationError::authorizationRequired));
    // Asking the user: the service's unlock prompt finds no prompter on this
    // bus and ends dismissed, as if the user had cancelled it.
    EXPECT_EQ(store->lookup(key, SecretInteraction::allowed).status, SecretStatus::authorizationFailed);
    EXPECT_EQ(keychain->readTokenAskingUser(),
              tl::make_unexpected(BridgeAuthenticationError::authorizationRequired));
    EXPECT_EQ(diagnostics.str(),
              "Lirva bridge Keychain save: status=0, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=-25308, selectedAccount=true\n"
              "Lirva bridge Keychain read: status=-25293, selectedAccount=true\n");

    // The locked item refuses the update, and the fresh item would go into the
    // same locked collection: the save fails and the account stays.
    EXPECT_EQ(keychain->saveToken(std::string("newer")),
              tl::make_unexpected(BridgeAuthenticationError::invalidMessage));
    EXPECT_EQ(account(), QStringLiteral("chrome"));
    EXPECT_TRUE(probe->isLocked(collection));

    // A delete the store refuses abandons the item.
    EXPECT_TRUE(keychain->saveToken(std::nullopt));
    ASSERT_TRUE(account());
    EXPECT_TRUE(revokedAccount.match(*account()).hasMatch()) << account()->toStdString();
    const auto [unlocked, locked] = probe->search(pairingService(), QStringLiteral("chrome"));
    EXPECT_TRUE(unlocked.isEmpty());
    EXPECT_EQ(locked.size(), 1);
    EXPECT_TRUE(probe->isLocked(collection));
}

TEST(SecretStoreWithoutServiceTest, EveryCallFailsWithTheServicesReasonAndNothingIsKept)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // A bus without the service, and no bus at all.
    for (const QString& address : {bus.address(), QStringLiteral("unix:path=%1").arg(folder.filePath("no-bus"))}) {
        SCOPED_TRACE(address.toStdString());
        const SessionBusAddress busAddress(address);
        const auto store = std::make_shared<SecretStore>();
        const SecretItemKey key{pairingService(), QStringLiteral("chrome")};
        const SecretLookup lookup = store->lookup(key, SecretInteraction::allowed);
        EXPECT_EQ(lookup.status, SecretStatus::serviceUnavailable);
        EXPECT_FALSE(lookup.failure.isEmpty());
        const SecretOutcome stored = store->store(key, token, QStringLiteral("label"));
        EXPECT_EQ(stored.status, SecretStatus::serviceUnavailable);
        EXPECT_FALSE(stored.failure.contains(QString::fromStdString(token)));
        EXPECT_EQ(store->clear(key).status, SecretStatus::serviceUnavailable);

        const auto defaults = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("settings.plist")));
        std::ostringstream diagnostics;
        BridgeKeychain keychain(store, defaults, true, &diagnostics);
        const auto unavailable = tl::make_unexpected(BridgeAuthenticationError::storeUnavailable);
        EXPECT_EQ(keychain.readToken(), unavailable);
        EXPECT_EQ(keychain.readTokenAskingUser(), unavailable);
        EXPECT_EQ(keychain.saveToken(token), unavailable);
        EXPECT_EQ(keychain.saveToken(std::nullopt), unavailable);
        EXPECT_FALSE(defaults->contains(QString::fromLatin1(BridgeKeychain::accountKey)));
        EXPECT_EQ(diagnostics.str(),
                  "Lirva bridge Keychain read: status=-25291, selectedAccount=false\n"
                  "Lirva bridge Keychain read: status=-25291, selectedAccount=false\n");
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("settings.plist"))));
    }
}

}  // namespace
