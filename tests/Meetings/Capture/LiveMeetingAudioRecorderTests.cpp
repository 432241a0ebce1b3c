#include "Meetings/Capture/LiveMeetingAudioRecorder.hpp"
#include "Meetings/Capture/CaptureClock.hpp"
#include "Meetings/Capture/PulseAudioCallDetector.hpp"
#include "Meetings/Capture/PulseAudioProcessList.hpp"
#include "Meetings/Capture/PulseAudioRecordStream.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionProvider.hpp"

#include "AudioFiles.hpp"
#include "ManualDebounceTimer.hpp"
#include "PrivateAudioServer.hpp"
#include "PulseAudioServer.hpp"
#include "SpokenAudio.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using Error = MeetingAudioCaptureError;

/// What a fake source was asked to do; outlives the source.
struct SourceLog {
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> followsProcesses{false};
};

/// A source that hands on `bufferCount` buffers of `frames` frames from
/// inside start, or fails to start.
class FakeSource : public MeetingAudioSource {
public:
    FakeSource(PcmFormat format, std::shared_ptr<SourceLog> log, int bufferCount, quint32 frames,
               std::optional<Error> startError = std::nullopt)
        : m_format(format)
        , m_log(std::move(log))
        , m_bufferCount(bufferCount)
        , m_frames(frames)
        , m_startError(std::move(startError))
    {
    }

    PcmFormat format() const override { return m_format; }
    tl::expected<void, Error> start(BufferHandler handler) override
    {
        m_log->started = true;
        if (m_startError) {
            return tl::make_unexpected(*m_startError);
        }
        for (int i = 0; i < m_bufferCount; ++i) {
            auto buffer = PcmBuffer::make(m_format, m_frames);
            buffer->setFrameLength(m_frames);
            handler(std::move(buffer));
        }
        return {};
    }
    void stop() override { m_log->stopped = true; }
    void followProcessChanges() override { m_log->followsProcesses = true; }

private:
    PcmFormat m_format;
    std::shared_ptr<SourceLog> m_log;
    int m_bufferCount;
    quint32 m_frames;
    std::optional<Error> m_startError;
};

const PcmFormat microphoneFormat{SampleType::int16, 44100, 1};
const PcmFormat farSideFormat{SampleType::float32, 48000, 2};

class RecorderTest : public ::testing::Test {
protected:
    MeetingAudioSources sources(int buffers, std::optional<Error> farSideFails = std::nullopt,
                                std::optional<Error> microphoneStartFails = std::nullopt)
    {
        return {
            [=, this]() -> MeetingAudioSources::Made {
                return std::make_unique<FakeSource>(microphoneFormat, microphone, buffers, 64, microphoneStartFails);
            },
            [=, this](const MeetingCaptureTarget& target) -> MeetingAudioSources::Made {
                targets.push_back(target);
                if (farSideFails) {
                    return tl::make_unexpected(*farSideFails);
                }
                return std::make_unique<FakeSource>(farSideFormat, farSide, buffers, 32);
            },
        };
    }
    QString folder() const { return QDir(root.path()).filePath(QStringLiteral("Meetings/A1B2")); }

    QTemporaryDir root;
    std::shared_ptr<SourceLog> microphone = std::make_shared<SourceLog>();
    std::shared_ptr<SourceLog> farSide = std::make_shared<SourceLog>();
    std::vector<MeetingCaptureTarget> targets;
};

/// When a recording ran, on the wall clock. Each file covers at least the
/// time from when start returned to when stop was called (stopping brings
/// the clock to the stop), and at most the time from when start was called
/// to when stop returned, with what was still on its way: silence for a gap
/// is written once.
class RecordingSpan {
public:
    void starting() { m_timer.start(); }
    void started() { m_started = seconds(); }
    void stopping() { m_stopping = seconds(); }
    void stopped() { m_stopped = seconds(); }
    /// Since start was called.
    double seconds() const { return double(m_timer.elapsed()) / 1000; }
    /// Since the captures started, at most: a time in the files.
    double fileSeconds(double seconds) const { return seconds - m_started; }

    void expectCovered(const QString& path) const
    {
        const double covered = test::audioFileSeconds(path);
        // A file's last frame is whole: it may end short of the stop by less than one.
        EXPECT_GE(covered, m_stopping - m_started - 0.001) << qPrintable(path);
        EXPECT_LE(covered, m_stopped + 0.5) << qPrintable(path);
    }

private:
    QElapsedTimer m_timer;
    double m_started = 0;
    double m_stopping = 0;
    double m_stopped = 0;
};

/// Whether a buffer holds sound rather than silence or noise.
bool holdsSound(const PcmBuffer& buffer)
{
    const auto count = std::size_t(buffer.frameLength()) * std::size_t(buffer.format().channelCount);
    return buffer.format().sampleType == SampleType::int16
        ? std::any_of(buffer.int16Samples(), buffer.int16Samples() + count, [](qint16 s) { return std::abs(s) > 3000; })
        : std::any_of(buffer.floatSamples(), buffer.floatSamples() + count, [](float s) { return std::abs(s) > 0.1f; });
}

