/*
 * Cuts recognised speech into sentences with times: runs of text gather in a buffer, and their
 * time ranges in a span, until the buffer ends a sentence. The collecting function pulls results
 * from the stream one by one and strings their sentences together.
 */
#include "Meetings/Transcription/TranscriptionResults.hpp"

namespace lirva {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool endsSentence(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && isSpaceOrTab(text.at(end - 1))) {
        --end;
    }
    if (end == 0) {
        return false;
    }
    const QChar last = text.at(end - 1);
    // Only the end of the buffer counts, so a single run "Yes. No" is not split at its inner full
    // stop.
    return last == u'.' || last == u'?' || last == u'!';
}

}  // namespace

std::vector<TranscriptSegment> transcriptSegments(const SpeechRecognitionResult& result, MeetingSpeaker speaker)
{
    std::vector<TranscriptSegment> segments;
    QString buffer;
    std::optional<AudioTimeRange> span;
    const auto close = [&] {
        const QString text = buffer.trimmed();
        const AudioTimeRange range = span.value_or(result.range);
        if (!text.isEmpty()) {
            segments.push_back({speaker, range.start, range.end(), text});
        }
        // Both are reset even when the text was blank, or its range would stretch the next
        // sentence.
        buffer.clear();
        span.reset();
    };
    for (const auto& run : result.runs) {
        buffer += run.text;
        if (run.range) {
            span = span ? span->united(*run.range) : *run.range;
        }
        if (endsSentence(buffer)) {
            close();
        }
    }
    // After a closed sentence the buffer is empty and this adds nothing.
    close();
    return segments;
}

tl::expected<std::vector<TranscriptSegment>, MeetingTranscriptionFailure> collectTranscriptSegments(
    SpeechResultStream& results, MeetingSpeaker speaker)
{
    std::vector<TranscriptSegment> segments;
    while (auto result = results.next()) {
        if (!result->isFinal) {
            continue;
        }
        auto sentences = transcriptSegments(*result, speaker);
        segments.insert(segments.end(), std::make_move_iterator(sentences.begin()),
                        std::make_move_iterator(sentences.end()));
    }
    // Asked only once next() has run dry, as a failure also ends the loop.
    if (auto failure = results.failure()) {
        return tl::make_unexpected(std::move(*failure));
    }
    return segments;
}

}  // namespace lirva
