/*
 * Splits a transcript into parts that fit a character budget and hands each jot to the part it was
 * typed in. `maxCharacters` turns a token context into the budget, `groupSegments` fills groups
 * greedily in order, and `chunks` then distributes the jots over them. Lengths are measured on the
 * line `transcriptLine` produces, so a change to that format also changes where parts break.
 */
#include "Meetings/TranscriptChunker.hpp"

#include "Meetings/MeetingElapsedTime.hpp"
#include "Meetings/UnicodeText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lirva {
namespace {

/// Orders jots by offset; an offset that is not a number sorts last, so the
/// order stays a strict weak one.
bool earlierOffset(const MeetingJot& a, const MeetingJot& b)
{
    if (std::isnan(a.offset)) {
        return false;
    }
    return std::isnan(b.offset) || a.offset < b.offset;
}

}  // namespace

qint64 TranscriptChunker::maxCharacters(std::optional<qint64> contextSize)
{
    constexpr qint64 fallbackContext = 4096;
    constexpr qint64 reservedTokens = 2000;
    constexpr qint64 leastTokens = 500;
    const qint64 context = contextSize.value_or(fallbackContext);
    // Comparing before subtracting keeps a small context from giving too few or negative tokens.
    const qint64 tokens = context > reservedTokens + leastTokens ? context - reservedTokens : leastTokens;
    // Above this, `tokens * 7` would overflow, so the result is capped.
    if (tokens > std::numeric_limits<qint64>::max() / 7) {
        return std::numeric_limits<qint64>::max() / 2;
    }
    return tokens * 7 / 2;
}

QString TranscriptChunker::transcriptLine(const TranscriptSegment& segment)
{
    const QString speaker = segment.speaker == MeetingSpeaker::me ? QStringLiteral("Me") : QStringLiteral("Them");
    return u'[' + formatMeetingElapsedTime(segment.start) + QStringLiteral("] ") + speaker + QStringLiteral(": ")
           + segment.text;
}

std::vector<std::vector<TranscriptSegment>> TranscriptChunker::groupSegments(
    const std::vector<TranscriptSegment>& segments, qint64 maxCharacters)
{
    std::vector<std::vector<TranscriptSegment>> groups;
    std::vector<TranscriptSegment> current;
    qint64 size = 0;
    for (const TranscriptSegment& segment : segments) {
        const qint64 length = unicode::characterCount(transcriptLine(segment));
        // The extra 1 is the line break: lines of 40 and 59 characters exactly fill a budget of
        // 100.
        if (!current.empty() && size + 1 + length > maxCharacters) {
            groups.push_back(std::move(current));
            current.clear();
            size = 0;
        }
        if (current.empty() && length > maxCharacters) {
            // The part of the line before the text; `[01:15] Them: ` takes 14 characters, leaving
            // 86 of a budget of 100. A budget below the prefix leaves empty text.
            const qint64 prefix = length - unicode::characterCount(segment.text);
            TranscriptSegment cut = segment;
            cut.text = unicode::firstCharacters(segment.text, std::max<qint64>(0, maxCharacters - prefix));
            groups.push_back({std::move(cut)});
            continue;
        }
        size += current.empty() ? length : length + 1;
        current.push_back(segment);
    }
    if (!current.empty()) {
        groups.push_back(std::move(current));
    }
    return groups;
}

std::vector<TranscriptChunker::Chunk> TranscriptChunker::chunks(const std::vector<TranscriptSegment>& segments,
                                                                const std::vector<MeetingJot>& jots,
                                                                qint64 maxCharacters)
{
    auto groups = groupSegments(segments, maxCharacters);
    if (groups.empty()) {
        if (jots.empty()) {
            return {};
        }
        return {Chunk{{}, jots}};
    }

    std::vector<Chunk> result;
    result.reserve(groups.size());
    for (auto& group : groups) {
        result.push_back(Chunk{std::move(group), {}});
    }
    std::vector<MeetingJot> sorted = jots;
    std::stable_sort(sorted.begin(), sorted.end(), earlierOffset);
    for (MeetingJot& jot : sorted) {
        // Searches from the last part back: with parts starting at 0 and 60, a jot at 75 goes to
        // the second and one at 59 to the first. An offset that is not a number matches none and
        // falls to the first part.
        auto owner = std::find_if(result.rbegin(), result.rend(), [&](const Chunk& chunk) {
            return chunk.segments.front().start <= jot.offset;
        });
        Chunk& chunk = owner == result.rend() ? result.front() : *owner;
        chunk.jots.push_back(std::move(jot));
    }
    return result;
}

}  // namespace lirva
