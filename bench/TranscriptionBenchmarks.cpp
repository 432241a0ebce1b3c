// Whether live transcription keeps up on a two-core machine: one and two
// live streams (a meeting transcribes its two speakers at once) over the same
// synthetic speech, next to pocketsphinx's own command-line tool decoding
// that speech from its file.
//
// The process pins itself to two cores before anything runs, and the tool
// inherits that, so the figures hold for two cores whatever the machine has.
// Needs espeak-ng, sox and pocketsphinx (scripts/install-deps).
//
// realTimeFactor is wall time over audio time: below 1.0 the streams keep
// up. For the live streams it runs from the first buffer handed over to the
// last segment of both speakers back; loading the model before it is
// reported as startSeconds. The tool's time includes its model loading, the
// live streams' withStartFactor too. cpuPerAudioSecond is the CPU time of the
// process (all threads) or of the tool over audio time.

#include "Meetings/Capture/MeetingAudioStreams.hpp"
#include "Meetings/Transcription/LiveStreamTranscription.hpp"
#include "Meetings/Transcription/PocketSphinxSpeechRecognizer.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <future>
#include <sched.h>
#include <sys/resource.h>

namespace {

using namespace lirva;
using Clock = std::chrono::steady_clock;

/// Sentences spoken one after the other, a second of silence after each.
const QStringList sentences{
    "Good morning everyone, thanks for joining the weekly planning call.",
    "Let us start with the release that is scheduled for next Thursday.",
    "The build is green and the remaining bugs are small.",
    "Can you send the updated numbers to the finance team by Friday?",
    "I think we should move the customer demo to the following week.",
    "Does anyone have questions about the new onboarding process?",
    "We agreed to review the design document before the next meeting.",
    "Please add your notes to the shared folder when you are done.",
    "The marketing team needs two more days for the launch material.",
    "Thank you all, let us meet again at the same time next week.",
};

const PcmFormat captureFormat{SampleType::float32, 48000, 2};
/// Buffers of 100 ms: the streams are fed faster than real time, and the
/// whole speech must fit the analyzer's input (2000 buffers) so that none is
/// dropped.
constexpr quint32 framesPerBuffer = 4800;

/// CPU time of this process (all threads), or of its ended children.
double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// The speech as a 16 kHz file for the tool and as capture buffers for the streams.
struct Speech {
    QTemporaryDir folder;
    QString file16k = folder.filePath(QStringLiteral("speech-16k.wav"));
    std::vector<std::shared_ptr<const PcmBuffer>> captureBuffers;
    double seconds = 0;
    QString error;

    Speech()
    {
        QStringList padded;
        for (qsizetype i = 0; i < sentences.size(); ++i) {
            const QString spoken = folder.filePath(QStringLiteral("s%1.wav").arg(i));
            const QString withPause = folder.filePath(QStringLiteral("p%1.wav").arg(i));
            if (!run("espeak-ng", {"-v", "en-us", "-s", "150", "-w", spoken, sentences[i]})
                || !run("sox", {"-D", spoken, withPause, "pad", "0", "1"})) {
                error = QStringLiteral("espeak-ng or sox failed");
                return;
            }
            padded << withPause;
        }
        const QString capture = folder.filePath(QStringLiteral("speech-48k.wav"));
        if (!run("sox", QStringList{"-D"} + padded + QStringList{"-r", "16000", "-c", "1", "-b", "16", file16k})
            || !run("sox", QStringList{"-D"} + padded + QStringList{"-r", "48000", "-c", "2", "-e", "floating-point",
                                                                    "-b", "32", capture})) {
            error = QStringLiteral("sox failed");
            return;
        }
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(capture).constData(), SFM_READ, &info);
        if (file == nullptr) {
            error = QStringLiteral("the capture file cannot be read");
            return;
        }
        seconds = double(info.frames) / info.samplerate;
        for (;;) {
            auto buffer = PcmBuffer::make(captureFormat, framesPerBuffer);
            const sf_count_t read = sf_readf_float(file, buffer->floatSamples(), framesPerBuffer);
            if (read <= 0) {
                break;
            }
            buffer->setFrameLength(quint32(read));
            captureBuffers.push_back(std::move(buffer));
        }
        sf_close(file);
    }
};

