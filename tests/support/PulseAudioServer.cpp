/*
 * Runs a PulseAudio daemon from a generated script in a temporary folder and points this process's
 * PULSE_ variables at it. start writes the files, launches the daemon, polls it with pactl and
 * changes the variables only once it answers. stop puts the variables back and ends the daemon,
 * while crash and stopDaemon leave them alone, so clients keep aiming at the socket that
 * restartDaemon brings back. The variables belong to the whole process: servers whose lives
 * overlap have to go in reverse order of creation, or the later one puts back the address of the
 * earlier.
 */
#include "PulseAudioServer.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace lirva::test {

namespace {

constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;
constexpr int clientTimeoutMs = 5000;

/// A child that ends with the test, even when the test dies without cleaning up.
void endWithParent()
{
    // Runs in the child between fork and exec, where only simple system calls are sound; the
    // setting survives the exec. Linux ties the signal to the thread that started the child, so
    // that thread has to live as long as the child should.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

/// The daemon's own configuration: a socket in the folder that anyone may
/// use, and one null sink that is both the default sink and, through its
/// monitor, the default source. No shared ring buffer is offered to clients:
/// libpulse 16 spins forever, holding its main loop's lock, when a connection
/// ends while the switch to such a buffer is still pending, which the tests'
/// rapid connects to a starting server can hit.
constexpr auto script = R"(load-module module-native-protocol-unix auth-anonymous=1 srbchannel=false socket=%1
load-module module-null-sink sink_name=%2 rate=%3
set-default-sink %2
set-default-source %2.monitor
)";

}  // namespace

PulseAudioServer::PulseAudioServer()
{
    if (!start()) {
        stop();
    }
}

PulseAudioServer::~PulseAudioServer()
{
    stop();
}

// Built from m_address and the folder rather than from this process's own PULSE_ variables, so
// start can already use it for polling before those are set.
QProcessEnvironment PulseAudioServer::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
    environment.insert(QStringLiteral("PULSE_COOKIE"), m_folder.filePath(QStringLiteral("cookie")));
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), m_folder.filePath(QStringLiteral("client.conf")));
    return environment;
}

bool PulseAudioServer::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed (scripts/install-deps installs it)");
        return false;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_folder.errorString());
        return false;
    }
    const QString socket = m_folder.filePath(QStringLiteral("native"));
    // Derived from the folder alone, so each start of this object gives the same address; that is
    // what lets clients reconnect after a restart.
    m_address = QStringLiteral("unix:") + socket;
    for (const char* name : {"home", "runtime", "state", "config"}) {
        QDir(m_folder.path()).mkpath(QString::fromLatin1(name));
    }
    QFile::setPermissions(m_folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString scriptFile = m_folder.filePath(QStringLiteral("daemon.pa"));
    QFile file(scriptFile);
    // The first arg call fills %1 and every %2 in one pass, and the second puts the rate into the
    // remaining %3, giving rate=48000.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromUtf8(script).arg(socket, QString::fromLatin1(sinkName)).arg(sampleRate).toUtf8())
            < 0) {
        m_error = QStringLiteral("could not write %1: %2").arg(scriptFile, file.errorString());
        return false;
    }
    file.close();
    QFile clientConfig(m_folder.filePath(QStringLiteral("client.conf")));
    // Without this, a client that finds no server, as between stopDaemon and a restart, could
    // start one of its own.
    if (!clientConfig.open(QIODevice::WriteOnly) || clientConfig.write("autospawn = no\n") < 0) {
        m_error = QStringLiteral("could not write the client configuration: %1").arg(clientConfig.errorString());
        return false;
    }
    clientConfig.close();

    // Everything the daemon would read or write of a user's lies in the folder;
    // it finds no session bus and no display to announce itself on.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.remove(QStringLiteral("DISPLAY"));
    // After the first start this process's own PULSE_SERVER names this server, and a restart would
    // otherwise pass that on to the daemon.
    environment.remove(QStringLiteral("PULSE_SERVER"));

    // Replaces the QProcess of an earlier start, whose destructor would kill a daemon still
    // running; restartDaemon therefore stops it first.
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setChildProcessModifier(endWithParent);
    m_daemon->setProcessEnvironment(environment);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setStandardErrorFile(m_folder.filePath(QStringLiteral("pulseaudio.log")));
    // -n skips the default startup script, leaving only the one given with -F. --daemonize=no
    // keeps the daemon our child, and an idle time of -1 keeps it alive with no client connected.
    m_daemon->start(daemon, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                             QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                             QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), scriptFile});
    if (!m_daemon->waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("pulseaudio did not start: %1").arg(m_daemon->errorString());
        return false;
    }

    // A started process may not have its socket open yet, so readiness means an answer to pactl.
    // The deadline is checked between tries and one try can last 5 s, so the wait can reach about
    // 15 s.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!pactl({QStringLiteral("info")})) {
        if (deadline.hasExpired() || m_daemon->state() != QProcess::Running) {
            QFile log(m_folder.filePath(QStringLiteral("pulseaudio.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("pulseaudio did not answer: %1").arg(QString::fromLocal8Bit(log.readAll()));
            return false;
        }
        QThread::msleep(10);
    }

    const QProcessEnvironment client = clientEnvironment();
    for (const char* name : {"PULSE_SERVER", "PULSE_COOKIE", "PULSE_CLIENTCONFIG"}) {
        // A restart keeps what was there before the first start.
        if (m_savedEnvironment.count(name) == 0) {
            // An empty optional records that the variable was not set, as distinct from set to an
            // empty value, so restoring can unset it again.
            m_savedEnvironment[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        }
        qputenv(name, QFile::encodeName(client.value(QString::fromLatin1(name))));
    }
    return true;
}

void PulseAudioServer::restoreEnvironment()
{
    restoreEnvironment(m_savedEnvironment);
}

// The caller's map is emptied at the end, so a second call changes nothing and cannot overwrite
// values set in between.
void PulseAudioServer::restoreEnvironment(std::map<QByteArray, std::optional<QByteArray>>& saved)
{
    for (const auto& [name, value] : saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
    saved.clear();
}

void PulseAudioServer::stop()
{
    // Comes before the check on the daemon, so the variables are put back even if it has already
    // crashed or been stopped.
    restoreEnvironment();
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(stopTimeoutMs)) {
            m_daemon->kill();
            m_daemon->waitForFinished(stopTimeoutMs);
        }
    }
}

void PulseAudioServer::crash()
{
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->kill();
        // Waiting collects the killed process, so that isRunning is false by the time this
        // returns.
        m_daemon->waitForFinished(stopTimeoutMs);
    }
}

