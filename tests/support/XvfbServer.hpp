#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lirva::test {

/// A private X server (Xvfb) on a display number of its own, with a cookie in
/// an authority file of its own, for as long as this object lives. While it
/// runs, XAUTHORITY points at that file, so connections of this process to
/// `displayName()` are let in; the variable is put back afterwards.
class XvfbServer {
public:
    /// A screen of `screenSize` pixels, 24 bits deep.
    explicit XvfbServer(QSize screenSize = QSize(640, 480));
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }
    /// Why the server is not running; empty while it runs.
    const QString& errorString() const { return m_error; }

    /// ":N".
    const QString& displayName() const { return m_displayName; }

    /// Runs `xdotool` with `arguments` against this display; true when it
    /// succeeded. Its failure is kept in `errorString()`.
    bool xdotool(const QStringList& arguments);

private:
    bool start(QSize screenSize);
    bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QString m_displayName;
    QString m_error;
    std::optional<QByteArray> m_savedAuthority;
};

}  // namespace lirva::test
