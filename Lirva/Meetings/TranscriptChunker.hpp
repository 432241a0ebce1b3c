#pragma once

#include "Meetings/MeetingJot.hpp"
#include "Meetings/TranscriptSegment.hpp"

#include <QString>

#include <optional>
#include <vector>

namespace lirva {

/// Cuts a meeting's transcript into consecutive parts that each fit the
/// language model's context, and gives every part the jots typed while it
/// was going on. Pure computation; lengths are counted in user-perceived
/// characters of the transcript lines, the form the prompt shows them in.
struct TranscriptChunker {
    TranscriptChunker() = delete;

    struct Chunk {
        /// Consecutive segments in transcript order; empty only when the
        /// meeting has jots and no transcript.
        std::vector<TranscriptSegment> segments;
        /// The jots of this part, by ascending offset.
        std::vector<MeetingJot> jots;

        bool operator==(const Chunk&) const = default;
    };

    /// The character budget for a model with a context of `contextSize`
    /// tokens (4096 when the model does not say): the tokens left after
    /// 2000 for instructions and answer, at least 500, at 3.5 characters
    /// per token. 4096 tokens give 7336 characters; 2500 or fewer give 1750.
    static qint64 maxCharacters(std::optional<qint64> contextSize);

    /// How the prompt shows a segment: "[01:15] Them: Let's ship it".
    static QString transcriptLine(const TranscriptSegment& segment);

    /// The parts of a call, in call order: none without segments and jots;
    /// one without segments but with jots (holding the jots as given).
    /// A jot goes to the last part that starts at or before it, or to the
    /// first part when it lies before all of them.
    static std::vector<Chunk> chunks(const std::vector<TranscriptSegment>& segments,
                                     const std::vector<MeetingJot>& jots, qint64 maxCharacters);

    /// The segments grouped so that each group's lines, joined by line
    /// breaks, fit `maxCharacters`. A segment whose line alone is longer
    /// forms a group of its own with its text cut to fit.
    static std::vector<std::vector<TranscriptSegment>> groupSegments(const std::vector<TranscriptSegment>& segments,
                                                                     qint64 maxCharacters);
};

}  // namespace lirva