/// Reads one side of a recording as the recorder hands it on, and notes
/// for each chunk that holds sound (so a stream delivered it, not the
/// clock) how far the chunk's end in the file lies behind the moment it
/// arrived, both counted from `origin`. Audio placed too early in the file
/// shows as a longer lag; the shortest lag of a stretch of sound is the
/// least the delivery delayed it.
class ArrivalLags {
public:
    using Clock = std::chrono::steady_clock;

    ArrivalLags(std::shared_ptr<MeetingAudioChunkStream> stream, Clock::time_point origin)
        : m_thread([this, stream = std::move(stream), origin] {
            double fileSeconds = 0;
            while (const auto chunk = stream->next()) {
                const auto arrived = Clock::now();
                const PcmBuffer& buffer = *chunk->buffer;
                fileSeconds += double(buffer.frameLength()) / buffer.format().sampleRate;
                if (holdsSound(buffer)) {
                    std::lock_guard lock(m_mutex);
                    m_lags.emplace_back(arrived, std::chrono::duration<double>(arrived - origin).count() - fileSeconds);
                }
            }
        })
    {
    }
    ~ArrivalLags() { m_thread.join(); }

    /// Sound arrived after `from`.
    bool heardAfter(Clock::time_point from) const { return shortestLagAfter(from).has_value(); }
    /// The shortest lag of the sound that arrived after `from` (and before `until`).
    std::optional<double> shortestLagAfter(Clock::time_point from,
                                           Clock::time_point until = Clock::time_point::max()) const
    {
        std::lock_guard lock(m_mutex);
        std::optional<double> shortest;
        for (const auto& [arrived, lag] : m_lags) {
            if (arrived > from && arrived < until) {
                shortest = std::min(shortest.value_or(lag), lag);
            }
        }
        return shortest;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, double>> m_lags;
    std::thread m_thread;
};

/// A listener of its own on the null sink's monitor that reads in small
/// pieces and notes when sound reaches it: when the server hands the sound
/// to its clients, whatever a capture then makes of it. Lives on one server:
/// make a new one after a restart.
class MonitorListener {
public:
    using Clock = std::chrono::steady_clock;

    MonitorListener()
    {
        auto connection = PulseAudioConnection::open();
        if (!connection) {
            return;
        }
        m_connection = std::move(*connection);
        PulseAudioConnection::Lock lock(*m_connection);
        auto stream = PulseAudioRecordStream::create(*m_connection, pa_sample_spec{PA_SAMPLE_S16NE, 48000, 2},
                                                     "Test Listener");
        if (!stream) {
            return;
        }
        const auto started = (*stream)->connect(
            std::string(test::PrivateAudioServer::sinkName) + ".monitor", 960 * 4,
            [this](const void* bytes, std::size_t count, Clock::time_point) {
                const auto arrived = Clock::now();
                const auto* samples = static_cast<const qint16*>(bytes);
                if (std::any_of(samples, samples + count / 2, [](qint16 s) { return std::abs(s) > 3000; })) {
                    std::lock_guard lock(m_mutex);
                    m_sound.push_back(arrived);
                }
            });
        if (started) {
            m_stream = std::move(*stream);
        }
    }
    ~MonitorListener()
    {
        if (m_connection) {
            PulseAudioConnection::Lock lock(*m_connection);
            m_stream.reset();
        }
    }

    bool isListening() const { return m_stream != nullptr; }
    /// When sound first reached it after `from`.
    std::optional<Clock::time_point> firstSoundAfter(Clock::time_point from) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_sound.begin(), m_sound.end(), [&](auto arrived) { return arrived > from; });
        return found != m_sound.end() ? std::optional(*found) : std::nullopt;
    }

private:
    std::shared_ptr<PulseAudioConnection> m_connection;
    std::unique_ptr<PulseAudioRecordStream> m_stream;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_sound;
};

std::size_t drain(MeetingAudioChunkStream& stream)
{
    std::size_t chunks = 0;
    while (stream.tryNext()) {
        ++chunks;
    }
    return chunks;
}

