/*
 * Compares and hashes jots by offset and canonical text; change both functions together, or equal
 * jots could hash apart.
 */
#include "Meetings/MeetingJot.hpp"

#include "Meetings/TranscriptSegment.hpp"
#include "Meetings/UnicodeText.hpp"

namespace lirva {

bool operator==(const MeetingJot& a, const MeetingJot& b)
{
    return a.offset == b.offset && unicode::canonicallyEqual(a.text, b.text);
}

size_t qHash(const MeetingJot& jot, size_t seed)
{
    return detail::hashNumber(jot.offset, unicode::canonicalHash(jot.text, seed));
}

}  // namespace lirva
