// Meetings one after another, each with the real recorder and both live
// transcriptions on a private audio server, while the call detector's list
// of the server's clients lives on as it does in the application: what a
// meeting leaves behind once it ended (threads, open files, heap) must not
// grow with the number of meetings.

#include "Meetings/Capture/LiveMeetingAudioRecorder.hpp"
#include "Meetings/Capture/PulseAudioCallDetector.hpp"
#include "Meetings/Capture/PulseAudioProcessList.hpp"
#include "Meetings/Transcription/LiveMeetingRecordingSession.hpp"
#include "Meetings/Transcription/PocketSphinxSpeechRecognizer.hpp"

#include "AudioFiles.hpp"
#include "LiveHeap.hpp"
#include "ManualDebounceTimer.hpp"
#include "PrivateAudioServer.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using lirva::test::liveHeapBytes;

int entriesOf(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

struct Footprint {
    int threads = 0;
    int openFiles = 0;
    double heapBytes = 0;

    static Footprint now()
    {
        return {entriesOf(QStringLiteral("/proc/self/task")), entriesOf(QStringLiteral("/proc/self/fd")),
                liveHeapBytes()};
    }
};

class MeetingsInARowTest : public ::testing::TestWithParam<test::PrivateAudioServer::Kind> {
protected:
    void SetUp() override
    {
        server = test::PrivateAudioServer::start(GetParam());
        if (!server->isRunning()) {
            GTEST_SKIP() << "no audio server: " << server->errorString().toStdString();
        }
        if (!PocketSphinxSpeechRecognizer().hasModel()) {
            GTEST_SKIP() << "no speech model: install " << PocketSphinxSpeechRecognizer::modelPackage.toStdString();
        }
    }
    void TearDown() override
    {
        for (auto& client : clients) {
            test::PrivateAudioServer::stopClient(*client);
        }
    }

    QProcess& startCallClient(const QString& program, const QStringList& arguments)
    {
        clients.push_back(server->startClient(program, QStringList{"--property=application.id=" + zoom} + arguments));
        EXPECT_TRUE(clients.back());
        return *clients.back();
    }

    /// One meeting that hears the call play `tone`; returns the heap while it records.
    std::optional<double> meeting(const QProcess& call, const QString& tone)
    {
        auto session = std::make_shared<LiveMeetingRecordingSession>(
            QUuid::createUuid(), MeetingCaptureTarget::of(CallApp{zoom, "Zoom", call.processId()}),
            std::make_unique<LiveMeetingAudioRecorder>(), recognizer);
        std::optional<MeetingRecordingSession::StartResult> started;
        session->start([&](auto result) { started = std::move(result); });
        if (!QTest::qWaitFor([&] { return started.has_value(); }, 120000) || !*started) {
            ADD_FAILURE() << "the meeting did not start";
            return std::nullopt;
        }
        // Not kept: the test's own objects would grow with the meetings.
        const auto player = server->startClient(QStringLiteral("paplay"), {"--property=application.id=" + zoom, tone});
        if (!player || !QTest::qWaitFor([&] { return player->state() == QProcess::NotRunning; }, 30000)) {
            ADD_FAILURE() << "the call did not play";
            return std::nullopt;
        }
        const double recording = liveHeapBytes();
        std::optional<MeetingRecordingSession::FinishResult> finished;
        session->finish([&](auto result) { finished = std::move(result); });
        if (!QTest::qWaitFor([&] { return finished.has_value(); }, 120000)) {
            ADD_FAILURE() << "the meeting did not finish";
            return std::nullopt;
        }
        return recording;
    }

    const QString zoom = QStringLiteral("us.zoom.xos");
    std::unique_ptr<test::PrivateAudioServer> server;
    std::vector<std::unique_ptr<QProcess>> clients;
    test::TemporaryXdgFolders folders;
    std::shared_ptr<PocketSphinxSpeechRecognizer> recognizer = std::make_shared<PocketSphinxSpeechRecognizer>();
};

TEST_P(MeetingsInARowTest, WhatAMeetingLeavesBehindDoesNotGrowWithTheMeetings)
{
    const QString tone = QDir(folders.root()).filePath("tone.wav");
    ASSERT_TRUE(test::writeToneFile(tone, 48000, 0.5, 440));
    const QProcess& call = startCallClient(QStringLiteral("parecord"), {"--file-format=wav", "/dev/null"});
    auto listing = PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->processObject(call.processId()).has_value(); }, 10000));
    auto clock = std::make_shared<test::ManualDebounceTimer::Clock>();
    PulseAudioCallDetector detector(listing, std::make_unique<test::ManualDebounceTimer>(clock));
    detector.onEvent = [](const CallDetectionEvent&) {};
    detector.startMonitoring({zoom});

    // The first meeting loads what every meeting shares; the later ones are measured against it.
    const auto firstRecording = meeting(call, tone);
    ASSERT_TRUE(firstRecording);
    const Footprint first = Footprint::now();
    constexpr int laterMeetings = 3;
    for (int i = 0; i < laterMeetings; ++i) {
        ASSERT_TRUE(meeting(call, tone));
    }
    // Threads and connections of the last meeting may take a moment to end.
    Footprint last = Footprint::now();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            last = Footprint::now();
            return last.threads <= first.threads && last.openFiles <= first.openFiles;
        },
        10000))
        << "threads " << first.threads << " → " << last.threads << ", open files " << first.openFiles << " → "
        << last.openFiles;
    // What stays per meeting, next to what a meeting holds while it records
    // (two speech decoders): a thousandth is a few hundred kilobytes.
    const double keptPerMeeting = (last.heapBytes - first.heapBytes) / laterMeetings;
    std::printf("heap while recording %.1f MB; after the first meeting %.3f MB, after %d more %.3f MB\n",
                *firstRecording / 1e6, first.heapBytes / 1e6, laterMeetings, last.heapBytes / 1e6);
    EXPECT_LT(keptPerMeeting / *firstRecording, 0.001);
}

INSTANTIATE_TEST_SUITE_P(BothServers, MeetingsInARowTest,
                         ::testing::Values(test::PrivateAudioServer::Kind::pulseAudio,
                                           test::PrivateAudioServer::Kind::pipeWire),
                         [](const auto& info) { return test::PrivateAudioServer::name(info.param); });

}  // namespace
