/*
 * Checks how the detector turns the processes that record audio into sets of active call
 * applications. The first group drives it with a fake process list and a manual clock, so that
 * each debounced evaluation happens at a chosen time. The live tests put it on a real list over
 * private servers and follow a recording client through start, end, restart and corking. In both,
 * a test collects the reported sets through onEvent, starts monitoring, changes something, and
 * lets the clock run until the evaluation falls due. The last test covers the search for running
 * programs on a made-up process folder.
 */
#include "Meetings/Capture/PulseAudioCallDetector.hpp"
#include "Meetings/Capture/PulseAudioProcessList.hpp"

#include "FakeAudioProcessListing.hpp"
#include "ManualDebounceTimer.hpp"
#include "PipeWireServer.hpp"
#include "PrivateAudioServer.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

const QString zoom = QStringLiteral("us.zoom.xos");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");

class CallDetectorTest : public ::testing::Test {
protected:
    CallDetectorTest()
    {
        // Set before any test starts monitoring, because startMonitoring() can report a call
        // before it returns. Each event is kept as its whole set of active applications.
        detector.onEvent = [this](const CallDetectionEvent& event) { events.push_back(event.activeCallApps); };
    }

    std::shared_ptr<test::FakeAudioProcessListing> processes = std::make_shared<test::FakeAudioProcessListing>();
    std::shared_ptr<test::ManualDebounceTimer::Clock> clock = std::make_shared<test::ManualDebounceTimer::Clock>();
    // Built from the two members above, which therefore have to be declared before it.
    PulseAudioCallDetector detector{processes, std::make_unique<test::ManualDebounceTimer>(clock)};
    std::vector<QSet<CallApp>> events;
};

TEST_F(CallDetectorTest, AnApplicationAlreadyRecordingAtStartIsReportedAtOnce)
{
    // Each entry maps an object number to an identifier, whether it records, and a process ID:
    // object 1 is recording as process 100, object 2 isn't recording.
    processes->processes = {{1, {zoom, true, 100}}, {2, {slack, false, 200}}};
    detector.startMonitoring({zoom, slack});
    // The first evaluation happens inside startMonitoring() without a debounce, so the event is
    // already there and no timer is left waiting.
    EXPECT_EQ(events, (std::vector<QSet<CallApp>>{{CallApp{zoom, "Zoom", 100}}}));
    EXPECT_FALSE(clock->due);
}

TEST_F(CallDetectorTest, StartingWhileNothingRecordsReportsNothing)
{
    processes->processes = {{1, {zoom, false, 100}}};
    detector.startMonitoring({zoom});
    // An empty set at the start is no change and gives no event.
    EXPECT_TRUE(events.empty());
}

TEST_F(CallDetectorTest, ABurstOfChangesIsEvaluatedOnceHalfASecondAfterTheLast)
{
    processes->processes = {{1, {zoom, false, 100}}};
    detector.startMonitoring({zoom});
    // Five changes 0.1 s apart; each evaluated at once would report on, off, on.
    for (const bool running : {true, false, true, false, true}) {
        // The changes fall at 0, 100, 200, 300 and 400 ms, and the clock stands at 500 ms after
        // the loop. Each change puts the evaluation off again.
        processes->changeInput(1, running);
        clock->advance(100ms);
    }
    ASSERT_TRUE(clock->due);
    // Counted from the last change: 400 ms plus the delay of half a second is 900 ms.
    EXPECT_EQ(*clock->due, 400ms + PulseAudioCallDetector::debounceDelay);
    // From 500 ms this leads to 899 ms, just short of the due time; the next step reaches 900 ms
    // and gives one event for all five changes.
    clock->advance(399ms);
    EXPECT_TRUE(events.empty());
    clock->advance(1ms);
    EXPECT_EQ(events, (std::vector<QSet<CallApp>>{{CallApp{zoom, "Zoom", 100}}}));
}

