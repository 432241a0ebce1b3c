/*
 * Starts and stops an Xvfb process guarded by a random cookie. Starting writes the cookie to the
 * server's authority file, launches Xvfb, reads the display number it picked, files the same
 * cookie under that number for clients, and last points XAUTHORITY at the client file. A step that
 * fails leaves its reason in the error string and ends the start; the constructor then kills
 * whatever was launched. The destructor stops the server and restores XAUTHORITY.
 */
#include "XvfbServer.hpp"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace lirva::test {

namespace {

constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;

}  // namespace

XvfbServer::XvfbServer(QSize screenSize)
{
    // Saved before the start overwrites it. An unset variable is kept apart from an empty one, so
    // the destructor can unset it again. Objects that overlap must be destroyed in reverse order,
    // or a stale path is restored.
    m_savedAuthority = qEnvironmentVariableIsSet("XAUTHORITY") ? std::optional(qgetenv("XAUTHORITY")) : std::nullopt;
    // A start that fails before the launch, for example because a tool is missing, leaves no
    // process to kill.
    if (!start(screenSize) && m_process) {
        m_process->kill();
        m_process->waitForFinished(stopTimeoutMs);
    }
}

XvfbServer::~XvfbServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(stopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(stopTimeoutMs);
        }
    }
    if (m_savedAuthority) {
        qputenv("XAUTHORITY", *m_savedAuthority);
    } else {
        qunsetenv("XAUTHORITY");
    }
}

bool XvfbServer::start(QSize screenSize)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xauth = QStandardPaths::findExecutable(QStringLiteral("xauth"));
    if (xvfb.isEmpty() || xauth.isEmpty()) {
        m_error = QStringLiteral("Xvfb or xauth is not installed (scripts/install-deps installs both)");
        return false;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_folder.errorString());
        return false;
    }

    // The server takes every cookie in its file, whatever display it names;
    // clients look theirs up by display, added once the number is known.
    QByteArray cookie(16, Qt::Uninitialized);
    // The 16 bytes are filled as four 32-bit words and become 32 hex digits, the form xauth takes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(cookie.data()), cookie.size() / 4);
    const QString cookieHex = QString::fromLatin1(cookie.toHex());
    const QString serverAuthority = m_folder.filePath(QStringLiteral("server.auth"));
    const QString clientAuthority = m_folder.filePath(QStringLiteral("client.auth"));
    const auto plain = QProcessEnvironment::systemEnvironment();
    if (!run(xauth, {"-q", "-f", serverAuthority, "add", ":0", ".", cookieHex}, plain)) {
        return false;
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Sent to a file, so the server's messages stay out of the display number on standard output
    // and can be quoted when none arrives.
    m_process->setStandardErrorFile(m_folder.filePath(QStringLiteral("xvfb.log")));
    // -displayfd: the server picks a free display number and writes it here.
    m_process->start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-auth", serverAuthority, "-screen",
                            "0", QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height())});
    if (!m_process->waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("Xvfb did not start: %1").arg(m_process->errorString());
        return false;
    }
    QByteArray output;
    const QDeadlineTimer deadline(startTimeoutMs);
    // The number may arrive in pieces, so only the newline shows that it is complete: "9" followed
    // by "9\n" is display 99, not 9. All reads share one deadline, and the wait also fails when
    // the server exits early.
    while (!output.contains('\n')) {
        if (deadline.hasExpired() || !m_process->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            QFile log(m_folder.filePath(QStringLiteral("xvfb.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("Xvfb gave no display number: %1").arg(QString::fromLocal8Bit(log.readAll()));
            return false;
        }
        output += m_process->readAllStandardOutput();
    }
    bool isNumber = false;
    const int number = output.trimmed().toInt(&isNumber);
    if (!isNumber) {
        m_error = QStringLiteral("Xvfb wrote %1 for its display number").arg(QString::fromLatin1(output));
        return false;
    }
    m_displayName = QStringLiteral(":%1").arg(number);

    if (!run(xauth, {"-q", "-f", clientAuthority, "add", m_displayName, ".", cookieHex}, plain)) {
        return false;
    }
    // Set only once the client file holds the cookie. It changes the whole process, and children
    // started later inherit it.
    qputenv("XAUTHORITY", QFile::encodeName(clientAuthority));
    return true;
}

bool XvfbServer::xdotool(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("xdotool is not installed (scripts/install-deps installs it)");
        return false;
    }
    // DISPLAY is set for xdotool alone, while XAUTHORITY comes along from this process's
    // environment, where the start put it.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_displayName);
    return run(program, arguments, environment);
}

bool XvfbServer::run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The wait is also false when the program cannot be started; the exit status and code count
    // only once it has ended.
    if (!process.waitForFinished(startTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // Built before the kill below, so the message reports the timeout and not the crash that
        // the kill would cause.
        m_error = QStringLiteral("%1 %2 failed: %3 %4")
                      .arg(program, arguments.join(u' '), process.errorString(),
                           QString::fromLocal8Bit(process.readAllStandardError()));
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(stopTimeoutMs);
        }
        return false;
    }
    return true;
}

}  // namespace lirva::test
