#pragma once

#include "Meetings/Transcription/MeetingTranscriptionFailure.hpp"
#include "Meetings/Transcription/SpeechRecognizing.hpp"

#include <QString>

#include <tl/expected.hpp>

namespace lirva {

/// The one language meetings are transcribed in, "en_US". There is no other
/// and no setting for it.
const QString& transcriptionLocale();

/// The recogniser's locale for `transcriptionLocale()`, or `unsupportedLocale`
/// when it has no on-device recognition or does not know the language.
tl::expected<QString, MeetingTranscriptionFailure> supportedTranscriptionLocale(const SpeechRecognizing& recognizer);

}  // namespace lirva