TEST_F(RecorderTest, StopReturnsOnlyAfterEveryAcceptedBufferIsWrittenAndBothStreamsEnd)
{
    LiveMeetingAudioRecorder recorder(sources(3000));
    const auto target = MeetingCaptureTarget::of(CallApp{"us.zoom.xos", "Zoom", 42});
    const auto streams = recorder.startRecording(target, folder());
    ASSERT_TRUE(streams) << qPrintable(streams.error().description());
    EXPECT_EQ(targets, std::vector<MeetingCaptureTarget>{target});
    EXPECT_TRUE(farSide->followsProcesses);

    recorder.stopRecording();
    EXPECT_TRUE(microphone->stopped);
    EXPECT_TRUE(farSide->stopped);
    EXPECT_FALSE(recorder.isRecording());
    const auto me = test::readAudioFile(QDir(folder()).filePath("me.caf"));
    const auto them = test::readAudioFile(QDir(folder()).filePath("them.caf"));
    ASSERT_TRUE(me && them);
    EXPECT_EQ(me->frames(), 3000 * 64);
    EXPECT_EQ(them->frames(), 3000 * 32);
    EXPECT_EQ(std::tuple(me->sampleRate, me->channels, me->format),
              std::tuple(44100, 1, SF_FORMAT_CAF | SF_FORMAT_PCM_16));
    EXPECT_EQ(std::tuple(them->sampleRate, them->channels, them->format),
              std::tuple(48000, 2, SF_FORMAT_CAF | SF_FORMAT_FLOAT));
    EXPECT_EQ(drain(*streams->me), 3000u);
    EXPECT_EQ(drain(*streams->them), 3000u);
    EXPECT_TRUE(streams->me->atEnd());
    EXPECT_TRUE(streams->them->atEnd());
    // The user's speech is owner-only: the folders made and both files.
    for (const QString& made : {QDir(root.path()).filePath("Meetings"), folder()}) {
        EXPECT_EQ(QFileInfo(made).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)
            << qPrintable(made);
    }
    for (const char* name : {"me.caf", "them.caf"}) {
        EXPECT_EQ(QFileInfo(QDir(folder()).filePath(name)).permissions() & 0x0777,
                  QFile::ReadUser | QFile::WriteUser)
            << name;
    }

    recorder.stopRecording();  // nothing runs: nothing happens
}

