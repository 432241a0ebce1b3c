#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace lirva::test {

/// An audio server of a test's own that speaks PulseAudio's protocol, for as
/// long as the object lives: a null sink "lirva_null" at 48 kHz as the
/// default sink, and its monitor as the default source. This process's audio
/// clients are pointed at it (PULSE_SERVER) and put back when it goes. Its
/// processes are stopped by their process ids; the user's own server is never
/// touched. Tests that must hold on both servers take the kind as their
/// parameter.
class PrivateAudioServer {
public:
    enum class Kind { pulseAudio, pipeWire };

    static constexpr const char* sinkName = "lirva_null";
    static constexpr int sampleRate = 48000;

    /// A started server of this kind; check `isRunning()`.
    static std::unique_ptr<PrivateAudioServer> start(Kind kind);
    /// "PulseAudio" or "PipeWire": a test parameter's name.
    static std::string name(Kind kind);

    virtual ~PrivateAudioServer() = default;

    virtual bool isRunning() const = 0;
    /// Why the server is not running; empty while it runs.
    virtual const QString& errorString() const = 0;
    /// The address clients connect to ("unix:<socket>").
    virtual const QString& address() const = 0;

    /// The environment of a client program that talks to this server.
    virtual QProcessEnvironment clientEnvironment() const = 0;
    /// Starts a client program (paplay, parecord, ...) against this server;
    /// none when it does not start.
    std::unique_ptr<QProcess> startClient(const QString& program, const QStringList& arguments) const;
    /// Runs pactl against this server; its standard output, or none when it fails.
    std::optional<QString> pactl(const QStringList& arguments) const;

    /// Stops the server's processes; the address stays the clients'.
    virtual void stopServer() = 0;
    /// Starts the server again on the same address, with its null sink; false
    /// (and `errorString()` says why) when it does not answer.
    virtual bool restartServer() = 0;

    /// Stops a client started here, by its process id, and waits for it.
    static void stopClient(QProcess& client);
};

/// Names the kind in test output.
inline void PrintTo(PrivateAudioServer::Kind kind, std::ostream* stream)
{
    *stream << PrivateAudioServer::name(kind);
}

}  // namespace lirva::test
