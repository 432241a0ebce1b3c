#pragma once

#include "Meetings/Transcription/SpeechRecognizing.hpp"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lirva::test {

/// A speech recogniser that answers from a script instead of listening. Each
/// analyzer made takes the next script, in the order they are made; one
/// without a script hears nothing. An analyzer reads its live input only
/// when finalised, so whatever waits in the input stream until then is
/// there to be counted. Safe to call from any thread.
class ScriptedSpeechRecognizer : public SpeechRecognizing {
public:
    /// Holds something back until the test lets it go.
    class Gate {
    public:
        void open();
        void wait();

    private:
        std::mutex m_mutex;
        std::condition_variable m_opened;
        bool m_isOpen = false;
    };

    struct Script {
        /// Handed out when the analysis ends: at finalisation, or after a file.
        std::vector<SpeechRecognitionResult> results = {};
        std::optional<MeetingTranscriptionFailure> makeFailure = {};
        /// Of the live start, or of a file's analysis.
        std::optional<MeetingTranscriptionFailure> startFailure = {};
        std::optional<MeetingTranscriptionFailure> finalizeFailure = {};
        /// The results end with this failure after `results`.
        std::optional<MeetingTranscriptionFailure> resultsFailure = {};
        /// Making the analyzer waits for this gate.
        std::shared_ptr<Gate> gate = {};
    };

    /// What one analyzer was asked and given; read it once the operation
    /// that used the analyzer has completed.
    struct Record {
        std::optional<PcmFormat> format;
        bool made = false;
        bool started = false;
        bool finalized = false;
        bool cancelled = false;
        QStringList files;
        /// The live buffers it read, in order.
        std::vector<std::shared_ptr<const PcmBuffer>> fed;
    };

    bool available = true;
    std::optional<QString> locale = QStringLiteral("en-US");
    MeetingSpeechAssetStatus status = MeetingSpeechAssetStatus::installed;
    std::optional<PcmFormat> format = PcmFormat{SampleType::int16, 16000, 1};
    std::optional<MeetingTranscriptionFailure> installFailure;

    void addScript(Script script);
    /// One record per analyzer asked for, in order.
    std::vector<std::shared_ptr<Record>> records() const;
    int installCount() const;

    bool isAvailable() const override { return available; }
    std::optional<QString> supportedLocale(const QString& identifier) const override;
    MeetingSpeechAssetStatus assetStatus(const QString& locale) const override;
    tl::expected<void, MeetingTranscriptionFailure> installAssets(const QString& locale) override;
    std::optional<PcmFormat> bestAudioFormat(const QString& locale) const override;
    tl::expected<std::unique_ptr<SpeechAnalyzing>, MeetingTranscriptionFailure> makeAnalyzer(
        const QString& locale, std::optional<PcmFormat> format) override;

    /// A final result of words, one run each with its range; the first run
    /// has no leading space.
    static SpeechRecognitionResult finalResult(const std::vector<std::pair<QString, AudioTimeRange>>& words);

private:
    mutable std::mutex m_mutex;
    std::deque<Script> m_scripts;
    std::vector<std::shared_ptr<Record>> m_records;
    int m_installs = 0;
};

}  // namespace lirva::test