TEST_F(RecorderTest, AFarSideThatCannotBeCapturedStopsTheMicrophoneAndReturnsNoStreams)
{
    LiveMeetingAudioRecorder recorder(sources(10, Error::callAppAudioNotFound("Zoom")));
    const auto target = MeetingCaptureTarget::of(CallApp{"us.zoom.xos", "Zoom", 42});
    const auto streams = recorder.startRecording(target, folder());
    ASSERT_FALSE(streams);
    EXPECT_EQ(streams.error().description(), "Lirva couldn't find Zoom's audio. Make sure the call is running.");
    EXPECT_TRUE(microphone->stopped);
    EXPECT_FALSE(microphone->started);
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(RecorderTest, AMicrophoneThatDoesNotStartEndsTheRecordingWithItsError)
{
    LiveMeetingAudioRecorder recorder(sources(10, std::nullopt, Error::microphoneStartFailed("Device busy")));
    const auto streams = recorder.startRecording(MeetingCaptureTarget::systemAudio(), folder());
    ASSERT_FALSE(streams);
    EXPECT_EQ(streams.error(), Error::microphoneStartFailed("Device busy"));
    EXPECT_TRUE(microphone->stopped);
    EXPECT_TRUE(farSide->stopped);
    EXPECT_FALSE(farSide->started);
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(RecorderTest, AFolderThatCannotBeMadeFailsBeforeAnyCapture)
{
    QFile blocker(QDir(root.path()).filePath("Meetings"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    LiveMeetingAudioRecorder recorder(sources(10));
    const auto streams = recorder.startRecording(MeetingCaptureTarget::systemAudio(), folder());
    ASSERT_FALSE(streams);
    EXPECT_EQ(streams.error().kind, Error::Kind::recordingDirectoryUnavailable);
    EXPECT_TRUE(streams.error().description().startsWith("Lirva couldn't create the recording folder: "));
    EXPECT_FALSE(microphone->started);
    EXPECT_TRUE(targets.empty());
}

TEST_F(RecorderTest, StartingAgainStopsTheRecordingThatRuns)
{
    LiveMeetingAudioRecorder recorder(sources(5));
    const auto first = recorder.startRecording(MeetingCaptureTarget::systemAudio(), folder());
    ASSERT_TRUE(first);
    const auto second = recorder.startRecording(MeetingCaptureTarget::systemAudio(), folder() + "-2");
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->me->isFinished());
    EXPECT_TRUE(first->them->isFinished());
    EXPECT_FALSE(second->me->isFinished());
    EXPECT_TRUE(recorder.isRecording());
}

TEST_F(RecorderTest, TheRolesStartAndStopCompleteOnTheMainThread)
{
    LiveMeetingAudioRecorder recorder(sources(5));
    std::optional<MeetingAudioRecording::StartResult> started;
    bool startedOnMainThread = false;
    recorder.start(MeetingCaptureTarget::systemAudio(), folder(), [&](MeetingAudioRecording::StartResult result) {
        startedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        started = std::move(result);
    });
    EXPECT_FALSE(started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 5000));
    EXPECT_TRUE(startedOnMainThread);
    ASSERT_TRUE(*started);

    bool stopped = false;
    recorder.stop([&] { stopped = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, 5000));
    EXPECT_TRUE((*started)->me->isFinished());
    EXPECT_TRUE((*started)->them->isFinished());
}

// The whole path against a daemon of its own: a recording client stands in
// for the call application, a tone it plays is the far side, and the null
// sink's monitor, the default source, is the microphone.
TEST(LiveRecorderTest, ADetectedCallAndTheMicrophoneAreRecordedIntoTwoFiles)
{
    test::PulseAudioServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    const QString zoom = QStringLiteral("us.zoom.xos");
    const QString tone = QDir(server.folder().path()).filePath("tone.wav");
    ASSERT_TRUE(test::writeToneFile(tone, 48000, 10, 440));

    auto call = server.startClient("parecord", {"--property=application.id=" + zoom, "--file-format=wav", "/dev/null"});
    ASSERT_TRUE(call);
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto object = listing->processObject(call->processId());
            return object && listing->isRunningInput(*object) == true;
        },
        10000));
    auto clock = std::make_shared<test::ManualDebounceTimer::Clock>();
    PulseAudioCallDetector detector(listing, std::make_unique<test::ManualDebounceTimer>(clock));
    std::optional<CallApp> detected;
    detector.onEvent = [&](const CallDetectionEvent& event) {
        if (!event.activeCallApps.isEmpty()) {
            detected = *event.activeCallApps.begin();
        }
    };
    detector.startMonitoring({zoom});
    // The list fills from the server's thread: what it still learns after the
    // call's stream shows reaches the detector through its debounce.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock->advance(std::chrono::seconds(1));
            return detected.has_value();
        },
        10000));
    EXPECT_EQ(*detected, (CallApp{zoom, "Zoom", call->processId()}));

    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath("Meetings/6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    LiveMeetingAudioRecorder recorder;
    auto streams = recorder.startRecording(MeetingCaptureTarget::of(*detected), folder);
    ASSERT_TRUE(streams) << qPrintable(streams.error().description());
    auto sound = server.startClient("paplay", {"--property=application.id=" + zoom, tone});
    ASSERT_TRUE(sound);

    // The null sink holds back the first audio for a while: wait for sound to arrive.
    const auto heard = [](MeetingAudioChunkStream& stream) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (auto chunk = stream.next(deadline)) {
            if (holdsSound(*chunk->buffer)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(heard(*streams->them));
    EXPECT_TRUE(heard(*streams->me));
    recorder.stopRecording();
    test::PulseAudioServer::stopClient(*sound);
    test::PulseAudioServer::stopClient(*call);

    const auto me = test::readAudioFile(QDir(folder).filePath("me.caf"));
    const auto them = test::readAudioFile(QDir(folder).filePath("them.caf"));
    ASSERT_TRUE(me && them);
    EXPECT_EQ(std::tuple(me->sampleRate, me->channels, me->format),
              std::tuple(48000, 2, SF_FORMAT_CAF | SF_FORMAT_PCM_16));
    EXPECT_EQ(std::tuple(them->sampleRate, them->channels, them->format),
              std::tuple(48000, 2, SF_FORMAT_CAF | SF_FORMAT_FLOAT));
    EXPECT_GT(me->peak(), 0.1f);
    EXPECT_GT(them->peak(), 0.1f);
}

// The far side keeps the recording's clock: while the call application
// plays nothing, and across its playback stream ending and a new one
// starting, "them.caf" stays as long as "me.caf" (the microphone, here the
// null sink's monitor, hears the same sound at the same time), and each
// sentence starts in "them.caf" where it starts in "me.caf".
TEST(LiveRecorderTest, TheFarSideKeepsTheRecordingsClockThroughPausesAndNewStreams)
{
    test::PulseAudioServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    const QString zoom = QStringLiteral("us.zoom.xos");
    const QString first = QDir(server.folder().path()).filePath("first.wav");
    const QString second = QDir(server.folder().path()).filePath("second.wav");
    // The pause is in the file: the test does not wait for it.
    QString written = test::writeSpokenAudio(first, {"Hello there, how are you today?", "Please send the report."},
                                             48000, 2, QStringLiteral("signed-integer"), 10, 0.2);
    ASSERT_TRUE(written.isEmpty()) << qPrintable(written);
    written = test::writeSpokenAudio(second, {"See you on Friday."}, 48000, 2, QStringLiteral("signed-integer"), 0.2);
    ASSERT_TRUE(written.isEmpty()) << qPrintable(written);

    auto call = server.startClient("parecord", {"--property=application.id=" + zoom, "--file-format=wav", "/dev/null"});
    ASSERT_TRUE(call);
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(call->processId()).has_value(); }, 10000));

    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath("Meetings/0C1D2E3F-8B86-D011-B42D-00CF4FC964FF");
    const QString mePath = QDir(folder).filePath("me.caf");
    const QString themPath = QDir(folder).filePath("them.caf");
    LiveMeetingAudioRecorder recorder;
    auto streams = recorder.startRecording(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call->processId()}), folder);
    ASSERT_TRUE(streams) << qPrintable(streams.error().description());
    const auto played = [&](const QString& file) {
        auto player = server.startClient("paplay", {"--property=application.id=" + zoom, file});
        ASSERT_TRUE(player);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->state() == QProcess::NotRunning; }, 60000));
    };
    // The files are read while they are written.
    const auto grows = [&](double seconds) {
        const double from = test::audioFileSeconds(mePath);
        return QTest::qWaitFor([&] { return test::audioFileSeconds(mePath) >= from + seconds; }, 10000);
    };
    ASSERT_TRUE(grows(0.5));
    played(first);
    // The call plays nothing for a while, then a new playback stream starts.
    ASSERT_TRUE(grows(2));
    played(second);
    ASSERT_TRUE(grows(0.5));
    recorder.stopRecording();
    test::PulseAudioServer::stopClient(*call);

    const auto me = test::readAudioFile(mePath);
    const auto them = test::readAudioFile(themPath);
    ASSERT_TRUE(me && them);
    const double meSeconds = double(me->frames()) / me->sampleRate;
    const double themSeconds = double(them->frames()) / them->sampleRate;
    EXPECT_NEAR(themSeconds, meSeconds, 0.5);
    const auto meOnsets = test::soundOnsets(*me);
    const auto themOnsets = test::soundOnsets(*them);
    ASSERT_EQ(meOnsets.size(), 3u);
    ASSERT_EQ(themOnsets.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(themOnsets[i], meOnsets[i], 0.5) << "sentence " << i;
    }
    std::printf("me.caf %.2f s, them.caf %.2f s; onsets me %.2f %.2f %.2f, them %.2f %.2f %.2f\n", meSeconds,
                themSeconds, meOnsets[0], meOnsets[1], meOnsets[2], themOnsets[0], themOnsets[1], themOnsets[2]);

    // The transcript's "them" segments start where the sentences do.
    SpeechMeetingTranscriptionProvider transcription([] { return nullptr; });
    std::optional<MeetingTranscriptionProviding::SegmentsResult> transcribed;
    transcription.transcribeRecordedAudio(folder, [&](auto result) { transcribed = std::move(result); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return transcribed.has_value(); }, 120000));
    ASSERT_TRUE(*transcribed) << qPrintable(transcribed->error().description());
    for (std::size_t i = 1; i < 3; ++i) {
        const auto after = std::find_if(transcribed->value().begin(), transcribed->value().end(), [&](const auto& s) {
            return s.speaker == MeetingSpeaker::them && s.start > meOnsets[i] - 1.5;
        });
        ASSERT_NE(after, transcribed->value().end()) << "sentence " << i;
        EXPECT_NEAR(after->start, meOnsets[i], 1.0) << "sentence " << i;
    }
}

