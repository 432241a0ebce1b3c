#include "Meetings/Transcription/PocketSphinxSpeechRecognizer.hpp"

#include "Meetings/Capture/LiveMeetingAudioRecorder.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/Transcription/LiveStreamTranscription.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionProvider.hpp"

#include "PulseAudioServer.hpp"
#include "SpokenAudio.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using SegmentsResult = MeetingTranscriptionProviding::SegmentsResult;

const QStringList sentences{QStringLiteral("Hello there, how are you today?"),
                            QStringLiteral("Please send the report before Friday.")};

/// What recognised speech must look like, whatever the words: segments of
/// the speaker, in order, inside the audio, each of plain words without
/// fillers or pronunciation marks.
void expectSpeechStructure(const std::vector<TranscriptSegment>& segments, MeetingSpeaker speaker, double seconds)
{
    ASSERT_FALSE(segments.empty());
    static const QRegularExpression words(QStringLiteral("^[a-z'.-]+( [a-z'.-]+)*$"));
    double previousStart = 0;
    for (const auto& segment : segments) {
        EXPECT_EQ(segment.speaker, speaker);
        EXPECT_LE(0, segment.start);
        EXPECT_LT(segment.start, segment.end);
        EXPECT_LE(segment.end, seconds + 0.05);
        EXPECT_LE(previousStart, segment.start);
        EXPECT_TRUE(words.match(segment.text).hasMatch()) << qPrintable(segment.text);
        previousStart = segment.start;
    }
}

/// Waits for a result. Decoding under the sanitizers on a loaded machine can
/// take minutes; the bound only ends a wait for a result that never comes.
template <typename Result, typename Call>
std::optional<Result> await(Call call, int timeoutMs = 240000)
{
    auto outcome = std::make_shared<std::optional<Result>>();
    call([outcome](Result result) { *outcome = std::move(result); });
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, timeoutMs)) {
        ADD_FAILURE() << "no completion";
    }
    return *outcome;
}

TEST(PocketSphinxSpeechRecognizerTest, TheModelIsInstalledWhenItsFilesArePresent)
{
    PocketSphinxSpeechRecognizer installed;
    EXPECT_EQ(installed.supportedLocale(QStringLiteral("en_US")), QStringLiteral("en-US"));
    EXPECT_EQ(installed.supportedLocale(QStringLiteral("de_DE")), std::nullopt);
    ASSERT_EQ(installed.assetStatus(QStringLiteral("en-US")), MeetingSpeechAssetStatus::installed)
        << "scripts/install-deps installs " << qPrintable(PocketSphinxSpeechRecognizer::modelPackage);
    EXPECT_TRUE(installed.installAssets(QStringLiteral("en-US")));
    EXPECT_EQ(installed.bestAudioFormat(QStringLiteral("en-US")), (PcmFormat{SampleType::int16, 16000, 1}));

    QTemporaryDir empty;
    PocketSphinxSpeechRecognizer missing(empty.path());
    EXPECT_EQ(missing.assetStatus(QStringLiteral("en-US")), MeetingSpeechAssetStatus::notInstalled);
    const QString sentence = QStringLiteral(
        "The speech model for English (US) isn't installed. Install the Debian package pocketsphinx-en-us, then try "
        "again.");
    const auto install = missing.installAssets(QStringLiteral("en-US"));
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error().message, sentence);
    const auto analyzer = missing.makeAnalyzer(QStringLiteral("en-US"), std::nullopt);
    ASSERT_FALSE(analyzer);
    EXPECT_EQ(analyzer.error().message, sentence);
}

TEST(PocketSphinxSpeechRecognizerTest, SpeechInARecordedFileBecomesTimedSegments)
{
    QTemporaryDir folder;
    const QString them = QDir(folder.path()).filePath("them.caf");
    const QString error = test::writeSpokenAudio(them, sentences, 16000);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);

    SpeechMeetingTranscriptionProvider provider([] { return nullptr; });
    const auto result =
        await<SegmentsResult>([&](auto done) { provider.transcribeRecordedAudio(folder.path(), done); });
    ASSERT_TRUE(result && *result) << qPrintable(result && !*result ? result->error().message : "");
    expectSpeechStructure(**result, MeetingSpeaker::them, test::audioFileSeconds(them));
}

