#include "Meetings/Transcription/PocketSphinxSpeechRecognizer.hpp"

#include "Meetings/Capture/AudioConverter.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionError.hpp"
#include "Process/AllocatorPolicy.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sndfile.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <malloc.h>
#include <mutex>
#include <thread>

namespace lirva {

const QString PocketSphinxSpeechRecognizer::defaultModelDirectory =
    QStringLiteral("/usr/share/pocketsphinx/model/en-us");
const QString PocketSphinxSpeechRecognizer::modelPackage = QStringLiteral("pocketsphinx-en-us");
const QString PocketSphinxSpeechRecognizer::locale = QStringLiteral("en-US");
const PcmFormat PocketSphinxSpeechRecognizer::audioFormat{SampleType::int16, 16000, 1};

namespace {

const QString acousticModelFolder = QStringLiteral("en-us");
const QString languageModelFile = QStringLiteral("en-us.lm.bin");
const QString dictionaryFile = QStringLiteral("cmudict-en-us.dict");

/// Samples handed to the decoder at a time: 100 ms, so the end of speech is
/// noticed within a tenth of a second of audio.
constexpr std::size_t samplesPerStep = 1600;
/// Frames read from a file at a time.
constexpr quint32 fileFramesPerRead = 4096;
/// The search's bounds. A meeting runs two decoders for as long as it
/// lasts, and the library's defaults (an unbounded first pass followed by a
/// second, flat-lexicon pass over every utterance) cost each of them about a
/// third of a core. Bounding the active models and word exits per frame and
/// keeping the first pass's result costs some 40 % of that, for a word
/// error rate within a few percent of the defaults on the same speech.
constexpr const char* maxActiveHmms = "3000";
constexpr const char* maxWordExitsPerFrame = "10";
/// How long the analyzer thread waits for input before it looks whether it
/// was cancelled.
constexpr std::chrono::milliseconds inputPollInterval{50};

/// Loading and freeing decoders share the library's global state
/// (configuration parsing, its log): one at a time.
std::mutex& decoderLifecycleMutex()
{
    static std::mutex mutex;
    return mutex;
}

void silenceLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

MeetingTranscriptionFailure modelUnloadableFailure()
{
    return {QStringLiteral("The speech model for English (US) couldn't be loaded. Reinstall the Debian package ")
                + PocketSphinxSpeechRecognizer::modelPackage + QStringLiteral("."),
            false};
}

MeetingTranscriptionFailure recognitionFailure()
{
    return {QStringLiteral("Speech recognition stopped on an error in the audio."), false};
}

/// The word as spoken, or empty for a filler: "<sil>", "<s>", "[NOISE]",
/// "++BREATH++". "the(2)", the second pronunciation of "the", is "the".
QString spokenWord(const char* decoded)
{
    QString word = QString::fromUtf8(decoded);
    if (word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[') || word.startsWith(u'+')) {
        return {};
    }
    if (word.endsWith(u')')) {
        const qsizetype open = word.lastIndexOf(u'(');
        if (open > 0) {
            word.truncate(open);
        }
    }
    return word;
}

class PocketSphinxAnalyzer final : public SpeechAnalyzing {
public:
    static tl::expected<std::unique_ptr<SpeechAnalyzing>, MeetingTranscriptionFailure> make(
        const QString& modelDirectory, double maxUtteranceSeconds)
    {
        silenceLibraryLog();
        // A decoder allocates and frees tens of megabytes in large blocks, on
        // worker threads: see the policy for what the allocator keeps of them.
        applyAllocatorPolicy();
        const QDir folder(modelDirectory);
        const QByteArray hmm = QFile::encodeName(folder.filePath(acousticModelFolder));
        const QByteArray lm = QFile::encodeName(folder.filePath(languageModelFile));
        const QByteArray dict = QFile::encodeName(folder.filePath(dictionaryFile));

        std::lock_guard lock(decoderLifecycleMutex());
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                       "-dict", dict.constData(), "-fwdflat", "no", "-maxhmmpf", maxActiveHmms,
                                       "-maxwpf", maxWordExitsPerFrame, nullptr);
        if (config == nullptr) {
            return tl::make_unexpected(modelUnloadableFailure());
        }
        ps_decoder_t* decoder = ps_init(config);
        if (decoder == nullptr) {
            cmd_ln_free_r(config);
            return tl::make_unexpected(modelUnloadableFailure());
        }
        const auto maxUtteranceSamples =
            std::size_t(std::max(1.0, maxUtteranceSeconds * PocketSphinxSpeechRecognizer::audioFormat.sampleRate));
        return std::unique_ptr<SpeechAnalyzing>(new PocketSphinxAnalyzer(config, decoder, maxUtteranceSamples));
    }

    ~PocketSphinxAnalyzer() override
    {
        stopThread();
        std::lock_guard lock(decoderLifecycleMutex());
        ps_free(m_decoder);
        cmd_ln_free_r(m_config);
        // A decoder holds some 90 MB in many blocks, which the allocator
        // would keep for later (in the arena of whichever thread made it)
        // rather than give back: the next meeting's decoders would come on
        // top. Handing the free memory back at once puts the process back
        // where it was before the decoder.
        malloc_trim(0);
    }

    std::shared_ptr<SpeechResultStream> results() const override { return m_results; }

    tl::expected<void, MeetingTranscriptionFailure> start(std::shared_ptr<MeetingAudioChunkStream> input) override
    {
        if (m_thread.joinable() || !input) {
            return tl::make_unexpected(recognitionFailure());
        }
        if (ps_start_utt(m_decoder) < 0) {
            return tl::make_unexpected(recognitionFailure());
        }
        m_thread = std::thread([this, input = std::move(input)] { analyze(*input); });
        return {};
    }

    tl::expected<void, MeetingTranscriptionFailure> analyzeFile(const QString& path) override
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (file == nullptr) {
            auto failure = audioFileReadFailure(path, QString::fromUtf8(sf_strerror(nullptr)));
            m_results->fail(failure);
            return tl::make_unexpected(failure);
        }
        const PcmFormat fileFormat{SampleType::float32, double(info.samplerate), info.channels};
        auto converter = AudioConverter::make(fileFormat, PocketSphinxSpeechRecognizer::audioFormat);
        auto block = PcmBuffer::make(fileFormat, fileFramesPerRead);
        if (!converter || !block) {
            sf_close(file);
            auto failure = transcriptionFailure(SpeechMeetingTranscriptionError::noCompatibleAudioFormat);
            m_results->fail(failure);
            return tl::make_unexpected(failure);
        }
        bool analysed = ps_start_utt(m_decoder) >= 0;
        while (analysed && !m_cancelled) {
            const sf_count_t read = sf_readf_float(file, block->floatSamples(), fileFramesPerRead);
            if (read <= 0) {
                break;
            }
            block->setFrameLength(quint32(read));
            if (auto converted = converter->convert(*block)) {
                analysed = process(converted->int16Samples(), converted->frameLength());
            }
        }
        sf_close(file);
        if (!analysed) {
            m_results->fail(recognitionFailure());
            return tl::make_unexpected(recognitionFailure());
        }
        if (!m_cancelled) {
            endUtterance();
        }
        m_results->finish();
        return {};
    }

