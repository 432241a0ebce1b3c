/*
 * Runs the capture of system audio and of one call application against private PulseAudio and
 * PipeWire servers, with paplay and parecord clients as the programs making and recording sound. A
 * Received object counts the buffers a capture hands on and how many are loud, which is how the
 * tests tell the tone from silence. Most waits poll a condition through qWaitFor, since the
 * server's news arrives asynchronously. For one reconnection test a process list with scripted
 * contents replaces the real one, so that a process can join at an exact moment.
 */
#include "Meetings/Capture/ProcessTapCapture.hpp"

#include "AudioFiles.hpp"
#include "FakeAudioProcessListing.hpp"
#include "PrivateAudioServer.hpp"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Clients started with this application identifier belong to the call; others don't.
const QString zoom = QStringLiteral("us.zoom.xos");

/// Collects what a capture hands on, from the connection's thread.
struct Received {
    // The counters are atomic because the test polls them while the handler is still adding to
    // them.
    std::atomic<int> buffers{0};
    std::atomic<int> loudBuffers{0};
    std::atomic<bool> wrongFormat{false};

    MeetingAudioSource::BufferHandler handler(const PcmFormat& expected)
    {
        return [this, expected](std::shared_ptr<const PcmBuffer> buffer) {
            // Once set, the flag stays set, so a single buffer in a wrong format shows even when
            // good ones follow.
            wrongFormat = wrongFormat || buffer->format() != expected;
            ++buffers;
            const float* samples = buffer->floatSamples();
            // Two samples for each frame, as the captures here are stereo: 480 frames are 960
            // samples.
            const auto count = std::size_t(buffer->frameLength()) * 2;
            // One sample beyond 0.1 in either direction makes the buffer loud; silence never does,
            // so only the tone raises this count.
            if (std::any_of(samples, samples + count, [](float sample) { return std::abs(sample) > 0.1f; })) {
                ++loudBuffers;
            }
        };
    }
};

/// A process list over a real connection whose processes are told by the
/// test: `joining` joins it right after its processes are first read, and
/// only the listeners it has by then hear of it.
class JoiningProcessList : public PulseAudioProcessList {
public:
    using Process = test::FakeAudioProcessListing::Process;

    // The connection and the dispatcher go to the real base class, while the four lookups below
    // answer from the table. Without a joining process the table stays as it was given.
    JoiningProcessList(std::shared_ptr<PulseAudioConnection> connection, Dispatcher dispatch,
                       std::map<AudioProcessObjectID, Process> processes,
                       std::optional<std::pair<AudioProcessObjectID, Process>> joining = std::nullopt)
        : PulseAudioProcessList(std::move(connection), std::move(dispatch))
        , m_joining(std::move(joining))
    {
        m_table.processes = std::move(processes);
    }

    std::optional<std::vector<AudioProcessObjectID>> processObjects() const override
    {
        std::lock_guard lock(m_tableMutex);
        // The snapshot is taken before the joining process is inserted, so this caller doesn't get
        // it. It can learn of it only by being notified or by reading again.
        auto objects = m_table.processObjects();
        if (m_joining) {
            // The exchange empties m_joining as it hands out the value, so the process joins on
            // the first read and not on later ones.
            m_table.processes.insert(*std::exchange(m_joining, std::nullopt));
            // Called with m_tableMutex held. The mutex isn't recursive, so a listener run directly
            // inside this call must not read the table.
            notify(ListenerKind::processList);
        }
        return objects;
    }
    std::optional<QString> bundleIdentifier(AudioProcessObjectID object) const override
    {
        std::lock_guard lock(m_tableMutex);
        return m_table.bundleIdentifier(object);
    }
    std::optional<qint64> processIdentifier(AudioProcessObjectID object) const override
    {
        std::lock_guard lock(m_tableMutex);
        return m_table.processIdentifier(object);
    }
    std::optional<AudioProcessObjectID> processObject(qint64 processID) const override
    {
        std::lock_guard lock(m_tableMutex);
        return m_table.processObject(processID);
    }

private:
    // The lookups are const, yet they lock, and processObjects() changes the table and m_joining;
    // hence the mutable members.
    mutable std::mutex m_tableMutex;
    mutable test::FakeAudioProcessListing m_table;
    mutable std::optional<std::pair<AudioProcessObjectID, Process>> m_joining;
};

