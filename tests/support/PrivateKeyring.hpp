#pragma once

#include "PrivateSessionBus.hpp"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace lirva::test {

/// gnome-keyring serving the Secret Service on a private session bus, with
/// its keyrings in a temporary home, for as long as this object lives.
/// Stopped by its process id when it goes.
class PrivateKeyring {
public:
    /// How the login keyring (the default collection) starts.
    enum class Login {
        /// Created if need be and unlocked by a password on standard input,
        /// as a desktop session's login does.
        unlocked,
        /// Made by an earlier session, then the daemon starts as the session
        /// bus starts it (`--start`, nothing on standard input): it stays locked.
        locked,
    };

    explicit PrivateKeyring(const PrivateSessionBus& bus, Login login = Login::unlocked);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool isInstalled() const { return !m_executable.isEmpty(); }
    bool isRunning() const { return m_process.state() == QProcess::Running && m_error.isEmpty(); }
    const QString& errorString() const { return m_error; }

    /// Locks the login keyring over the bus, as a screen lock or the user
    /// does; the service needs no prompt for it. False, with `errorString`
    /// set, when the service refused.
    bool lockLogin();

private:
    bool run(const QStringList& arguments, const QByteArray& password);
    void stop();

    QString m_busAddress;
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_executable;
    QString m_error;
};

}  // namespace lirva::test
