/*
 * Runs the notes generator against a scripted language model and checks which requests it makes
 * and what notes or error come back. The fixture shares one model with the generator: a test sets
 * the model's script first, runs a generation by spinning the event loop, then reads the recorded
 * requests. These show a short call going out as one request, a long one as part requests followed
 * by a merge, and overflowing requests being split and asked again. Further tests call the
 * matching, halving and batching steps directly, without a model or event loop. The last ones
 * check how the model's availability is put into words.
 */
#include "Meetings/FoundationMeetingNotesGenerator.hpp"
#include "Meetings/SystemLanguageModel.hpp"

#include "ScriptedLanguageModel.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace lirva;
using test::ScriptedLanguageModel;
using Request = ScriptedLanguageModel::Request;
using Result = MeetingNotesGenerating::Result;

namespace {

/// `count` segments ten seconds apart whose transcript lines are each
/// `lineLength` characters long.
std::vector<TranscriptSegment> transcript(int count, int lineLength)
{
    std::vector<TranscriptSegment> segments;
    for (int i = 0; i < count; ++i) {
        // Speakers alternate, starting with `me`, and segment i runs from 10i to 10i + 5 seconds.
        // The text is left empty here so that the next line measures only what transcriptLine()
        // puts before it.
        TranscriptSegment segment{i % 2 == 0 ? MeetingSpeaker::me : MeetingSpeaker::them, 10.0 * i, 10.0 * i + 5, {}};
        const auto prefix = TranscriptChunker::transcriptLine(segment).size();
        // Pads the text so that prefix and text together reach `lineLength`: a prefix of 14
        // characters leaves 186 for a 200-character line. leftJustified() does not cut, so a
        // `lineLength` too small for the prefix and the segment's number would give a longer line.
        segment.text = QStringLiteral("s%1 ").arg(i).leftJustified(lineLength - prefix, u'x');
        segments.push_back(segment);
    }
    return segments;
}

// Null both for a success and for an error of another type. The pointer reaches into `result`, so
// it must not be used after that result is gone.
const LanguageModelError* modelError(const Result& result)
{
    return result ? nullptr : std::get_if<LanguageModelError>(&result.error());
}

class FoundationMeetingNotesGeneratorTest : public ::testing::Test {
protected:
    // Shared with the generator, so a test can change the script and read the requests while the
    // generator uses the same object. It is declared before `generator` because that member's
    // initialiser reads it.
    std::shared_ptr<ScriptedLanguageModel> model = std::make_shared<ScriptedLanguageModel>();
    std::unique_ptr<FoundationMeetingNotesGenerator> generator =
        std::make_unique<FoundationMeetingNotesGenerator>(model, 3);

    FoundationMeetingNotesGeneratorTest()
    {
        // 1750 characters: eight 200-character lines make one part.
        model->context = 2500;
    }

    /// Runs one generation to its end, spinning the event loop.
    Result generate(const std::vector<TranscriptSegment>& segments, const std::vector<MeetingJot>& jots)
    {
        // Stays empty until the callback runs, which lets the check after the call tell a late
        // result from one delivered inside generate().
        std::optional<Result> result;
        generator->generate(segments, jots, [&result](Result outcome) { result = std::move(outcome); });
        EXPECT_FALSE(result) << "the result never arrives inside the call";
        // The limit on turns makes a generation that gets stuck fail its test instead of hanging
        // the whole run.
        for (int turn = 0; turn < 100000 && !result; ++turn) {
            QCoreApplication::processEvents();
        }
        if (!result) {
            ADD_FAILURE() << "the generation did not end";
            return tl::unexpected(MeetingNotesGenerationError{});
        }
        return std::move(*result);
    }