// The audio server goes away mid-call: both files go on with silence on the
// recording's clock, and stopping still finishes them.
TEST(LiveRecorderTest, ARecordingWhoseServerGoesAwayKeepsItsClockAndWhatItWrote)
{
    test::PulseAudioServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    const QString zoom = QStringLiteral("us.zoom.xos");
    auto call = server.startClient("parecord", {"--property=application.id=" + zoom, "--file-format=wav", "/dev/null"});
    ASSERT_TRUE(call);
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(call->processId()).has_value(); }, 10000));
    listing.reset();

    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath("Meetings/1A2B3C4D-8B86-D011-B42D-00CF4FC964FF");
    const QString mePath = QDir(folder).filePath("me.caf");
    const QString themPath = QDir(folder).filePath("them.caf");
    LiveMeetingAudioRecorder recorder;
    RecordingSpan span;
    span.starting();
    auto streams = recorder.startRecording(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call->processId()}), folder);
    span.started();
    ASSERT_TRUE(streams) << qPrintable(streams.error().description());
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::audioFileSeconds(themPath) >= 1; }, 10000));

    server.crash();
    test::PulseAudioServer::stopClient(*call);
    const double crashedAt = span.fileSeconds(span.seconds());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return test::audioFileSeconds(mePath) >= crashedAt + 1 && test::audioFileSeconds(themPath) >= crashedAt + 1; },
        30000));
    span.stopping();
    recorder.stopRecording();
    span.stopped();

    span.expectCovered(mePath);
    span.expectCovered(themPath);
}

// A recording on each kind of server whose server goes away mid-call. The
// call application is a recording client that stands in for it; speech it
// plays reaches the far side, and the microphone (the null sink's monitor)
// hears it too.
class ServerLossRecorderTest : public ::testing::TestWithParam<test::PrivateAudioServer::Kind> {
protected:
    void SetUp() override
    {
        server = test::PrivateAudioServer::start(GetParam());
        if (!server->isRunning()) {
            GTEST_SKIP() << "no audio server: " << server->errorString().toStdString();
        }
        folder = QDir(root.path()).filePath("Meetings/5E6F7A8B-8B86-D011-B42D-00CF4FC964FF");
        mePath = QDir(folder).filePath("me.caf");
        themPath = QDir(folder).filePath("them.caf");
    }
    void TearDown() override
    {
        for (auto& client : clients) {
            test::PrivateAudioServer::stopClient(*client);
        }
    }

