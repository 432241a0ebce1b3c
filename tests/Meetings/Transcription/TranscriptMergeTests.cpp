/*
 * Fixes the rules for merging the user's segments with those of the other side into one
 * transcript. Blank segments are dropped, then a user's segment goes as an echo if it overlaps one
 * from the other side in time and shares enough of its words, and what remains is ordered by
 * start. The word sets behind that comparison are tested separately, with the treatment of case,
 * punctuation and symbols.
 */
#include "Meetings/Transcription/TranscriptMerge.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

TranscriptSegment me(double start, double end, const char* text)
{
    return {MeetingSpeaker::me, start, end, QString::fromUtf8(text)};
}

TranscriptSegment them(double start, double end, const char* text)
{
    return {MeetingSpeaker::them, start, end, QString::fromUtf8(text)};
}

// The two lists are the arguments in call order, and the expected list is in output order. The
// members share their names with the helper functions, but only inside this struct, so the table
// below still calls the functions.
struct MergeCase {
    const char* name;
    std::vector<TranscriptSegment> me;
    std::vector<TranscriptSegment> them;
    std::vector<TranscriptSegment> expected;
};

TEST(TranscriptMergeTest, EchoesOfTheOtherSideAreDroppedAndTheRestIsOrderedByStart)
{
    // Shared words are counted against all distinct words of both texts. With alpha, beta and
    // gamma in common and delta and epsilon apart, 3 of 5 is an echo; 2 of 4 is not, so the limit
    // lies above 0.5 and no higher than 0.6. In time, ends that touch at 2 overlap, while an end
    // at 1.99 does not.
    const std::vector<MergeCase> cases{
        {"two empty lists", {}, {}, {}},
        {"only the other side, sorted", {}, {them(5, 6, "Later."), them(1, 2, "Sooner.")},
         {them(1, 2, "Sooner."), them(5, 6, "Later.")}},
        {"only the user, sorted", {me(3, 4, "B"), me(0, 1, "A")}, {}, {me(0, 1, "A"), me(3, 4, "B")}},
        {"blank segments go from both sides", {me(0, 1, " \n\t"), me(2, 3, "Kept")}, {them(0, 1, "\n"), them(4, 5, "Too")},
         {me(2, 3, "Kept"), them(4, 5, "Too")}},
        {"case, commas and an exclamation mark make no difference",
         {me(1.2, 3, "hello, THERE everyone!")}, {them(1, 3, "Hello there everyone")}, {them(1, 3, "Hello there everyone")}},
        {"three of five words shared is an echo", {me(0, 2, "alpha beta gamma delta")},
         {them(0, 2, "alpha beta gamma epsilon")}, {them(0, 2, "alpha beta gamma epsilon")}},
        {"two of four words shared is not", {me(0, 2, "alpha beta gamma")}, {them(0, 2, "alpha beta delta")},
         {them(0, 2, "alpha beta delta"), me(0, 2, "alpha beta gamma")}},
        {"touching ends overlap", {me(2, 3, "same words here")}, {them(1, 2, "Same words here.")},
         {them(1, 2, "Same words here.")}},
        {"the other side ending just before is no echo", {me(2, 3, "same words here")}, {them(1, 1.99, "same words here")},
         {them(1, 1.99, "same words here"), me(2, 3, "same words here")}},
        {"the other side starting just after is no echo", {me(2, 3, "same words here")}, {them(3.01, 4, "same words here")},
         {me(2, 3, "same words here"), them(3.01, 4, "same words here")}},
        {"any overlapping segment of the other side can decide", {me(0, 10, "yes of course")},
         {them(0, 4, "something else entirely"), them(5, 9, "Yes, of course.")},
         {them(0, 4, "something else entirely"), them(5, 9, "Yes, of course.")}},
        {"punctuation alone against punctuation alone is kept", {me(0, 1, "?!")}, {them(0, 1, "...")},
         {them(0, 1, "..."), me(0, 1, "?!")}},
        {"on equal starts the other side comes first, each side in its order",
         {me(1, 2, "mine one"), me(1, 3, "mine two")}, {them(1, 5, "theirs"), them(0, 1, "first")},
         {them(0, 1, "first"), them(1, 5, "theirs"), me(1, 2, "mine one"), me(1, 3, "mine two")}},
        {"the user's segments are never changed, whatever speaker they carry", {them(0, 1, "  odd  ")}, {},
         {them(0, 1, "  odd  ")}},
    };
    for (const auto& c : cases) {
        // Comparing whole lists checks the order too, including that of segments with equal
        // starts.
        EXPECT_EQ(mergeTranscriptSegments(c.me, c.them), c.expected) << c.name;
    }
}

TEST(TranscriptMergeTest, WordSetsIgnoreCaseAndPunctuationButKeepSymbols)
{
    // Punctuation separates words instead of vanishing, so "Don't" gives "don" and "t", and the
    // underscore splits as well. Currency and plus signs are kept, which leaves "$5" whole. Text
    // of punctuation alone gives an empty set.
    const std::vector<std::pair<QString, QSet<QString>>> cases{
        {"Don't stop", {"don", "t", "stop"}},
        {"Hello, hello HELLO!", {"hello"}},
        {"«Quoted» — (aside) under_score", {"quoted", "aside", "under", "score"}},
        {"$5 + 3", {"$5", "+", "3"}},
        {"line\nbreak\ttab", {"line", "break", "tab"}},
        {"?!...", {}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(transcriptWordSet(text), words) << qPrintable(text);
    }
}

}  // namespace
