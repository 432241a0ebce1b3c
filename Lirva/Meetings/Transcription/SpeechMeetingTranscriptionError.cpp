/*
 * Builds the failure values that the transcription service hands back, each a user-facing sentence
 * paired with a flag. The enum cases get their sentence from `description`; only the failure of a
 * recording that ended early carries true.
 */
#include "Meetings/Transcription/SpeechMeetingTranscriptionError.hpp"

#include <QFileInfo>

namespace lirva {

QString description(SpeechMeetingTranscriptionError error)
{
    switch (error) {
    case SpeechMeetingTranscriptionError::unsupportedLocale:
        return QStringLiteral("On-device transcription isn't available for English (US) on this computer.");
    case SpeechMeetingTranscriptionError::noCompatibleAudioFormat:
        return QStringLiteral("The speech model couldn't accept this audio format.");
    case SpeechMeetingTranscriptionError::noRecordedAudio:
        return QStringLiteral("No recorded audio was found for this meeting.");
    }
    // Reached only if `error` holds a value outside the enumerators.
    return QStringLiteral("No recorded audio was found for this meeting.");
}

MeetingTranscriptionFailure transcriptionFailure(SpeechMeetingTranscriptionError error)
{
    return {description(error), false};
}

MeetingTranscriptionFailure audioFileReadFailure(const QString& path, const QString& reason)
{
    QString message = QStringLiteral("Lirva couldn't read the recorded audio in ") + QFileInfo(path).fileName();
    if (!reason.isEmpty()) {
        message += QStringLiteral(": ") + reason;
    }
    // A reason may bring its own full stop, so one is added only when missing: "me.caf" with "bad
    // header" ends in "me.caf: bad header.", and an empty reason leaves out the colon.
    if (!message.endsWith(u'.')) {
        message += u'.';
    }
    return {message, false};
}

MeetingTranscriptionFailure recordingEndedBeforeStartFailure()
{
    return {QStringLiteral("The recording ended before transcription could start."), true};
}

MeetingTranscriptionFailure liveAudioUnheardFailure()
{
    return {QStringLiteral("Some of the recording couldn't be transcribed while it was made."), false};
}

}  // namespace lirva
