/*
 * Runs a private PipeWire, WirePlumber and pipewire-pulse for a test and points this process's
 * PulseAudio clients at them. The constructor goes through prepare(), which lays out the folder,
 * the bus and the environment, then startProcesses(), which launches the programs and sets up the
 * null sink, and changes the process environment last. Folder, bus and address outlive
 * stopServer(), so restartServer() only has to repeat startProcesses(). Failures leave their
 * reason in `m_error` and a server that is not running.
 */
#include "PipeWireServer.hpp"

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

// Limits each program's launch, and separately all the polling in one startProcesses() run taken
// together.
constexpr int startTimeoutMs = 15000;
constexpr int stopTimeoutMs = 5000;

// PipeWire must stay first: startProcesses() waits for the socket after the front entry, and
// stopServer() relies on the same order backwards. The names also serve as log file names.
const QStringList programs{QStringLiteral("pipewire"), QStringLiteral("wireplumber"),
                           QStringLiteral("pipewire-pulse")};

/// A child that ends with the test, even when the test dies without cleaning up.
void endWithParent()
{
    // Runs in the child between fork and exec, and the setting survives the exec. The kernel sends
    // the signal when the thread that started the child ends, so the server has to be created on a
    // thread that lasts as long as it is needed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

/// WirePlumber without its device monitors: the test's server never opens
/// the machine's sound cards, cameras or Bluetooth devices.
constexpr auto noDevices = R"(alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
)";
// Kept apart from the other monitors because prepare() writes it to WirePlumber's separate
// Bluetooth configuration folder.
constexpr auto noBluetooth = "bluez_monitor.enabled = false\n";

bool writeFile(const QString& path, const QByteArray& contents, QString& error)
{
    // A folder that can't be made shows up just below, as a file that doesn't open.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) < 0) {
        error = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

PipeWireServer::PipeWireServer()
{
    if (!prepare() || !startProcesses()) {
        // Stops whatever had already started. No variable has been changed at this point, so the
        // saved map is still empty.
        stopServer();
        restoreEnvironment();
        return;
    }
    const QProcessEnvironment client = clientEnvironment();
    for (const char* name : {"PULSE_SERVER", "PULSE_COOKIE", "PULSE_CLIENTCONFIG"}) {
        // An unset variable is saved as nullopt, which keeps it distinct from one set to an empty
        // value.
        m_savedEnvironment[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, QFile::encodeName(client.value(QString::fromLatin1(name))));
    }
}

PipeWireServer::~PipeWireServer()
{
    // New clients stop being led here before the server goes. The processes are stopped in the
    // destructor's body, while their bus and folder still exist, since members are destroyed only
    // afterwards.
    restoreEnvironment();
    stopServer();
}

bool PipeWireServer::isRunning() const
{
    // The check for an empty list is needed because all_of is true for no elements. During startup
    // this covers just the programs launched so far; later, one dead program makes the whole
    // server count as down.
    return !m_processes.empty() && std::all_of(m_processes.cbegin(), m_processes.cend(), [](const auto& process) {
        return process->state() == QProcess::Running;
    });
}

QProcessEnvironment PipeWireServer::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
    environment.insert(QStringLiteral("PULSE_COOKIE"), m_folder.filePath(QStringLiteral("cookie")));
    // This file holds "autospawn = no", so a client that finds the server stopped fails instead of
    // launching a daemon of its own.
    environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), m_folder.filePath(QStringLiteral("client.conf")));
    // PipeWire's own clients (pw-record, pw-play) find its socket here.
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("runtime")));
    return environment;
}

bool PipeWireServer::prepare()
{
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(program);
            return false;
        }
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_folder.errorString());
        return false;
    }
    m_bus = std::make_unique<PrivateSessionBus>();
    if (!m_bus->isRunning()) {
        m_error = QStringLiteral("no session bus for PipeWire: %1").arg(m_bus->errorString());
        return false;
    }
    for (const char* name : {"home", "runtime", "state", "config", "data"}) {
        QDir(m_folder.path()).mkpath(QString::fromLatin1(name));
    }
    // A runtime directory must be accessible to its owner alone (mode 0700), as the XDG base
    // directory rules demand.
    QFile::setPermissions(m_folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString wireplumber = m_folder.filePath(QStringLiteral("config/wireplumber"));
    if (!writeFile(wireplumber + QStringLiteral("/main.lua.d/60-lirva-tests.lua"), noDevices, m_error)
        || !writeFile(wireplumber + QStringLiteral("/bluetooth.lua.d/60-lirva-tests.lua"), noBluetooth, m_error)
        || !writeFile(m_folder.filePath(QStringLiteral("client.conf")), "autospawn = no\n", m_error)) {
        return false;
    }
    // Depends only on the folder, so it stays the same across restarts: a folder /tmp/a gives
    // unix:/tmp/a/runtime/pulse/native, inside the XDG_RUNTIME_DIR set below.
    m_address = QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("runtime/pulse/native"));

    // Everything the three would read or write of a user's lies in the folder.
    m_serverEnvironment = QProcessEnvironment::systemEnvironment();
    m_serverEnvironment.insert(QStringLiteral("HOME"), m_folder.filePath(QStringLiteral("home")));
    m_serverEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("runtime")));
    m_serverEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
    m_serverEnvironment.insert(QStringLiteral("XDG_STATE_HOME"), m_folder.filePath(QStringLiteral("state")));
    m_serverEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
    m_serverEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    // Inherited values of these could lead the programs to the user's display, audio server or
    // configuration despite the folders set above.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE",
                             "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CONFIG_DIR", "WIREPLUMBER_CONFIG_DIR"}) {
        m_serverEnvironment.remove(QString::fromLatin1(name));
    }
    return true;
}

