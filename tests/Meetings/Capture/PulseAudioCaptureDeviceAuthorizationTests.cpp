// Capture authorisation on this system agrees with the meeting permissions'
// microphone check: authorised with an answering audio server and a capture
// source, denied otherwise.

#include "Meetings/Capture/PulseAudioCaptureDeviceAuthorization.hpp"

#include "PulseAudioServer.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QFile>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

TEST(PulseAudioCaptureDeviceAuthorizationTest, OnlyAGrantedMicrophoneIsAuthorised)
{
    const std::pair<MeetingPermissionState, CaptureAuthorizationStatus> cases[] = {
        {MeetingPermissionState::granted, CaptureAuthorizationStatus::authorized},
        {MeetingPermissionState::denied, CaptureAuthorizationStatus::denied},
        {MeetingPermissionState::notDetermined, CaptureAuthorizationStatus::denied},
    };
    for (const auto& [microphone, expected] : cases) {
        const PulseAudioCaptureDeviceAuthorization authorization([state = microphone] { return state; });
        EXPECT_EQ(authorization.audioAuthorizationStatus(), expected) << static_cast<int>(microphone);
    }
}

TEST(PulseAudioCaptureDeviceAuthorizationTest, AnAnsweringServerWithASourceIsAuthorised)
{
    test::PulseAudioServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    EXPECT_EQ(PulseAudioCaptureDeviceAuthorization().audioAuthorizationStatus(), CaptureAuthorizationStatus::authorized);

    // Without the source the server still answers, but nothing can be captured.
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
    EXPECT_EQ(PulseAudioCaptureDeviceAuthorization().audioAuthorizationStatus(), CaptureAuthorizationStatus::denied);
}

TEST(PulseAudioCaptureDeviceAuthorizationTest, WithoutAnAudioServerCaptureIsDenied)
{
    test::TemporaryXdgFolders folders;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    const bool wasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folders.runtimeDir() + "/nothing-here"));
    const CaptureAuthorizationStatus status = PulseAudioCaptureDeviceAuthorization().audioAuthorizationStatus();
    wasSet ? qputenv("PULSE_SERVER", saved) : qunsetenv("PULSE_SERVER");
    EXPECT_EQ(status, CaptureAuthorizationStatus::denied);
}

}  // namespace
