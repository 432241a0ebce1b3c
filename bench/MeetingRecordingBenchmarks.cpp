// What a meeting's recording costs the process: the real recorder (both
// sides through PulseAudio) and both live speaker transcriptions, on a
// private PulseAudio daemon whose null sink plays synthetic speech, so the
// microphone (the sink's monitor) and the far side (all system audio) both
// hear it. Next to it, pocketsphinx's own command-line tool decodes the same
// speech from its file, in the same run.
//
// cpuPerAudioSecond: CPU time (all threads of the process, or the tool's)
// over the seconds of speech. For the meeting it runs from the start's
// completion to the finish's; the start (loading the models) is reported
// apart as startCpuSeconds.
//
// wordErrorRate: word-level edit distance from the spoken sentences over
// their word count, for the tool and for the meeting's far side (the
// microphone hears the same and is left out of the transcript as its echo), so
// that a cheaper search shows what it costs in words.
//
// meetingsInARow/N: N short meetings one after the other, then the resident
// memory `settleSeconds` after the last one ended (heldMB), next to the
// memory before the first (idleMB), before any meeting of the process
// (firstIdleMB) and the highest seen meanwhile (peakMB); arenas is how many
// arenas the allocator made. The program's allocator policy is applied
// first thing, as Lirva does.
//
// Needs pulseaudio, paplay, espeak-ng, sox and pocketsphinx (scripts/install-deps).

#include "Meetings/Capture/LiveMeetingAudioRecorder.hpp"
#include "Meetings/Transcription/LiveMeetingRecordingSession.hpp"
#include "Meetings/Transcription/PocketSphinxSpeechRecognizer.hpp"
#include "Process/AllocatorPolicy.hpp"

#include "PulseAudioServer.hpp"
#include "SpokenAudio.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace lirva;

const QStringList sentences{
    "Good morning everyone, thanks for joining the weekly planning call.",
    "Let us start with the release that is scheduled for next Thursday.",
    "The build is green and the remaining bugs are small.",
    "Can you send the updated numbers to the finance team by Friday?",
    "I think we should move the customer demo to the following week.",
    "Does anyone have questions about the new onboarding process?",
};

/// Lower-case words, apostrophes kept.
QStringList wordsOf(const QString& text)
{
    static const QRegularExpression nonWord(QStringLiteral("[^a-z']+"));
    return text.toLower().split(nonWord, Qt::SkipEmptyParts);
}