    /// Answers overflow where `overflows` says so, and plainly otherwise.
    void overflowWhen(std::function<bool(const Request&)> overflows)
    {
        // The model records a request before it calls the script, so requests.size() is the number
        // of the request being answered, starting at 1. Overflowing requests count too, which is
        // why a later answer may be "summary 5" after only three parts.
        model->script = [this, overflows](const Request& request) -> LanguageModelSession::Answer {
            if (overflows(request)) {
                return tl::unexpected(ScriptedLanguageModel::overflow());
            }
            return ScriptedLanguageModel::plainAnswer(request, model->requests.size());
        };
    }
};

TEST_F(FoundationMeetingNotesGeneratorTest, NothingToSummarizeMakesNoRequest)
{
    // The failure is the generator's own error type, not a model error, and it comes before the
    // model is asked anything.
    const Result result = generate({}, {});
    ASSERT_FALSE(result);
    ASSERT_TRUE(std::holds_alternative<MeetingNotesGenerationError>(result.error()));
    EXPECT_EQ(description(result.error()), "There's no transcript or notes to summarize yet.");
    EXPECT_TRUE(model->requests.empty());
}

TEST_F(FoundationMeetingNotesGeneratorTest, AShortCallIsOneCleanedRequest)
{
    const auto segments = transcript(3, 60);
    // The answer is deliberately untidy: blank entries, stray spaces, a repeated point, and a jot
    // the user did not write.
    model->script = [](const Request&) -> LanguageModelSession::Answer {
        return GeneratedMeetingNotes{" \n ",
                                     "  The summary. \n",
                                     {"", " A ", "A", " \t "},
                                     {"D "},
                                     {{" ", QStringLiteral("Ana")},
                                      {" Ship ", QStringLiteral("  ")},
                                      {"Test", QStringLiteral(" Bo ")}},
                                     {{"invented", true, "Invented jot"}}}
            .content();
    };
    const Result result = generate(segments, {});
    ASSERT_TRUE(result) << description(result.error()).toStdString();
    ASSERT_EQ(model->requests.size(), 1u);
    EXPECT_EQ(model->requests[0].instructions, wholeCallInstructions());
    EXPECT_EQ(model->requests[0].outputType, "GeneratedMeetingNotes");
    EXPECT_EQ(model->requests[0].prompt, notesPrompt(segments, {}));

    // Blank titles and owners become no value, blank entries are dropped and the rest is trimmed.
    // The repeated "A" stays, as cleaning does not remove duplicates. "Ana" disappears along with
    // her blank item, and the invented jot goes because the user wrote none.
    const MeetingNotesContent expected{std::nullopt,
                                       "The summary.",
                                       {"A", "A"},
                                       {"D"},
                                       {{"Ship", std::nullopt}, {"Test", QStringLiteral("Bo")}},
                                       {}};
    EXPECT_EQ(*result, expected);
}

TEST_F(FoundationMeetingNotesGeneratorTest, JotsWithoutATranscriptAreOneRequestWithAnEntryPerJot)
{
    // The times are out of order on purpose: the result must follow the order of this list, not
    // the clock.
    const std::vector<MeetingJot> jots{{"budget", 20}, {"hire", 5}};
    const Result result = generate({}, jots);
    ASSERT_TRUE(result);
    ASSERT_EQ(model->outputTypes(), QStringList{"GeneratedMeetingNotes"});
    EXPECT_TRUE(model->requests[0].prompt.startsWith("Jots the user wrote during the call (expand each one):"));
    EXPECT_EQ(result->enhancedJots,
              (std::vector<MeetingEnhancedJot>{{"budget", "Expanded budget"}, {"hire", "Expanded hire"}}));
    EXPECT_EQ(result->title, QStringLiteral("Whole title"));
}

TEST_F(FoundationMeetingNotesGeneratorTest, ThreePartsMakeThreePartRequestsAndOneMerge)
{
    // Eight lines take 1600 of a part's 1750 characters and a ninth would pass the limit, so 24
    // lines make three parts. They start at 0, 80 and 160 seconds, which puts the jots at 1, 85
    // and 500 seconds into the first, second and third part, the last one although it lies after
    // the final segment.
    const auto segments = transcript(24, 200);
    const std::vector<MeetingJot> jots{{"late", 500}, {"first", 1}, {"middle", 85}};
    const Result result = generate(segments, jots);
    ASSERT_TRUE(result) << description(result.error()).toStdString();

    ASSERT_EQ(model->outputTypes(), (QStringList{"GeneratedChunkNotes", "GeneratedChunkNotes", "GeneratedChunkNotes",
                                                 "GeneratedMergedNotes"}));
    for (int part = 0; part < 3; ++part) {
        const Request& request = model->requests[part];
        EXPECT_EQ(request.instructions, partInstructions());
        EXPECT_EQ(request.transcriptLines(), 8);
    }
    EXPECT_TRUE(model->requests[0].prompt.contains("- [00:01] first"));
    EXPECT_TRUE(model->requests[1].prompt.contains("- [01:25] middle"));
    EXPECT_TRUE(model->requests[2].prompt.contains("- [08:20] late"));

    const Request& merge = model->requests[3];
    EXPECT_EQ(merge.instructions, mergeInstructions());
    // The expanded jots do not appear in the merge prompt. They are collected from the part
    // answers and returned in the user's order, as the end of the test checks.
    const std::vector<NotesDraft> drafts{{std::nullopt, "summary 1", {"point 1"}, {}, {}},
                                         {std::nullopt, "summary 2", {"point 2"}, {}, {}},
                                         {std::nullopt, "summary 3", {"point 3"}, {}, {}}};
    EXPECT_EQ(merge.prompt, mergePrompt(drafts));

    EXPECT_EQ(result->title, QStringLiteral("Merged title"));
    EXPECT_EQ(result->summary, "summary 4");
    EXPECT_EQ(result->keyPoints, std::vector<QString>{"merged point"});
    EXPECT_EQ(result->enhancedJots,
              (std::vector<MeetingEnhancedJot>{
                  {"late", "Expanded late"}, {"first", "Expanded first"}, {"middle", "Expanded middle"}}));
}

TEST_F(FoundationMeetingNotesGeneratorTest, AnOverflowingPartIsHalvedAtDepthsZeroToTwo)
{
    // Sixteen lines make two parts of eight. Only a single line fits here, so each part is halved
    // three times, from 8 to 4 to 2 to 1.
    overflowWhen([](const Request& request) {
        return request.outputType == "GeneratedChunkNotes" && request.transcriptLines() > 1;
    });
    const Result result = generate(transcript(16, 200), {});
    ASSERT_TRUE(result) << description(result.error()).toStdString();

    std::vector<qsizetype> firstLines;
    // The first four requests go straight down the left side: the first half of a split is
    // finished before the second half is asked.
    for (std::size_t i = 0; i < 4; ++i) {
        firstLines.push_back(model->requests[i].transcriptLines());
    }
    EXPECT_EQ(firstLines, (std::vector<qsizetype>{8, 4, 2, 1}));
    // Per part: 1 + 2 + 4 + 8 requests; then one merge of the sixteen drafts.
    ASSERT_EQ(model->requests.size(), 31u);
    EXPECT_EQ(model->requests.back().outputType, "GeneratedMergedNotes");
    EXPECT_EQ(model->requests.back().draftBlocks(), 16);
}

TEST_F(FoundationMeetingNotesGeneratorTest, AnOverflowAtDepthThreeFailsTheGeneration)
{
    // Each part holds 16 × 105 = 1680 characters. Halving gives 8, 4 and 2 lines at depths 1, 2
    // and 3, and the two lines at depth 3 overflow again with no further split allowed.
    overflowWhen([](const Request& request) { return request.transcriptLines() > 1; });
    // 105-character lines: sixteen to a part, so depth 3 still holds two.
    const Result result = generate(transcript(32, 105), {});
    const LanguageModelError* error = modelError(result);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isContextWindowOverflow());
    EXPECT_EQ(error->description(), "The context window is full.");