TEST_F(CallDetectorTest, StopReportsNothingAndALaterStartReportsTheCallAgain)
{
    processes->processes = {{1, {zoom, true, 100}}};
    detector.startMonitoring({zoom});
    // Leaves an evaluation pending, so that stopMonitoring() has something to cancel.
    processes->changeInput(1, false);
    detector.stopMonitoring();
    EXPECT_FALSE(clock->due);
    // Stopping removes the listener for the list as well as those for single processes.
    EXPECT_EQ(processes->processListListenerCount(), 0u);
    EXPECT_TRUE(processes->objectsListenedTo().empty());
    EXPECT_TRUE(detector.activeCallApps().isEmpty());
    // With no listener left, this change goes unnoticed. The one event is still that of the first
    // start: stopping doesn't report an empty set.
    processes->changeInput(1, true);
    EXPECT_EQ(events.size(), 1u);

    detector.startMonitoring({zoom});
    // Stopping cleared the active set, so the same call counts as a change and is reported once
    // more.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back(), (QSet<CallApp>{CallApp{zoom, "Zoom", 100}}));
}

TEST_F(CallDetectorTest, TwoProcessesOfARunningApplicationGiveOneCallUnderTheApplicationsProcessID)
{
    // The second identifier extends the application's own, and its process counts as part of that
    // application.
    processes->processes = {{1, {zoom, true, 101}}, {2, {QStringLiteral("us.zoom.xos.helper"), true, 102}}};
    // Where the running application's process ID is known, it is reported instead of those of the
    // recording processes: 100, not 101 or 102.
    processes->runningApplications[zoom] = {100};
    detector.startMonitoring({zoom});
    EXPECT_EQ(events, (std::vector<QSet<CallApp>>{{CallApp{zoom, "Zoom", 100}}}));

    // The helper still records, so the evaluation finds the same set and reports nothing.
    processes->changeInput(1, false);
    clock->advance(PulseAudioCallDetector::debounceDelay);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(CallDetectorTest, AnUnknownWatchedApplicationIsReportedUnderItsOwnIdentifier)
{
    const QString other = QStringLiteral("org.example.call");
    processes->processes = {{4, {other, true, 400}}};
    detector.startMonitoring({other});
    // With no display name for the identifier, the identifier takes its place. No running
    // application is listed either, so the ID is that of the recording process, 400.
    EXPECT_EQ(events, (std::vector<QSet<CallApp>>{{CallApp{other, other, 400}}}));
}

TEST_F(CallDetectorTest, AnApplicationThatQuitsLeavesTheSetInOneEvent)
{
    processes->processes = {{1, {zoom, true, 100}}, {2, {slack, true, 200}}};
    detector.startMonitoring({zoom, slack});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(processes->objectsListenedTo(), (std::vector<AudioProcessObjectID>{1, 2}));

    // Erasing the entry tells nobody; the detector hears of it through the notification that
    // follows.
    processes->processes.erase(2);
    processes->changeProcessList();
    // The listener of the vanished process is dropped as soon as the list changes, before the
    // debounce has run; only the report waits.
    EXPECT_EQ(processes->objectsListenedTo(), std::vector<AudioProcessObjectID>{1});
    EXPECT_EQ(detector.watchedProcesses().count(2), 0u);
    clock->advance(PulseAudioCallDetector::debounceDelay);
    // The second event carries the whole remaining set, not just the application that left.
    EXPECT_EQ(events, (std::vector<QSet<CallApp>>{{CallApp{zoom, "Zoom", 100}, CallApp{slack, "Slack", 200}},
                                                  {CallApp{zoom, "Zoom", 100}}}));
}

TEST_F(CallDetectorTest, ARelaunchedApplicationIsANewCall)
{
    processes->processes = {{1, {zoom, true, 100}}};
    detector.startMonitoring({zoom});
    // Old and new process are swapped in one step, so no evaluation sees the application absent.
    // The process ID is part of a CallApp, so 100 and 500 are different calls and the set counts
    // as changed.
    processes->processes = {{5, {zoom, true, 500}}};
    processes->changeProcessList();
    clock->advance(PulseAudioCallDetector::debounceDelay);
    EXPECT_EQ(events, (std::vector<QSet<CallApp>>{{CallApp{zoom, "Zoom", 100}}, {CallApp{zoom, "Zoom", 500}}}));
}

TEST_F(CallDetectorTest, TheFaceTimeHelperCountsOnlyWhileFaceTimeRuns)
{
    const QString faceTime = QStringLiteral("com.apple.FaceTime");
    // This identifier doesn't extend the application's, so the process counts only by a rule of
    // its own, which also asks for the application to be running.
    processes->processes = {{1, {QStringLiteral("com.apple.avconferenced"), true, 300}}};
    detector.startMonitoring({faceTime});
    EXPECT_TRUE(events.empty());

    processes->runningApplications[faceTime] = {299};
    // The running applications have no notification here, so a change of the process list prompts
    // the new evaluation.
    processes->changeProcessList();
    clock->advance(PulseAudioCallDetector::debounceDelay);
    // Reported under the application's own process, 299, not the helper's 300.
    EXPECT_EQ(events, (std::vector<QSet<CallApp>>{{CallApp{faceTime, "FaceTime", 299}}}));
}

TEST_F(CallDetectorTest, UnreadableProcessesCountAsNotRecording)
{
    // One unreadable value in each entry. An unknown recording state counts as not recording, and
    // an unknown identifier matches no application. An unknown process ID doesn't hide the call:
    // it is reported with 0.
    processes->processes = {
        {1, {zoom, std::nullopt, 100}}, {2, {slack, true, std::nullopt}}, {3, {std::nullopt, true, 3}}};
    detector.startMonitoring({zoom, slack});
    EXPECT_EQ(events, (std::vector<QSet<CallApp>>{{CallApp{slack, "Slack", 0}}}));
}

TEST_F(CallDetectorTest, DestroyingTheDetectorLeavesNoListenerBehind)
{
    auto listing = std::make_shared<test::FakeAudioProcessListing>();
    listing->processes = {{1, {zoom, true, 100}}};
    {
        // Destroyed while still monitoring, without a call to stopMonitoring(). The list outlives
        // it, so listeners left behind would show.
        PulseAudioCallDetector doomed(listing, std::make_unique<test::ManualDebounceTimer>(clock));
        doomed.startMonitoring({zoom});
    }
    EXPECT_EQ(listing->processListListenerCount(), 0u);
    EXPECT_TRUE(listing->objectsListenedTo().empty());
}

/// Waits until the list shows `processID` recording.
bool waitUntilRecording(const PulseAudioProcessList& listing, qint64 processID)
{
    return QTest::qWaitFor(
        [&] {
            // Looked up anew at each poll, because the process may not be listed at first. An
            // unknown recording state is an empty optional, which doesn't equal true, so the wait
            // goes on.
            const auto object = listing.processObject(processID);
            return object && listing.isRunningInput(*object) == true;
        },
        10000);
}

// Against a server of its own: a recording client stands in for the call
// application, under the application's identifier.
class LiveCallDetectorTest : public ::testing::TestWithParam<test::PrivateAudioServer::Kind> {
protected:
    void SetUp() override
    {
        server = test::PrivateAudioServer::start(GetParam());
        if (!server->isRunning()) {
            GTEST_SKIP() << "no audio server: " << server->errorString().toStdString();
        }
    }

    std::unique_ptr<QProcess> startCall(const QString& applicationID)
    {
        // The recording goes to /dev/null; the client is there only to hold a recording stream
        // open.
        return server->startClient(QStringLiteral("parecord"),
                                  {QStringLiteral("--property=application.id=") + applicationID,
                                   QStringLiteral("--file-format=wav"), QStringLiteral("/dev/null")});
    }

    /// Runs every debounced evaluation as it falls due, until `condition`
    /// holds or ten seconds pass.
    bool evaluateUntil(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(
            [&] {
                // Moves the clock only when an evaluation is waiting, and by the whole delay, so
                // that it falls due at once. The condition is tested afterwards and sees events
                // from this same round.
                if (clock->due) {
                    clock->advance(PulseAudioCallDetector::debounceDelay);
                }
                return condition();
            },
            10000);
    }

    /// A list that tries the server again after 10 ms, then 20 ms, up to 80 ms.
    std::shared_ptr<PulseAudioProcessList> quicklyReconnectingList()
    {
        return PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher(),
                                           {std::chrono::milliseconds(10), std::chrono::milliseconds(80),
                                            std::chrono::milliseconds(2000)});
    }

    std::unique_ptr<test::PrivateAudioServer> server;
    // Only the clock is shared through the fixture. Each test builds its own list and detector, as
    // some need the server stopped or restarted first.
    std::shared_ptr<test::ManualDebounceTimer::Clock> clock = std::make_shared<test::ManualDebounceTimer::Clock>();
};

