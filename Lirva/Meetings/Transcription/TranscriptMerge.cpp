/*
 * Folds two lists of timed segments into one. The far side's segments go in first and form a fixed
 * prefix, each of the user's segments is then held against that prefix only, and a sort by start
 * time finishes the job. A match needs both an overlap in time and enough shared words, which
 * transcriptWordSet supplies.
 */
#include "Meetings/Transcription/TranscriptMerge.hpp"

#include <algorithm>

namespace lirva {

namespace {

bool isPunctuation(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

bool hasText(const TranscriptSegment& segment)
{
    return !segment.text.trimmed().isEmpty();
}

bool overlaps(const TranscriptSegment& a, const TranscriptSegment& b)
{
    return b.end >= a.start && b.start <= a.end;
}

}  // namespace

QSet<QString> transcriptWordSet(const QString& text)
{
    const QString lowered = text.toLower();
    QSet<QString> words;
    QString word;
    const auto endWord = [&] {
        if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    };
    // Whole code points are read, so a character stored as a surrogate pair is classed once and
    // not as two halves.
    for (const char32_t scalar : lowered.toUcs4()) {
        // An apostrophe is punctuation too: "don't" gives "don" and "t". Symbols such as "+" are
        // not, and stay in their word.
        if (isPunctuation(scalar) || QChar::isSpace(scalar)) {
            endWord();
        } else {
            word += QString::fromUcs4(&scalar, 1);
        }
    }
    endWord();
    return words;
}

std::vector<TranscriptSegment> mergeTranscriptSegments(const std::vector<TranscriptSegment>& me,
                                                       const std::vector<TranscriptSegment>& them)
{
    std::vector<TranscriptSegment> merged;
    std::copy_if(them.begin(), them.end(), std::back_inserter(merged), hasText);
    // The user's segments are pushed behind this count, so they are never compared with each
    // other.
    const std::size_t keptThem = merged.size();

    for (const auto& mine : me) {
        if (!hasText(mine)) {
            continue;
        }
        bool isEcho = false;
        for (std::size_t i = 0; i < keptThem && !isEcho; ++i) {
            const auto& theirs = merged[i];
            if (!overlaps(mine, theirs)) {
                continue;
            }
            const QSet<QString> mineWords = transcriptWordSet(mine.text);
            const QSet<QString> theirWords = transcriptWordSet(theirs.text);
            const qsizetype shared = QSet<QString>(mineWords).intersect(theirWords).size();
            const qsizetype all = QSet<QString>(mineWords).unite(theirWords).size();
            // Two texts of punctuation only, such as "..." and "?!", have no words to divide by
            // and do not match.
            if (all == 0) {
                continue;
            }
            // "we ship on friday" against "we ship friday" shares 3 of 4 words, 0.75, and is an
            // echo; "we ship monday" shares 2 of 4, 0.5, and stays.
            isEcho = double(shared) / double(all) >= echoSimilarityThreshold;
        }
        if (!isEcho) {
            merged.push_back(mine);
        }
    }

    std::stable_sort(merged.begin(), merged.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; });
    return merged;
}

}  // namespace lirva
