/*
 * Runs recording sessions from the real provider against a scripted recogniser and a fake
 * recorder, and checks what start, finish and cancel deliver and leave behind. The fixture shares
 * the recogniser and the recorder's log with its sessions: a test adds scripts before the start,
 * speaks into the streams found in the log, and reads the records afterwards. Scripts are used up
 * in the order they were added, the user's side before the other side. Completions arrive through
 * the main thread's event loop, so a test has to keep that loop running while it waits.
 */
#include "Meetings/Transcription/LiveMeetingRecordingSession.hpp"

#include "Meetings/Meeting.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionError.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionProvider.hpp"

#include "FakeMeetingAudioRecording.hpp"
#include "ScriptedSpeechRecognizer.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using Recognizer = test::ScriptedSpeechRecognizer;
using Recorder = test::FakeMeetingAudioRecording;
using StartResult = MeetingRecordingSession::StartResult;
using FinishResult = MeetingRecordingSession::FinishResult;

const PcmFormat analyzerFormat{SampleType::int16, 16000, 1};

// The application object lives in the thread that created it, which counts as the main thread
// here. An application must therefore exist before any test runs.
bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

/// Runs one operation of a session and waits for its completion, which must
/// come later than the call and on the main thread.
template <typename Result, typename Call>
std::optional<Result> await(Call call)
{
    // Shared with the callback rather than kept on the stack: after a timeout await returns, and a
    // completion that still comes later must not write into a dead frame.
    struct Outcome {
        bool returned = false;
        bool wasLate = false;
        bool onMain = false;
        std::optional<Result> result;
    };
    auto outcome = std::make_shared<Outcome>();
    call([outcome](Result result) {
        // While the call itself is still running, returned is false, so a completion made from
        // inside it is recorded as not late.
        outcome->wasLate = outcome->returned;
        outcome->onMain = onMainThread();
        outcome->result = std::move(result);
    });
    outcome->returned = true;
    // Polls while running the event loop. A plain blocking wait would hold up the very thread the
    // completion has to arrive on.
    if (!QTest::qWaitFor([&] { return outcome->result.has_value(); }, 10000)) {
        ADD_FAILURE() << "no completion";
        return std::nullopt;
    }
    EXPECT_TRUE(outcome->wasLate);
    EXPECT_TRUE(outcome->onMain);
    // An empty optional means no completion came, while a failure reported by the session is a
    // value inside it. Callers therefore test both levels, as in "started && *started".
    return outcome->result;
}

std::optional<StartResult> start(MeetingRecordingSession& session)
{
    return await<StartResult>([&](auto done) { session.start(done); });
}

std::optional<FinishResult> finish(MeetingRecordingSession& session)
{
    return await<FinishResult>([&](auto done) { session.finish(done); });
}

bool cancel(MeetingRecordingSession& session)
{
    // The completion of a cancel carries no value, so a true is put in its place. The answer only
    // says that the completion came.
    return await<bool>([&](auto done) { session.cancel([done] { done(true); }); }).has_value();
}

// Puts all the words into a single final result. A time range is a start and a duration, so {0.5,
// 0.5} ends at 1.
Recognizer::Script saying(std::vector<std::pair<QString, AudioTimeRange>> words)
{
    return {{Recognizer::finalResult(words)}};
}

// Sends 160 frames, 10 ms at 16 kHz, in the format the analyzer takes. The samples play no part,
// because the words come from the script; what counts is that the side had audio at all.
void speak(const std::shared_ptr<MeetingAudioChunkStream>& stream)
{
    auto buffer = PcmBuffer::make(analyzerFormat, 160);
    buffer->setFrameLength(160);
    stream->yield({std::move(buffer)});
}

class LiveMeetingRecordingSessionTest : public ::testing::Test {
protected:
    /// A session of a provider over the recogniser and the recorder log of the moment.
    std::shared_ptr<MeetingRecordingSession> makeSession()
    {
        // The provider ends with this function, so the session has to work without it. The factory
        // reads the recorder member when it runs, so a test that replaces the log must do so
        // before it makes the session.
        SpeechMeetingTranscriptionProvider provider(
            [this] {
                ++recordersMade;
                return std::make_unique<Recorder>(recorder);
            },
            recognizer);
        return provider.makeSession(meetingID, target);
    }

    // Declared first, so the folders exist before the other members are built and go away after
    // them.
    test::TemporaryXdgFolders folders;
    std::shared_ptr<Recognizer> recognizer = std::make_shared<Recognizer>();
    std::shared_ptr<Recorder::Log> recorder = std::make_shared<Recorder::Log>();
    int recordersMade = 0;
    QUuid meetingID = QUuid::createUuid();
    MeetingCaptureTarget target = MeetingCaptureTarget::of(CallApp{"us.zoom.xos", "Zoom", 4242});
};