TEST(PocketSphinxSpeechRecognizerTest, SpeechWithoutPausesIsCutIntoUtterancesThatKeepTheirTimes)
{
    QTemporaryDir folder;
    const QString them = QDir(folder.path()).filePath("them.caf");
    const QString error = test::writeSpokenAudio(them, sentences, 16000);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);

    // Utterances of at most a second instead of thirty.
    SpeechMeetingTranscriptionProvider provider(
        [] { return nullptr; },
        std::make_shared<PocketSphinxSpeechRecognizer>(PocketSphinxSpeechRecognizer::defaultModelDirectory, 1.0));
    const auto result =
        await<SegmentsResult>([&](auto done) { provider.transcribeRecordedAudio(folder.path(), done); });
    ASSERT_TRUE(result && *result) << qPrintable(result && !*result ? result->error().message : "");
    const auto& segments = **result;
    expectSpeechStructure(segments, MeetingSpeaker::them, test::audioFileSeconds(them));
    // Two sentences of about two seconds each.
    EXPECT_GE(segments.size(), 4u);
    double previousEnd = 0;
    for (const auto& segment : segments) {
        // A second of speech, the speech buffered before it was noticed, and one step.
        EXPECT_LE(segment.end - segment.start, 1.35);
        EXPECT_LE(previousEnd, segment.start + 0.01);
        previousEnd = segment.end;
    }
}

/// Speech without a pause long enough for its end to be noticed.
QString writeSpeechWithoutPauses(const QString& path, int sampleRate, int channels, const QString& encoding)
{
    const QStringList passage{
        QStringLiteral("First we will look at the numbers from the last three months"),
        QStringLiteral("and compare them with the plan we made in January."),
        QStringLiteral("Sales grew faster than expected in the north,"),
        QStringLiteral("while the south stayed flat for most of the period."),
    };
    return test::writeSpokenAudio(path, passage, sampleRate, channels, encoding, 0.1, 0.5);
}

/// Speech that runs on is cut wherever the longest utterance (`longest`
/// seconds) ends, mostly in the middle of a word. Every utterance keeps its
/// words: together they cover the speech from its start to its end, without
/// a gap of a whole utterance, and none reaches back into the one before.
void expectUtterancesCoverTheSpeech(const std::vector<TranscriptSegment>& segments, double seconds, double longest)
{
    ASSERT_FALSE(segments.empty()) << longest;
    EXPECT_LT(segments.front().start, 0.5) << longest;
    EXPECT_GT(segments.back().end, seconds - 0.5 - longest) << longest;
    double previousEnd = segments.front().start;
    for (const auto& segment : segments) {
        EXPECT_LT(segment.start - previousEnd, longest)
            << longest << ": nothing heard from " << previousEnd << " s to " << segment.start << " s";
        EXPECT_LE(previousEnd, segment.start + 0.001) << longest;
        previousEnd = segment.end;
    }
}

TEST(PocketSphinxSpeechRecognizerTest, EveryUtteranceOfSpeechCutMidWordKeepsItsWords)
{
    QTemporaryDir folder;
    const QString them = QDir(folder.path()).filePath("them.caf");
    const QString error = writeSpeechWithoutPauses(them, 16000, 1, QStringLiteral("signed-integer"));
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const double seconds = test::audioFileSeconds(them);

    for (const double longest : {1.5, 2.5}) {
        SpeechMeetingTranscriptionProvider provider(
            [] { return nullptr; },
            std::make_shared<PocketSphinxSpeechRecognizer>(PocketSphinxSpeechRecognizer::defaultModelDirectory,
                                                           longest));
        const auto result =
            await<SegmentsResult>([&](auto done) { provider.transcribeRecordedAudio(folder.path(), done); });
        ASSERT_TRUE(result && *result) << qPrintable(result && !*result ? result->error().message : "");
        expectSpeechStructure(**result, MeetingSpeaker::them, seconds);
        expectUtterancesCoverTheSpeech(**result, seconds, longest);
    }
}

