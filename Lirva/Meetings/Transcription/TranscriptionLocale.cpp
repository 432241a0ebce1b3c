/*
 * Asks the recogniser whether it can work at all and then for its name of the one fixed language,
 * with the same failure for either refusal.
 */
#include "Meetings/Transcription/TranscriptionLocale.hpp"

#include "Meetings/Transcription/SpeechMeetingTranscriptionError.hpp"

namespace lirva {

const QString& transcriptionLocale()
{
    static const QString locale = QStringLiteral("en_US");
    return locale;
}

tl::expected<QString, MeetingTranscriptionFailure> supportedTranscriptionLocale(const SpeechRecognizing& recognizer)
{
    if (!recognizer.isAvailable()) {
        return tl::make_unexpected(transcriptionFailure(SpeechMeetingTranscriptionError::unsupportedLocale));
    }
    // The recogniser's own name is returned, which need not equal the constant.
    auto locale = recognizer.supportedLocale(transcriptionLocale());
    if (!locale) {
        return tl::make_unexpected(transcriptionFailure(SpeechMeetingTranscriptionError::unsupportedLocale));
    }
    return *locale;
}

}  // namespace lirva