bool PipeWireServer::startProcesses()
{
    const QDeadlineTimer deadline(startTimeoutMs);
    for (const QString& program : programs) {
        auto process = std::make_unique<QProcess>();
        process->setChildProcessModifier(endWithParent);
        process->setProcessEnvironment(m_serverEnvironment);
        process->setStandardOutputFile(QProcess::nullDevice());
        // Appending keeps the output from before a restart.
        process->setStandardErrorFile(m_folder.filePath(program + QStringLiteral(".log")), QIODevice::Append);
        process->start(QStandardPaths::findExecutable(program), {});
        if (!process->waitForStarted(startTimeoutMs)) {
            m_error = QStringLiteral("%1 did not start: %2").arg(program, process->errorString());
            return false;
        }
        // Stored before any waiting, so that isRunning() covers the new process and stopServer()
        // can end it if a later step fails.
        m_processes.push_back(std::move(process));
        if (program == programs.front()) {
            // The others connect to PipeWire's socket once it is there.
            while (!QFile::exists(m_folder.filePath(QStringLiteral("runtime/pipewire-0")))) {
                // Also ends the wait as soon as pipewire exits, instead of sitting out the full 15
                // seconds.
                if (deadline.hasExpired() || !isRunning()) {
                    m_error = QStringLiteral("pipewire made no socket: %1").arg(logs());
                    return false;
                }
                QThread::msleep(10);
            }
        }
    }
    const QString sink = QString::fromLatin1(sinkName);
    // Polls every 10 ms until the condition holds, and gives up with the logs in `m_error` once
    // the shared deadline passes or a program has died.
    const auto waitFor = [&](const auto& condition, const QString& what) {
        while (!condition()) {
            if (deadline.hasExpired() || !isRunning()) {
                m_error = QStringLiteral("PipeWire %1: %2").arg(what, logs());
                return false;
            }
            QThread::msleep(10);
        }
        return true;
    };
    // pactl gets its environment from clientEnvironment(), not from this process's variables, so
    // it reaches the new server even before the constructor has set them.
    if (!waitFor([&] { return pactl({QStringLiteral("info")}).has_value(); }, QStringLiteral("did not answer"))
        || !pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                   QStringLiteral("sink_name=") + sink, QStringLiteral("rate=%1").arg(sampleRate)})) {
        // A timeout in waitFor() has already written its reason; an empty text means that loading
        // the module failed. This works because `m_error` is empty whenever startProcesses()
        // begins.
        if (m_error.isEmpty()) {
            m_error = QStringLiteral("PipeWire made no null sink: %1").arg(logs());
        }
        return false;
    }
    // The session manager takes the defaults a moment after they are set.
    return waitFor(
        [&] {
            // Both requests are repeated in every round and their results ignored; what counts is
            // the server's own report. The line break in the comparison makes the name match to
            // its end, so "lirva_null2" would not pass for "lirva_null".
            pactl({QStringLiteral("set-default-sink"), sink});
            pactl({QStringLiteral("set-default-source"), sink + QStringLiteral(".monitor")});
            const auto info = pactl({QStringLiteral("info")});
            return info && info->contains(QStringLiteral("Default Sink: ") + sink + QLatin1Char('\n'))
                && info->contains(QStringLiteral("Default Source: ") + sink + QStringLiteral(".monitor\n"));
        },
        QStringLiteral("did not take the null sink as its default"));
}

QString PipeWireServer::logs() const
{
    QString text;
    for (const QString& program : programs) {
        QFile log(m_folder.filePath(program + QStringLiteral(".log")));
        if (log.open(QIODevice::ReadOnly)) {
            // Only the last 2000 bytes of each log, to keep error messages short.
            text += program + QStringLiteral(": ") + QString::fromLocal8Bit(log.readAll().right(2000)) + QLatin1Char('\n');
        }
    }
    return text;
}

void PipeWireServer::stopServer()
{
    // Last started, first stopped: pipewire-pulse and WirePlumber go before the PipeWire they are
    // connected to.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        stopClient(**it);
    }
    m_processes.clear();
}

bool PipeWireServer::restartServer()
{
    stopServer();
    // Cleared because startProcesses() takes any text found here for its own.
    m_error.clear();
    // There is no bus when prepare() failed before creating it, and then nothing can be started.
    // Otherwise the null sink and the defaults are set up anew, as they went with the old
    // processes.
    if (!m_bus || !startProcesses()) {
        stopServer();
        return false;
    }
    return true;
}

void PipeWireServer::restoreEnvironment()
{
    PulseAudioServer::restoreEnvironment(m_savedEnvironment);
}

}  // namespace lirva::test
