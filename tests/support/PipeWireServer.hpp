#pragma once

#include "PrivateAudioServer.hpp"
#include "PrivateSessionBus.hpp"

#include <QByteArray>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

namespace lirva::test {

/// PipeWire with its session manager (WirePlumber) and its PulseAudio server
/// (pipewire-pulse), all three private to the test: their own runtime,
/// configuration and state folders in a temporary folder, a session bus of
/// their own, and no hardware (WirePlumber's device monitors are off). A
/// null sink "lirva_null" is the default sink and its monitor the default
/// source, as with `PulseAudioServer`.
class PipeWireServer : public PrivateAudioServer {
public:
    PipeWireServer();
    ~PipeWireServer() override;
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    bool isRunning() const override;
    const QString& errorString() const override { return m_error; }
    const QString& address() const override { return m_address; }
    /// Also leads PipeWire's own clients (pw-record, pw-play) to it.
    QProcessEnvironment clientEnvironment() const override;

    void stopServer() override;
    bool restartServer() override;

private:
    bool prepare();
    bool startProcesses();
    QString logs() const;
    void restoreEnvironment();

    QTemporaryDir m_folder;
    std::unique_ptr<PrivateSessionBus> m_bus;
    /// pipewire, wireplumber, pipewire-pulse, in the order they start.
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcessEnvironment m_serverEnvironment;
    QString m_address;
    QString m_error;
    std::map<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
};

}  // namespace lirva::test