    std::vector<qsizetype> lines;
    for (const Request& request : model->requests) {
        lines.push_back(request.transcriptLines());
    }
    // The first failure at the deepest level ends everything: neither the other halves nor the
    // second part are asked, and the model's overflow error is passed on as it is.
    EXPECT_EQ(lines, (std::vector<qsizetype>{16, 8, 4, 2}));
}

TEST_F(FoundationMeetingNotesGeneratorTest, AWholeCallThatOverflowsIsAskedInHalvesAndMerged)
{
    // Only the whole-call request overflows, so its halves go out as part requests and need a
    // merge, just like a long transcript.
    overflowWhen([](const Request& request) { return request.outputType == "GeneratedMeetingNotes"; });
    const std::vector<MeetingJot> jots{{"early", 1}, {"late", 25}};
    const Result result = generate(transcript(4, 60), jots);
    ASSERT_TRUE(result);
    EXPECT_EQ(model->outputTypes(), (QStringList{"GeneratedMeetingNotes", "GeneratedChunkNotes", "GeneratedChunkNotes",
                                                 "GeneratedMergedNotes"}));
    // The four segments start at 0, 10, 20 and 30 seconds, so the second half begins at 20. The
    // jot at 1 second goes with the first half and the one at 25 with the second.
    EXPECT_EQ(model->requests[1].transcriptLines(), 2);
    EXPECT_TRUE(model->requests[1].prompt.contains("early"));
    EXPECT_FALSE(model->requests[1].prompt.contains("late"));
    EXPECT_TRUE(model->requests[2].prompt.contains("late"));
    EXPECT_EQ(result->enhancedJots,
              (std::vector<MeetingEnhancedJot>{{"early", "Expanded early"}, {"late", "Expanded late"}}));
}

