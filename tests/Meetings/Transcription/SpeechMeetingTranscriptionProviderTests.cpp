/*
 * Runs the meeting transcription provider on real audio files in a temporary folder, with a
 * scripted recognizer supplying the speech results. Each row of the large table writes me.caf,
 * them.caf, both or neither, queues the scripts its analyzers will use, and compares the merged
 * segments or the failure message. The provider answers through callbacks, which a small helper
 * turns into return values by running the Qt event loop. Further tests cover the speech assets and
 * check that making a session creates a recorder but starts no recognition.
 */
#include "Meetings/Transcription/SpeechMeetingTranscriptionProvider.hpp"

#include "FakeMeetingAudioRecording.hpp"
#include "ScriptedSpeechRecognizer.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using Recognizer = test::ScriptedSpeechRecognizer;
using SegmentsResult = MeetingTranscriptionProviding::SegmentsResult;
using InstallResult = MeetingTranscriptionProviding::InstallResult;

/// A CAF file of `frames` silent frames; 0 makes a valid file without audio.
void writeCaf(const QString& path, sf_count_t frames)
{
    // 48 kHz stereo in 32-bit floats, so one frame is 8 bytes; writeFramelessCaf relies on that
    // size.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // A fatal assertion leaves only this helper. The calling test goes on, with the failure
    // recorded.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // One float per channel and frame: 4800 frames need 9600 values and last a tenth of a second.
    // With 0 frames the vector is empty and no audio follows the header.
    const std::vector<float> silence(std::size_t(frames) * 2);
    sf_writef_float(file, silence.data(), frames);
    // libsndfile brings the header up to date on closing, so the file must be closed before the
    // provider reads it.
    sf_close(file);
}

/// What a writer that kept no frame count left when its process ended: a
/// header that counts no frames, followed by audio.
void writeFramelessCaf(const QString& path)
{
    writeCaf(path, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // One second of audio, 48000 frames of 8 bytes, appended as plain bytes. libsndfile takes no
    // part in it, so the header still counts no frames.
    file.write(QByteArray(48000 * 8, '\x10'));
}

// Plain text has no audio header, so opening it as sound fails with "Format not recognised.", the
// reason the expected messages end with.
void writeUnreadable(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not audio");
}

// Passes a completion handler to the call and waits up to ten seconds for it. An empty optional
// means that no completion came, which also fails the test. The outcome is shared with the
// handler, so a completion after the timeout still writes to living memory.
template <typename Result, typename Call>
std::optional<Result> await(Call call)
{
    auto outcome = std::make_shared<std::optional<Result>>();
    call([outcome](Result result) { *outcome = std::move(result); });
    // Waiting this way keeps processing events, so a completion that is posted to this thread can
    // arrive. A blocking wait would hold it back until the timeout.
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, 10000)) {
        ADD_FAILURE() << "no completion";
    }
    return *outcome;
}

class SpeechMeetingTranscriptionProviderTest : public ::testing::Test {
protected:
    std::shared_ptr<Recognizer> recognizer = std::make_shared<Recognizer>();
    int recordersMade = 0;
    // Members are initialised in the order they are declared, so the counter and the recognizer
    // must stand above the provider that uses them.
    SpeechMeetingTranscriptionProvider provider{[this] {
                                                    ++recordersMade;
                                                    return std::make_unique<test::FakeMeetingAudioRecording>();
                                                },
                                                recognizer};
};

