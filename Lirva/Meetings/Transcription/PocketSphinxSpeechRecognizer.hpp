#pragma once

#include "Meetings/Transcription/SpeechRecognizing.hpp"

#include <QString>

namespace lirva {

/// On-device recognition with pocketsphinx and Debian's US English model
/// (the package "pocketsphinx-en-us"). Analyzers take 16 kHz mono 16-bit
/// audio live and any file libsndfile reads; an utterance ends where speech
/// stops, and each becomes one final result with a run per word, timed at
/// 100 frames a second from the start of the analyzer's audio. Fillers
/// (silence, breath, noise) are left out and alternative pronunciations
/// ("the(2)") read as their word. The model cannot be downloaded here:
/// installing it means installing the package.
class PocketSphinxSpeechRecognizer final : public SpeechRecognizing {
public:
    /// Where Debian's package puts the US English model.
    static const QString defaultModelDirectory;
    /// The package that provides the model.
    static const QString modelPackage;
    /// The one locale the model serves.
    static const QString locale;
    /// The format analyzers take live.
    static const PcmFormat audioFormat;
    /// Word times are counted in frames of this many a second.
    static constexpr double framesPerSecond = 100;
    /// Speech that runs on without a pause is cut into utterances of at most
    /// this length, which bounds the decoder's memory.
    static constexpr double defaultMaxUtteranceSeconds = 30;

    explicit PocketSphinxSpeechRecognizer(QString modelDirectory = defaultModelDirectory,
                                          double maxUtteranceSeconds = defaultMaxUtteranceSeconds);

    bool isAvailable() const override { return true; }
    std::optional<QString> supportedLocale(const QString& identifier) const override;
    /// Installed when the model's files are present.
    MeetingSpeechAssetStatus assetStatus(const QString& locale) const override;
    /// Succeeds when the model is present; otherwise says which package to install.
    tl::expected<void, MeetingTranscriptionFailure> installAssets(const QString& locale) override;
    std::optional<PcmFormat> bestAudioFormat(const QString& locale) const override;
    tl::expected<std::unique_ptr<SpeechAnalyzing>, MeetingTranscriptionFailure> makeAnalyzer(
        const QString& locale, std::optional<PcmFormat> format) override;

    bool hasModel() const;
    /// What the user reads when the model is missing.
    static MeetingTranscriptionFailure modelMissingFailure();

private:
    QString m_modelDirectory;
    double m_maxUtteranceSeconds;
};

}  // namespace lirva
