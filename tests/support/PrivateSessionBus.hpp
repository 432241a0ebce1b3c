#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lirva::test {

/// A D-Bus session bus of its own (dbus-daemon) in a temporary folder, for
/// as long as this object lives. It starts no services on demand: only what
/// the test puts on it is there.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }
    /// Why the bus is not running; empty while it runs.
    const QString& errorString() const { return m_error; }
    const QString& address() const { return m_address; }

    /// A new connection to this bus, known to Qt by `name`; closed before
    /// the bus stops.
    QDBusConnection connect(const QString& name);

private:
    bool start();
    void stop();

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QString m_address;
    QString m_error;
    QStringList m_connectionNames;
};

/// Points DBUS_SESSION_BUS_ADDRESS, where libraries that open their own
/// connection (the secret store) find the session bus, at `address` for as
/// long as it lives.
class SessionBusAddress {
public:
    explicit SessionBusAddress(const QString& address)
        : m_saved(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt)
    {
        qputenv(variable, address.toUtf8());
    }
    ~SessionBusAddress()
    {
        if (m_saved) {
            qputenv(variable, *m_saved);
        } else {
            qunsetenv(variable);
        }
    }
    SessionBusAddress(const SessionBusAddress&) = delete;
    SessionBusAddress& operator=(const SessionBusAddress&) = delete;

private:
    static constexpr auto variable = "DBUS_SESSION_BUS_ADDRESS";
    std::optional<QByteArray> m_saved;
};

}  // namespace lirva::test
