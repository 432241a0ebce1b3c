#pragma once

#include "Meetings/TranscriptSegment.hpp"
#include "Meetings/Transcription/MeetingTranscriptionFailure.hpp"
#include "Meetings/Transcription/SpeechRecognizing.hpp"

#include <tl/expected.hpp>

#include <vector>

namespace lirva {

/// A final result as sentence segments of `speaker`. A sentence closes where
/// a run ends in ".", "?" or "!" (spaces and tabs after it aside), and the
/// rest after the last run is a sentence of its own. Each segment's text is
/// trimmed and spans the union of its runs' ranges, or the result's range
/// when none of them has one; sentences without text are left out.
std::vector<TranscriptSegment> transcriptSegments(const SpeechRecognitionResult& result, MeetingSpeaker speaker);

/// Reads `results` to its end and returns the sentence segments of its final
/// results, in order; results that are not final are passed over. When the
/// stream fails, its failure, and what was collected is dropped.
tl::expected<std::vector<TranscriptSegment>, MeetingTranscriptionFailure> collectTranscriptSegments(
    SpeechResultStream& results, MeetingSpeaker speaker);

}  // namespace lirva
