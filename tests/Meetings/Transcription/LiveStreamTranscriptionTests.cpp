/*
 * Checks the transcription of a single stream without a session around it: chunks are written by
 * hand, and what the scripted analyzer was fed is compared with what finish returns. Start, finish
 * and cancel answer directly, so no event loop is needed. A test normally adds a script, starts,
 * writes chunks, ends the stream and then finishes. The segments come from the script, so the
 * handling of the audio has to be checked on the analyzer's record instead.
 */
#include "Meetings/Transcription/LiveStreamTranscription.hpp"

#include "Meetings/Transcription/SpeechMeetingTranscriptionError.hpp"

#include "ScriptedSpeechRecognizer.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using Recognizer = test::ScriptedSpeechRecognizer;

const PcmFormat analyzerFormat{SampleType::int16, 16000, 1};
const QString locale = QStringLiteral("en-US");

// Makes a buffer with room for at least one frame, so that a length of 0 gives a real but empty
// buffer. The sign changes from sample to sample: at the default level int16 samples are -8191,
// 8191 and so on. In interleaved stereo this leaves each channel at a constant value.
std::shared_ptr<const PcmBuffer> buffer(const PcmFormat& format, quint32 frames, float level = 0.25f)
{
    auto made = PcmBuffer::make(format, std::max<quint32>(frames, 1));
    made->setFrameLength(frames);
    const std::size_t samples = std::size_t(frames) * std::size_t(format.channelCount);
    for (std::size_t i = 0; i < samples; ++i) {
        if (format.sampleType == SampleType::int16) {
            made->int16Samples()[i] = qint16(level * 32767 * ((i % 2) ? 1 : -1));
        } else {
            made->floatSamples()[i] = level * ((i % 2) ? 1 : -1);
        }
    }
    return made;
}

class LiveStreamTranscriptionTest : public ::testing::Test {
protected:
    // Returns null after a failed start, because a gtest ASSERT cannot leave a function that
    // returns a value. Callers assert on the pointer themselves. The stream in chunks at the time
    // of the call is used, so a test that needs another one sets it first.
    std::shared_ptr<LiveStreamTranscription> start(MeetingSpeaker speaker = MeetingSpeaker::me)
    {
        auto started = LiveStreamTranscription::start(chunks, speaker, locale, recognizer);
        EXPECT_TRUE(started) << (started ? "" : qPrintable(started.error().message));
        return started ? *started : nullptr;
    }
    // The record of the latest analyzer asked for, or null if there was none. In a loop over cases
    // this is the one of the current case.
    std::shared_ptr<Recognizer::Record> analyzer() const
    {
        const auto records = recognizer.records();
        return records.empty() ? nullptr : records.back();
    }

    Recognizer recognizer;
    std::shared_ptr<MeetingAudioChunkStream> chunks = std::make_shared<MeetingAudioChunkStream>();
};

