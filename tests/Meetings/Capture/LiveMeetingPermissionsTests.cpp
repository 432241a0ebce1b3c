/*
 * Exercises LiveMeetingPermissions: how it answers microphone and system-audio requests, and what
 * outcome it stores. Most tests replace its services with a shared atomic server state and a
 * scripted capture, so a test can change the server's answer mid-run and then observe the
 * completion, the defaults store, the probe count and the stop flag. Answers arrive while
 * QTest::qWaitFor processes events, so a test has to wait rather than read straight after a
 * request. The parameterised tests run the live services against a private audio server, and the
 * last test points them at a socket path with no server.
 */
#include "Meetings/Capture/LiveMeetingPermissions.hpp"

#include "PrivateAudioServer.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QTest>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

using Error = MeetingAudioCaptureError;
using State = MeetingPermissionState;

/// A system-audio capture that starts, or fails to, and remembers being stopped.
class ProbeCapture : public MeetingAudioSource {
public:
    ProbeCapture(bool startFails, std::shared_ptr<std::atomic<bool>> stopped)
        : m_startFails(startFails)
        , m_stopped(std::move(stopped))
    {
    }
    PcmFormat format() const override { return {SampleType::float32, 48000, 2}; }
    tl::expected<void, Error> start(BufferHandler) override
    {
        // Failing here, rather than in makeSystemAudioCapture, gives a capture that exists but
        // never runs.
        if (m_startFails) {
            return tl::make_unexpected(Error::coreAudioFailed(Error::openTapOperation, 1));
        }
        return {};
    }
    void stop() override { *m_stopped = true; }

private:
    bool m_startFails;
    // Shared with the fixture, so the test can still read the flag after the capture itself has
    // been destroyed.
    std::shared_ptr<std::atomic<bool>> m_stopped;
};

class PermissionsTest : public ::testing::Test {
protected:
    /// Over a server whose microphone answer is `server`, with checks that
    /// look again after 10 ms while no server answers.
    LiveMeetingPermissions::Services services(std::optional<Error> makeFails, bool startFails = false)
    {
        LiveMeetingPermissions::Services services;
        // The lambda holds its own reference to the atomic and loads it on each call, so a later
        // server->store changes the next answer.
        services.microphoneState = [server = server] { return server->load(); };
        // makeFails and startFails are copied, but probes and stopped are reached through this, so
        // the fixture must outlive every call.
        services.makeSystemAudioCapture = [=, this]() -> MeetingAudioSources::Made {
            // Counted before the failure check, so a refused capture also counts as a probe.
            ++probes;
            if (makeFails) {
                return tl::make_unexpected(*makeFails);
            }
            return std::make_unique<ProbeCapture>(startFails, stopped);
        };
        services.probeDuration = 10ms;
        services.checks = std::make_shared<AudioServerChecks>(
            AudioServerChecks::Options{services.microphoneState, std::chrono::milliseconds(10),
                                       std::chrono::milliseconds(40)});
        return services;
    }
    // Tells a missing key, which gives nullopt, from a stored value of whatever type.
    std::optional<QVariant> stored() const
    {
        const QVariant value = defaults->object(LiveMeetingPermissions::systemAudioPermissionKey);
        return value.isValid() ? std::optional(value) : std::nullopt;
    }
    // Makes one request and processes events until it is answered. The result is nullopt if five
    // seconds pass without an answer, which then fails the caller's comparison with a State.
    static std::optional<State> request(LiveMeetingPermissions& permissions, bool systemAudio)
    {
        std::optional<State> answer;
        const auto completion = [&](State state) { answer = state; };
        systemAudio ? permissions.requestSystemAudioAccess(completion) : permissions.requestMicrophoneAccess(completion);
        // Completions must not run inside the request call; callers may rely on the request
        // returning first.
        EXPECT_FALSE(answer) << "answered before the request returned";
        QTest::qWaitFor([&] { return answer.has_value(); }, 5000);
        return answer;
    }

    test::TemporaryXdgFolders folders;
    // Members are initialised in declaration order, so folders has to stay above this line.
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
    std::shared_ptr<std::atomic<State>> server = std::make_shared<std::atomic<State>>(State::granted);
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> probes{0};
};