std::unique_ptr<QProcess> PulseAudioServer::startClient(const QString& program, const QStringList& arguments) const
{
    return startClient(clientEnvironment(), program, arguments);
}

std::optional<QString> PulseAudioServer::pactl(const QStringList& arguments) const
{
    return pactl(clientEnvironment(), arguments);
}

// The caller owns the process and has to keep it while the client should run, since destroying a
// running QProcess kills it; stopClient ends it more gently. Its standard output is discarded and
// its errors appear among the test's own.
std::unique_ptr<QProcess> PulseAudioServer::startClient(const QProcessEnvironment& environment, const QString& program,
                                                        const QStringList& arguments)
{
    auto client = std::make_unique<QProcess>();
    client->setChildProcessModifier(endWithParent);
    client->setProcessEnvironment(environment);
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client->setStandardOutputFile(QProcess::nullDevice());
    client->start(program, arguments);
    if (!client->waitForStarted(clientTimeoutMs)) {
        return nullptr;
    }
    return client;
}

std::optional<QString> PulseAudioServer::pactl(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pactl"), arguments);
    // waitForFinished also returns false when pactl cannot be started, so a missing program, a
    // timeout and a failed command all give no value. After a timeout the local QProcess kills
    // pactl as it is destroyed.
    if (!process.waitForFinished(clientTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

void PulseAudioServer::stopClient(QProcess& client)
{
    if (client.state() == QProcess::NotRunning) {
        return;
    }
    client.terminate();
    if (!client.waitForFinished(stopTimeoutMs)) {
        client.kill();
        client.waitForFinished(stopTimeoutMs);
    }
}

void PulseAudioServer::stopDaemon()
{
    if (m_daemon) {
        stopClient(*m_daemon);
    }
}

// start rewrites the same files and listens on the same socket path. If it fails, stop also puts
// the variables back, so from then on clients are no longer pointed here.
bool PulseAudioServer::restartDaemon()
{
    stopDaemon();
    // This process's clients stay pointed at the same socket while the
    // daemon starts again: one that reconnects meanwhile never reaches
    // another server (the user's own, or none).
    m_error.clear();
    if (!start()) {
        stop();
        return false;
    }
    return true;
}

}  // namespace lirva::test