class ProcessTapCaptureTest : public ::testing::TestWithParam<test::PrivateAudioServer::Kind> {
protected:
    void SetUp() override
    {
        // Failure to start shows in isRunning(). Skipping here keeps the test's body from running
        // on a machine without that server.
        server = test::PrivateAudioServer::start(GetParam());
        if (!server->isRunning()) {
            GTEST_SKIP() << "no audio server: " << server->errorString().toStdString();
        }
        tone = folder.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(test::writeToneFile(tone, 48000, 8, 440));
    }
    void TearDown() override
    {
        // Stops the clients while the server still exists; the fixture's members are destroyed
        // after this.
        for (auto& client : clients) {
            test::PrivateAudioServer::stopClient(*client);
        }
    }

    /// A client of the call application, or of no application without an identifier.
    QProcess& startClient(const QString& program, const std::optional<QString>& applicationID, const QString& file)
    {
        QStringList arguments;
        // The identifier reaches the server as a client property. With nullopt the property is
        // left out, and the client isn't taken for the call's.
        if (applicationID) {
            arguments << QStringLiteral("--property=application.id=") + *applicationID;
        }
        if (program == QLatin1String("parecord")) {
            arguments << QStringLiteral("--file-format=wav");
        }
        arguments << file;
        auto client = server->startClient(program, arguments);
        EXPECT_TRUE(client);
        // The vector holds pointers, so a returned reference stays valid when later clients make
        // the vector grow.
        clients.push_back(std::move(client));
        return *clients.back();
    }

    std::unique_ptr<test::PrivateAudioServer> server;
    QTemporaryDir folder;
    QString tone;
    std::vector<std::unique_ptr<QProcess>> clients;
};

TEST_P(ProcessTapCaptureTest, ACallApplicationWithoutAudioIsNotFound)
{
    // No client has been started, so nothing on the server carries the call's identifier or this
    // process ID.
    const auto capture = ProcessTapCapture::make(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", 999999}));
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().description(), "Lirva couldn't find Zoom's audio. Make sure the call is running.");
}

TEST_P(ProcessTapCaptureTest, SystemAudioIsTheDefaultSinksMonitorInStereoFloat)
{
    auto capture = ProcessTapCapture::make(MeetingCaptureTarget::systemAudio());
    ASSERT_TRUE(capture) << qPrintable(capture.error().description());
    // The same format is expected of both servers, also where the sink itself keeps 16-bit
    // samples.
    const PcmFormat expected{SampleType::float32, 48000, 2};
    EXPECT_EQ((*capture)->format(), expected);
    // System audio belongs to no single application, so there is no identifier to give.
    EXPECT_EQ((*capture)->callAppBundleID(), std::nullopt);

    Received received;
    ASSERT_TRUE((*capture)->start(received.handler(expected)));
    // Started without an identifier: system audio takes in the sound of any program on the default
    // sink.
    startClient(QStringLiteral("paplay"), std::nullopt, tone);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.loudBuffers > 0; }, 20000));
    (*capture)->stop();
    // Read once stop() has returned. From here the count must stand still, and a second stop()
    // must do no harm.
    const int afterStop = received.buffers;
    (*capture)->stop();
    QTest::qWait(50);
    EXPECT_EQ(received.buffers, afterStop);
    EXPECT_FALSE(received.wrongFormat);
}