TEST_P(LiveCallDetectorTest, ARecordingClientIsDetectedByItsProcessIDAndItsEndIsReported)
{
    auto call = startCall(zoom);
    ASSERT_TRUE(call);
    const qint64 processID = call->processId();

    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    // The list fills after it has been opened, so the test waits until it shows the recording
    // before it starts the detector.
    ASSERT_TRUE(waitUntilRecording(*listing, processID));

    PulseAudioCallDetector detector(listing, std::make_unique<test::ManualDebounceTimer>(clock));
    std::vector<QSet<CallApp>> events;
    detector.onEvent = [&](const CallDetectionEvent& event) { events.push_back(event.activeCallApps); };
    detector.startMonitoring({zoom, slack});
    // The list fills from the server's thread: what it learns of the client
    // after its recording shows reaches the detector through its debounce.
    const QSet<CallApp> inCall{CallApp{zoom, "Zoom", processID}};
    // Looks at the latest set rather than the number of events, as the client's details may arrive
    // piecemeal and lead to more than one.
    ASSERT_TRUE(evaluateUntil([&] { return !events.empty() && events.back() == inCall; }));

    test::PrivateAudioServer::stopClient(*call);
    // The end of the only call is reported as an empty set.
    EXPECT_TRUE(evaluateUntil([&] { return events.back().isEmpty(); }));
}

