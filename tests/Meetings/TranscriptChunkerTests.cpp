/*
 * Checks how a transcript is cut into parts that fit a character budget: the budget worked out
 * from a context size, the text of a line, the grouping of segments and the sharing out of jots.
 * Most cases sit right at a limit, using `segmentWithLine` to build lines of an exact length.
 * Lengths are counted in user-perceived characters, which the tests with plain "x" text can equate
 * with string size.
 */
#include "Meetings/TranscriptChunker.hpp"
#include "Meetings/UnicodeText.hpp"

#include <QSet>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using Chunk = TranscriptChunker::Chunk;

/// A segment of `speaker` at `start` whose transcript line is exactly
/// `lineLength` characters long (the start must be below ten minutes).
TranscriptSegment segmentWithLine(double start, qint64 lineLength, MeetingSpeaker speaker = MeetingSpeaker::me)
{
    TranscriptSegment segment{speaker, start, start + 1, QString()};
    // With no text, the line is just its prefix. "[00:01] Me: " has 12 characters, so a line of
    // 100 gets 88 times "x". `lineLength` must not be smaller than the prefix.
    const qint64 prefix = TranscriptChunker::transcriptLine(segment).size();
    segment.text = QString(lineLength - prefix, u'x');
    return segment;
}

qint64 lineLength(const TranscriptSegment& segment)
{
    return unicode::characterCount(TranscriptChunker::transcriptLine(segment));
}

TEST(TranscriptChunkerTest, TheBudgetFollowsTheContextSize)
{
    // The ordinary values fit (context - 2000) * 3.5, rounded down, with a floor of 1750: 4096
    // gives 2096 * 3.5 = 7336, and 2501 gives 1753.5, so 1753. No context size counts as 4096. For
    // the largest integer that product would overflow, and half of the maximum is expected.
    const std::vector<std::pair<std::optional<qint64>, qint64>> cases{
        {std::nullopt, 7336}, {4096, 7336}, {2500, 1750}, {2501, 1753}, {0, 1750}, {-5, 1750}, {8192, 21672},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() / 2},
    };
    for (const auto& [context, characters] : cases) {
        EXPECT_EQ(TranscriptChunker::maxCharacters(context), characters) << context.value_or(-1);
    }
}

TEST(TranscriptChunkerTest, LinesShowTimeSpeakerAndText)
{
    // Fractions of a second are dropped, so 75.9 reads 01:15. Hours appear from 3600 on, without a
    // leading zero, and a negative start reads as zero.
    EXPECT_EQ(TranscriptChunker::transcriptLine({MeetingSpeaker::them, 75.9, 80, "Let's ship it"}),
              "[01:15] Them: Let's ship it");
    EXPECT_EQ(TranscriptChunker::transcriptLine({MeetingSpeaker::me, 3725, 3730, "Bye"}), "[1:02:05] Me: Bye");
    EXPECT_EQ(TranscriptChunker::transcriptLine({MeetingSpeaker::me, -4, 1, "a"}), "[00:00] Me: a");
    EXPECT_EQ(TranscriptChunker::transcriptLine({MeetingSpeaker::me, 3600, 3601, "a"}), "[1:00:00] Me: a");
}

TEST(TranscriptChunkerTest, NothingGivesNoChunkAndJotsAloneOneInTheirOrder)
{
    EXPECT_TRUE(TranscriptChunker::chunks({}, {}, 1750).empty());
    const std::vector<MeetingJot> jots{{"later", 50}, {"earlier", 5}};
    // Without segments the jots keep the order they were given in, 50 before 5. They are sorted
    // only when there are segments to match them with.
    EXPECT_EQ(TranscriptChunker::chunks({}, jots, 1750), (std::vector<Chunk>{{{}, jots}}));
}

TEST(TranscriptChunkerTest, ALineOfExactlyTheBudgetFitsAndOneMoreIsCut)
{
    const qint64 budget = 1750;
    const TranscriptSegment exact = segmentWithLine(1, budget);
    EXPECT_EQ(TranscriptChunker::groupSegments({exact}, budget),
              (std::vector<std::vector<TranscriptSegment>>{{exact}}));

    // One character too many: the text loses its last "x", while speaker and times stay as they
    // were.
    const TranscriptSegment longer = segmentWithLine(2, budget + 1, MeetingSpeaker::them);
    const auto groups = TranscriptChunker::groupSegments({longer}, budget);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 1u);
    const TranscriptSegment& cut = groups[0][0];
    EXPECT_EQ(lineLength(cut), budget);
    EXPECT_TRUE(longer.text.startsWith(cut.text));
    EXPECT_EQ(cut.speaker, longer.speaker);
    EXPECT_EQ(cut.start, longer.start);
    EXPECT_EQ(cut.end, longer.end);

    // A group may grow to exactly the budget, line breaks counted.
    const auto a = segmentWithLine(1, 100);
    const auto b = segmentWithLine(2, 100);
    // Two lines of 100 and the break between them make 201, so a budget of 200 must separate them.
    EXPECT_EQ(TranscriptChunker::groupSegments({a, b}, 201).size(), 1u);
    EXPECT_EQ(TranscriptChunker::groupSegments({a, b}, 200).size(), 2u);
}