TEST_F(LiveMeetingRecordingSessionTest, ARecordingTranscribesBothSidesAndFinishesOnce)
{
    // The user's "Hello there." runs from 2.1 to 3.0, within the other side's 2 to 3.2, and
    // differs only in punctuation, so it is left out as an echo. "We agreed." runs from 0 to 1,
    // overlaps nothing and stays.
    recognizer->addScript(saying({{"We", {0, 0.4}}, {"agreed.", {0.5, 0.5}}, {"Hello", {2.1, 0.4}}, {"there.", {2.6, 0.4}}}));
    recognizer->addScript(saying({{"Hello", {2, 0.5}}, {"there!", {2.6, 0.6}}}));
    auto session = makeSession();
    EXPECT_EQ(recordersMade, 1);
    EXPECT_TRUE(recorder->targets.empty());  // made, not started

    const auto started = start(*session);
    ASSERT_TRUE(started && *started) << qPrintable(started && !*started ? started->error().message : "");
    const QString folder = *Meeting::recordingDirectory(meetingID);
    EXPECT_EQ(recorder->targets, std::vector<MeetingCaptureTarget>{target});
    EXPECT_EQ(recorder->folders, QStringList{folder});
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // One analyzer for each side has been asked for by the time the start completes.
    ASSERT_EQ(recognizer->records().size(), 2u);

    speak(recorder->streams.me);
    speak(recorder->streams.them);
    const auto transcript = finish(*session);
    ASSERT_TRUE(transcript && *transcript);
    // The user's "Hello there." is the far side heard through the microphone.
    EXPECT_EQ(**transcript, (std::vector<TranscriptSegment>{{MeetingSpeaker::me, 0, 1, "We agreed."},
                                                             {MeetingSpeaker::them, 2, 3.2, "Hello there!"}}));
    EXPECT_EQ(recorder->stops, 1);
    for (const auto& record : recognizer->records()) {
        EXPECT_TRUE(record->finalized);
        EXPECT_EQ(record->fed.size(), 1u);
    }

    // A second finish succeeds with an empty transcript instead of giving the first one again, and
    // a cancel after it still completes.
    const auto again = finish(*session);
    ASSERT_TRUE(again && *again);
    EXPECT_TRUE((*again)->empty());
    EXPECT_TRUE(cancel(*session));
    EXPECT_EQ(recorder->stops, 1);  // the recorder is not touched again
}

TEST_F(LiveMeetingRecordingSessionTest, AnEndedSessionStaysEnded)
{
    auto neverStarted = makeSession();
    const auto nothing = finish(*neverStarted);
    ASSERT_TRUE(nothing && *nothing);
    EXPECT_TRUE((*nothing)->empty());
    EXPECT_EQ(recorder->stops, 1);  // the idle recorder is stopped all the same

    // Both sessions write to the same log, so the count of stops runs on from 1 to 2.
    auto cancelled = makeSession();
    ASSERT_TRUE(start(*cancelled));
    speak(recorder->streams.me);
    EXPECT_TRUE(cancel(*cancelled));
    EXPECT_EQ(recorder->stops, 2);
    // A cancel throws the analyzers away without finalising them, even though the user's side
    // already had audio.
    for (const auto& record : recognizer->records()) {
        EXPECT_TRUE(record->cancelled);
        EXPECT_FALSE(record->finalized);
    }
    const auto afterCancel = finish(*cancelled);
    ASSERT_TRUE(afterCancel && *afterCancel);
    EXPECT_TRUE((*afterCancel)->empty());
    EXPECT_TRUE(cancel(*cancelled));
    EXPECT_EQ(recorder->stops, 2);
}

