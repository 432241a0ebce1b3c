#pragma once

#include <QString>

#include <cstddef>

namespace lirva::unicode {

/// The number of user-perceived characters (extended grapheme clusters) in
/// `text`: what the meeting notes count, never bytes or code units.
qsizetype characterCount(const QString& text);

/// The first `count` user-perceived characters of `text` (all of it when it
/// has fewer, none for a count of 0 or less). Never splits a character.
QString firstCharacters(const QString& text, qsizetype count);

/// Whether two texts are the same under Unicode canonical equivalence
/// ("é" written precomposed or as "e" and a combining accent).
bool canonicallyEqual(const QString& a, const QString& b);

/// A hash that agrees with `canonicallyEqual`.
size_t canonicalHash(const QString& text, size_t seed = 0);

}  // namespace lirva::unicode