    /// A client of the call application; waits until the server lists it.
    QProcess& startCall(const QStringList& arguments)
    {
        auto client = server->startClient(arguments.first(),
                                          QStringList{"--property=application.id=" + zoom} + arguments.mid(1));
        EXPECT_TRUE(client);
        clients.push_back(std::move(client));
        return *clients.back();
    }
    /// Waits until both files hold at least `seconds`.
    bool bothFilesReach(double seconds)
    {
        return QTest::qWaitFor(
            [&] { return test::audioFileSeconds(mePath) >= seconds && test::audioFileSeconds(themPath) >= seconds; },
            30000);
    }
    /// Waits until both files reach about now.
    bool bothFilesReachNow() { return bothFilesReach(span.fileSeconds(span.seconds()) - 0.5); }

    const QString zoom = QStringLiteral("us.zoom.xos");
    std::unique_ptr<test::PrivateAudioServer> server;
    std::vector<std::unique_ptr<QProcess>> clients;
    QTemporaryDir root;
    QString folder;
    QString mePath;
    QString themPath;
    RecordingSpan span;
};

TEST_P(ServerLossRecorderTest, ARecordingWhoseServerRestartsGoesOnAndHearsTheSpeechAfterwards)
{
    // The far side says one thing; then a program that is not the call says
    // another, which only the microphone hears (what it hears of the far
    // side is an echo the transcript leaves out).
    const QString theirSpeech = QDir(root.path()).filePath("them.wav");
    const QString mySpeech = QDir(root.path()).filePath("me.wav");
    QString written = test::writeSpokenAudio(theirSpeech, {"Hello there, how are you today?"}, 48000, 2,
                                             QStringLiteral("signed-integer"), 0.3);
    ASSERT_TRUE(written.isEmpty()) << qPrintable(written);
    written = test::writeSpokenAudio(mySpeech, {"Please send the report on Friday."}, 48000, 2,
                                     QStringLiteral("signed-integer"), 0.3);
    ASSERT_TRUE(written.isEmpty()) << qPrintable(written);
    const QProcess& call = startCall({"parecord", "--file-format=wav", "/dev/null"});
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(call.processId()).has_value(); }, 10000));

    LiveMeetingAudioRecorder recorder;
    span.starting();
    auto streams = recorder.startRecording(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call.processId()}), folder);
    span.started();
    ASSERT_TRUE(streams) << qPrintable(streams.error().description());
    ASSERT_TRUE(bothFilesReach(1));

    // Nothing has played so far: any sound in the files comes after this.
    const double restartedAt = span.fileSeconds(span.seconds());
    ASSERT_TRUE(server->restartServer()) << server->errorString().toStdString();
    // The call application comes back too, as a new client of the new server,
    // and the call detector's list finds it recording again.
    const QProcess& callAgain = startCall({"parecord", "--file-format=wav", "/dev/null"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto object = listing->processObject(callAgain.processId());
            return object && listing->isRunningInput(*object) == true;
        },
        10000));
    const QProcess& farSide = startCall({"paplay", theirSpeech});
    ASSERT_TRUE(QTest::qWaitFor([&] { return farSide.state() == QProcess::NotRunning; }, 30000));
    clients.push_back(server->startClient("paplay", {mySpeech}));
    ASSERT_TRUE(clients.back());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients.back()->state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(bothFilesReachNow());
    span.stopping();
    recorder.stopRecording();
    span.stopped();

    // The gap is silence written once: both files keep the wall clock.
    span.expectCovered(mePath);
    span.expectCovered(themPath);
    // The speech sits at the same time in both files, after the restart.
    const auto me = test::readAudioFile(mePath);
    const auto them = test::readAudioFile(themPath);
    ASSERT_TRUE(me && them);
    const auto meOnsets = test::soundOnsets(*me);
    const auto themOnsets = test::soundOnsets(*them);
    ASSERT_FALSE(meOnsets.empty());
    ASSERT_EQ(themOnsets.size(), 1u);
    EXPECT_GT(themOnsets[0], restartedAt);
    EXPECT_NEAR(themOnsets[0], meOnsets[0], 0.5);
    SpeechMeetingTranscriptionProvider transcription([] { return nullptr; });
    std::optional<MeetingTranscriptionProviding::SegmentsResult> transcribed;
    transcription.transcribeRecordedAudio(folder, [&](auto result) { transcribed = std::move(result); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return transcribed.has_value(); }, 120000));
    ASSERT_TRUE(*transcribed) << qPrintable(transcribed->error().description());
    for (const auto speaker : {MeetingSpeaker::them, MeetingSpeaker::me}) {
        EXPECT_TRUE(std::any_of(transcribed->value().begin(), transcribed->value().end(), [&](const auto& segment) {
            return segment.speaker == speaker && segment.start > restartedAt;
        })) << (speaker == MeetingSpeaker::them ? "them" : "me");
    }
}