TEST_F(FoundationMeetingNotesGeneratorTest, ASingleSegmentThatOverflowsIsAskedWithHalfItsText)
{
    overflowWhen([](const Request& request) { return request.outputType == "GeneratedMeetingNotes"; });
    // One segment cannot be split into two, so only the first five of its ten characters are asked
    // about and the rest is dropped. The line break in the expected prompt proves the cut. The
    // single draft that results still goes through a merge.
    const Result result = generate({{MeetingSpeaker::them, 0, 1, "abcdefghij"}}, {});
    ASSERT_TRUE(result);
    ASSERT_EQ(model->outputTypes(),
              (QStringList{"GeneratedMeetingNotes", "GeneratedChunkNotes", "GeneratedMergedNotes"}));
    EXPECT_TRUE(model->requests[1].prompt.contains("[00:00] Them: abcde\n"));
    EXPECT_EQ(model->requests[2].draftBlocks(), 1);
}

TEST_F(FoundationMeetingNotesGeneratorTest, AMergeOfThreeThatOverflowsMergesOneAndTwoThenBoth)
{
    // Only a merge of all three drafts overflows. It is split into one draft and two drafts, each
    // of which is merged by itself.
    overflowWhen([](const Request& request) {
        return request.outputType == "GeneratedMergedNotes" && request.draftBlocks() == 3;
    });
    const Result result = generate(transcript(24, 200), {});
    ASSERT_TRUE(result);
    std::vector<qsizetype> mergedBlocks;
    for (const Request& request : model->requests) {
        if (request.outputType == "GeneratedMergedNotes") {
            mergedBlocks.push_back(request.draftBlocks());
        }
    }
    EXPECT_EQ(mergedBlocks, (std::vector<qsizetype>{3, 1, 2, 2}));
    // Requests 1 to 3 are the parts, 4 is the merge that overflows, 5 and 6 merge its halves and 7
    // merges those two results. The final prompt therefore holds summaries 5 and 6, and the notes
    // carry summary 7.
    EXPECT_EQ(result->summary, QStringLiteral("summary %1").arg(model->requests.size()));
    EXPECT_TRUE(model->requests.back().prompt.contains("Summary: summary 5\n"));
    EXPECT_TRUE(model->requests.back().prompt.contains("Summary: summary 6"));
}

