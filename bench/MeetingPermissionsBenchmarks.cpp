// Meeting permissions without an answering audio server, next to checks that
// answer at once without any server:
// - both requests (microphone, then system audio) answered when no server
//   runs: switching meeting notes on must not wait on a connection time-out;
// - the reads a permission refresh makes on the main thread while a server
//   accepts the connection and never answers: the window must not wait.
// Run by hand; only the ratios to the baselines count.

#include "Meetings/Capture/LiveMeetingPermissions.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace {

using namespace lirva;
using State = MeetingPermissionState;

/// Checks that answer "no audio server" at once, without a server call.
LiveMeetingPermissions::Services instantServices()
{
    LiveMeetingPermissions::Services services;
    services.microphoneState = [] { return State::noAudioServer; };
    services.checks = std::make_shared<AudioServerChecks>(AudioServerChecks::Options{services.microphoneState});
    return services;
}

/// The live checks, each made afresh so nothing is remembered between rounds.
LiveMeetingPermissions::Services liveServices()
{
    LiveMeetingPermissions::Services services = LiveMeetingPermissions::Services::live();
    services.checks = std::make_shared<AudioServerChecks>(AudioServerChecks::Options{services.microphoneState});
    return services;
}

/// Points this process's audio clients at `address` while it lives.
class ServerAddress {
public:
    explicit ServerAddress(const QByteArray& address) { qputenv("PULSE_SERVER", address); }
    ~ServerAddress() { qunsetenv("PULSE_SERVER"); }
};

/// A socket that takes connections into its backlog and never answers.
class SilentServer {
public:
    explicit SilentServer(const QString& path)
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_socket, 64);
    }
    ~SilentServer() { ::close(m_socket); }

private:
    int m_socket = -1;
};

void answerBothRequests(benchmark::State& state, const std::function<LiveMeetingPermissions::Services()>& services)
{
    QTemporaryDir folder;
    auto defaults = std::make_shared<DefaultsStore>(QDir(folder.path()).filePath(QStringLiteral("defaults.plist")));
    const ServerAddress nowhere("unix:" + QFile::encodeName(folder.filePath(QStringLiteral("nothing-here"))));
    for (auto _ : state) {
        LiveMeetingPermissions permissions(defaults, services());
        std::optional<State> microphone;
        std::optional<State> systemAudio;
        permissions.requestMicrophoneAccess([&](State answer) {
            microphone = answer;
            permissions.requestSystemAudioAccess([&](State answer) { systemAudio = answer; });
        });
        while (!systemAudio) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        benchmark::DoNotOptimize(microphone);
    }
}

void readsOfARefresh(benchmark::State& state, const std::function<LiveMeetingPermissions::Services()>& services)
{
    QTemporaryDir folder;
    auto defaults = std::make_shared<DefaultsStore>(QDir(folder.path()).filePath(QStringLiteral("defaults.plist")));
    const QString socket = folder.filePath(QStringLiteral("silent"));
    const SilentServer silent(socket);
    const ServerAddress address("unix:" + QFile::encodeName(socket));
    LiveMeetingPermissions permissions(defaults, services());
    for (auto _ : state) {
        benchmark::DoNotOptimize(permissions.microphonePermission());
        benchmark::DoNotOptimize(permissions.systemAudioPermission());
    }
}

void BM_BothRequestsWithInstantChecks(benchmark::State& state)
{
    answerBothRequests(state, instantServices);
}
BENCHMARK(BM_BothRequestsWithInstantChecks)->Unit(benchmark::kMillisecond);

void BM_BothRequestsWithNoAudioServer(benchmark::State& state)
{
    answerBothRequests(state, liveServices);
}
BENCHMARK(BM_BothRequestsWithNoAudioServer)->Unit(benchmark::kMillisecond);

void BM_RefreshReadsWithInstantChecks(benchmark::State& state)
{
    readsOfARefresh(state, instantServices);
}
BENCHMARK(BM_RefreshReadsWithInstantChecks)->Unit(benchmark::kMicrosecond);

void BM_RefreshReadsWhileAServerNeverAnswers(benchmark::State& state)
{
    readsOfARefresh(state, liveServices);
}
BENCHMARK(BM_RefreshReadsWhileAServerNeverAnswers)->Unit(benchmark::kMicrosecond);

}  // namespace
