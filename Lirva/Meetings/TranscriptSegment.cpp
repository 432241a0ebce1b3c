/*
 * Stores speakers as strings and gives segments equality and a hash that agree with each other.
 * Both treat the text by canonical equivalence, so composed and decomposed spellings of the same
 * letters count as one; the two must change together.
 */
#include "Meetings/TranscriptSegment.hpp"

#include "Meetings/UnicodeText.hpp"

#include <QHashFunctions>

namespace lirva {

QString rawValue(MeetingSpeaker speaker)
{
    switch (speaker) {
    case MeetingSpeaker::me:
        return QStringLiteral("me");
    case MeetingSpeaker::them:
        return QStringLiteral("them");
    }
    return QStringLiteral("me");
}

std::optional<MeetingSpeaker> meetingSpeakerFromRawValue(const QString& raw)
{
    // Compares against `rawValue`, so both directions share the same spellings.
    for (MeetingSpeaker speaker : {MeetingSpeaker::me, MeetingSpeaker::them}) {
        if (rawValue(speaker) == raw) {
            return speaker;
        }
    }
    return std::nullopt;
}

bool operator==(const TranscriptSegment& a, const TranscriptSegment& b)
{
    return a.speaker == b.speaker && a.start == b.start && a.end == b.end && unicode::canonicallyEqual(a.text, b.text);
}

size_t qHash(const TranscriptSegment& segment, size_t seed)
{
    seed = ::qHash(static_cast<int>(segment.speaker), seed);
    seed = detail::hashNumber(segment.start, seed);
    seed = detail::hashNumber(segment.end, seed);
    return unicode::canonicalHash(segment.text, seed);
}

size_t detail::hashNumber(double value, size_t seed)
{
    // -0.0 also equals 0, so both zeros are hashed as 0.0.
    return ::qHash(value == 0 ? 0.0 : value, seed);
}

}  // namespace lirva
