/*
 * Starts a dbus-daemon on a configuration written to a temporary folder and reads its address from
 * the line it prints on standard output. The constructor runs start and, if that fails, stop,
 * leaving the reason in m_error. Connections made through connect are remembered by name, so that
 * stop can drop them before it ends the daemon.
 */
#include "PrivateSessionBus.hpp"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace lirva::test {

namespace {

constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;

// A session bus that listens in one folder, lets its clients talk to each
// other and own any name, and has no service folders to start programs from.
constexpr auto configuration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateSessionBus::PrivateSessionBus()
{
    if (!start()) {
        stop();
    }
}

PrivateSessionBus::~PrivateSessionBus()
{
    stop();
}

bool PrivateSessionBus::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed (scripts/install-deps installs it)");
        return false;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_folder.errorString());
        return false;
    }
    const QString configurationFile = m_folder.filePath(QStringLiteral("session.conf"));
    QFile file(configurationFile);
    // The folder's path replaces %1 inside XML text, so it is escaped first: a folder named a&b is
    // written as a&amp;b.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromUtf8(configuration).arg(m_folder.path().toHtmlEscaped()).toUtf8()) < 0) {
        m_error = QStringLiteral("could not write %1: %2").arg(configurationFile, file.errorString());
        return false;
    }
    // Closing flushes the buffered text, which has to be on disk before the daemon reads it.
    file.close();

    m_process = std::make_unique<QProcess>();
    m_process->setStandardErrorFile(m_folder.filePath(QStringLiteral("dbus-daemon.log")));
    // --nofork keeps the daemon as our child, so that stop can end it; the 1 in --print-address is
    // the descriptor of standard output, read below.
    m_process->start(daemon, {QStringLiteral("--config-file=%1").arg(configurationFile), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
    if (!m_process->waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: %1").arg(m_process->errorString());
        return false;
    }
    // One read may bring only part of the line, so pieces are gathered until a newline shows that
    // the address is complete.
    QByteArray output;
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!output.contains('\n')) {
        // waitForReadyRead also returns false when the daemon exits, so an early death is reported
        // with its log and not only after the full timeout.
        if (deadline.hasExpired() || !m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            QFile log(m_folder.filePath(QStringLiteral("dbus-daemon.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("dbus-daemon gave no address: %1").arg(QString::fromLocal8Bit(log.readAll()));
            return false;
        }
        output += m_process->readAllStandardOutput();
    }
    m_address = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
    return true;
}

void PrivateSessionBus::stop()
{
    // Connections go before the daemon, so Qt keeps no entry under these names for a bus that has
    // ended.
    for (const QString& name : std::as_const(m_connectionNames)) {
        QDBusConnection::disconnectFromBus(name);
    }
    m_connectionNames.clear();
    // m_process is null when start failed before it came to launch the daemon.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(stopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(stopTimeoutMs);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Qt finds connections by name across the whole process, so the name must be one that no other
    // connection uses.
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

}  // namespace lirva::test