// All system audio follows the server through a restart: the default
// sink's monitor is recorded again on the new server, and while none
// answers the capture hands on silence.
TEST_P(ProcessTapCaptureTest, SystemAudioIsCapturedAgainAfterTheServerRestarts)
{
    auto capture = ProcessTapCapture::make(MeetingCaptureTarget::systemAudio());
    ASSERT_TRUE(capture) << qPrintable(capture.error().description());
    Received received;
    ASSERT_TRUE((*capture)->start(received.handler((*capture)->format())));
    // Makes sure the capture is delivering before the server goes away, so the later buffers show
    // that it carries on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.buffers > 0; }, 10000));

    server->stopServer();
    const int whileGone = received.buffers;
    // Asks for at least three more buffers, so the capture has to keep delivering while no server
    // answers, not just finish one already under way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.buffers > whileGone + 2; }, 5000));
    ASSERT_TRUE(server->restartServer()) << server->errorString().toStdString();
    // Nothing loud has come so far, so a loud buffer after this can only be the tone played on the
    // new server.
    EXPECT_EQ(received.loudBuffers, 0);
    startClient(QStringLiteral("paplay"), std::nullopt, tone);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.loudBuffers > 0; }, 20000));
    (*capture)->stop();
    EXPECT_FALSE(received.wrongFormat);
}

// All system audio is what the default sink plays, also after the default
// changes (another output is chosen, or a server that has just started
// settles its defaults after the capture found it).
TEST_P(ProcessTapCaptureTest, SystemAudioFollowsTheDefaultSink)
{
    auto capture = ProcessTapCapture::make(MeetingCaptureTarget::systemAudio());
    ASSERT_TRUE(capture) << qPrintable(capture.error().description());
    Received received;
    ASSERT_TRUE((*capture)->start(received.handler((*capture)->format())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.buffers > 0; }, 10000));

    // The second sink starts out unused; the next command makes it the default.
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=lirva_other", "rate=48000"}));
    ASSERT_TRUE(server->pactl({"set-default-sink", "lirva_other"}));
    // paplay names no sink and so plays on the default one. Waiting until the server itself
    // reports the change makes sure that the tone goes to lirva_other; the line break in the text
    // rules out a longer name that merely begins the same way.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto info = server->pactl({"info"});
            return info && info->contains("Default Sink: lirva_other\n");
        },
        10000));
    // Played on the new default sink.
    startClient(QStringLiteral("paplay"), std::nullopt, tone);
    // The tone sounds on the new sink alone, so a capture still on the old sink's monitor would
    // stay silent and time out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.loudBuffers > 0; }, 20000));
    (*capture)->stop();
    EXPECT_FALSE(received.wrongFormat);
}

TEST_P(ProcessTapCaptureTest, ACallApplicationsCaptureFollowsItsPlaybacksAndNoOneElses)
{
    // A recording client gives the call application an audio process that plays nothing, as in a
    // call before anyone speaks.
    QProcess& call = startClient(QStringLiteral("parecord"), zoom, QStringLiteral("/dev/null"));
    // A second list, separate from the capture's own, from which the test learns the object
    // numbers of its clients. Its dispatcher runs the work at once on the calling thread.
    auto listing = PulseAudioProcessList::open([](std::function<void()> work) { work(); });
    // The server lists a client some time after its program has started, so the process has to be
    // waited for before its object can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(call.processId()).has_value(); }, 10000));

    auto capture = ProcessTapCapture::make(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call.processId()}));
    ASSERT_TRUE(capture) << qPrintable(capture.error().description());
    const AudioProcessObjectID callObject = *listing->processObject(call.processId());
    // When the capture is made, the recording process is the only one of the call's, so it alone
    // is tapped.
    EXPECT_EQ((*capture)->tappedProcesses(), std::vector<AudioProcessObjectID>{callObject});
    Received received;
    ASSERT_TRUE((*capture)->start(received.handler((*capture)->format())));
    (*capture)->followProcessChanges();
    // A tapped process without a playback stream gives nothing to monitor: being tapped and being
    // monitored are kept apart.
    EXPECT_TRUE((*capture)->monitoredPlaybacks().empty());

    // Another program's sound is not the call's.
    startClient(QStringLiteral("paplay"), std::nullopt, tone);
    // The same program plays the same file as the client above, so only the application identifier
    // tells the two apart.
    QProcess& callSound = startClient(QStringLiteral("paplay"), zoom, tone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(callSound.processId()).has_value(); }, 10000));
    const AudioProcessObjectID soundObject = *listing->processObject(callSound.processId());
    // Exactly one of the two playbacks may be monitored. If the other program's were taken as
    // well, the size would be 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (*capture)->monitoredPlaybacks().size() == 1; }, 10000));
    const auto tapped = (*capture)->tappedProcesses();
    // The recording process stays tapped and the playing one joins it, which makes two.
    EXPECT_EQ(tapped.size(), 2u);
    EXPECT_EQ(std::count(tapped.begin(), tapped.end(), soundObject), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.loudBuffers > 0; }, 20000));

    test::PrivateAudioServer::stopClient(callSound);
    // When its client ends, the playback must leave the monitored set by itself, without a call
    // from the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (*capture)->monitoredPlaybacks().empty(); }, 10000));
    EXPECT_FALSE(received.wrongFormat);
}

