#include "Meetings/Capture/MonitorStreamMixer.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const PcmFormat stereo{SampleType::float32, 48000, 2};

std::vector<float> samplesOf(const std::shared_ptr<PcmBuffer>& buffer)
{
    if (!buffer) {
        return {};
    }
    return {buffer->floatSamples(), buffer->floatSamples() + buffer->frameLength() * 2};
}

TEST(MonitorStreamMixerTest, ALoneStreamPassesStraightThrough)
{
    MonitorStreamMixer mixer(stereo, 100);
    mixer.addStream(7);
    const std::vector<float> frames{0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(samplesOf(mixer.push(7, frames.data(), 2)), frames);
    EXPECT_FALSE(mixer.push(8, frames.data(), 2));
}

TEST(MonitorStreamMixerTest, StreamsAreSummedAsFarAsAllHaveDelivered)
{
    MonitorStreamMixer mixer(stereo, 100);
    mixer.addStream(1);
    mixer.addStream(2);
    const std::vector<float> first{0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f};
    const std::vector<float> second{0.5f, 0.5f};
    EXPECT_FALSE(mixer.push(1, first.data(), 3));
    EXPECT_EQ(samplesOf(mixer.push(2, second.data(), 1)), (std::vector<float>{0.6f, 0.6f}));
    EXPECT_EQ(samplesOf(mixer.push(2, second.data(), 1)), (std::vector<float>{0.7f, 0.7f}));
}

TEST(MonitorStreamMixerTest, AStreamThatFallsTooFarBehindCountsAsSilent)
{
    MonitorStreamMixer mixer(stereo, 4);
    mixer.addStream(1);
    mixer.addStream(2);
    const std::vector<float> frames(8, 0.25f);
    EXPECT_FALSE(mixer.push(1, frames.data(), 3));
    EXPECT_EQ(samplesOf(mixer.push(1, frames.data(), 1)), std::vector<float>(8, 0.25f));

    // Once the paused stream is removed, the other one passes through again.
    mixer.removeStream(2);
    EXPECT_EQ(samplesOf(mixer.push(1, frames.data(), 1)), std::vector<float>(2, 0.25f));
}

// The mix keeps a clock: what no stream delivered becomes silence, after
// the frames still waiting, and nothing is added while the mix keeps up.
TEST(MonitorStreamMixerTest, WhatNoStreamDeliveredBecomesSilenceUpToTheClock)
{
    MonitorStreamMixer mixer(stereo, 100);
    // Nothing plays yet.
    EXPECT_EQ(samplesOf(mixer.catchUp(2)), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(mixer.catchUp(2));
    mixer.addStream(1);
    const std::vector<float> frames{0.5f, 0.5f, 0.25f, 0.25f};
    EXPECT_EQ(samplesOf(mixer.push(1, frames.data(), 2)), frames);
    EXPECT_EQ(mixer.framesOut(), 4u);
    EXPECT_FALSE(mixer.catchUp(4));

    // One stream waits for another that has stalled: its frames go first.
    mixer.addStream(2);
    EXPECT_FALSE(mixer.push(1, frames.data(), 1));
    EXPECT_FALSE(mixer.catchUp(5));
    EXPECT_EQ(samplesOf(mixer.catchUp(7)), (std::vector<float>{0.5f, 0.5f, 0, 0, 0, 0}));
    EXPECT_EQ(mixer.framesOut(), 7u);
}

}  // namespace