TEST_F(LiveMeetingRecordingSessionTest, ASpeakerThatFailedFailsTheFinishTheUsersFailureFirst)
{
    const MeetingTranscriptionFailure meFailure{"The user's side failed.", false};
    const MeetingTranscriptionFailure themFailure{"The other side failed.", false};
    // The scripts decide how each side's analyzer ends. The other side speaks in every case;
    // meSpeaks decides whether the user's stream gets a buffer too.
    struct Case {
        const char* name;
        Recognizer::Script me;
        Recognizer::Script them;
        bool meSpeaks;
        FinishResult expected;
    };
    // One failed side fails the whole finish: when only the other side fails, the user's "Fine."
    // is not returned either. In the last case the user's script would offer "Unheard.", but
    // without audio on that side its words must not show up.
    const std::vector<Case> cases{
        {"both fail", {.finalizeFailure = meFailure}, {.finalizeFailure = themFailure}, true,
         tl::make_unexpected(meFailure)},
        {"only the other side fails", saying({{"Fine.", {0, 1}}}), {.finalizeFailure = themFailure}, true,
         tl::make_unexpected(themFailure)},
        {"only the user fails", {.resultsFailure = meFailure}, saying({{"Fine.", {0, 1}}}), true,
         tl::make_unexpected(meFailure)},
        {"a user who never spoke is no failure", saying({{"Unheard.", {0, 1}}}), saying({{"Fine.", {0, 1}}}), false,
         std::vector<TranscriptSegment>{{MeetingSpeaker::them, 0, 1, "Fine."}}},
    };
    // Each start uses up the two scripts added for its case. One left over would shift the sides
    // of the next case.
    for (const auto& c : cases) {
        recognizer->addScript(c.me);
        recognizer->addScript(c.them);
        auto session = makeSession();
        ASSERT_TRUE(start(*session)) << c.name;
        if (c.meSpeaks) {
            speak(recorder->streams.me);
        }
        speak(recorder->streams.them);
        const auto result = finish(*session);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

TEST_F(LiveMeetingRecordingSessionTest, AFailedStartTearsDownWhatItStartedAndEndsTheSession)
{
    // recorderStarted says whether the recorder was asked to start, even if it refused.
    // analyzersAskedFor counts requests, including one whose model failed to load.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
        bool recorderStarted;
        std::size_t analyzersAskedFor;
    };
    const MeetingTranscriptionFailure noModel{"The speech model is missing.", false};
    // The lambdas reach the recogniser and the recorder through the fixture, so they change the
    // objects that are current when arrange runs, not those present when the table is built.
    const std::vector<Case> cases{
        {"no on-device recognition", [&] { recognizer->available = false; },
         "On-device transcription isn't available for English (US) on this computer.", false, 0},
        {"the recorder cannot start",
         [&] { recorder->startError = MeetingAudioCaptureError::of(MeetingAudioCaptureError::Kind::microphoneUnavailable); },
         "No microphone is available.", true, 0},
        {"the other side's analyzer cannot load",
         [&] {
             // An empty script for the user's side comes first, so that the failure falls to the
             // other side.
             recognizer->addScript({});
             recognizer->addScript({.makeFailure = noModel});
         },
         noModel.message, true, 2},
    };
    for (const auto& c : cases) {
        // New objects for each case, made before arrange, so that stops and records count from
        // zero and no setting carries over.
        recognizer = std::make_shared<Recognizer>();
        recorder = std::make_shared<Recorder::Log>();
        c.arrange();
        auto session = makeSession();
        const auto started = start(*session);
        ASSERT_TRUE(started && !*started) << c.name;
        EXPECT_EQ(started->error().message, c.message) << c.name;
        // This flag separates a real failure from a start that was given up because the session
        // was ended meanwhile.
        EXPECT_FALSE(started->error().cancelled) << c.name;
        EXPECT_TRUE(QFileInfo(*Meeting::recordingDirectory(meetingID)).isDir()) << c.name;
        EXPECT_EQ(recorder->targets.size(), c.recorderStarted ? 1u : 0u) << c.name;
        // Stopped by the cancel, then once more.
        EXPECT_EQ(recorder->stops, 2) << c.name;
        const auto records = recognizer->records();
        EXPECT_EQ(records.size(), c.analyzersAskedFor) << c.name;
        for (const auto& record : records) {
            // Only an analyzer that was made can be cancelled. In the last case the first record
            // is made and cancelled, while the second is neither.
            EXPECT_EQ(record->cancelled, record->made) << c.name;
            EXPECT_FALSE(record->finalized) << c.name;
        }
        // The failed start has already ended the session, so this finish gives an empty transcript
        // and leaves the recorder alone.
        const auto after = finish(*session);
        ASSERT_TRUE(after && *after) << c.name;
        EXPECT_TRUE((*after)->empty()) << c.name;
        EXPECT_EQ(recorder->stops, 2) << c.name;
    }
}

TEST_F(LiveMeetingRecordingSessionTest, AFinishThatOvertakesTheStartKeepsTheUsersSideAndCancelsTheLateOne)
{
    // The closed gate holds back the other side's analyzer, which keeps the start pending for as
    // long as the test needs.
    auto gate = std::make_shared<Recognizer::Gate>();
    recognizer->addScript(saying({{"Early", {0, 0.5}}, {"words.", {0.5, 0.5}}}));
    recognizer->addScript({.results = {Recognizer::finalResult({{"Late.", {1, 1}}})}, .gate = gate});
    auto session = makeSession();

    // The start is not awaited here: its completion cannot come before the gate opens, so the wait
    // would run into its timeout.
    auto startOutcome = std::make_shared<std::optional<StartResult>>();
    session->start([startOutcome](StartResult result) { *startOutcome = std::move(result); });
    // The second record appears when the other side's analyzer is asked for, before it is ready.
    // From then on a finish is sure to overtake the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer->records().size() == 2; }, 10000));
    speak(recorder->streams.me);

    const auto transcript = finish(*session);
    ASSERT_TRUE(transcript && *transcript);
    EXPECT_EQ(**transcript, (std::vector<TranscriptSegment>{{MeetingSpeaker::me, 0, 1, "Early words."}}));
    // The finish has completed without waiting for the model that is still loading.
    EXPECT_FALSE(startOutcome->has_value());

    // Once the load ends, the start completes as cancelled, and the analyzer that arrived too late
    // is dropped without its "Late." reaching anyone.
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startOutcome->has_value(); }, 10000));
    ASSERT_FALSE(**startOutcome);
    EXPECT_TRUE((*startOutcome)->error().cancelled);
    const auto late = recognizer->records().back();
    EXPECT_TRUE(late->cancelled);
    EXPECT_FALSE(late->finalized);
    EXPECT_EQ(recorder->stops, 2);
}