TEST_F(FoundationMeetingNotesGeneratorTest, AnotherErrorEndsTheGenerationUnchanged)
{
    const LanguageModelError refusal{LanguageModelError::Kind::failed, QStringLiteral("The model declined.")};
    // Forty lines make five parts. The third request is refused, so no fourth part and no merge of
    // the two finished drafts may follow.
    model->script = [this, refusal](const Request& request) -> LanguageModelSession::Answer {
        if (model->requests.size() == 3) {
            return tl::unexpected(refusal);
        }
        return ScriptedLanguageModel::plainAnswer(request, model->requests.size());
    };
    const Result result = generate(transcript(40, 200), {});
    const LanguageModelError* error = modelError(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, LanguageModelError::Kind::failed);
    EXPECT_EQ(description(result.error()), "The model declined.");
    EXPECT_EQ(model->requests.size(), 3u);
}

TEST_F(FoundationMeetingNotesGeneratorTest, AnAnswerMissingAPropertyFailsTheRequest)
{
    // The content lacks properties that the requested type needs. This counts as an invalid
    // answer, which ends the generation after one request.
    model->script = [](const Request&) -> LanguageModelSession::Answer {
        return GeneratedContent{{"summary", "no title or lists"}};
    };
    const Result result = generate(transcript(2, 60), {});
    const LanguageModelError* error = modelError(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, LanguageModelError::Kind::invalidAnswer);
    EXPECT_EQ(model->requests.size(), 1u) << "not an overflow, so not halved";
}

TEST_F(FoundationMeetingNotesGeneratorTest, AGeneratorThatEndsDropsItsGenerations)
{
    bool completed = false;
    generator->generate(transcript(2, 60), {}, [&completed](Result) { completed = true; });
    // generate() only queues its work, so a generator destroyed before the event loop turns has
    // asked the model nothing.
    generator.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->requests.empty());

    generator = std::make_unique<FoundationMeetingNotesGenerator>(model, 3);
    generator->generate(transcript(2, 60), {}, [&completed](Result) { completed = true; });
    QCoreApplication::processEvents();  // starts and asks; the answer waits in the queue
    ASSERT_EQ(model->requests.size(), 1u);
    // This time the request is already out and its answer is waiting. Destroying the generator
    // must keep that answer from reaching the callback, and the turns that follow give it the
    // chance to arrive.
    generator.reset();
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(completed);
}

