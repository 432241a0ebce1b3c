/*
 * Adds several float streams into one, frame by frame, and counts the frames given out so the
 * result can be held to a clock. Each push queues a stream's samples and mixes as far as the
 * slowest stream allows; catchUp adds silence when the count falls behind. It has no lock of its
 * own, so callers must serialise their calls.
 */
#include "Meetings/Capture/MonitorStreamMixer.hpp"

#include <algorithm>
#include <limits>

namespace lirva {

MonitorStreamMixer::MonitorStreamMixer(PcmFormat format, quint32 maximumLagFrames)
    : m_format(format)
    , m_maximumLagFrames(std::max<quint32>(maximumLagFrames, 1))
{
    m_format.sampleType = SampleType::float32;
}

void MonitorStreamMixer::addStream(quint32 key)
{
    // A key already present keeps its waiting frames.
    m_pending.try_emplace(key);
}

void MonitorStreamMixer::removeStream(quint32 key)
{
    m_pending.erase(key);
}

std::shared_ptr<PcmBuffer> MonitorStreamMixer::push(quint32 key, const float* samples, quint32 frames)
{
    const auto stream = m_pending.find(key);
    if (stream == m_pending.end() || frames == 0 || !m_format.isValid()) {
        return nullptr;
    }
    const auto channels = std::size_t(m_format.channelCount);
    // The shortcut needs an empty queue; otherwise the new frames would overtake those still
    // waiting.
    if (m_pending.size() == 1 && stream->second.empty()) {
        auto passed = makePcmBuffer(samples, std::size_t(frames) * channels * sizeof(float), m_format);
        if (passed) {
            m_framesOut += passed->frameLength();
        }
        return passed;
    }
    stream->second.insert(stream->second.end(), samples, samples + std::size_t(frames) * channels);

    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    std::size_t most = 0;
    for (const auto& [other, pending] : m_pending) {
        fewest = std::min(fewest, pending.size() / channels);
        most = std::max(most, pending.size() / channels);
    }
    // With a limit of 4800, queues of 4800 and 1024 frames give 4800 mixed frames, the second
    // stream silent for the last 3776. Below the limit 1024 would go out.
    return mix(most >= m_maximumLagFrames ? most : fewest);
}

std::shared_ptr<PcmBuffer> MonitorStreamMixer::catchUp(quint64 clockFrames)
{
    if (!m_format.isValid()) {
        return nullptr;
    }
    const auto channels = std::size_t(m_format.channelCount);
    std::size_t waiting = 0;
    for (const auto& [key, pending] : m_pending) {
        waiting = std::max(waiting, pending.size() / channels);
    }
    if (m_framesOut + waiting >= clockFrames) {
        return nullptr;
    }
    // With 48000 frames out, 1000 waiting and the clock at 50000, the 1000 are mixed and 1000
    // silent ones follow.
    return mix(waiting, std::size_t(clockFrames - m_framesOut - waiting));
}

std::shared_ptr<PcmBuffer> MonitorStreamMixer::mix(std::size_t frames, std::size_t silence)
{
    const std::size_t total = frames + silence;
    if (total == 0) {
        return nullptr;
    }
    auto mixed = PcmBuffer::make(m_format, quint32(total));
    if (!mixed) {
        return nullptr;
    }
    mixed->setFrameLength(quint32(total));
    const auto channels = std::size_t(m_format.channelCount);
    float* out = mixed->floatSamples();
    std::fill(out, out + total * channels, 0.0f);
    for (auto& [other, pending] : m_pending) {
        const std::size_t count = std::min(frames * channels, pending.size());
        for (std::size_t i = 0; i < count; ++i) {
            out[i] += pending[i];
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(count));
    }
    m_framesOut += total;
    return mixed;
}

}  // namespace lirva