TEST_F(PermissionsTest, TheStoredOutcomeReadsExactly)
{
    // One object serves all the cases below, so each read has to reflect what the store holds at
    // that moment.
    LiveMeetingPermissions permissions(defaults, services(std::nullopt));
    EXPECT_EQ(permissions.systemAudioPermission(), State::notDetermined);
    // Only the exact lower-case strings count. "Granted" differs in case and true is not a string,
    // so both read as notDetermined.
    const std::vector<std::pair<QVariant, State>> cases{
        {QStringLiteral("granted"), State::granted},
        {QStringLiteral("denied"), State::denied},
        {QStringLiteral("Granted"), State::notDetermined},
        {QStringLiteral("yes"), State::notDetermined},
        {true, State::notDetermined},
    };
    for (const auto& [value, state] : cases) {
        defaults->set(LiveMeetingPermissions::systemAudioPermissionKey, value);
        EXPECT_EQ(permissions.systemAudioPermission(), state) << qPrintable(value.toString());
    }
    // Pins the key's spelling, since a renamed key would leave outcomes already saved by users
    // unread.
    EXPECT_EQ(LiveMeetingPermissions::systemAudioPermissionKey, "meetingNotes.systemAudioPermission");
}

TEST_F(PermissionsTest, AProbeThatCannotCaptureStoresDeniedWithoutWaiting)
{
    // The first pass fails while making the capture, the second while starting it.
    for (const bool startFails : {false, true}) {
        // Without this, the second pass could find the "denied" left by the first.
        defaults->remove(LiveMeetingPermissions::systemAudioPermissionKey);
        const auto makeFails =
            startFails ? std::nullopt : std::optional(Error::coreAudioFailed(Error::createTapOperation, 6));
        auto options = services(makeFails, startFails);
        // A probe that waited would miss the five seconds `request` gives it.
        options.probeDuration = 60s;
        LiveMeetingPermissions permissions(defaults, options);
        EXPECT_EQ(request(permissions, true), State::denied);
        EXPECT_EQ(stored(), QVariant(QStringLiteral("denied")));
        // A capture that was made but failed to start is still stopped; when making it fails there
        // is nothing to stop. The flag is not reset between passes, so the false pass has to come
        // first.
        EXPECT_EQ(*stopped, startFails);
    }
}

TEST_F(PermissionsTest, ASuccessfulProbeStoresGrantedOverAnEarlierDenial)
{
    defaults->set(LiveMeetingPermissions::systemAudioPermissionKey, QStringLiteral("denied"));
    LiveMeetingPermissions permissions(defaults, services(std::nullopt));
    EXPECT_EQ(request(permissions, true), State::granted);
    EXPECT_TRUE(*stopped);
    EXPECT_EQ(stored(), QVariant(QStringLiteral("granted")));
}

TEST_F(PermissionsTest, AMicrophoneRequestIsAnsweredByACheckThatStartedAfterIt)
{
    // The first check reads the server, then waits until the test lets it go.
    std::promise<void> gate;
    // A shared future can be copied along with the lambda, which is handed both to the services
    // and to the checks.
    std::shared_future<void> opened = gate.get_future().share();
    auto options = services(std::nullopt);
    server->store(State::denied);
    // The flag sits behind a shared_ptr so that all copies of the lambda agree on which call was
    // first.
    options.microphoneState = [server = server, opened, first = std::make_shared<std::atomic<bool>>(true)] {
        const State state = server->load();
        // exchange returns true once only. The state was loaded above, so a first check that read
        // denied still returns denied after the server has changed to granted.
        if (first->exchange(false)) {
            opened.wait();
        }
        return state;
    };
    options.checks = std::make_shared<AudioServerChecks>(AudioServerChecks::Options{options.microphoneState});
    LiveMeetingPermissions permissions(defaults, options);
    EXPECT_EQ(permissions.microphonePermission(), State::notDetermined);  // the first check starts

    server->store(State::granted);
    std::optional<State> answer;
    // The request helper would not do here: it waits for the answer, and the gate opens only
    // afterwards.
    permissions.requestMicrophoneAccess([&](State state) { answer = state; });
    // Opened after the request, so the first check is still unfinished when the request is made
    // and its result cannot be the answer.
    gate.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer, State::granted);
    EXPECT_EQ(permissions.microphonePermission(), State::granted);
}