// The call plays a tone before the server restarts and again after. Each
// side's audio after the restart lies as far behind the time it arrived as
// it did before: the silence for the outage is as long as the outage, the
// reconnection and the audio lost on its way included. And both files last
// as long as the recording.
TEST_P(ServerLossRecorderTest, AudioAfterTheServerRestartsSitsAtItsTimeAndTheFilesLastTheRecording)
{
    const QString tone = QDir(root.path()).filePath("tone.wav");
    ASSERT_TRUE(test::writeToneFile(tone, 48000, 1.5, 440));
    const QProcess& call = startCall({"parecord", "--file-format=wav", "/dev/null"});
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(call.processId()).has_value(); }, 10000));

    LiveMeetingAudioRecorder recorder;
    span.starting();
    const auto origin = ArrivalLags::Clock::now();
    auto streams = recorder.startRecording(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call.processId()}), folder);
    span.started();
    ASSERT_TRUE(streams) << qPrintable(streams.error().description());
    std::optional<ArrivalLags> me(std::in_place, streams->me, origin);
    std::optional<ArrivalLags> them(std::in_place, streams->them, origin);
    const auto playTone = [&] {
        const QProcess& player = startCall({"paplay", tone});
        return QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 30000);
    };

    ASSERT_TRUE(playTone());
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->heardAfter(origin) && them->heardAfter(origin); }, 20000));
    const auto restarted = ArrivalLags::Clock::now();
    ASSERT_TRUE(server->restartServer()) << server->errorString().toStdString();
    const QProcess& callAgain = startCall({"parecord", "--file-format=wav", "/dev/null"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto object = listing->processObject(callAgain.processId());
            return object && listing->isRunningInput(*object) == true;
        },
        10000));
    ASSERT_TRUE(playTone());
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->heardAfter(restarted) && them->heardAfter(restarted); }, 20000));
    ASSERT_TRUE(bothFilesReachNow());
    span.stopping();
    recorder.stopRecording();
    span.stopped();
    const double meBefore = *me->shortestLagAfter(origin, restarted);
    const double meAfter = *me->shortestLagAfter(restarted);
    const double themBefore = *them->shortestLagAfter(origin, restarted);
    const double themAfter = *them->shortestLagAfter(restarted);
    me.reset();
    them.reset();
    std::printf("lags before and after the restart: me %.3f %.3f s, them %.3f %.3f s\n", meBefore, meAfter,
                themBefore, themAfter);

    // Audio an outage put early would lag by the capture clock's allowance
    // more; half of it leaves room for a loaded machine. Each side is only
    // compared with itself: the two streams are delivered in pieces of
    // different sizes, which a busy server makes larger, so their lags
    // differ by more than that room. A shorter lag is no fault of the
    // outage's: a stream that a loaded machine holds up for longer than the
    // allowance has its next audio placed after the clock's silence (the
    // test after this one bounds how late).
    const double allowance = std::chrono::duration<double>(CaptureClock::defaultAllowance).count();
    EXPECT_LT(meAfter, meBefore + allowance / 2);
    EXPECT_LT(themAfter, themBefore + allowance / 2);
    span.expectCovered(mePath);
    span.expectCovered(themPath);
}