TEST(FoundationMeetingNotesGeneratorStepsTest, EnhancedJotsAreMatchedToTheUsersJots)
{
    using Entries = std::vector<MeetingEnhancedJot>;
    // All times are zero, since matching goes by text and position only.
    const auto jots = [](std::initializer_list<const char*> texts) {
        std::vector<MeetingJot> result;
        for (const char* text : texts) {
            result.push_back({QString::fromUtf8(text), 0});
        }
        return result;
    };
    struct Case {
        const char* name;
        Entries enhanced;
        std::vector<MeetingJot> jots;
        Entries expected;
    };
    // Text is tried first, ignoring case, outer spaces and Unicode composition. Then an entry at
    // the same position is used, but only if both lists are equally long and that entry is neither
    // taken nor blank. Otherwise the jot's own text stands in as its expansion. With entries "b"
    // and "altered" for jots "a" and "b", the second jot takes entry 0 by text, so "a" finds its
    // position taken and keeps "a".
    const std::vector<Case> cases{
        {"by text, whatever the order, case and spaces",
         {{" launch ", "L"}, {"BUDGET", "B"}},
         jots({"Budget", "Launch"}),
         {{"Budget", "B"}, {"Launch", "L"}}},
        {"equal texts take different entries in order",
         {{"x", "first"}, {"x", "second"}},
         jots({"x", "x"}),
         {{"x", "first"}, {"x", "second"}}},
        {"by position when the counts agree",
         {{"altered", "one"}, {"changed", " two "}},
         jots({"a", "b"}),
         {{"a", "one"}, {"b", "two"}}},
        {"an empty entry at the position keeps the jot", {{"z", "  "}}, jots({"a"}), {{"a", "a"}}},
        {"an entry another jot matched by text is not taken by position",
         {{"b", "B"}, {"altered", "A"}},
         jots({"a", "b"}),
         {{"a", "a"}, {"b", "B"}}},
        {"fewer entries and no match keep the jots",
         {{"z", "Z"}},
         jots({"a", "b"}),
         {{"a", "a"}, {"b", "b"}}},
        {"the original stays as the user wrote it", {{"budget", "B"}}, jots({" Budget "}), {{" Budget ", "B"}}},
        {"no jots, no entries", {{"a", "A"}}, {}, {}},
        {"canonically equal texts match",
         {{"cafe\u0301", "C"}, {"other", "O"}, {"more", "M"}},
         jots({"caf\u00e9", "x"}),
         {{"caf\u00e9", "C"}, {"x", "x"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoundationMeetingNotesGenerator::matchedEnhancedJots(c.enhanced, c.jots), c.expected) << c.name;
    }

    // The flag says whether the expansion counts. When it is false the trimmed original is used in
    // its place, so "ignored" does not appear; when it is true a blank expansion drops the entry,
    // as a blank original does.
    EXPECT_EQ(FoundationMeetingNotesGenerator::enhancedJots(
                  {{" o1 ", false, "ignored"}, {"  ", false, "dropped"}, {"o3", true, " E3 "}, {"o4", true, " "}}),
              (Entries{{" o1 ", "o1"}, {"o3", "E3"}}));
}

TEST(FoundationMeetingNotesGeneratorStepsTest, HalvesSplitSegmentsTextOrJots)
{
    using Chunk = FoundationMeetingNotesGenerator::Chunk;
    const TranscriptSegment a{MeetingSpeaker::me, 0, 1, "a"};
    const TranscriptSegment b{MeetingSpeaker::them, 10, 11, "b"};
    const TranscriptSegment c{MeetingSpeaker::me, 20, 21, "c"};
    const MeetingJot before{"before", 5};
    const MeetingJot atSecond{"at second", 10};
    const MeetingJot after{"after", 30};

    // Three segments split at index 1. Jots are divided by the start of the second half, here 10
    // seconds: 5 goes first, while exactly 10 goes second. Within a half they keep the order in
    // which they were given, so `after` stays ahead of `atSecond`.
    EXPECT_EQ(FoundationMeetingNotesGenerator::halves({a, b, c}, {after, before, atSecond}),
              (std::vector<Chunk>{{{a}, {before}}, {{b, c}, {after, atSecond}}}));
    // The text has five characters but six UTF-16 units, and half is "ab", so whole characters are
    // counted. Only this first half is returned, with the segment's times unchanged and the jots
    // kept.
    EXPECT_EQ(FoundationMeetingNotesGenerator::halves({{MeetingSpeaker::me, 0, 1, "abcd\U0001F600"}}, {after}),
              (std::vector<Chunk>{{{{MeetingSpeaker::me, 0, 1, "ab"}}, {after}}}));
    // A single jot, or nothing at all, cannot be divided and comes back as one chunk. A caller
    // must not count on getting two.
    EXPECT_EQ(FoundationMeetingNotesGenerator::halves({}, {after}), (std::vector<Chunk>{{{}, {after}}}));
    EXPECT_EQ(FoundationMeetingNotesGenerator::halves({}, {}), (std::vector<Chunk>{{{}, {}}}));
    // Without segments there is no time to split at, so the jots are divided by number: 3 / 2 = 1
    // in the first half and two in the second.
    EXPECT_EQ(FoundationMeetingNotesGenerator::halves({}, {before, atSecond, after}),
              (std::vector<Chunk>{{{}, {before}}, {{}, {atSecond, after}}}));
}

TEST(FoundationMeetingNotesGeneratorStepsTest, BatchesNeverHoldFewerThanTwoDrafts)
{
    // The summary's length alone sets the draft's size, as the other fields are empty.
    const auto draft = [](int summaryLength) {
        return NotesDraft{std::nullopt, QString(summaryLength, u's'), {}, {}, {}};
    };
    const auto sizes = [](const std::vector<std::vector<NotesDraft>>& batches) {
        std::vector<std::size_t> result;
        for (const auto& batch : batches) {
            result.push_back(batch.size());
        }
        return result;
    };
    const qint64 budget = 1000;
    const NotesDraft big = draft(400);
    const NotesDraft huge = draft(2000);
    // Two drafts of 400 fit the budget of 1000, while a third would bring the batch to at least
    // 1200, so four drafts make two pairs.
    EXPECT_EQ(sizes(FoundationMeetingNotesGenerator::batchDrafts({big, big, big, big}, budget)),
              (std::vector<std::size_t>{2, 2}));
    // Each of these is over the budget alone, yet a batch takes at least two. The third would be
    // left by itself, so it joins the pair.
    EXPECT_EQ(sizes(FoundationMeetingNotesGenerator::batchDrafts({huge, huge, huge}, budget)),
              (std::vector<std::size_t>{3}));
    // Two pairs leave one draft over. It joins the last batch even though that puts the batch past
    // the budget.
    EXPECT_EQ(sizes(FoundationMeetingNotesGenerator::batchDrafts({big, big, big, big, big}, budget)),
              (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(sizes(FoundationMeetingNotesGenerator::batchDrafts({draft(1), draft(1), draft(1)}, budget)),
              (std::vector<std::size_t>{3}));
    // The minimum of two gives way only when there is just one draft in all, and no drafts make no
    // batches.
    EXPECT_EQ(sizes(FoundationMeetingNotesGenerator::batchDrafts({big}, budget)), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(FoundationMeetingNotesGenerator::batchDrafts({}, budget).empty());
}

TEST(FoundationMeetingNotesGeneratorAvailabilityTest, TheModelsStateBecomesASentence)
{
    using Reason = LanguageModelAvailability::Reason;
    const std::vector<std::pair<LanguageModelAvailability, MeetingNotesModelAvailability>> cases{
        {LanguageModelAvailability::available(), MeetingNotesModelAvailability::available()},
        {LanguageModelAvailability::unavailable(Reason::deviceNotEligible),
         MeetingNotesModelAvailability::unavailable("On-device notes aren't supported on this computer.")},
        {LanguageModelAvailability::unavailable(Reason::appleIntelligenceNotEnabled),
         MeetingNotesModelAvailability::unavailable(
             "Turn on the on-device notes model to generate notes.")},
        {LanguageModelAvailability::unavailable(Reason::modelNotReady),
         MeetingNotesModelAvailability::unavailable("The on-device notes model is still downloading.")},
        {LanguageModelAvailability::unavailable(Reason::other),
         MeetingNotesModelAvailability::unavailable("On-device notes aren't available on this computer.")},
    };
    auto model = std::make_shared<ScriptedLanguageModel>();
    const FoundationMeetingNotesGenerator generator(model, 3);
    for (const auto& [modelState, expected] : cases) {
        // The state is changed under an existing generator, so availability() has to ask the model
        // on each call and not remember what it saw when built.
        model->availabilityValue = modelState;
        EXPECT_EQ(generator.availability(), expected)
            << expected.unavailableReason().value_or("available").toStdString();
    }
}

TEST(FoundationMeetingNotesGeneratorAvailabilityTest, ThisSystemsModelIsUnavailable)
{
    // Uses the real system model instead of the scripted one and expects the same sentence in two
    // places: from availability() and as the error of a generation started anyway.
    FoundationMeetingNotesGenerator generator(std::make_shared<SystemLanguageModel>(), 3);
    EXPECT_EQ(generator.availability(),
              MeetingNotesModelAvailability::unavailable("On-device notes aren't available on this computer."));

    std::optional<Result> result;
    generator.generate({{MeetingSpeaker::me, 0, 1, "Hello"}}, {}, [&result](Result outcome) { result = outcome; });
    for (int turn = 0; turn < 10 && !result; ++turn) {
        QCoreApplication::processEvents();
    }
    // The first check is that a result arrived at all, the second that this result is an error.
    // Both must hold before error() may be read.
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(description(result->error()), "On-device notes aren't available on this computer.");
}

}  // namespace
