/*
 * Tests how recognition results become transcript segments. A result is a list of text runs, each
 * with an optional time range; runs are joined until one ends in a sentence terminator, and the
 * segment spans the ranges of its runs. Collection then reads a whole stream of results, keeps the
 * final ones and gives up everything if the stream fails.
 */
#include "Meetings/Transcription/TranscriptionResults.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

SpeechRecognitionRun run(const char* text, std::optional<AudioTimeRange> range = std::nullopt)
{
    return {QString::fromUtf8(text), range};
}

// The default range of 0 to 30 is far wider than the run ranges used here, so it would show in the
// expected times if it were taken in place of them.
SpeechRecognitionResult finalResult(std::vector<SpeechRecognitionRun> runs, AudioTimeRange range = {0, 30})
{
    return {true, range, std::move(runs)};
}

TEST(TranscriptionResultsTest, AFinalResultSplitsIntoSentencesThatSpanTheirRuns)
{
    // Ranges hold a start and a duration, segments a start and an end. " there." begins at 1.6 and
    // lasts 0.4, so the first sentence ends at 2.0, and the pause up to 3.0 belongs to neither
    // sentence.
    const auto result = finalResult({run("Hello", AudioTimeRange{1.0, 0.5}), run(" there.", AudioTimeRange{1.6, 0.4}),
                                     run(" How", AudioTimeRange{3.0, 0.2}), run(" are", AudioTimeRange{3.3, 0.2}),
                                     run(" you?", AudioTimeRange{3.6, 0.4})});
    const std::vector<TranscriptSegment> expected{
        {MeetingSpeaker::them, 1.0, 2.0, "Hello there."},
        {MeetingSpeaker::them, 3.0, 4.0, "How are you?"},
    };
    EXPECT_EQ(transcriptSegments(result, MeetingSpeaker::them), expected);
}

TEST(TranscriptionResultsTest, SentencesCloseOnlyWhereARunEnds)
{
    struct Case {
        const char* name;
        SpeechRecognitionResult result;
        std::vector<TranscriptSegment> expected;
    };
    // Only the end of a run is examined for a terminator, which is why "3.5" stays whole. Trailing
    // spaces and tabs are skipped in that check but a line break is not, so "Yes.\n" stays open
    // and joins "No" into one segment from 0 to 2.
    const std::vector<Case> cases{
        {"runs without ranges take the result's own",
         finalResult({run("One."), run(" Two")}, {4, 2}),
         {{MeetingSpeaker::me, 4, 6, "One."}, {MeetingSpeaker::me, 4, 6, "Two"}}},
        {"white space alone gives nothing", finalResult({run("  "), run("\n\t")}), {}},
        {"three full stops close, the rest is a sentence of its own",
         finalResult({run("Wait...", AudioTimeRange{0, 1}), run(" then", AudioTimeRange{2, 1}),
                      run(" more", AudioTimeRange{3, 1})}),
         {{MeetingSpeaker::me, 0, 1, "Wait..."}, {MeetingSpeaker::me, 2, 4, "then more"}}},
        {"a full stop inside a run does not split",
         finalResult({run("It costs 3.5 euros", AudioTimeRange{0, 2})}),
         {{MeetingSpeaker::me, 0, 2, "It costs 3.5 euros"}}},
        {"spaces and tabs after the terminator still close",
         finalResult({run("Yes! \t", AudioTimeRange{0, 1}), run("No", AudioTimeRange{1, 1})}),
         {{MeetingSpeaker::me, 0, 1, "Yes!"}, {MeetingSpeaker::me, 1, 2, "No"}}},
        {"a line break after the terminator hides it",
         finalResult({run("Yes.\n", AudioTimeRange{0, 1}), run("No", AudioTimeRange{1, 1})}),
         {{MeetingSpeaker::me, 0, 2, "Yes.\nNo"}}},
        {"a range only on some runs spans those",
         finalResult({run("Mostly", AudioTimeRange{5, 1}), run(" unknown.")}, {0, 9}),
         {{MeetingSpeaker::me, 5, 6, "Mostly unknown."}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transcriptSegments(c.result, MeetingSpeaker::me), c.expected) << c.name;
    }
}

TEST(TranscriptionResultsTest, CollectionKeepsFinalResultsOnlyAndLosesAllOnFailure)
{
    // The stream is filled and finished before it is collected, so the collection finds its end
    // without a second thread.
    SpeechResultStream results;
    results.yield({false, {0, 1}, {run("Maybe this.")}});
    results.yield(finalResult({run("First.", AudioTimeRange{0, 1})}));
    results.yield({false, {1, 1}, {run("Draft")}});
    results.yield(finalResult({run("Second.", AudioTimeRange{2, 1})}));
    results.finish();
    const auto collected = collectTranscriptSegments(results, MeetingSpeaker::them);
    ASSERT_TRUE(collected);
    EXPECT_EQ(*collected, (std::vector<TranscriptSegment>{{MeetingSpeaker::them, 0, 1, "First."},
                                                          {MeetingSpeaker::them, 2, 3, "Second."}}));

    SpeechResultStream failing;
    // This result is final and complete, yet the failure after it replaces the whole list, so
    // callers never get a partial transcript.
    failing.yield(finalResult({run("Lost.", AudioTimeRange{0, 1})}));
    failing.fail({"Recognition failed.", false});
    // Yielded after the stream has failed, so it must neither add text nor hide the failure.
    failing.yield(finalResult({run("Ignored.")}));
    const auto failed = collectTranscriptSegments(failing, MeetingSpeaker::me);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Recognition failed.");
}

}  // namespace
