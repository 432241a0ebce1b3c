/*
 * Runs the microphone capture against a private audio server of either kind, and once with no
 * server to reach. The expected format is read back from the server with pactl, because the sample
 * type depends on the server. One test checks that buffers arrive from the default source, another
 * that a running capture moves to a new default source and a stopped one doesn't. The fixture
 * starts a fresh server for each test, so modules and defaults changed in one don't reach the
 * next.
 */
#include "Meetings/Capture/MicrophoneCapture.hpp"

#include "PrivateAudioServer.hpp"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

/// The format the server itself gives a source (PulseAudio's null sink
/// keeps 16-bit samples, PipeWire's works in floating point).
std::optional<PcmFormat> sourceFormat(const test::PrivateAudioServer& server, const QString& source)
{
    // Each line of the short list is split at tabs: field 1 is the source's name, field 3 its
    // format, such as "s16le 2ch 48000Hz". If pactl fails, the text is empty and the result is
    // nullopt.
    const auto sources = server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    for (const QString& line : sources.value_or(QString()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 4 || fields.at(1) != source) {
            continue;
        }
        const QStringList spec = fields.at(3).split(QLatin1Char(' '));
        if (spec.size() != 3 || (spec.at(0) != QLatin1String("s16le") && spec.at(0) != QLatin1String("float32le"))) {
            return std::nullopt;
        }
        // Chopping two characters removes the unit: "48000Hz" becomes 48000 and "2ch" becomes 2.
        return PcmFormat{spec.at(0) == QLatin1String("s16le") ? SampleType::int16 : SampleType::float32,
                         spec.at(2).chopped(2).toDouble(), spec.at(1).chopped(2).toInt()};
    }
    return std::nullopt;
}

class MicrophoneCaptureTest : public ::testing::TestWithParam<test::PrivateAudioServer::Kind> {
protected:
    void SetUp() override
    {
        server = test::PrivateAudioServer::start(GetParam());
        if (!server->isRunning()) {
            GTEST_SKIP() << "no audio server: " << server->errorString().toStdString();
        }
    }

    std::unique_ptr<test::PrivateAudioServer> server;
};

TEST_P(MicrophoneCaptureTest, TheDefaultSourceIsRecordedInItsOwnFormat)
{
    auto capture = MicrophoneCapture::make();
    ASSERT_TRUE(capture) << qPrintable(capture.error().description());
    const auto expected = sourceFormat(*server, QStringLiteral("lirva_null.monitor"));
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->sampleRate, 48000);
    EXPECT_EQ(expected->channelCount, 2);
    EXPECT_EQ((*capture)->format(), *expected);

    // Atomic, so the handler may count on another thread while this one polls.
    std::atomic<int> buffers{0};
    ASSERT_TRUE((*capture)->start([&](std::shared_ptr<const PcmBuffer>) { ++buffers; }));
    EXPECT_EQ((*capture)->currentSource(), "lirva_null.monitor");
    EXPECT_TRUE(QTest::qWaitFor([&] { return buffers > 0; }, 20000));
}

TEST_P(MicrophoneCaptureTest, ANewDefaultSourceIsFollowedInItsFormat)
{
    auto capture = MicrophoneCapture::make();
    ASSERT_TRUE(capture);
    ASSERT_TRUE((*capture)->start([](std::shared_ptr<const PcmBuffer>) {}));
    const PcmFormat first = (*capture)->format();

    // A null sink brings a monitor source named after it, here headset.monitor. Its 16000 Hz and
    // one channel differ from the first source in both rate and channel count.
    ASSERT_TRUE(server->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=headset"), QStringLiteral("rate=16000"),
                              QStringLiteral("channels=1")}));
    ASSERT_TRUE(server->pactl({QStringLiteral("set-default-source"), QStringLiteral("headset.monitor")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return (*capture)->currentSource() == "headset.monitor"; }, 10000));
    const auto headset = sourceFormat(*server, QStringLiteral("headset.monitor"));
    ASSERT_TRUE(headset);
    EXPECT_EQ(headset->sampleRate, 16000);
    EXPECT_EQ(headset->channelCount, 1);
    EXPECT_EQ((*capture)->currentFormat(), *headset);
    // format() keeps the value it had at the start, while currentFormat() follows the source.
    EXPECT_EQ((*capture)->format(), first);

    (*capture)->stop();
    ASSERT_TRUE(server->pactl({QStringLiteral("set-default-source"), QStringLiteral("lirva_null.monitor")}));
    // That nothing changes can't be waited for, so the test gives a wrong switch 100 ms to show.
    QTest::qWait(100);
    EXPECT_EQ((*capture)->currentSource(), "headset.monitor");
}

INSTANTIATE_TEST_SUITE_P(BothServers, MicrophoneCaptureTest,
                         ::testing::Values(test::PrivateAudioServer::Kind::pulseAudio,
                                           test::PrivateAudioServer::Kind::pipeWire),
                         [](const auto& info) { return test::PrivateAudioServer::name(info.param); });

TEST(MicrophoneCaptureWithoutServerTest, NoAudioServerMeansNoMicrophoneAccess)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // qgetenv returns an empty value for an unset variable too, so this flag decides between
    // restoring and unsetting.
    const bool wasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    QTemporaryDir folder;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folder.filePath(QStringLiteral("nothing-here"))));
    const auto capture = MicrophoneCapture::make();
    // Restored before the assertions, because a failing ASSERT leaves the test and later tests
    // would inherit the dead address.
    wasSet ? qputenv("PULSE_SERVER", saved) : qunsetenv("PULSE_SERVER");
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().kind, MeetingAudioCaptureError::Kind::microphonePermissionMissing);
}

}  // namespace
