#pragma once

#include <QByteArray>

namespace lirva::plist {

/// What a scan of a document's structure found, before any parsing.
enum class Nesting {
    /// Nested no deeper than the limit (the document may still not parse).
    withinLimit,
    /// Containers nested deeper than the limit.
    tooDeep,
    /// A binary document whose containers share elements so often that
    /// reading it would build far more values than it has bytes.
    tooManyValues,
    /// Not well formed enough to scan: a binary document whose offsets or
    /// references lead outside it or round in a circle, or XML whose closing
    /// tags do not match.
    malformed,
};

/// The deepest nesting of containers a document may have to be parsed;
/// libplist parses by recursion, so a deeper one could exhaust the stack.
inline constexpr int parsableNestingDepth = 512;

/// Scans `document`, a binary ("bplist00") or XML property list as `binary`
/// says, for elements or containers nested deeper than `limit`, in time and
/// memory linear in its size and without recursion.
Nesting scanNesting(const QByteArray& document, bool binary, int limit = parsableNestingDepth);

}  // namespace lirva::plist
