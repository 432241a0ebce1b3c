// Capture authorisation on this system agrees with the meeting permissions'
// microphone check: authorised with an answering audio server and a capture
// source, denied without a source, and "no audio server" without a server.
// It reads at once and learns the answer in the background.

#include "Meetings/Capture/PulseAudioCaptureDeviceAuthorization.hpp"

#include "PrivateAudioServer.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using State = MeetingPermissionState;
using Status = CaptureAuthorizationStatus;

/// The status once the checks have answered, and how often `onChange` ran.
std::pair<Status, int> answered(std::function<State()> microphoneState)
{
    PulseAudioCaptureDeviceAuthorization authorization(
        std::make_shared<AudioServerChecks>(AudioServerChecks::Options{std::move(microphoneState)}));
    int changes = 0;
    authorization.onChange = [&] { ++changes; };
    EXPECT_EQ(authorization.audioAuthorizationStatus(), Status::notDetermined);
    QTest::qWaitFor([&] { return changes > 0; }, 10000);
    return {authorization.audioAuthorizationStatus(), changes};
}

TEST(PulseAudioCaptureDeviceAuthorizationTest, TheMicrophonesStateIsTheStatus)
{
    const std::pair<State, Status> cases[] = {
        {State::granted, Status::authorized},
        {State::denied, Status::denied},
        {State::noAudioServer, Status::noAudioServer},
    };
    for (const auto& [microphone, expected] : cases) {
        EXPECT_EQ(answered([state = microphone] { return state; }), std::make_pair(expected, 1))
            << static_cast<int>(microphone);
    }
}

class LiveCaptureDeviceAuthorizationTest : public ::testing::TestWithParam<test::PrivateAudioServer::Kind> {};

TEST_P(LiveCaptureDeviceAuthorizationTest, AnAnsweringServerWithASourceIsAuthorised)
{
    const auto server = test::PrivateAudioServer::start(GetParam());
    if (!server->isRunning()) {
        GTEST_SKIP() << "no audio server: " << server->errorString().toStdString();
    }
    const auto live = [] { return AudioServerChecks::liveMicrophoneState(std::chrono::seconds(2)); };
    EXPECT_EQ(answered(live).first, Status::authorized);

    // Without the source the server still answers, but nothing can be
    // captured. (PipeWire's session manager then falls back to its dummy
    // output's monitor, so PipeWire always has a source.)
    if (GetParam() == test::PrivateAudioServer::Kind::pulseAudio) {
        ASSERT_TRUE(server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
        EXPECT_EQ(answered(live).first, Status::denied);
    }
}

INSTANTIATE_TEST_SUITE_P(BothServers, LiveCaptureDeviceAuthorizationTest,
                         ::testing::Values(test::PrivateAudioServer::Kind::pulseAudio,
                                           test::PrivateAudioServer::Kind::pipeWire),
                         [](const auto& info) { return test::PrivateAudioServer::name(info.param); });

TEST(PulseAudioCaptureDeviceAuthorizationTest, WithoutAnAudioServerTheStatusSaysSo)
{
    test::TemporaryXdgFolders folders;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    const bool wasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folders.runtimeDir() + "/nothing-here"));
    const auto status = answered([] { return AudioServerChecks::liveMicrophoneState(std::chrono::seconds(2)); });
    wasSet ? qputenv("PULSE_SERVER", saved) : qunsetenv("PULSE_SERVER");
    EXPECT_EQ(status.first, Status::noAudioServer);
}

}  // namespace