// The same live, in buffers of the sizes an audio server hands out: a large
// one first (what the server held before the capture's stream ran), then
// sizes that never line up with the analyzer's steps.
TEST(PocketSphinxSpeechRecognizerTest, EveryUtteranceOfLiveSpeechCutMidWordKeepsItsWords)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("speech.wav");
    const QString error = writeSpeechWithoutPauses(path, 48000, 2, QStringLiteral("floating-point"));
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const double seconds = test::audioFileSeconds(path);

    for (const double longest : {1.5, 2.5}) {
        auto chunks = std::make_shared<MeetingAudioChunkStream>();
        PocketSphinxSpeechRecognizer recognizer(PocketSphinxSpeechRecognizer::defaultModelDirectory, longest);
        auto transcription =
            LiveStreamTranscription::start(chunks, MeetingSpeaker::them, QStringLiteral("en-US"), recognizer);
        ASSERT_TRUE(transcription) << qPrintable(transcription.error().message);
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        const PcmFormat format{SampleType::float32, 48000, 2};
        const quint32 sizes[] = {1024, 96, 4000, 441};
        for (std::size_t i = 0;; ++i) {
            const quint32 frames = i == 0 ? 48000 : sizes[i % std::size(sizes)];
            auto buffer = PcmBuffer::make(format, frames);
            const sf_count_t read = sf_readf_float(file, buffer->floatSamples(), frames);
            if (read <= 0) {
                break;
            }
            buffer->setFrameLength(quint32(read));
            chunks->yield({std::move(buffer)});
        }
        sf_close(file);
        chunks->finish();

        const auto segments = (*transcription)->finish();
        ASSERT_TRUE(segments) << qPrintable(segments.error().message);
        expectSpeechStructure(*segments, MeetingSpeaker::them, seconds);
        expectUtterancesCoverTheSpeech(*segments, seconds, longest);
    }
}

TEST(PocketSphinxSpeechRecognizerTest, ALiveStreamAtTheCaptureFormatIsTranscribedAsItArrives)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("speech.wav");
    const QString error = test::writeSpokenAudio(path, sentences, 48000, 2, QStringLiteral("floating-point"));
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);

    // The recorder's side of the stream, filled from the file in 20 ms buffers.
    auto chunks = std::make_shared<MeetingAudioChunkStream>();
    PocketSphinxSpeechRecognizer recognizer;
    auto transcription = LiveStreamTranscription::start(chunks, MeetingSpeaker::me, QStringLiteral("en-US"), recognizer);
    ASSERT_TRUE(transcription) << qPrintable(transcription.error().message);
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    const PcmFormat format{SampleType::float32, 48000, 2};
    for (;;) {
        auto buffer = PcmBuffer::make(format, 960);
        const sf_count_t read = sf_readf_float(file, buffer->floatSamples(), 960);
        if (read <= 0) {
            break;
        }
        buffer->setFrameLength(quint32(read));
        chunks->yield({std::move(buffer)});
    }
    sf_close(file);
    chunks->finish();

    const auto segments = (*transcription)->finish();
    ASSERT_TRUE(segments) << qPrintable(segments.error().message);
    expectSpeechStructure(*segments, MeetingSpeaker::me, test::audioFileSeconds(path));
    // Where speech stops, an utterance ends: two sentences with a pause between.
    EXPECT_GE(segments->size(), 2u);
}

// The whole live path against a daemon of its own: speech played to the
// null sink is what both the system audio and the microphone (its monitor)
// hear, recorded and transcribed by a session of the real provider.
TEST(PocketSphinxSpeechRecognizerTest, ARecordingSessionTranscribesSpeechPlayedOnTheAudioServer)
{
    test::PulseAudioServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
    }
    const QString speech = QDir(server.folder().path()).filePath("speech.wav");
    const QString error = test::writeSpokenAudio(speech, sentences, 48000, 2);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);

    test::TemporaryXdgFolders folders;
    SpeechMeetingTranscriptionProvider provider(
        []() -> std::unique_ptr<MeetingAudioRecording> { return std::make_unique<LiveMeetingAudioRecorder>(); });
    const QUuid meetingID = QUuid::createUuid();
    auto session = provider.makeSession(meetingID, MeetingCaptureTarget::systemAudio());
    const auto started = await<MeetingRecordingSession::StartResult>([&](auto done) { session->start(done); });
    ASSERT_TRUE(started && *started) << qPrintable(started && !*started ? started->error().message : "");

    auto player = server.startClient("paplay", {speech});
    ASSERT_TRUE(player);
    // paplay ends once the sink has played everything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(player->exitCode(), 0) << player->readAllStandardError().toStdString();

    const auto finished = await<MeetingRecordingSession::FinishResult>([&](auto done) { session->finish(done); });
    ASSERT_TRUE(finished && *finished) << qPrintable(finished && !*finished ? finished->error().message : "");
    const QString them = QDir(*Meeting::recordingDirectory(meetingID)).filePath("them.caf");
    const double recorded = test::audioFileSeconds(them);
    ASSERT_GT(recorded, test::audioFileSeconds(speech));
    ASSERT_FALSE((*finished)->empty());
    for (const auto& segment : **finished) {
        EXPECT_LE(0, segment.start);
        EXPECT_LT(segment.start, segment.end);
        EXPECT_LE(segment.end, recorded + 0.05);
    }
}

}  // namespace