    tl::expected<void, MeetingTranscriptionFailure> finalizeThroughEndOfInput() override
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        m_results->finish();  // already done by the thread, unless it never ran
        if (m_failure) {
            return tl::make_unexpected(*m_failure);
        }
        return {};
    }

    void cancelAndFinishNow() override
    {
        stopThread();
        m_results->finish();
    }

private:
    PocketSphinxAnalyzer(cmd_ln_t* config, ps_decoder_t* decoder, std::size_t maxUtteranceSamples)
        : m_config(config)
        , m_decoder(decoder)
        , m_maxUtteranceSamples(maxUtteranceSamples)
    {
    }

    void stopThread()
    {
        m_cancelled = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    /// The analyzer thread: decodes the input until it ends, then ends the
    /// last utterance and the results; on cancellation it just stops.
    void analyze(MeetingAudioChunkStream& input)
    {
        while (!m_cancelled) {
            auto chunk = input.next(std::chrono::steady_clock::now() + inputPollInterval);
            if (!chunk) {
                if (input.atEnd()) {
                    break;
                }
                continue;
            }
            const PcmBuffer& buffer = *chunk->buffer;
            if (buffer.format() != PocketSphinxSpeechRecognizer::audioFormat) {
                continue;
            }
            if (!process(buffer.int16Samples(), buffer.frameLength())) {
                m_failure = recognitionFailure();
                m_results->fail(*m_failure);
                return;
            }
        }
        if (m_cancelled) {
            m_results->finish();
            return;
        }
        endUtterance();
        m_results->finish();
    }

    /// Decodes samples in steps; where speech stops, or has run on for the
    /// longest utterance, the utterance ends and the next one begins. Frame
    /// numbers run on across utterances, so word times stay those of the
    /// whole audio.
    bool process(const qint16* samples, std::size_t count)
    {
        for (std::size_t offset = 0; offset < count; offset += samplesPerStep) {
            const std::size_t length = std::min(samplesPerStep, count - offset);
            if (ps_process_raw(m_decoder, samples + offset, length, FALSE, FALSE) < 0) {
                return false;
            }
            m_samplesFed += length;
            const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
            m_speechSamples = inSpeech ? m_speechSamples + length : 0;
            if ((m_inSpeech && !inSpeech) || m_speechSamples >= m_maxUtteranceSamples) {
                endUtterance();
                if (ps_start_utt(m_decoder) < 0) {
                    return false;
                }
                m_utteranceStartSamples = m_samplesFed;
                m_speechSamples = 0;
                // A new utterance starts out of speech, even in the middle
                // of it: speech is noticed again within a few frames.
                m_inSpeech = false;
                continue;
            }
            m_inSpeech = inSpeech;
        }
        return true;
    }

    /// Ends the utterance and hands on its words. The final search joins
    /// the words into a lattice that must end in a word that ends in the
    /// utterance's last frame; an utterance cut in the middle of speech
    /// often has none there, and the final search then finds no words at
    /// all. The first pass's best path, read just before the end, stands in
    /// for it then, so no utterance's words are lost.
    void endUtterance()
    {
        auto pending = utteranceResult();
        if (ps_end_utt(m_decoder) < 0) {
            if (pending) {
                m_results->yield(std::move(*pending));
            }
            return;
        }
        auto final = utteranceResult();
        if (!final) {
            final = std::move(pending);
        }
        if (final) {
            m_results->yield(std::move(*final));
        }
    }

    /// The words of the utterance as the decoder has them now, one run
    /// each; none without words. No word starts before the utterance's own
    /// audio: after a cut in the middle of speech, the decoder dates the
    /// new utterance's start as though a full stretch of audio before the
    /// speech had been kept, which it was not.
    std::optional<SpeechRecognitionResult> utteranceResult()
    {
        const double fps = PocketSphinxSpeechRecognizer::framesPerSecond;
        const double utteranceStart =
            double(m_utteranceStartSamples) / PocketSphinxSpeechRecognizer::audioFormat.sampleRate;
        SpeechRecognitionResult result;
        result.isFinal = true;
        std::optional<AudioTimeRange> span;
        for (ps_seg_t* segment = ps_seg_iter(m_decoder); segment != nullptr; segment = ps_seg_next(segment)) {
            const QString word = spokenWord(ps_seg_word(segment));
            if (word.isEmpty()) {
                continue;
            }
            int startFrame = 0;
            int endFrame = 0;
            ps_seg_frames(segment, &startFrame, &endFrame);
            const double start = std::max(startFrame / fps, utteranceStart);
            const double end = std::max((endFrame + 1) / fps, start);
            const AudioTimeRange range{start, end - start};
            result.runs.push_back({result.runs.empty() ? word : QStringLiteral(" ") + word, range});
            span = span ? span->united(range) : range;
        }
        if (!span) {
            return std::nullopt;
        }
        result.range = *span;
        return result;
    }

    cmd_ln_t* const m_config;
    ps_decoder_t* const m_decoder;
    const std::size_t m_maxUtteranceSamples;
    const std::shared_ptr<SpeechResultStream> m_results = std::make_shared<SpeechResultStream>();
    std::thread m_thread;
    std::atomic<bool> m_cancelled{false};
    // Touched by the analyzer thread while it runs, read after it ended.
    std::optional<MeetingTranscriptionFailure> m_failure;
    bool m_inSpeech = false;
    std::size_t m_speechSamples = 0;
    /// Samples handed to the decoder so far, and when the current utterance began.
    std::size_t m_samplesFed = 0;
    std::size_t m_utteranceStartSamples = 0;
};

}  // namespace

