/*
 * Equality and hashing for the notes value types, built on canonical text comparison, so that an é
 * stored as one code point equals an e followed by a combining accent. Each hash has to agree with
 * its equality: a hash of the raw code units would let equal items miss each other in a QSet or
 * QHash.
 */
#include "Meetings/MeetingNotesContent.hpp"

#include "Meetings/UnicodeText.hpp"

#include <QHashFunctions>

#include <algorithm>

namespace lirva {
namespace {

// Two absent texts are equal; an absent one and an empty one are not.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || unicode::canonicallyEqual(*a, *b);
}

bool sameLines(const std::vector<QString>& a, const std::vector<QString>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QString& x, const QString& y) { return unicode::canonicallyEqual(x, y); });
}

}  // namespace

bool operator==(const MeetingActionItem& a, const MeetingActionItem& b)
{
    return unicode::canonicallyEqual(a.task, b.task) && sameText(a.owner, b.owner);
}

size_t qHash(const MeetingActionItem& item, size_t seed)
{
    seed = unicode::canonicalHash(item.task, seed);
    // Mixes in whether there is an owner, because equality tells no owner from an empty one.
    seed = ::qHash(item.owner.has_value(), seed);
    return item.owner ? unicode::canonicalHash(*item.owner, seed) : seed;
}

bool operator==(const MeetingEnhancedJot& a, const MeetingEnhancedJot& b)
{
    return unicode::canonicallyEqual(a.original, b.original) && unicode::canonicallyEqual(a.expanded, b.expanded);
}

size_t qHash(const MeetingEnhancedJot& jot, size_t seed)
{
    return unicode::canonicalHash(jot.expanded, unicode::canonicalHash(jot.original, seed));
}

bool operator==(const MeetingNotesContent& a, const MeetingNotesContent& b)
{
    return sameText(a.title, b.title) && unicode::canonicallyEqual(a.summary, b.summary)
           && sameLines(a.keyPoints, b.keyPoints) && sameLines(a.decisions, b.decisions)
           && a.actionItems == b.actionItems && a.enhancedJots == b.enhancedJots;
}

}  // namespace lirva