// The server stays away for a while, twice, mid-call, and comes back with
// the call, which plays a tone at once. A listener of the test's own on the
// microphone's source notes when the server hands each tone to its clients:
// a PulseAudio daemon that has just started plays nothing for about two
// seconds (its null sink mixes that far ahead before anyone asks for less),
// so the tone may come late, but it comes late to everyone. Each tone
// starts in each file as long after it reached the listener as the tone
// before the outages did, and lasts as long: neither side's audio after an
// outage sits later than the server handed it on, nor is its end lost at
// the stop.
TEST_P(ServerLossRecorderTest, AfterOutagesEachSidesAudioSitsWhereTheServerHandedItOnAndLastsToTheStop)
{
    constexpr double toneSeconds = 3;
    const QString tone = QDir(root.path()).filePath("tone.wav");
    ASSERT_TRUE(test::writeToneFile(tone, 48000, toneSeconds, 440));
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    const auto listedRecording = [&](const QProcess& client) {
        return QTest::qWaitFor(
            [&] {
                const auto object = listing->processObject(client.processId());
                return object && listing->isRunningInput(*object) == true;
            },
            10000);
    };
    std::unique_ptr<MonitorListener> listener;
    const auto listen = [&] {
        return QTest::qWaitFor(
            [&] {
                listener = std::make_unique<MonitorListener>();
                return listener->isListening();
            },
            10000);
    };
    ASSERT_TRUE(listen());
    const QProcess& call = startCall({"parecord", "--file-format=wav", "/dev/null"});
    ASSERT_TRUE(listedRecording(call));

    LiveMeetingAudioRecorder recorder;
    span.starting();
    auto streams = recorder.startRecording(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call.processId()}), folder);
    span.started();
    const auto startedAt = MonitorListener::Clock::now();
    ASSERT_TRUE(streams) << qPrintable(streams.error().description());
    const auto fileSeconds = [&](MonitorListener::Clock::time_point moment) {
        return std::chrono::duration<double>(moment - startedAt).count();
    };
    // When each tone's player was started, and when the tone reached the
    // listener, in the files' time (from a moment after they started).
    std::vector<double> launched;
    std::vector<double> heard;
    const auto playTone = [&] {
        const auto launchedAt = MonitorListener::Clock::now();
        launched.push_back(fileSeconds(launchedAt));
        const QProcess& player = startCall({"paplay", tone});
        // The player ends once the server has played all of the tone.
        if (!QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 30000)) {
            return false;
        }
        const auto reached = listener->firstSoundAfter(launchedAt);
        heard.push_back(reached ? fileSeconds(*reached) : -1);
        return reached.has_value();
    };

    ASSERT_TRUE(bothFilesReach(1));
    ASSERT_TRUE(playTone());
    for (const double outage : {3.0, 10.0}) {
        ASSERT_TRUE(bothFilesReachNow());
        listener.reset();
        server->stopServer();
        // While no server answers the files go on with silence: they measure the outage.
        ASSERT_TRUE(bothFilesReach(span.fileSeconds(span.seconds()) + outage)) << outage << " s outage";
        ASSERT_TRUE(server->restartServer()) << server->errorString().toStdString();
        ASSERT_TRUE(listen());
        const QProcess& callAgain = startCall({"parecord", "--file-format=wav", "/dev/null"});
        ASSERT_TRUE(playTone()) << "after the " << outage << " s outage";
        ASSERT_TRUE(listedRecording(callAgain));
    }
    ASSERT_TRUE(bothFilesReachNow());
    span.stopping();
    recorder.stopRecording();
    span.stopped();

    const auto me = test::readAudioFile(mePath);
    const auto them = test::readAudioFile(themPath);
    ASSERT_TRUE(me && them);
    const auto meTones = test::soundSpans(*me);
    const auto themTones = test::soundSpans(*them);
    ASSERT_EQ(meTones.size(), 3u);
    ASSERT_EQ(themTones.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        std::printf("tone %zu: reached the listener %.3f s after its player started; starts %.3f s after that in "
                    "me.caf, %.3f s in them.caf; lasts %.3f s, %.3f s\n",
                    i, heard[i] - launched[i], meTones[i].start - heard[i], themTones[i].start - heard[i],
                    meTones[i].seconds(), themTones[i].seconds());
    }
    // What a loaded machine may add to when a thread gets to note a tone,
    // or take from the end of a tone that reaches a file a moment before
    // the stop; audio placed after a stream's own buffering, or a stream
    // found late, is off by more than a second.
    constexpr double tolerance = 0.5;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(meTones[i].start - heard[i], meTones[0].start - heard[0], tolerance) << "me, tone " << i;
        EXPECT_NEAR(themTones[i].start - heard[i], themTones[0].start - heard[0], tolerance) << "them, tone " << i;
        EXPECT_GT(meTones[i].seconds(), toneSeconds - tolerance) << "me, tone " << i;
        EXPECT_GT(themTones[i].seconds(), toneSeconds - tolerance) << "them, tone " << i;
    }
    // The files start a moment before `startedAt`: the first tone sits
    // where it reached the listener, give or take that moment.
    EXPECT_NEAR(meTones[0].start, heard[0], tolerance);
    EXPECT_NEAR(themTones[0].start, heard[0], tolerance);
    span.expectCovered(mePath);
    span.expectCovered(themPath);
}

TEST_P(ServerLossRecorderTest, ARecordingWhoseServerNeverReturnsStopsAndKeepsWhatItWrote)
{
    const QProcess& call = startCall({"parecord", "--file-format=wav", "/dev/null"});
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(call.processId()).has_value(); }, 10000));
    listing.reset();

    LiveMeetingAudioRecorder recorder;
    span.starting();
    auto streams = recorder.startRecording(MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call.processId()}), folder);
    span.started();
    ASSERT_TRUE(streams) << qPrintable(streams.error().description());
    ASSERT_TRUE(bothFilesReach(1));

    server->stopServer();
    // Long enough for the captures to try the server more than once.
    EXPECT_TRUE(bothFilesReach(span.fileSeconds(span.seconds()) + 1));
    span.stopping();
    recorder.stopRecording();
    span.stopped();
    EXPECT_TRUE(streams->me->isFinished());
    EXPECT_TRUE(streams->them->isFinished());
    span.expectCovered(mePath);
    span.expectCovered(themPath);
}

INSTANTIATE_TEST_SUITE_P(BothServers, ServerLossRecorderTest,
                         ::testing::Values(test::PrivateAudioServer::Kind::pulseAudio,
                                           test::PrivateAudioServer::Kind::pipeWire),
                         [](const auto& info) { return test::PrivateAudioServer::name(info.param); });

}  // namespace
