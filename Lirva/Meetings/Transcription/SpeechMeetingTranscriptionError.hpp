#pragma once

#include "Meetings/Transcription/MeetingTranscriptionFailure.hpp"

#include <QString>

namespace lirva {

/// The transcription service's own failures, each with one fixed sentence.
enum class SpeechMeetingTranscriptionError {
    unsupportedLocale,
    noCompatibleAudioFormat,
    noRecordedAudio,
};

QString description(SpeechMeetingTranscriptionError error);
/// The failure the user reads for `error`.
MeetingTranscriptionFailure transcriptionFailure(SpeechMeetingTranscriptionError error);

/// A recorded audio file that could not be read; `reason` says why.
MeetingTranscriptionFailure audioFileReadFailure(const QString& path, const QString& reason);
/// The failure of a start that a finish or cancel of its session overtook.
MeetingTranscriptionFailure recordingEndedBeforeStartFailure();
/// The failure of a live transcript that did not hear all the audio its
/// recording saved: the saved files hold more than it does.
MeetingTranscriptionFailure liveAudioUnheardFailure();

}  // namespace lirva
