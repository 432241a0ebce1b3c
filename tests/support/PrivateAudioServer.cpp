#include "PrivateAudioServer.hpp"

#include "PipeWireServer.hpp"
#include "PulseAudioServer.hpp"

#include <csignal>
#include <sys/prctl.h>

namespace lirva::test {

namespace {

constexpr int clientTimeoutMs = 5000;

void endWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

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
    auto client = std::make_unique<QProcess>();
    client->setChildProcessModifier(endWithParent);
    client->setProcessEnvironment(clientEnvironment());
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client->setStandardOutputFile(QProcess::nullDevice());
    client->start(program, arguments);
    if (!client->waitForStarted(clientTimeoutMs)) {
        return nullptr;
    }
    return client;
}

std::optional<QString> PrivateAudioServer::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(clientEnvironment());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(clientTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

void PrivateAudioServer::stopClient(QProcess& client)
{
    PulseAudioServer::stopClient(client);
}

}  // namespace lirva::test