TEST_P(LiveCallDetectorTest, AServerThatStartsAfterTheDetectorIsFound)
{
    // The server is gone before the list is opened, so the list has to exist without a connection
    // and keep trying.
    server->stopServer();
    auto listing = quicklyReconnectingList();
    PulseAudioCallDetector detector(listing, std::make_unique<test::ManualDebounceTimer>(clock));
    std::vector<QSet<CallApp>> events;
    detector.onEvent = [&](const CallDetectionEvent& event) { events.push_back(event.activeCallApps); };
    detector.startMonitoring({zoom});
    EXPECT_TRUE(events.empty());
    // Without a server the result is nullopt, which differs from an empty list of processes.
    EXPECT_FALSE(listing->processObjects());

    ASSERT_TRUE(server->restartServer()) << server->errorString().toStdString();
    auto call = startCall(zoom);
    ASSERT_TRUE(call);
    const QSet<CallApp> inCall{CallApp{zoom, "Zoom", call->processId()}};
    // Monitoring began before the server was there and isn't started again: the detector has to
    // pick up the call through the list's own notifications.
    EXPECT_TRUE(evaluateUntil([&] { return !events.empty() && events.back() == inCall; }));
}

TEST_P(LiveCallDetectorTest, AServerThatRestartsMidCallIsFollowedToTheNextCall)
{
    auto listing = quicklyReconnectingList();
    auto call = startCall(zoom);
    ASSERT_TRUE(call);
    PulseAudioCallDetector detector(listing, std::make_unique<test::ManualDebounceTimer>(clock));
    std::vector<QSet<CallApp>> events;
    detector.onEvent = [&](const CallDetectionEvent& event) { events.push_back(event.activeCallApps); };
    detector.startMonitoring({zoom});
    ASSERT_TRUE(evaluateUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.back(), (QSet<CallApp>{CallApp{zoom, "Zoom", call->processId()}}));

    // The call's own client ends with the server; the call application
    // connects again once the server is back.
    ASSERT_TRUE(server->restartServer()) << server->errorString().toStdString();
    // Stopping the old client makes sure that only the new one can account for the call that
    // follows.
    test::PrivateAudioServer::stopClient(*call);
    auto again = startCall(zoom);
    ASSERT_TRUE(again);
    // The new client has a process ID of its own, so this set can't be mistaken for the one
    // reported before the restart.
    const QSet<CallApp> reconnected{CallApp{zoom, "Zoom", again->processId()}};
    EXPECT_TRUE(evaluateUntil([&] { return events.back() == reconnected; }));
    // What was known from the old server must not survive in the list after it reconnects.
    EXPECT_EQ(listing->processObject(call->processId()), std::nullopt);
}