// The audio server mixes a new playback stream ahead of playing it, before
// its monitor can exist: the capture keeps that stretch short, so a stream
// that starts mid-call loses none of its start worth speaking of.
TEST_P(ProcessTapCaptureTest, ANewPlaybackStreamIsCapturedFromItsStart)
{
    const QString shortTone = folder.filePath(QStringLiteral("short.wav"));
    ASSERT_TRUE(test::writeToneFile(shortTone, 48000, 3, 440));
    // The file is read back so that the expected length is measured with the same 0.1 threshold as
    // the captured sound. A tone has quiet samples around each zero crossing, so its loud time is
    // shorter than the file.
    const auto played = test::readAudioFile(shortTone);
    ASSERT_TRUE(played);
    // Loud samples divided by the rate give seconds: 96000 of them would be 2 s.
    const double loudPlayed =
        double(std::count_if(played->samples.begin(), played->samples.end(), [](float s) { return std::abs(s) > 0.1f; }))
        / 48000;

    QProcess& call = startClient(QStringLiteral("parecord"), zoom, QStringLiteral("/dev/null"));
    auto listing = PulseAudioProcessList::open([](std::function<void()> work) { work(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(call.processId()).has_value(); }, 10000));
    auto capture = ProcessTapCapture::make(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call.processId()}));
    ASSERT_TRUE(capture) << qPrintable(capture.error().description());
    std::atomic<long> loudFrames{0};
    ASSERT_TRUE((*capture)->start([&](std::shared_ptr<const PcmBuffer> buffer) {
        const float* samples = buffer->floatSamples();
        for (quint32 frame = 0; frame < buffer->frameLength(); ++frame) {
            // Looks at the first of the two channels only, so a stereo frame counts once and the
            // sum can be divided by the rate like the file's.
            loudFrames += std::abs(samples[2 * frame]) > 0.1f ? 1 : 0;
        }
    }));
    (*capture)->followProcessChanges();

    QProcess& sound = startClient(QStringLiteral("paplay"), zoom, shortTone);
    // Waits for the player to exit, by which time the whole tone has been handed to the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound.state() == QProcess::NotRunning; }, 20000));
    const auto loudSeconds = [&] { return double(loudFrames) / 48000; };
    // A loaded machine hands the last of the tone over late; audio lost at
    // the stream's start never comes, and the bound only ends that wait.
    (void)QTest::qWaitFor([&] { return loudSeconds() >= loudPlayed - 0.1; }, 60000);
    (*capture)->stop();
    // Fails both for a lost beginning and for sound captured twice. The wait above ends at 0.1 s
    // below the target, well inside this 0.25 s.
    EXPECT_NEAR(loudSeconds(), loudPlayed, 0.25);
}