// Stopped while the other side's model still loads, with their audio already
// recorded: no live transcript holds it, so the saved files must be
// transcribed.
TEST_F(LiveMeetingRecordingSessionTest, AFinishThatOvertakesTheStartOfASideWithAudioFails)
{
    auto gate = std::make_shared<Recognizer::Gate>();
    recognizer->addScript(saying({{"Early", {0, 0.5}}, {"words.", {0.5, 0.5}}}));
    recognizer->addScript({.results = {Recognizer::finalResult({{"Late.", {1, 1}}})}, .gate = gate});
    auto session = makeSession();

    auto startOutcome = std::make_shared<std::optional<StartResult>>();
    session->start([startOutcome](StartResult result) { *startOutcome = std::move(result); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer->records().size() == 2; }, 10000));
    // The buffer for the other side is what sets this test apart from the one before. With it the
    // finish fails as a whole and does not hand out "Early words." as if that were everything.
    speak(recorder->streams.me);
    speak(recorder->streams.them);

    const auto transcript = finish(*session);
    ASSERT_TRUE(transcript);
    ASSERT_FALSE(*transcript);
    EXPECT_EQ(transcript->error(), liveAudioUnheardFailure());

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startOutcome->has_value(); }, 10000));
    EXPECT_TRUE(recognizer->records().back()->cancelled);
}

TEST_F(LiveMeetingRecordingSessionTest, AFinishBeforeTheRecorderAnsweredItsStartStillSeesTheAudioItRecorded)
{
    // No script is needed, as no words are expected from either side.
    auto session = makeSession();
    auto startOutcome = std::make_shared<std::optional<StartResult>>();
    session->start([startOutcome](StartResult result) { *startOutcome = std::move(result); });
    // The recorder runs, but its answer has not come yet.
    ASSERT_TRUE(recorder->streams.them);
    // The event loop has not run since the start was called, so a completion that needs it cannot
    // have been delivered. The stream must already be usable by then.
    speak(recorder->streams.them);

    const auto transcript = finish(*session);
    ASSERT_TRUE(transcript);
    ASSERT_FALSE(*transcript);
    EXPECT_EQ(transcript->error(), liveAudioUnheardFailure());
    // The start still owes its completion after the finish, and it must report a failure because
    // the session has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return startOutcome->has_value(); }, 10000));
    EXPECT_FALSE(**startOutcome);
}

TEST_F(LiveMeetingRecordingSessionTest, CompletionsArriveAfterTheCallerDroppedTheSession)
{
    recognizer->addScript(saying({{"Kept.", {0, 1}}}));
    auto session = makeSession();
    ASSERT_TRUE(start(*session));
    speak(recorder->streams.me);

    auto outcome = std::make_shared<std::optional<FinishResult>>();
    session->finish([outcome](FinishResult result) { *outcome = std::move(result); });
    // Gives up the test's only reference while the finish is under way. The pending work has to
    // keep alive whatever it needs until the completion is delivered.
    session.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->has_value(); }, 10000));
    // The dereferences go through the shared pointer and the optional to the result; the third one
    // below reaches the segments.
    ASSERT_TRUE(**outcome);
    EXPECT_EQ(***outcome, (std::vector<TranscriptSegment>{{MeetingSpeaker::me, 0, 1, "Kept."}}));
}

}  // namespace
