#pragma once

#include "Meetings/TranscriptSegment.hpp"

#include <QSet>
#include <QString>

#include <vector>

namespace lirva {

/// The Jaccard index of two word sets at or above which they count as the
/// same speech.
inline constexpr double echoSimilarityThreshold = 0.6;

/// The distinct words of `text` for comparing: lower-cased, punctuation
/// turned into spaces, split at white space.
QSet<QString> transcriptWordSet(const QString& text);

/// Joins the user's and the other side's segments into one transcript
/// ordered by start time (the other side first on equal starts, each side's
/// own order kept). Segments without text are dropped, and so is every
/// segment of the user's that overlaps in time (touching counts) one of the
/// other side's with a word-set similarity of at least
/// `echoSimilarityThreshold`: the far side picked up by the microphone.
/// Segments are kept as they came, speakers included.
std::vector<TranscriptSegment> mergeTranscriptSegments(const std::vector<TranscriptSegment>& me,
                                                       const std::vector<TranscriptSegment>& them);

}  // namespace lirva
