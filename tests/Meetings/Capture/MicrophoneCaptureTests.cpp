#include "Meetings/Capture/MicrophoneCapture.hpp"

#include "PulseAudioServer.hpp"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class MicrophoneCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.isRunning()) {
            GTEST_SKIP() << "no PulseAudio daemon: " << server.errorString().toStdString();
        }
    }

    test::PulseAudioServer server;
};

TEST_F(MicrophoneCaptureTest, TheDefaultSourceIsRecordedInItsOwnFormat)
{
    auto capture = MicrophoneCapture::make();
    ASSERT_TRUE(capture) << qPrintable(capture.error().description());
    const PcmFormat expected{SampleType::int16, 48000, 2};
    EXPECT_EQ((*capture)->format(), expected);

    std::atomic<int> buffers{0};
    ASSERT_TRUE((*capture)->start([&](std::shared_ptr<const PcmBuffer>) { ++buffers; }));
    EXPECT_EQ((*capture)->currentSource(), "lirva_null.monitor");
    EXPECT_TRUE(QTest::qWaitFor([&] { return buffers > 0; }, 20000));
}

TEST_F(MicrophoneCaptureTest, ANewDefaultSourceIsFollowedInItsFormat)
{
    auto capture = MicrophoneCapture::make();
    ASSERT_TRUE(capture);
    ASSERT_TRUE((*capture)->start([](std::shared_ptr<const PcmBuffer>) {}));

    ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=headset"), QStringLiteral("rate=16000"),
                              QStringLiteral("channels=1")}));
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-source"), QStringLiteral("headset.monitor")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return (*capture)->currentSource() == "headset.monitor"; }, 10000));
    EXPECT_EQ((*capture)->currentFormat(), (PcmFormat{SampleType::int16, 16000, 1}));
    EXPECT_EQ((*capture)->format(), (PcmFormat{SampleType::int16, 48000, 2}));

    (*capture)->stop();
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-source"), QStringLiteral("lirva_null.monitor")}));
    QTest::qWait(100);
    EXPECT_EQ((*capture)->currentSource(), "headset.monitor");
}

TEST(MicrophoneCaptureWithoutServerTest, NoAudioServerMeansNoMicrophoneAccess)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    const bool wasSet = qEnvironmentVariableIsSet("PULSE_SERVER");
    QTemporaryDir folder;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(folder.filePath(QStringLiteral("nothing-here"))));
    const auto capture = MicrophoneCapture::make();
    wasSet ? qputenv("PULSE_SERVER", saved) : qunsetenv("PULSE_SERVER");
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().kind, MeetingAudioCaptureError::Kind::microphonePermissionMissing);
}

}  // namespace
