/*
 * Chooses the server behind the common interface and runs client programs against it. start()
 * creates either a PipeWireServer or an adapter that forwards to a PulseAudioServer. The client
 * helpers hand the virtual clientEnvironment() to PulseAudioServer's static functions, so both
 * kinds launch clients the same way.
 */
#include "PrivateAudioServer.hpp"

#include "PipeWireServer.hpp"
#include "PulseAudioServer.hpp"

namespace lirva::test {

namespace {

/// The PulseAudio daemon in this role.
class PrivatePulseAudioServer : public PrivateAudioServer {
public:
    bool isRunning() const override { return m_server.isRunning(); }
    const QString& errorString() const override { return m_server.errorString(); }
    const QString& address() const override { return m_server.address(); }
    QProcessEnvironment clientEnvironment() const override { return m_server.clientEnvironment(); }
    void stopServer() override { m_server.stopDaemon(); }
    bool restartServer() override { return m_server.restartDaemon(); }

private:
    // Held by value, so the daemon object is created and destroyed together with the adapter.
    PulseAudioServer m_server;
};

}  // namespace

std::unique_ptr<PrivateAudioServer> PrivateAudioServer::start(Kind kind)
{
    if (kind == Kind::pipeWire) {
        return std::make_unique<PipeWireServer>();
    }
    return std::make_unique<PrivatePulseAudioServer>();
}

std::string PrivateAudioServer::name(Kind kind)
{
    return kind == Kind::pipeWire ? "PipeWire" : "PulseAudio";
}

std::unique_ptr<QProcess> PrivateAudioServer::startClient(const QString& program, const QStringList& arguments) const
{
    return PulseAudioServer::startClient(clientEnvironment(), program, arguments);
}

std::optional<QString> PrivateAudioServer::pactl(const QStringList& arguments) const
{
    // The environment is asked for on each call, so it reflects the process's variables at that
    // moment.
    return PulseAudioServer::pactl(clientEnvironment(), arguments);
}

void PrivateAudioServer::stopClient(QProcess& client)
{
    PulseAudioServer::stopClient(client);
}

}  // namespace lirva::test
