#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

namespace lirva::test {

/// A PulseAudio daemon of its own in a temporary folder, for as long as this
/// object lives: a null sink at 48 kHz as the default sink, and its monitor
/// as the default source (the "microphone" hears what is played). This
/// process's audio clients are pointed at it (PULSE_SERVER), and put back
/// when it stops; the daemon is stopped by its process id. The user's own
/// server is never touched.
class PulseAudioServer {
public:
    static constexpr const char* sinkName = "lirva_null";
    static constexpr int sampleRate = 48000;

    PulseAudioServer();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    bool isRunning() const { return m_daemon && m_daemon->state() == QProcess::Running; }
    /// Why the daemon is not running; empty while it runs.
    const QString& errorString() const { return m_error; }
    /// The address clients connect to ("unix:<socket>").
    const QString& address() const { return m_address; }
    const QTemporaryDir& folder() const { return m_folder; }

    /// The environment of a client program that talks to this daemon.
    QProcessEnvironment clientEnvironment() const;
    /// Starts a client program (paplay, parecord, ...) against this daemon;
    /// none when it does not start.
    std::unique_ptr<QProcess> startClient(const QString& program, const QStringList& arguments) const;
    /// Runs pactl against this daemon; its standard output, or none when it fails.
    std::optional<QString> pactl(const QStringList& arguments) const;

    /// The same two against any audio server that `environment` points to.
    static std::unique_ptr<QProcess> startClient(const QProcessEnvironment& environment, const QString& program,
                                                 const QStringList& arguments);
    static std::optional<QString> pactl(const QProcessEnvironment& environment, const QStringList& arguments);
    /// Puts back the variables saved before a server pointed this process at
    /// itself, and forgets them.
    static void restoreEnvironment(std::map<QByteArray, std::optional<QByteArray>>& saved);

    /// Kills the daemon at once, as a crash of the audio server would end
    /// it; this process's clients stay pointed at it.
    void crash();

    /// Stops a client started here, by its process id, and waits for it.
    static void stopClient(QProcess& client);

    /// Stops the daemon alone, by its process id; clients keep its address.
    void stopDaemon();
    /// Starts the daemon again on the same socket; false when it does not answer.
    bool restartDaemon();

private:
    bool start();
    void stop();
    void restoreEnvironment();

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_error;
    std::map<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
};

}  // namespace lirva::test