// Reconnected, the capture listens for the call application's processes
// before it reads them from the new server: a process of the call's that
// joins in between is tapped at once, not at the server's next change.
TEST_P(ProcessTapCaptureTest, AReconnectedCallCaptureTapsAProcessThatJoinsWhileItReadsTheProcesses)
{
    using Process = JoiningProcessList::Process;
    std::atomic<int> listsMade{0};
    // Given to make() in place of the usual way to open a list, and called again for each new
    // connection. It counts its calls to tell the first server from later ones.
    const auto listProcesses = [&](std::shared_ptr<PulseAudioConnection> connection,
                                   PulseAudioProcessList::Dispatcher dispatch)
        -> tl::expected<std::shared_ptr<PulseAudioProcessList>, int> {
        // The first list already holds the call's process as object 3. Later lists start empty,
        // and object 7 joins them during their first read.
        if (listsMade++ == 0) {
            return std::make_shared<JoiningProcessList>(std::move(connection), std::move(dispatch),
                                                        std::map<AudioProcessObjectID, Process>{{3, {zoom, false, 100}}});
        }
        // The call application connects to the new server as well, as a process of its own.
        return std::make_shared<JoiningProcessList>(std::move(connection), std::move(dispatch),
                                                    std::map<AudioProcessObjectID, Process>{},
                                                    std::pair<AudioProcessObjectID, Process>{7, {zoom, false, 700}});
    };
    Received received;
    auto capture = ProcessTapCapture::make(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", 100}),
                                           AudioServerReconnector::Delays(), listProcesses);
    ASSERT_TRUE(capture) << qPrintable(capture.error().description());
    // Only the first list has been used so far, so the capture taps object 3.
    EXPECT_EQ((*capture)->tappedProcesses(), std::vector<AudioProcessObjectID>{3});
    ASSERT_TRUE((*capture)->start(received.handler((*capture)->format())));
    (*capture)->followProcessChanges();

    server->stopServer();
    ASSERT_TRUE(server->restartServer()) << server->errorString().toStdString();
    // The new list's first read returns no process, so 7 has to come through the listener. The
    // comparison is exact: object 3, which belonged to the old server, must be gone as well.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (*capture)->tappedProcesses() == std::vector<AudioProcessObjectID>{7}; }, 20000));
    // More than two lists are allowed, as reaching the restarted server may take several attempts.
    EXPECT_GE(listsMade, 2);
    (*capture)->stop();
}

// Runs each test of the fixture once for either server, with the server's name in the test's name.
INSTANTIATE_TEST_SUITE_P(BothServers, ProcessTapCaptureTest,
                         ::testing::Values(test::PrivateAudioServer::Kind::pulseAudio,
                                           test::PrivateAudioServer::Kind::pipeWire),
                         [](const auto& info) { return test::PrivateAudioServer::name(info.param); });

TEST(ProcessTapCaptureWithoutServerTest, NoAudioServerFailsToCreateTheTap)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // Kept apart from the value, since an unset variable and an empty one read the same through
    // qgetenv.
    const bool wasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    QTemporaryDir folder;
    // A socket path inside a new, empty folder, where no server can be listening.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folder.filePath(QStringLiteral("nothing-here"))));
    const auto capture = ProcessTapCapture::make(MeetingCaptureTarget::systemAudio());
    // Put back before the first assertion, which on failure would return and leave the variable
    // changed for later tests.
    wasSet ? qputenv("PULSE_SERVER", saved) : qunsetenv("PULSE_SERVER");
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().kind, MeetingAudioCaptureError::Kind::coreAudioFailed);
    EXPECT_EQ(capture.error().name, MeetingAudioCaptureError::createTapOperation);
    // Compares only the beginning, because the number that follows depends on the status reported
    // for the failed connection.
    EXPECT_TRUE(capture.error().description().startsWith(
        "Call audio capture failed while trying to create the audio tap (error "));
}

}  // namespace