// A segment cut to 300 fills the budget alone, so neither neighbour can join it. The two small
// ones would fit together at 201, but they are not adjacent and the order of the transcript is
// kept.
TEST(TranscriptChunkerTest, OverLongSegmentsStandAlone)
{
    const qint64 budget = 300;
    const auto small1 = segmentWithLine(1, 100);
    const auto huge1 = segmentWithLine(2, 500);
    const auto huge2 = segmentWithLine(3, 400);
    const auto small2 = segmentWithLine(4, 100);
    const auto groups = TranscriptChunker::groupSegments({small1, huge1, huge2, small2}, budget);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0], std::vector<TranscriptSegment>{small1});
    EXPECT_EQ(lineLength(groups[1].at(0)), budget);
    EXPECT_EQ(lineLength(groups[2].at(0)), budget);
    EXPECT_EQ(groups[3], std::vector<TranscriptSegment>{small2});
}

TEST(TranscriptChunkerTest, CharactersAreUserPerceivedAndNeverSplit)
{
    // One family emoji (seven code points), a flag, an accent written as a
    // combining mark: three characters each, however they are encoded.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString accented = QStringLiteral("e\u0301");
    EXPECT_EQ(unicode::characterCount(family + flag + accented), 3);
    // A carriage return with its line feed is one character, which makes three here.
    EXPECT_EQ(unicode::characterCount(QStringLiteral("a\r\nb")), 3);
    EXPECT_EQ(unicode::firstCharacters(family + flag + accented, 2), family + flag);

    TranscriptSegment segment{MeetingSpeaker::me, 0, 1, QString()};
    for (int i = 0; i < 10; ++i) {
        segment.text += family + accented;
    }
    const qint64 prefix = QStringLiteral("[00:00] Me: ").size();
    // The prefix takes 12 of the 17 characters and leaves five of the twenty in the text. Those
    // five are 37 UTF-16 units, so counting units would cut much earlier and could split an emoji.
    const auto groups = TranscriptChunker::groupSegments({segment}, prefix + 5);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0][0].text, family + accented + family + accented + family);
}

TEST(TranscriptChunkerTest, EachJotGoesWithThePartItWasTypedIn)
{
    const qint64 budget = 250;
    std::vector<TranscriptSegment> segments;
    for (int i = 0; i < 6; ++i) {
        segments.push_back(segmentWithLine(10.0 * (i + 1), 100));  // two per chunk: starts 10, 30, 50
    }
    // Given out of order to try the edges. A jot at exactly 50 belongs to the part starting there,
    // one before the first start goes to the first part, one after the end to the last, and two at
    // 31 keep their given order.
    const std::vector<MeetingJot> jots{
        {"after everything", 900}, {"third start", 50}, {"before all", 1}, {"second", 31}, {"also second", 31},
    };
    const auto chunks = TranscriptChunker::chunks(segments, jots, budget);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].jots, (std::vector<MeetingJot>{{"before all", 1}}));
    EXPECT_EQ(chunks[1].jots, (std::vector<MeetingJot>{{"second", 31}, {"also second", 31}}));
    EXPECT_EQ(chunks[2].jots, (std::vector<MeetingJot>{{"third start", 50}, {"after everything", 900}}));

    // Joined again, the parts hold every segment and every jot once.
    QSet<TranscriptSegment> seenSegments;
    QSet<MeetingJot> seenJots;
    // The sets alone would hide a duplicate and the counts alone would hide a swapped entry, so
    // both are compared.
    std::size_t segmentCount = 0;
    std::size_t jotCount = 0;
    for (const Chunk& chunk : chunks) {
        segmentCount += chunk.segments.size();
        jotCount += chunk.jots.size();
        seenSegments.unite(QSet<TranscriptSegment>(chunk.segments.begin(), chunk.segments.end()));
        seenJots.unite(QSet<MeetingJot>(chunk.jots.begin(), chunk.jots.end()));
    }
    EXPECT_EQ(segmentCount, segments.size());
    EXPECT_EQ(seenSegments, QSet<TranscriptSegment>(segments.begin(), segments.end()));
    EXPECT_EQ(jotCount, jots.size());
    EXPECT_EQ(seenJots, QSet<MeetingJot>(jots.begin(), jots.end()));
}

TEST(TranscriptChunkerTest, AShortCallIsOneChunkWithItsJotsSorted)
{
    const std::vector<TranscriptSegment> segments{{MeetingSpeaker::me, 4, 6, "Can we move the launch?"},
                                                  {MeetingSpeaker::them, 9, 10, "Friday works."}};
    // A time that is not a number compares false with everything and would upset a plain less-than
    // sort. The jot must still be kept, and the other two must come first in time order, 2 before
    // 8.
    const auto chunks = TranscriptChunker::chunks(segments, {{"b", 8}, {"a", 2}, {"nan", std::nan("")}}, 7336);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].segments, segments);
    ASSERT_EQ(chunks[0].jots.size(), 3u);
    EXPECT_EQ(chunks[0].jots[0].text, "a");
    EXPECT_EQ(chunks[0].jots[1].text, "b");
}

}  // namespace
