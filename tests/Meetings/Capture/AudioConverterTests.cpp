/*
 * Checks the audio converter on small buffers built in memory: the output size it computes,
 * resampling from 48 kHz to 16 kHz over a run of buffers, mixing and copying channels, and the
 * input it refuses. The resampling test feeds one unbroken sine through a single converter,
 * because state carried from call to call is what it measures. The other conversions use
 * hand-picked samples whose results can be worked out exactly.
 */
#include "Meetings/Capture/AudioConverter.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// A sine of amplitude 0.5, the same in each channel. Passing the count of frames already generated
// as `startFrame` keeps the phase continuous, so consecutive buffers join without a jump.
std::shared_ptr<PcmBuffer> sineBuffer(const PcmFormat& format, quint32 frames, double frequency, quint64 startFrame = 0)
{
    auto buffer = PcmBuffer::make(format, frames);
    buffer->setFrameLength(frames);
    for (quint32 frame = 0; frame < frames; ++frame) {
        const double value =
            0.5 * std::sin(2 * std::numbers::pi * frequency * double(startFrame + frame) / format.sampleRate);
        for (int channel = 0; channel < format.channelCount; ++channel) {
            // Samples are interleaved: in stereo, frame 3 of channel 1 is at index 3 * 2 + 1 = 7.
            const std::size_t i = std::size_t(frame) * std::size_t(format.channelCount) + std::size_t(channel);
            if (format.sampleType == SampleType::float32) {
                buffer->floatSamples()[i] = float(value);
            } else {
                buffer->int16Samples()[i] = qint16(std::lround(value * 32767));
            }
        }
    }
    return buffer;
}

TEST(AudioConverterTest, TheOutputCapacityIsTheConvertedLengthRoundedUpPlus32Frames)
{
    struct Case {
        quint32 frames;
        double from;
        double to;
        std::optional<quint32> capacity;
    };
    const std::vector<Case> cases{
        {4096, 48000, 16000, 1398},  // ceil(1365.33) = 1366, plus 32
        {4096, 16000, 48000, 12320},
        {4800, 48000, 16000, 1632},
        {4096, 44100, 44100, 4128},
        {0, 48000, 16000, 32},
        {0xFFFFFFFFu, 8000, 192000, std::nullopt},
        {4096, 0, 16000, std::nullopt},
    };
    for (const auto& [frames, from, to, capacity] : cases) {
        EXPECT_EQ(AudioConverter::outputCapacity(frames, from, to), capacity) << frames << " " << from << " " << to;
    }
}

TEST(AudioConverterTest, ResamplingKeepsItsStateAcrossBuffersAndGivesTheCapacityPerBuffer)
{
    const PcmFormat input{SampleType::float32, 48000, 1};
    const PcmFormat output{SampleType::int16, 16000, 1};
    auto converter = AudioConverter::make(input, output);
    ASSERT_TRUE(converter);
    quint64 produced = 0;
    double peak = 0;
    for (int i = 0; i < 12; ++i) {
        const auto converted = converter->convert(*sineBuffer(input, 4096, 440, quint64(i) * 4096));
        if (!converted) {
            continue;  // the resampler may hold back the first frames
        }
        EXPECT_EQ(converted->format(), output);
        EXPECT_EQ(converted->frameCapacity(), 1398u);
        EXPECT_LE(converted->frameLength(), 1398u);
        produced += converted->frameLength();
        for (quint32 s = 0; s < converted->frameLength(); ++s) {
            // The peak shows that the level survives: near 0.5, as generated, rather than silent
            // or clipped.
            peak = std::max(peak, std::abs(double(converted->int16Samples()[s]) / 32767));
        }
    }
    // A third of the input, less what the resampler still holds.
    EXPECT_GT(produced, 12u * 4096 / 3 - 1024);
    // 12 * 4096 / 3 = 16384 frames is the ceiling, and the check above allows up to 1024 fewer.
    EXPECT_LE(produced, 12u * 4096 / 3);
    EXPECT_NEAR(peak, 0.5, 0.05);
}

TEST(AudioConverterTest, ChannelsAndSampleTypesConvertWithoutResampling)
{
    const PcmFormat stereo16{SampleType::int16, 48000, 2};
    const PcmFormat monoFloat{SampleType::float32, 48000, 1};
    auto buffer = PcmBuffer::make(stereo16, 2);
    buffer->setFrameLength(2);
    // Two stereo frames: (16384, 0) averages to 8192, which is 0.25 of 32768, and (-32768, -32768)
    // gives exactly -1.
    const qint16 samples[] = {16384, 0, -32768, -32768};
    std::copy(std::begin(samples), std::end(samples), buffer->int16Samples());

    auto down = AudioConverter::make(stereo16, monoFloat);
    const auto mono = down->convert(*buffer);
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono->frameLength(), 2u);
    EXPECT_FLOAT_EQ(mono->floatSamples()[0], 0.25f);
    EXPECT_FLOAT_EQ(mono->floatSamples()[1], -1.0f);

    auto up = AudioConverter::make(monoFloat, stereo16);
    const auto back = up->convert(*mono);
    ASSERT_TRUE(back);
    // Going back scales by 32767 and rounds: 0.25 gives 8191.75, so 8192, and -1 gives -32767, not
    // the original -32768. Both channels get the mono sample.
    EXPECT_EQ(std::vector<qint16>(back->int16Samples(), back->int16Samples() + 4),
              (std::vector<qint16>{8192, 8192, -32767, -32767}));
}

TEST(AudioConverterTest, ABufferOfAnotherFormatOrInvalidFormatsGiveNothing)
{
    const PcmFormat a{SampleType::float32, 48000, 1};
    const PcmFormat b{SampleType::float32, 16000, 1};
    auto converter = AudioConverter::make(a, b);
    // The buffer has the converter's output rate, not its input rate, so it is refused rather than
    // resampled wrongly.
    EXPECT_FALSE(converter->convert(*sineBuffer(b, 128, 440)));
    EXPECT_FALSE(AudioConverter::make(a, PcmFormat{SampleType::float32, 16000, 0}));
    EXPECT_FALSE(AudioConverter::make(PcmFormat{SampleType::int16, 0, 1}, b));
}

}  // namespace