TEST_P(LiveCallDetectorTest, ARecordingCountsAsInputOnlyWhileUncorked)
{
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    // connection() is null until the list has reached the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->connection() != nullptr; }, 10000));
    // A client of the test's own, which can cork its stream as a call
    // application does when it mutes.
    auto connection = PulseAudioConnection::open();
    ASSERT_TRUE(connection);
    PulseAudioConnection& client = **connection;
    // Wakes whoever waits on the connection. The library hands back the pointer registered with
    // the callback, which here is the connection itself.
    const auto signalClient = [](pa_stream*, void* self) { static_cast<PulseAudioConnection*>(self)->signal(); };
    pa_stream* stream = nullptr;
    AudioProcessObjectID object = 0;
    {
        // Calls on the context or its streams are made under the connection's lock, because the
        // library works on them from its own thread.
        PulseAudioConnection::Lock lock(client);
        // The server's index for this client is the number under which the list keeps the process,
        // so the test can look itself up.
        object = pa_context_get_index(client.context());
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
        stream = pa_stream_new(client.context(), "call", &spec, nullptr);
        pa_stream_set_state_callback(stream, signalClient, &client);
        // No device and no buffer attributes are named, so the server records from its default
        // source with its own settings.
        ASSERT_EQ(pa_stream_connect_record(stream, nullptr, nullptr, PA_STREAM_NOFLAGS), 0);
        // The server lists the recording before this client hears that it
        // is ready, and the client library refuses to cork it until then.
        while (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
            client.wait();
        }
        ASSERT_EQ(pa_stream_get_state(stream), PA_STREAM_READY);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return listing->isRunningInput(object) == true; }, 10000));
    const QString lirva = QStringLiteral("com.morvinctal.lirva");
    // The test's connection carries this identifier and the process ID of the test program, so the
    // test program itself plays the call application.
    EXPECT_EQ(listing->bundleIdentifier(object), lirva);
    EXPECT_EQ(listing->processIdentifier(object), QCoreApplication::applicationPid());

    PulseAudioCallDetector detector(listing, std::make_unique<test::ManualDebounceTimer>(clock));
    std::vector<QSet<CallApp>> events;
    detector.onEvent = [&](const CallDetectionEvent& event) { events.push_back(event.activeCallApps); };
    detector.startMonitoring({lirva});
    // The identifier has no display name, so it stands for the name as well.
    const QSet<CallApp> inCall{CallApp{lirva, lirva, QCoreApplication::applicationPid()}};
    ASSERT_TRUE(evaluateUntil([&] { return !events.empty() && events.back() == inCall; }));

    {
        PulseAudioConnection::Lock lock(client);
        // The 1 asks for the stream to be corked. The request is answered later, and the
        // callback's signal ends the wait; if it fails, the library's error text is added to the
        // test's output.
        ASSERT_TRUE(client.await(pa_stream_cork(
            stream, 1, [](pa_stream*, int, void* self) { static_cast<PulseAudioConnection*>(self)->signal(); },
            &client)))
            << PulseAudioConnection::errorText(client.errorCode()).toStdString();
    }
    // The stream still exists while corked, so the answer has to be false, not nullopt.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listing->isRunningInput(object) == false; }, 10000));
    // A muted call no longer counts.
    EXPECT_TRUE(evaluateUntil([&] { return events.back().isEmpty(); }));

    {
        PulseAudioConnection::Lock lock(client);
        // The callback is cleared first, so that disconnecting doesn't signal the connection.
        // Giving up the reference comes last, after the stream has been used for the last time.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
}

