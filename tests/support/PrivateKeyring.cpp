/*
 * Runs gnome-keyring-daemon against a private session bus, with its home and XDG folders
 * redirected into a temporary folder. The constructor finds the executable, checks the bus and
 * calls run, which starts the daemon, hands it the password and waits until that very process owns
 * the secrets name. A locked login keyring takes two runs over the same home, the first with the
 * password and the second without. Failures end up in m_error, which isRunning consults too. Only
 * the bus address is kept here, so the bus has to stay up for as long as the keyring is used.
 */
#include "PrivateKeyring.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace lirva::test {

namespace {

// Each wait in run gets this long for itself: the start, the password write and the wait for the
// name, so one run can take up to about 30 s.
constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;
constexpr auto secretsName = "org.freedesktop.secrets";
constexpr auto secretsPath = "/org/freedesktop/secrets";
constexpr auto serviceInterface = "org.freedesktop.Secret.Service";
const QByteArray password = "keyring test password";

/// A connection of its own to the bus at `address`, closed when it goes.
class BusConnection {
public:
    // The owner's pointer value makes the name differ between keyrings alive at the same time. Two
    // connections of one owner would share a name, so run and lockLogin each keep theirs to a
    // local scope.
    BusConnection(const QString& address, const void* owner)
        : m_name(QStringLiteral("private-keyring-%1").arg(quintptr(owner)))
        , m_connection(QDBusConnection::connectToBus(address, m_name))
    {
    }
    // This drops Qt's entry for the name; the connection itself closes once the last
    // QDBusConnection referring to it, here m_connection, is destroyed.
    ~BusConnection() { QDBusConnection::disconnectFromBus(m_name); }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    QDBusConnection& operator*() { return m_connection; }
    QDBusConnection* operator->() { return &m_connection; }

private:
    // Declared before m_connection because members are initialised in this order and connecting
    // needs the finished name.
    QString m_name;
    QDBusConnection m_connection;
};

QDBusMessage serviceCall(const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(secretsName), QString::fromLatin1(secretsPath),
                                                       QString::fromLatin1(serviceInterface), method);
    call.setArguments(arguments);
    return call;
}

}  // namespace

PrivateKeyring::PrivateKeyring(const PrivateSessionBus& bus, Login login)
    : m_busAddress(bus.address())
{
    // An empty path means the program was not found, which is also how isInstalled tells.
    m_executable = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (m_executable.isEmpty()) {
        m_error = QStringLiteral("gnome-keyring-daemon is not installed (scripts/install-deps installs it)");
        return;
    }
    if (!bus.isRunning()) {
        m_error = QStringLiteral("no private session bus: %1").arg(bus.errorString());
        return;
    }
    // --foreground keeps the daemon as our direct child, so m_process has the process id that run
    // compares with the bus and that stop ends.
    const QStringList unlocking{QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                QStringLiteral("--components=secrets")};
    if (!run(unlocking, password)) {
        stop();
        return;
    }
    // One m_process serves both daemons, and QProcess does not start a program while its previous
    // one runs, so the first has to end before the second run.
    if (login == Login::locked) {
        // The login keyring now exists on disk; the next daemon finds it and,
        // given no password, leaves it locked.
        stop();
        if (!run({QStringLiteral("--start"), QStringLiteral("--foreground"), QStringLiteral("--components=secrets")},
                 {})) {
            stop();
        }
    }
}

PrivateKeyring::~PrivateKeyring()
{
    stop();
}

bool PrivateKeyring::run(const QStringList& arguments, const QByteArray& input)
{
    // mkpath also succeeds for folders that exist, so a second run finds the keyring files the
    // first one left.
    const QDir home(m_home.path());
    for (const char* folder : {"data", "config", "cache", "runtime"}) {
        home.mkpath(QString::fromLatin1(folder));
    }
    // The XDG base directory rules want the runtime folder accessible to its owner alone.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    const QString log = home.filePath(QStringLiteral("keyring.log"));
    m_process.setProcessEnvironment(environment);
    // Appending keeps the first daemon's output when a second one starts, so an error message
    // built from the log shows both.
    m_process.setStandardOutputFile(log, QIODevice::Append);
    m_process.setStandardErrorFile(log, QIODevice::Append);
    m_process.start(m_executable, arguments);
    if (!m_process.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: %1").arg(m_process.errorString());
        return false;
    }
    // With --unlock, the password and then the end of standard input unlock
    // the login keyring (created with this password).
    if (!input.isEmpty()) {
        m_process.write(input);
        m_process.waitForBytesWritten(startTimeoutMs);
    }
    m_process.closeWriteChannel();

    // Ready once this daemon owns the service's name (an earlier one may
    // still be leaving it).
    bool registered = false;
    {
        BusConnection connection(m_busAddress, this);
        const auto pid = static_cast<uint>(m_process.processId());
        const QDeadlineTimer deadline(startTimeoutMs);
        // The loop also ends when the daemon exits, so one that dies early fails at once instead
        // of using up the 10 s.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QDBusConnectionInterface* bus = connection->interface();
            // A failed reply yields a default value, false or 0, and so counts as not ready yet.
            // Comparing process ids keeps a predecessor's registration from passing for ours.
            if (bus->isServiceRegistered(QString::fromLatin1(secretsName)).value()
                && bus->servicePid(QString::fromLatin1(secretsName)).value() == pid) {
                registered = true;
                break;
            }
            // Works as a 10 ms pause that is cut short if the daemon exits, and lets QProcess
            // notice that exit without an event loop.
            m_process.waitForFinished(10);
        }
    }
    if (!registered) {
        QFile file(log);
        file.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("gnome-keyring-daemon did not take %1: %2")
                      .arg(QString::fromLatin1(secretsName), QString::fromLocal8Bit(file.readAll()));
        return false;
    }
    return true;
}

// Works in two calls: ReadAlias turns the alias "default" into the collection's object path, then
// Lock is given that path.
bool PrivateKeyring::lockLogin()
{
    BusConnection connection(m_busAddress, this);
    const QDBusMessage alias = connection->call(serviceCall(QStringLiteral("ReadAlias"), {QStringLiteral("default")}));
    // An empty argument list gives an invalid variant and thus an empty path; the Secret Service
    // answers "/" when the alias points to nothing. Both are treated like an error reply.
    const QDBusObjectPath login = alias.arguments().value(0).value<QDBusObjectPath>();
    if (alias.type() == QDBusMessage::ErrorMessage || login.path().isEmpty() || login.path() == u"/") {
        m_error = QStringLiteral("no login keyring to lock: %1").arg(alias.errorMessage());
        return false;
    }
    const QDBusMessage locked =
        connection->call(serviceCall(QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{login})}));
    if (locked.type() == QDBusMessage::ErrorMessage) {
        m_error = QStringLiteral("the login keyring stayed unlocked: %1").arg(locked.errorMessage());
        return false;
    }
    return true;
}

// Asks politely first and kills after 5 s. Does nothing when no process runs, so the constructor's
// failure paths and the destructor can both call it.
void PrivateKeyring::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(stopTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(stopTimeoutMs);
        }
    }
}

}  // namespace lirva::test