TEST_F(LiveStreamTranscriptionTest, BuffersReachTheAnalyzerInItsFormatAndItsOwnBuffersUnchanged)
{
    recognizer.addScript({{Recognizer::finalResult({{"Hello", {0.5, 0.4}}, {"there.", {1.0, 0.5}}})}});
    auto transcription = start(MeetingSpeaker::them);
    ASSERT_TRUE(transcription);
    EXPECT_EQ(analyzer()->format, analyzerFormat);

    // Kept so that the check below can compare pointers: a buffer already in the analyzer's format
    // must arrive as the same object, not as a converted copy.
    const auto own = buffer(analyzerFormat, 1600);
    const PcmFormat stereo48k{SampleType::float32, 48000, 2};
    const PcmFormat mono44k{SampleType::int16, 44100, 1};
    chunks->yield({own});
    chunks->yield({buffer(stereo48k, 4800)});
    chunks->yield({buffer(mono44k, 4410)});  // the input format changes mid-stream...
    chunks->yield({buffer(stereo48k, 4800)});  // ...and back
    chunks->yield({buffer(stereo48k, 4800)});
    chunks->finish();

    const auto segments = transcription->finish();
    ASSERT_TRUE(segments);
    EXPECT_EQ(*segments, (std::vector<TranscriptSegment>{{MeetingSpeaker::them, 0.5, 1.5, "Hello there."}}));
    const auto record = analyzer();
    EXPECT_TRUE(record->finalized);
    ASSERT_FALSE(record->fed.empty());
    EXPECT_EQ(record->fed.front(), own);
    // Each of the five buffers lasts 0.1 s (1600 at 16 kHz, 4800 at 48 kHz, 4410 at 44.1 kHz),
    // which makes 8000 frames at 16 kHz. The first 1600 pass straight through; only the other 6400
    // go through a resampler, which may hold some back.
    std::size_t frames = 0;
    for (const auto& fed : record->fed) {
        EXPECT_EQ(fed->format(), analyzerFormat);
        // A conversion that gives no frames must not reach the analyzer as an empty buffer.
        EXPECT_GT(fed->frameLength(), 0u);
        frames += fed->frameLength();
    }
    // 0.5 s of audio in all, less what the resamplers still hold.
    EXPECT_GT(frames, 6000u);
    EXPECT_LE(frames, 8000u);
}

TEST_F(LiveStreamTranscriptionTest, ASpeakerWithoutUsableAudioIsCancelledNotFinalised)
{
    const std::vector<std::pair<const char*, std::vector<std::shared_ptr<const PcmBuffer>>>> cases{
        {"the stream ended at once", {}},
        {"only empty buffers, or none at all",
         {buffer(analyzerFormat, 0), buffer(PcmFormat{SampleType::float32, 48000, 2}, 0), nullptr}},
    };
    for (const auto& [name, buffers] : cases) {
        // The stream of the case before has ended, so each case needs a new one, set before the
        // start.
        chunks = std::make_shared<MeetingAudioChunkStream>();
        // The script has a word ready, so an empty answer shows that the results were not used,
        // not that there were none.
        recognizer.addScript({{Recognizer::finalResult({{"Never", {0, 1}}})}});
        auto transcription = start();
        ASSERT_TRUE(transcription) << name;
        for (const auto& b : buffers) {
            chunks->yield({b});
        }
        chunks->finish();
        const auto segments = transcription->finish();
        ASSERT_TRUE(segments) << name;
        EXPECT_TRUE(segments->empty()) << name;
        EXPECT_FALSE(analyzer()->finalized) << name;
        EXPECT_TRUE(analyzer()->cancelled) << name;
    }
}

// The words of what the analyzer heard would say less than the saved audio
// holds: the finish says so instead of answering them, so the recording's
// files are transcribed.
TEST_F(LiveStreamTranscriptionTest, AnAnalyzerThatFallsBehindLosesTheOldestBuffersOnlyAndSaysItMissedAudio)
{
    recognizer.addScript({{Recognizer::finalResult({{"Partly", {0, 1}}})}});
    auto transcription = start();
    ASSERT_TRUE(transcription);
    std::vector<std::shared_ptr<const PcmBuffer>> sent;
    // One buffer more than the limit, so exactly one, sent[0], has to give way. Each buffer is an
    // object of its own, which lets the pointers below show which one was lost and that the newest
    // was kept.
    for (std::size_t i = 0; i < LiveStreamTranscription::analyzerInputLimit + 1; ++i) {
        sent.push_back(buffer(analyzerFormat, 16));
        chunks->yield({sent.back()});
    }
    chunks->finish();
    const auto segments = transcription->finish();
    ASSERT_FALSE(segments);
    EXPECT_EQ(segments.error(), liveAudioUnheardFailure());
    const auto& fed = analyzer()->fed;
    ASSERT_EQ(fed.size(), LiveStreamTranscription::analyzerInputLimit);
    EXPECT_EQ(fed.front(), sent[1]);
    EXPECT_EQ(fed.back(), sent.back());
}

