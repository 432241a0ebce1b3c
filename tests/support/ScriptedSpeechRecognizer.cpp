/*
 * Plays back scripted results and failures in place of speech recognition, and records what each
 * analyzer was asked to do. makeAnalyzer pairs the next queued script with a new record, which the
 * analyzer fills in while the test reaches it through records. Live input is only stored at start
 * and read at finalisation, while a file leads straight to the results. The mutex covers the
 * queue, the list of records and the install count, but not a record's contents or the public
 * settings, so set those before use and read records after the operation.
 */
#include "ScriptedSpeechRecognizer.hpp"

namespace lirva::test {

namespace {

class ScriptedAnalyzer : public SpeechAnalyzing {
public:
    ScriptedAnalyzer(ScriptedSpeechRecognizer::Script script, std::shared_ptr<ScriptedSpeechRecognizer::Record> record)
        : m_script(std::move(script))
        , m_record(std::move(record))
    {
    }

    // The stream exists from construction, so a reader can take it before start or analyzeFile is
    // called.
    std::shared_ptr<SpeechResultStream> results() const override { return m_results; }

    tl::expected<void, MeetingTranscriptionFailure> start(std::shared_ptr<MeetingAudioChunkStream> input) override
    {
        // Noted before the failure check, so a start that fails still shows up as attempted.
        m_record->started = true;
        if (m_script.startFailure) {
            return tl::make_unexpected(*m_script.startFailure);
        }
        m_input = std::move(input);
        return {};
    }

    tl::expected<void, MeetingTranscriptionFailure> analyzeFile(const QString& path) override
    {
        m_record->files << path;
        if (m_script.startFailure) {
            return tl::make_unexpected(*m_script.startFailure);
        }
        deliver();
        return {};
    }

    tl::expected<void, MeetingTranscriptionFailure> finalizeThroughEndOfInput() override
    {
        m_record->finalized = true;
        // m_input is null if start was not called or failed, and nothing is read then. Reading
        // comes before the finalizeFailure check, so the record lists the buffers even when
        // finalising fails.
        while (m_input) {
            auto chunk = m_input->next();
            if (!chunk) {
                break;
            }
            m_record->fed.push_back(chunk->buffer);
        }
        if (m_script.finalizeFailure) {
            // Returns without delivering, so the results stream is left open here, as it is after
            // a startFailure; cancelAndFinishNow can still end it.
            return tl::make_unexpected(*m_script.finalizeFailure);
        }
        deliver();
        return {};
    }

    void cancelAndFinishNow() override
    {
        m_record->cancelled = true;
        m_results->finish();
    }

private:
    // Ends the stream in exactly one way: with two results and a resultsFailure, both results are
    // yielded first and then the failure.
    void deliver()
    {
        for (const auto& result : m_script.results) {
            m_results->yield(result);
        }
        if (m_script.resultsFailure) {
            m_results->fail(*m_script.resultsFailure);
        } else {
            m_results->finish();
        }
    }

    ScriptedSpeechRecognizer::Script m_script;
    std::shared_ptr<ScriptedSpeechRecognizer::Record> m_record;
    std::shared_ptr<SpeechResultStream> m_results = std::make_shared<SpeechResultStream>();
    std::shared_ptr<MeetingAudioChunkStream> m_input;
};

}  // namespace

// A gate does not close again, so later waits return at once. Everyone waiting is woken, after the
// lock is released so they can take it straight away.
void ScriptedSpeechRecognizer::Gate::open()
{
    {
        std::lock_guard lock(m_mutex);
        m_isOpen = true;
    }
    m_opened.notify_all();
}

void ScriptedSpeechRecognizer::Gate::wait()
{
    std::unique_lock lock(m_mutex);
    // The condition covers a gate opened before the wait began as well as spurious wake-ups.
    m_opened.wait(lock, [this] { return m_isOpen; });
}

void ScriptedSpeechRecognizer::addScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(std::move(script));
}

std::vector<std::shared_ptr<ScriptedSpeechRecognizer::Record>> ScriptedSpeechRecognizer::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

int ScriptedSpeechRecognizer::installCount() const
{
    std::lock_guard lock(m_mutex);
    return m_installs;
}

std::optional<QString> ScriptedSpeechRecognizer::supportedLocale(const QString& identifier) const
{
    // Only this identifier is supported; a test can clear locale to make it unsupported too.
    return identifier == QStringLiteral("en_US") ? locale : std::nullopt;
}

MeetingSpeechAssetStatus ScriptedSpeechRecognizer::assetStatus(const QString&) const
{
    return status;
}

tl::expected<void, MeetingTranscriptionFailure> ScriptedSpeechRecognizer::installAssets(const QString&)
{
    std::lock_guard lock(m_mutex);
    // Counts attempts, including those that installFailure makes fail.
    ++m_installs;
    if (installFailure) {
        return tl::make_unexpected(*installFailure);
    }
    return {};
}

std::optional<PcmFormat> ScriptedSpeechRecognizer::bestAudioFormat(const QString&) const
{
    return format;
}

tl::expected<std::unique_ptr<SpeechAnalyzing>, MeetingTranscriptionFailure> ScriptedSpeechRecognizer::makeAnalyzer(
    const QString&, std::optional<PcmFormat> analyzerFormat)
{
    // With the queue empty this stays a default script: no gate, no failures, and results that
    // finish at once with nothing in them.
    Script script;
    auto record = std::make_shared<Record>();
    record->format = analyzerFormat;
    {
        std::lock_guard lock(m_mutex);
        if (!m_scripts.empty()) {
            script = std::move(m_scripts.front());
            m_scripts.pop_front();
        }
        // Listed before the gate and the makeFailure check, so a test can see that an analyzer was
        // asked for while its making is held back or after it failed; made stays false until then.
        m_records.push_back(record);
    }
    // Waits with the mutex released; otherwise a test calling records or addScript before opening
    // the gate would block for good.
    if (script.gate) {
        script.gate->wait();
    }
    if (script.makeFailure) {
        return tl::make_unexpected(*script.makeFailure);
    }
    // Has to come before the return, which moves record into the analyzer.
    record->made = true;
    return std::make_unique<ScriptedAnalyzer>(std::move(script), std::move(record));
}

SpeechRecognitionResult ScriptedSpeechRecognizer::finalResult(
    const std::vector<std::pair<QString, AudioTimeRange>>& words)
{
    SpeechRecognitionResult result;
    result.isFinal = true;
    for (const auto& [word, range] : words) {
        // Words "good" and "day" become the runs "good" and " day", so joining the runs gives the
        // sentence.
        result.runs.push_back({result.runs.empty() ? word : QStringLiteral(" ") + word, range});
        // The run is already added, so a size of 1 means the first word. Its range is taken as it
        // is, to keep the default range out of the union.
        result.range = result.runs.size() == 1 ? range : result.range.united(range);
    }
    return result;
}

}  // namespace lirva::test