double wordErrorRate(const QStringList& reference, const QStringList& hypothesis)
{
    std::vector<qsizetype> previous(std::size_t(hypothesis.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j) {
        previous[j] = qsizetype(j);
    }
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const qsizetype substitution = previous[std::size_t(j - 1)] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            current[std::size_t(j)] =
                std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return reference.isEmpty() ? 0 : double(previous.back()) / double(reference.size());
}

/// How long after a meeting's end its memory is read.
constexpr double settleSeconds = 3.0;

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// The allocator's arenas, from its own report.
int arenaCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (report == nullptr) {
        return 0;
    }
    malloc_info(0, report);
    std::fclose(report);
    const QByteArray info(text, qsizetype(size));
    std::free(text);
    return int(info.count("<heap nr="));
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/// Runs the main thread's events until `done` holds or `timeoutMs` passes,
/// waiting for events rather than spinning, so the wait adds no CPU time.
bool runEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer lookAtTheDeadline;
    lookAtTheDeadline.start(100);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// Keeps the highest resident memory seen while it lives.
class PeakMemory {
public:
    PeakMemory()
        : m_thread([this] {
            while (!m_stop) {
                double now = residentMegabytes();
                double seen = m_peak.load();
                while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        })
    {
    }
    ~PeakMemory()
    {
        m_stop = true;
        m_thread.join();
    }
    double peak() const { return m_peak; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};

/// The daemon, the speech files and the folder meetings are written to.
struct Stage {
    QTemporaryDir data;
    test::PulseAudioServer server;
    QString speech16k;
    QString shortSpeech16k;
    double speechSeconds = 0;
    double shortSpeechSeconds = 0;
    /// Before any meeting of this process.
    double idleMegabytes = 0;
    QString error;

    Stage()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        if (!server.isRunning()) {
            error = server.errorString();
            return;
        }
        speech16k = data.filePath(QStringLiteral("speech-16k.wav"));
        shortSpeech16k = data.filePath(QStringLiteral("short-16k.wav"));
        error = test::writeSpokenAudio(speech16k, sentences, 16000);
        if (error.isEmpty()) {
            error = test::writeSpokenAudio(shortSpeech16k, sentences.mid(0, 1), 16000);
        }
        speechSeconds = test::audioFileSeconds(speech16k);
        shortSpeechSeconds = test::audioFileSeconds(shortSpeech16k);
        idleMegabytes = residentMegabytes();
    }
};

Stage& stage()
{
    static Stage made;
    return made;
}

/// One meeting that hears `file` played once: started, played, finished.
/// Returns an error text, empty on success; `startCpu` and `recordingCpu`
/// receive the process's CPU seconds of each phase, `segments` the count.
QString recordMeeting(Stage& where, const QString& file, double& startCpu, double& recordingCpu, double& segments,
                      QString* heard = nullptr)
{
    auto session = std::make_shared<LiveMeetingRecordingSession>(
        QUuid::createUuid(), MeetingCaptureTarget::systemAudio(), std::make_unique<LiveMeetingAudioRecorder>(),
        std::make_shared<PocketSphinxSpeechRecognizer>());
    const double beforeStart = cpuSeconds(RUSAGE_SELF);
    std::optional<MeetingRecordingSession::StartResult> started;
    session->start([&](MeetingRecordingSession::StartResult result) { started = std::move(result); });
    if (!runEventsUntil([&] { return started.has_value(); }, 60000)) {
        return QStringLiteral("the meeting did not start");
    }
    if (!*started) {
        return started->error().message;
    }
    const double recording = cpuSeconds(RUSAGE_SELF);
    startCpu += recording - beforeStart;

    auto player = where.server.startClient(QStringLiteral("paplay"), {file});
    if (!player || !player->waitForFinished(600000) || player->exitCode() != 0) {
        return QStringLiteral("paplay failed");
    }
    std::optional<MeetingRecordingSession::FinishResult> finished;
    session->finish([&](MeetingRecordingSession::FinishResult result) { finished = std::move(result); });
    if (!runEventsUntil([&] { return finished.has_value(); }, 120000)) {
        return QStringLiteral("the meeting did not finish");
    }
    recordingCpu += cpuSeconds(RUSAGE_SELF) - recording;
    if (!*finished) {
        return finished->error().message;
    }
    segments += double((*finished)->size());
    for (const auto& segment : **finished) {
        if (heard != nullptr && segment.speaker == MeetingSpeaker::them) {
            *heard += segment.text + QStringLiteral(" ");
        }
    }
    return {};
}

void pocketsphinxContinuous(benchmark::State& state)
{
    Stage& where = stage();
    if (!where.error.isEmpty()) {
        state.SkipWithError(qPrintable(where.error));
        return;
    }
    double cpu = 0;
    QString heard;
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        QProcess tool;
        tool.start(QStringLiteral("pocketsphinx_continuous"),
                   {"-infile", where.speech16k, "-logfn", "/dev/null"});
        if (!tool.waitForFinished(600000) || tool.exitCode() != 0) {
            state.SkipWithError("pocketsphinx_continuous failed");
            return;
        }
        cpu += cpuSeconds(RUSAGE_CHILDREN) - before;
        heard = QString::fromUtf8(tool.readAllStandardOutput());
    }
    state.counters["audioSeconds"] = where.speechSeconds;
    state.counters["cpuPerAudioSecond"] = cpu / double(state.iterations()) / where.speechSeconds;
    state.counters["wordErrorRate"] = wordErrorRate(wordsOf(sentences.join(u' ')), wordsOf(heard));
}
BENCHMARK(pocketsphinxContinuous)->Iterations(1)->Unit(benchmark::kSecond);

/// One meeting, both sides hearing the whole speech live.
void twoLiveStreams(benchmark::State& state)
{
    Stage& where = stage();
    if (!where.error.isEmpty()) {
        state.SkipWithError(qPrintable(where.error));
        return;
    }
    double startCpu = 0;
    double recordingCpu = 0;
    double segments = 0;
    QString heard;
    for (auto _ : state) {
        heard.clear();
        if (const QString error = recordMeeting(where, where.speech16k, startCpu, recordingCpu, segments, &heard);
            !error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    const double iterations = double(state.iterations());
    state.counters["audioSeconds"] = where.speechSeconds;
    state.counters["cpuPerAudioSecond"] = recordingCpu / iterations / where.speechSeconds;
    state.counters["startCpuSeconds"] = startCpu / iterations;
    state.counters["segments"] = segments / iterations;
    state.counters["wordErrorRate"] = wordErrorRate(wordsOf(sentences.join(u' ')), wordsOf(heard));
}
BENCHMARK(twoLiveStreams)->Iterations(1)->Unit(benchmark::kSecond);

/// `state.range(0)` short meetings one after the other.
void meetingsInARow(benchmark::State& state)
{
    Stage& where = stage();
    if (!where.error.isEmpty()) {
        state.SkipWithError(qPrintable(where.error));
        return;
    }
    double idle = 0;
    double held = 0;
    double peak = 0;
    for (auto _ : state) {
        idle = residentMegabytes();
        PeakMemory watch;
        double startCpu = 0;
        double recordingCpu = 0;
        double segments = 0;
        for (int64_t i = 0; i < state.range(0); ++i) {
            if (const QString error = recordMeeting(where, where.shortSpeech16k, startCpu, recordingCpu, segments);
                !error.isEmpty()) {
                state.SkipWithError(qPrintable(error));
                return;
            }
        }
        const QDeadlineTimer settled(int(settleSeconds * 1000));
        runEventsUntil([&] { return settled.hasExpired(); }, int(settleSeconds * 1000) + 1000);
        held = residentMegabytes();
        peak = watch.peak();
    }
    state.counters["firstIdleMB"] = where.idleMegabytes;
    state.counters["idleMB"] = idle;
    state.counters["heldMB"] = held;
    state.counters["peakMB"] = peak;
    state.counters["arenas"] = arenaCount();
}
BENCHMARK(meetingsInARow)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    lirva::applyAllocatorPolicy();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