TEST_F(SpeechMeetingTranscriptionProviderTest, RecordedFilesAreTranscribedMeFirstAndMerged)
{
    // The helpers below capture this pointer by reference. Each case replaces the folder before
    // arranging its files, so paths always lead into the current one.
    std::unique_ptr<QTemporaryDir> folder;
    const auto file = [&](const char* name) { return QDir(folder->path()).filePath(name); };
    const MeetingTranscriptionFailure broken{"The file's audio is broken.", false};
    const TranscriptSegment theirs{MeetingSpeaker::them, 1, 2, "From them."};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        SegmentsResult expected;
        // How many records the recognizer must hold afterwards. Zero shows that the outcome was
        // settled without any recognition.
        std::size_t analyzersAskedFor;
    };
    const std::vector<Case> cases{
        {"neither file", [] {}, tl::make_unexpected(MeetingTranscriptionFailure{
                                    "No recorded audio was found for this meeting.", false}),
         0},
        {"only them.caf",
         [&] {
             writeCaf(file("them.caf"), 4800);
             // Two runs become one segment: it starts with the first at 1 and ends with the second
             // at 1.5 + 0.5 = 2, which is exactly "theirs".
             recognizer->addScript({{Recognizer::finalResult({{"From", {1, 0.5}}, {"them.", {1.5, 0.5}}})}});
         },
         std::vector<TranscriptSegment>{theirs}, 1},
        {"an empty me.caf is no failure",
         [&] {
             writeCaf(file("me.caf"), 0);
             writeCaf(file("them.caf"), 4800);
             // One script is enough, because the empty me.caf asks for no analyzer and the script
             // is left for them.caf.
             recognizer->addScript({{Recognizer::finalResult({{"From", {1, 0.5}}, {"them.", {1.5, 0.5}}})}});
         },
         std::vector<TranscriptSegment>{theirs}, 1},
        {"only an empty file", [&] { writeCaf(file("me.caf"), 0); }, std::vector<TranscriptSegment>{}, 0},
        {"a side that failed counts as silent when the other spoke",
         [&] {
             writeCaf(file("me.caf"), 4800);
             writeCaf(file("them.caf"), 4800);
             // Scripts are taken in order, me.caf first. The failure therefore falls to the user's
             // side and the words to the other side.
             recognizer->addScript({.startFailure = broken});
             recognizer->addScript({{Recognizer::finalResult({{"From", {1, 0.5}}, {"them.", {1.5, 0.5}}})}});
         },
         std::vector<TranscriptSegment>{theirs}, 2},
        {"a failed file and no segments fail with that file's failure",
         [&] { writeUnreadable(file("me.caf")); },
         tl::make_unexpected(MeetingTranscriptionFailure{
             "Lirva couldn't read the recorded audio in me.caf: Format not recognised.", false}),
         0},
        {"the other side failing and nothing heard fails too",
         [&] {
             writeCaf(file("me.caf"), 4800);
             writeCaf(file("them.caf"), 4800);
             // The empty script lets me.caf succeed with nothing heard. The other side yields
             // "Lost." and then fails, which discards that text, so no segment is left to outweigh
             // the failure.
             recognizer->addScript({});
             recognizer->addScript({.results = {Recognizer::finalResult({{"Lost.", {0, 1}}})}, .resultsFailure = broken});
         },
         tl::make_unexpected(broken), 2},
        {"both failing fail with me.caf's failure",
         [&] {
             writeCaf(file("me.caf"), 4800);
             writeCaf(file("them.caf"), 4800);
             recognizer->addScript({.makeFailure = broken});
             recognizer->addScript({.makeFailure = broken});
         },
         tl::make_unexpected(broken), 2},
        {"a file that cannot be read fails the transcript though the other side spoke",
         [&] {
             // No script is queued although me.caf is readable: the unreadable file ends the
             // attempt before an analyzer is asked for.
             writeCaf(file("me.caf"), 4800);
             writeUnreadable(file("them.caf"));
         },
         tl::make_unexpected(MeetingTranscriptionFailure{
             "Lirva couldn't read the recorded audio in them.caf: Format not recognised.", false}),
         0},
        {"a file with data but no frames cannot be read",
         [&] {
             writeCaf(file("them.caf"), 4800);
             writeFramelessCaf(file("me.caf"));
         },
         tl::make_unexpected(MeetingTranscriptionFailure{
             "Lirva couldn't read the recorded audio in me.caf: it holds data but no audio frames could be read.",
             false}),
         0},
    };
    for (const auto& c : cases) {
        folder = std::make_unique<QTemporaryDir>();
        recognizer = std::make_shared<Recognizer>();
        // The fixture's provider still holds the recognizer it was built with, so each case needs
        // a provider made with the new one.
        SpeechMeetingTranscriptionProvider files([] { return std::make_unique<test::FakeMeetingAudioRecording>(); },
                                                 recognizer);
        c.arrange();
        const auto result = await<SegmentsResult>(
            [&](auto done) { files.transcribeRecordedAudio(folder->path(), done); });
        // The outer optional tells whether a completion came at all; the inner value is the
        // transcript or its failure.
        ASSERT_TRUE(result) << c.name;
        if (!c.expected) {
            ASSERT_FALSE(*result) << c.name;
            EXPECT_EQ(result->error().message, c.expected.error().message) << c.name;
        } else {
            ASSERT_TRUE(*result) << c.name << ": " << qPrintable(result->error().message);
            EXPECT_EQ(**result, *c.expected) << c.name;
        }
        const auto records = recognizer->records();
        EXPECT_EQ(records.size(), c.analyzersAskedFor) << c.name;
        // An unset format means that the provider asked for no particular one, unlike a caller
        // that would convert the audio first.
        for (const auto& record : records) {
            EXPECT_FALSE(record->format) << c.name << ": files are read in their own format";
        }
    }
}