TEST_F(PermissionsTest, WithoutAServerNothingIsStoredAndTheOwedProbeRunsWhenTheServerAnswers)
{
    server->store(State::noAudioServer);
    LiveMeetingPermissions permissions(defaults, services(std::nullopt));
    int changes = 0;
    permissions.onChange = [&] { ++changes; };
    EXPECT_EQ(request(permissions, false), State::noAudioServer);
    // This request leaves a probe owed, which runs later without another request.
    EXPECT_EQ(request(permissions, true), State::noAudioServer);
    EXPECT_EQ(stored(), std::nullopt);
    // With no server, the request is answered without even trying to make a capture.
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(permissions.microphonePermission(), State::noAudioServer);
    EXPECT_EQ(permissions.systemAudioPermission(), State::noAudioServer);

    // Nobody asks again: the server is noticed, and the owed probe runs.
    server->store(State::granted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == QVariant(QStringLiteral("granted")); }, 5000));
    EXPECT_EQ(permissions.microphonePermission(), State::granted);
    EXPECT_EQ(permissions.systemAudioPermission(), State::granted);
    EXPECT_EQ(probes, 1);
    // Only a lower bound, because the test does not fix how many notifications the change brings.
    EXPECT_GE(changes, 1);
}

TEST_F(PermissionsTest, AStoredDenialIsProbedAgainAndOnlyARealRefusalStays)
{
    struct Case {
        const char* name;
        std::optional<Error> makeFails;
        State after;
    };
    const Case cases[] = {
        {"the capture now works", std::nullopt, State::granted},
        {"the server refuses the capture", Error::coreAudioFailed(Error::createTapOperation, 1), State::denied},
    };
    for (const Case& row : cases) {
        // Both rows share one fixture, so the count from the first would otherwise satisfy the
        // wait in the second.
        probes = 0;
        defaults->set(LiveMeetingPermissions::systemAudioPermissionKey, QStringLiteral("denied"));
        LiveMeetingPermissions permissions(defaults, services(row.makeFails));
        EXPECT_EQ(permissions.systemAudioPermission(), State::denied) << row.name;
        // Read again as a refresh does, once the server's answer is in.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return permissions.systemAudioPermission() == row.after && probes > 0; }, 5000))
            << row.name;
    }
}

// Against a server of its own.
class LivePermissionsTest : public ::testing::TestWithParam<test::PrivateAudioServer::Kind> {
protected:
    test::TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
};

TEST_P(LivePermissionsTest, BothPermissionsAreGranted)
{
    const auto server = test::PrivateAudioServer::start(GetParam());
    if (!server->isRunning()) {
        GTEST_SKIP() << "no audio server: " << server->errorString().toStdString();
    }
    auto live = LiveMeetingPermissions::Services::live();
    live.probeDuration = 20ms;
    LiveMeetingPermissions permissions(defaults, live);
    std::optional<State> microphone;
    permissions.requestMicrophoneAccess([&](State state) { microphone = state; });
    std::optional<State> systemAudio;
    permissions.requestSystemAudioAccess([&](State state) { systemAudio = state; });
    // Both requests are pending together, so this also covers a microphone check and a probe that
    // overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return microphone && systemAudio; }, 10000));
    EXPECT_EQ(microphone, State::granted);
    EXPECT_EQ(systemAudio, State::granted);
    EXPECT_EQ(defaults->object(LiveMeetingPermissions::systemAudioPermissionKey), QStringLiteral("granted"));
}

INSTANTIATE_TEST_SUITE_P(BothServers, LivePermissionsTest,
                         ::testing::Values(test::PrivateAudioServer::Kind::pulseAudio,
                                           test::PrivateAudioServer::Kind::pipeWire),
                         [](const auto& info) { return test::PrivateAudioServer::name(info.param); });

TEST_F(PermissionsTest, WithNoAudioServerBothPermissionsSaySoAndNothingIsStored)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // qgetenv gives an empty array both for an unset and for an empty variable, so this flag
    // decides between restoring and unsetting.
    const bool wasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    // The path lies in this test's own temporary runtime folder, where nothing listens, so a
    // server running on the machine is not reached.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folders.runtimeDir() + "/nothing-here"));
    auto live = LiveMeetingPermissions::Services::live();
    live.checks = std::make_shared<AudioServerChecks>(AudioServerChecks::Options{live.microphoneState});
    LiveMeetingPermissions permissions(defaults, live);
    const auto microphone = request(permissions, false);
    const auto systemAudio = request(permissions, true);
    // Restored only after both answers are in, since the checks need the changed variable while
    // they run, and before later tests can inherit it.
    wasSet ? qputenv("PULSE_SERVER", saved) : qunsetenv("PULSE_SERVER");
    EXPECT_EQ(microphone, State::noAudioServer);
    EXPECT_EQ(systemAudio, State::noAudioServer);
    EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