PocketSphinxSpeechRecognizer::PocketSphinxSpeechRecognizer(QString modelDirectory, double maxUtteranceSeconds)
    : m_modelDirectory(std::move(modelDirectory))
    , m_maxUtteranceSeconds(maxUtteranceSeconds)
{
}

std::optional<QString> PocketSphinxSpeechRecognizer::supportedLocale(const QString& identifier) const
{
    QString canonical = identifier;
    canonical.replace(u'_', u'-');
    if (canonical.compare(locale, Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return locale;
}

bool PocketSphinxSpeechRecognizer::hasModel() const
{
    const QDir folder(m_modelDirectory);
    return QFileInfo(folder.filePath(acousticModelFolder + QStringLiteral("/mdef"))).isFile()
           && QFileInfo(folder.filePath(languageModelFile)).isFile()
           && QFileInfo(folder.filePath(dictionaryFile)).isFile();
}

MeetingTranscriptionFailure PocketSphinxSpeechRecognizer::modelMissingFailure()
{
    return {QStringLiteral("The speech model for English (US) isn't installed. Install the Debian package ")
                + modelPackage + QStringLiteral(", then try again."),
            false};
}

MeetingSpeechAssetStatus PocketSphinxSpeechRecognizer::assetStatus(const QString& requested) const
{
    if (requested != locale) {
        return MeetingSpeechAssetStatus::unsupported;
    }
    return hasModel() ? MeetingSpeechAssetStatus::installed : MeetingSpeechAssetStatus::notInstalled;
}

tl::expected<void, MeetingTranscriptionFailure> PocketSphinxSpeechRecognizer::installAssets(const QString& requested)
{
    if (requested != locale) {
        return tl::make_unexpected(transcriptionFailure(SpeechMeetingTranscriptionError::unsupportedLocale));
    }
    if (!hasModel()) {
        return tl::make_unexpected(modelMissingFailure());
    }
    return {};
}

std::optional<PcmFormat> PocketSphinxSpeechRecognizer::bestAudioFormat(const QString& requested) const
{
    if (requested != locale) {
        return std::nullopt;
    }
    return audioFormat;
}

tl::expected<std::unique_ptr<SpeechAnalyzing>, MeetingTranscriptionFailure> PocketSphinxSpeechRecognizer::makeAnalyzer(
    const QString& requested, std::optional<PcmFormat> format)
{
    if (requested != locale) {
        return tl::make_unexpected(transcriptionFailure(SpeechMeetingTranscriptionError::unsupportedLocale));
    }
    if (format && *format != audioFormat) {
        return tl::make_unexpected(transcriptionFailure(SpeechMeetingTranscriptionError::noCompatibleAudioFormat));
    }
    if (!hasModel()) {
        return tl::make_unexpected(modelMissingFailure());
    }
    return PocketSphinxAnalyzer::make(m_modelDirectory, m_maxUtteranceSeconds);
}

}  // namespace lirva