TEST_F(SpeechMeetingTranscriptionProviderTest, SpeechAssetsAreReportedAndInstalledThroughTheRecognizer)
{
    const auto status = [&] {
        return await<MeetingSpeechAssetStatus>([&](auto done) { provider.speechAssetStatus(done); });
    };
    const auto install = [&] { return await<InstallResult>([&](auto done) { provider.installSpeechAssets(done); }); };

    EXPECT_EQ(status(), MeetingSpeechAssetStatus::installed);
    recognizer->status = MeetingSpeechAssetStatus::notInstalled;
    EXPECT_EQ(status(), MeetingSpeechAssetStatus::notInstalled);
    recognizer->installFailure = MeetingTranscriptionFailure{"Install the model package.", false};
    const auto refused = install();
    // The call must have completed and the completion must carry a failure. Testing the outer
    // optional alone would also pass for a successful installation.
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error().message, "Install the model package.");
    recognizer->installFailure.reset();
    const auto installed = install();
    ASSERT_TRUE(installed);
    EXPECT_TRUE(*installed);
    // The refused attempt counts as well, since it got as far as the recognizer.
    EXPECT_EQ(recognizer->installCount(), 2);

    // Each entry takes away one of the two things support depends on, an available recognizer or a
    // locale. Both lead to the same status and the same message.
    for (const auto& unsupport : std::vector<std::function<void()>>{[&] { recognizer->available = false; },
                                                                     [&] { recognizer->locale.reset(); }}) {
        // Both conditions are restored first, so that each pass lacks only the one it removes.
        recognizer->available = true;
        recognizer->locale = QStringLiteral("en-US");
        unsupport();
        EXPECT_EQ(status(), MeetingSpeechAssetStatus::unsupported);
        const auto unsupported = install();
        ASSERT_TRUE(unsupported && !*unsupported);
        EXPECT_EQ(unsupported->error().message,
                  "On-device transcription isn't available for English (US) on this computer.");
    }
    // Still 2 after two more attempts: without support the provider refuses by itself and never
    // passes the installation on.
    EXPECT_EQ(recognizer->installCount(), 2);
}

TEST_F(SpeechMeetingTranscriptionProviderTest, EachSessionGetsARecorderOfItsOwnAndStartsNothing)
{
    const QUuid id = QUuid::createUuid();
    const auto first = provider.makeSession(id, MeetingCaptureTarget::systemAudio());
    // The same id is used on purpose: a second request must give a new session with its own
    // recorder, not the first one again.
    const auto second = provider.makeSession(id, MeetingCaptureTarget::systemAudio());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(recordersMade, 2);
    EXPECT_TRUE(recognizer->records().empty());
}

}  // namespace
