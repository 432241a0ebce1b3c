#include "Meetings/Capture/LiveMeetingPermissions.hpp"

#include "PulseAudioServer.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

using Error = MeetingAudioCaptureError;

/// A system-audio capture that starts, or fails to, and remembers being stopped.
class ProbeCapture : public MeetingAudioSource {
public:
    ProbeCapture(bool startFails, std::shared_ptr<bool> stopped)
        : m_startFails(startFails)
        , m_stopped(std::move(stopped))
    {
    }
    PcmFormat format() const override { return {SampleType::float32, 48000, 2}; }
    tl::expected<void, Error> start(BufferHandler) override
    {
        if (m_startFails) {
            return tl::make_unexpected(Error::coreAudioFailed(Error::openTapOperation, 1));
        }
        return {};
    }
    void stop() override { *m_stopped = true; }

private:
    bool m_startFails;
    std::shared_ptr<bool> m_stopped;
};

class PermissionsTest : public ::testing::Test {
protected:
    LiveMeetingPermissions::Services services(std::optional<Error> makeFails, bool startFails = false)
    {
        LiveMeetingPermissions::Services services;
        services.microphoneState = [] { return MeetingPermissionState::granted; };
        services.makeSystemAudioCapture = [=, this]() -> MeetingAudioSources::Made {
            if (makeFails) {
                return tl::make_unexpected(*makeFails);
            }
            return std::make_unique<ProbeCapture>(startFails, stopped);
        };
        services.probeDuration = 10ms;
        return services;
    }
    std::optional<QVariant> stored() const
    {
        const QVariant value = defaults->object(LiveMeetingPermissions::systemAudioPermissionKey);
        return value.isValid() ? std::optional(value) : std::nullopt;
    }

    test::TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
    std::shared_ptr<bool> stopped = std::make_shared<bool>(false);
};

TEST_F(PermissionsTest, TheStoredOutcomeReadsExactly)
{
    LiveMeetingPermissions permissions(defaults, services(std::nullopt));
    EXPECT_EQ(permissions.systemAudioPermission(), MeetingPermissionState::notDetermined);
    const std::vector<std::pair<QVariant, MeetingPermissionState>> cases{
        {QStringLiteral("granted"), MeetingPermissionState::granted},
        {QStringLiteral("denied"), MeetingPermissionState::denied},
        {QStringLiteral("Granted"), MeetingPermissionState::notDetermined},
        {QStringLiteral("yes"), MeetingPermissionState::notDetermined},
        {true, MeetingPermissionState::notDetermined},
    };
    for (const auto& [value, state] : cases) {
        defaults->set(LiveMeetingPermissions::systemAudioPermissionKey, value);
        EXPECT_EQ(permissions.systemAudioPermission(), state) << qPrintable(value.toString());
    }
    EXPECT_EQ(LiveMeetingPermissions::systemAudioPermissionKey, "meetingNotes.systemAudioPermission");
}

TEST_F(PermissionsTest, AProbeThatCannotCaptureStoresDeniedAtOnce)
{
    for (const bool startFails : {false, true}) {
        defaults->remove(LiveMeetingPermissions::systemAudioPermissionKey);
        const auto makeFails =
            startFails ? std::nullopt : std::optional(Error::coreAudioFailed(Error::createTapOperation, 6));
        LiveMeetingPermissions permissions(defaults, services(makeFails, startFails));
        std::optional<MeetingPermissionState> answer;
        permissions.requestSystemAudioAccess([&](MeetingPermissionState state) { answer = state; });
        EXPECT_EQ(stored(), QVariant(QStringLiteral("denied")));
        EXPECT_EQ(permissions.systemAudioPermission(), MeetingPermissionState::denied);
        EXPECT_EQ(*stopped, startFails);
        EXPECT_FALSE(answer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 1000));
        EXPECT_EQ(answer, MeetingPermissionState::denied);
    }
}

TEST_F(PermissionsTest, ASuccessfulProbeStoresGrantedOverAnEarlierDenial)
{
    defaults->set(LiveMeetingPermissions::systemAudioPermissionKey, QStringLiteral("denied"));
    LiveMeetingPermissions permissions(defaults, services(std::nullopt));
    std::optional<MeetingPermissionState> answer;
    permissions.requestSystemAudioAccess([&](MeetingPermissionState state) { answer = state; });
    EXPECT_EQ(stored(), QVariant(QStringLiteral("denied")));  // the probe still runs
    EXPECT_FALSE(*stopped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer, MeetingPermissionState::granted);
    EXPECT_TRUE(*stopped);
    EXPECT_EQ(stored(), QVariant(QStringLiteral("granted")));
}

TEST_F(PermissionsTest, TheMicrophoneRequestAnswersLaterWithTheStateReadAfresh)
{
    auto state = std::make_shared<MeetingPermissionState>(MeetingPermissionState::denied);
    auto options = services(std::nullopt);
    options.microphoneState = [state] { return *state; };
    LiveMeetingPermissions permissions(defaults, options);
    std::optional<MeetingPermissionState> answer;
    permissions.requestMicrophoneAccess([&](MeetingPermissionState result) { answer = result; });
    *state = MeetingPermissionState::granted;
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 1000));
    EXPECT_EQ(answer, MeetingPermissionState::granted);
}

TEST_F(PermissionsTest, AgainstTheAudioServerBothPermissionsAreGranted)
{
    test::PulseAudioServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    auto live = LiveMeetingPermissions::Services::live();
    live.probeDuration = 20ms;
    LiveMeetingPermissions permissions(defaults, live);
    EXPECT_EQ(permissions.microphonePermission(), MeetingPermissionState::granted);
    std::optional<MeetingPermissionState> answer;
    permissions.requestSystemAudioAccess([&](MeetingPermissionState state) { answer = state; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer, MeetingPermissionState::granted);
    EXPECT_EQ(stored(), QVariant(QStringLiteral("granted")));
}

TEST_F(PermissionsTest, WithoutAnAudioServerBothPermissionsAreDenied)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    const bool wasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folders.runtimeDir() + "/nothing-here"));
    LiveMeetingPermissions permissions(defaults);
    EXPECT_EQ(permissions.microphonePermission(), MeetingPermissionState::denied);
    std::optional<MeetingPermissionState> answer;
    permissions.requestSystemAudioAccess([&](MeetingPermissionState state) { answer = state; });
    wasSet ? qputenv("PULSE_SERVER", saved) : qunsetenv("PULSE_SERVER");
    EXPECT_EQ(stored(), QVariant(QStringLiteral("denied")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 1000));
    EXPECT_EQ(answer, MeetingPermissionState::denied);
}

}  // namespace