INSTANTIATE_TEST_SUITE_P(BothServers, LiveCallDetectorTest,
                         ::testing::Values(test::PrivateAudioServer::Kind::pulseAudio,
                                           test::PrivateAudioServer::Kind::pipeWire),
                         [](const auto& info) { return test::PrivateAudioServer::name(info.param); });

// A call application that records through PipeWire's own protocol shows in
// its PulseAudio server as a recording of a client like any other.
TEST(PipeWireCallDetectorTest, ARecordingThroughPipeWiresOwnProtocolIsDetected)
{
    // This test needs the pw-record client and so uses a server helper of its own instead of the
    // fixture.
    test::PipeWireServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PipeWire: " << server.errorString().toStdString();
    }
    // pw-record takes the stream's properties as one object after -P; the identifier there marks
    // the recording as the call's.
    auto call = server.startClient(QStringLiteral("pw-record"),
                                   {QStringLiteral("-P"), QStringLiteral("{ application.id = \"us.zoom.xos\" }"),
                                    QStringLiteral("/dev/null")});
    ASSERT_TRUE(call);
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    ASSERT_TRUE(waitUntilRecording(*listing, call->processId()));
    auto clock = std::make_shared<test::ManualDebounceTimer::Clock>();
    PulseAudioCallDetector detector(listing, std::make_unique<test::ManualDebounceTimer>(clock));
    std::vector<QSet<CallApp>> events;
    detector.onEvent = [&](const CallDetectionEvent& event) { events.push_back(event.activeCallApps); };
    detector.startMonitoring({zoom});
    // What the list learns of the client after its recording shows reaches
    // the detector through its debounce.
    const QSet<CallApp> inCall{CallApp{zoom, "Zoom", call->processId()}};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The same stepping as evaluateUntil(), which belongs to the fixture and can't be used
            // here.
            if (clock->due) {
                clock->advance(PulseAudioCallDetector::debounceDelay);
            }
            return !events.empty() && events.back() == inCall;
        },
        10000));
    test::PrivateAudioServer::stopClient(*call);
}

TEST(PulseAudioProcessListTest, RunningApplicationsAreFoundByProgramNameMainProcessFirst)
{
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    // Builds one process as the system's process folder shows it: a folder named by its number,
    // with a link to the program and a stat file.
    const auto addProcess = [&](int processID, const QString& program, int parent) {
        const QString folder = proc.filePath(QString::number(processID));
        QDir().mkpath(folder);
        // The program doesn't exist, and the link points nowhere; its target alone gives the name.
        QFile::link(QStringLiteral("/opt/%1/%1").arg(program), folder + QStringLiteral("/exe"));
        QFile stat(folder + QStringLiteral("/stat"));
        stat.open(QIODevice::WriteOnly);
        // The name in the stat file contains a space and brackets of its own, as in "40 (zoom (x))
        // S 41 1 1". The parent, 41, is found only by reading on from the last closing bracket.
        stat.write(QStringLiteral("%1 (%2 (x)) S %3 1 1\n").arg(processID).arg(program).arg(parent).toUtf8());
    };
    addProcess(40, QStringLiteral("zoom"), 41);  // a helper whose main process has a higher number
    addProcess(41, QStringLiteral("zoom"), 1);
    addProcess(42, QStringLiteral("slack"), 1);
    addProcess(43, QStringLiteral("zoom"), 1);
    // An entry whose name isn't a number must be passed over.
    QDir().mkpath(proc.filePath(QStringLiteral("self")));

    // 41 and 43 come first because their parent, 1, isn't one of the application's processes; 40
    // is a child of 41 and follows, although its number is the lowest.
    EXPECT_EQ(PulseAudioProcessList::runningApplicationProcessIDs(zoom, proc.path()),
              (std::vector<qint64>{41, 43, 40}));
    EXPECT_EQ(PulseAudioProcessList::runningApplicationProcessIDs(slack, proc.path()), std::vector<qint64>{42});
    EXPECT_TRUE(PulseAudioProcessList::runningApplicationProcessIDs(QStringLiteral("com.apple.FaceTime"), proc.path())
                    .empty());
    EXPECT_TRUE(PulseAudioProcessList::runningApplicationProcessIDs(QString(), proc.path()).empty());
}

}  // namespace