const Speech& speech()
{
    static const Speech made;
    return made;
}

void pocketsphinxContinuousOnTheFile(benchmark::State& state)
{
    const Speech& audio = speech();
    if (!audio.error.isEmpty()) {
        state.SkipWithError(qPrintable(audio.error));
        return;
    }
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto began = Clock::now();
        const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        if (!run("pocketsphinx_continuous", {"-infile", audio.file16k, "-logfn", "/dev/null"})) {
            state.SkipWithError("pocketsphinx_continuous failed");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(seconds);
        wall += seconds;
        cpu += cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    }
    state.counters["audioSeconds"] = audio.seconds;
    state.counters["realTimeFactor"] = wall / double(state.iterations()) / audio.seconds;
    state.counters["cpuPerAudioSecond"] = cpu / double(state.iterations()) / audio.seconds;
}
BENCHMARK(pocketsphinxContinuousOnTheFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

/// `state.range(0)` live streams at once, each fed the whole speech as the
/// capture hands it over (as fast as the feed takes it).
void liveStreams(benchmark::State& state)
{
    const Speech& audio = speech();
    if (!audio.error.isEmpty()) {
        state.SkipWithError(qPrintable(audio.error));
        return;
    }
    if (audio.captureBuffers.size() >= LiveStreamTranscription::analyzerInputLimit) {
        state.SkipWithError("the speech does not fit the analyzer's input");
        return;
    }
    const auto streams = std::size_t(state.range(0));
    PocketSphinxSpeechRecognizer recognizer;
    double startSeconds = 0;
    double wall = 0;
    double segments = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto loading = Clock::now();
        std::vector<std::shared_ptr<MeetingAudioChunkStream>> chunks;
        std::vector<std::shared_ptr<LiveStreamTranscription>> transcriptions;
        for (std::size_t i = 0; i < streams; ++i) {
            chunks.push_back(std::make_shared<MeetingAudioChunkStream>());
            auto started = LiveStreamTranscription::start(chunks.back(), i == 0 ? MeetingSpeaker::me : MeetingSpeaker::them,
                                                          PocketSphinxSpeechRecognizer::locale, recognizer);
            if (!started) {
                state.SkipWithError(qPrintable(started.error().message));
                return;
            }
            transcriptions.push_back(*started);
        }
        const auto began = Clock::now();
        const double cpuBefore = cpuSeconds();
        startSeconds += std::chrono::duration<double>(began - loading).count();

        std::vector<std::future<LiveStreamTranscription::Segments>> finishes;
        for (std::size_t i = 0; i < streams; ++i) {
            finishes.push_back(std::async(std::launch::async, [&, i] {
                for (const auto& buffer : audio.captureBuffers) {
                    chunks[i]->yield({buffer});
                }
                chunks[i]->finish();
                return transcriptions[i]->finish();
            }));
        }
        for (auto& finish : finishes) {
            const auto result = finish.get();
            if (!result) {
                state.SkipWithError(qPrintable(result.error().message));
                return;
            }
            segments += double(result->size());
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(seconds);
        wall += seconds;
        cpu += cpuSeconds() - cpuBefore;
    }
    const double iterations = double(state.iterations());
    state.counters["audioSeconds"] = audio.seconds;
    state.counters["realTimeFactor"] = wall / iterations / audio.seconds;
    state.counters["withStartFactor"] = (wall + startSeconds) / iterations / audio.seconds;
    state.counters["startSeconds"] = startSeconds / iterations;
    state.counters["cpuPerAudioSecond"] = cpu / iterations / audio.seconds;
    state.counters["segmentsPerStream"] = segments / iterations / double(streams);
}
BENCHMARK(liveStreams)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

/// Keeps the process, its threads and its children to the first two cores it may use.
bool pinToTwoCores()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        return false;
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    int chosen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && chosen < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++chosen;
        }
    }
    return chosen == 2 && sched_setaffinity(0, sizeof(two), &two) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!pinToTwoCores()) {
        fprintf(stderr, "could not keep the benchmark to two cores\n");
        return 1;
    }
    benchmark::AddCustomContext("cores", "2 (pinned)");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