TEST_F(LiveStreamTranscriptionTest, AChunkTheRecordersStreamPushedOutBeforeTheFeedReadItFailsTheFinish)
{
    // With room for a single chunk, the second write pushes out the first before anything reads
    // the stream.
    chunks = std::make_shared<MeetingAudioChunkStream>(1);
    // Written before the feed starts, as while the model loads.
    chunks->yield({buffer(analyzerFormat, 160)});
    chunks->yield({buffer(analyzerFormat, 160)});
    chunks->finish();
    recognizer.addScript({{Recognizer::finalResult({{"Partly", {0, 1}}})}});
    auto transcription = start();
    ASSERT_TRUE(transcription);
    const auto segments = transcription->finish();
    ASSERT_FALSE(segments);
    EXPECT_EQ(segments.error(), liveAudioUnheardFailure());
    // The chunk that was left still reached the analyzer. The finish fails because of the lost
    // one, although the script had words to give.
    EXPECT_EQ(analyzer()->fed.size(), 1u);
}

TEST_F(LiveStreamTranscriptionTest, FailuresOfTheAnalyzerArePassedOn)
{
    const MeetingTranscriptionFailure failure{"The analyzer broke.", false};
    // startFails tells where the failure comes out: from start itself, or only from the later
    // finish.
    struct Case {
        const char* name;
        Recognizer::Script script;
        bool startFails;
    };
    const std::vector<Case> cases{
        {"the model does not load", {.makeFailure = failure}, true},
        {"the analyzer does not start", {.startFailure = failure}, true},
        {"finalising fails", {.finalizeFailure = failure}, false},
        {"the results fail", {.results = {Recognizer::finalResult({{"Lost", {0, 1}}})}, .resultsFailure = failure},
         false},
    };
    for (const auto& c : cases) {
        chunks = std::make_shared<MeetingAudioChunkStream>();
        recognizer.addScript(c.script);
        auto started = LiveStreamTranscription::start(chunks, MeetingSpeaker::me, locale, recognizer);
        if (c.startFails) {
            ASSERT_FALSE(started) << c.name;
            EXPECT_EQ(started.error(), failure) << c.name;
            // An analyzer that was made is cancelled again.
            EXPECT_EQ(analyzer()->cancelled, analyzer()->made) << c.name;
            continue;
        }
        ASSERT_TRUE(started) << c.name;
        // Some audio is needed here: a stream without any would have its analyzer cancelled and
        // finish with an empty success, hiding the failure.
        chunks->yield({buffer(analyzerFormat, 160)});
        chunks->finish();
        const auto segments = (*started)->finish();
        ASSERT_FALSE(segments) << c.name;
        EXPECT_EQ(segments.error(), failure) << c.name;
    }

    // From here on the recogniser names no format it accepts, so start must fail. This comes last
    // because the member is shared with the cases above, which need the format.
    recognizer.format.reset();
    const auto noFormat = LiveStreamTranscription::start(chunks, MeetingSpeaker::me, locale, recognizer);
    ASSERT_FALSE(noFormat);
    EXPECT_EQ(noFormat.error().message, "The speech model couldn't accept this audio format.");
}

TEST_F(LiveStreamTranscriptionTest, CancelStopsFeedingAStreamThatRunsOnAndCancelsTheAnalyzer)
{
    auto transcription = start();
    ASSERT_TRUE(transcription);
    chunks->yield({buffer(analyzerFormat, 160)});
    // The cancel has to return although nobody ends the stream; waiting for its end would hang
    // here.
    transcription->cancel();  // the chunk stream never ends
    EXPECT_TRUE(analyzer()->cancelled);
    EXPECT_FALSE(analyzer()->finalized);

    // Ended for good: a later finish has nothing to give and touches nothing.
    const auto segments = transcription->finish();
    ASSERT_TRUE(segments);
    EXPECT_TRUE(segments->empty());
    EXPECT_FALSE(analyzer()->finalized);
}

}  // namespace
