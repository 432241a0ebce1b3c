#pragma once

#include "Meetings/Capture/PcmBuffer.hpp"

#include <deque>
#include <map>
#include <memory>

namespace lirva {

/// Mixes the monitor streams of one application's playback streams into one
/// stream of float frames. Each stream's frames wait until every stream has
/// delivered as far; a stream that falls behind by `maximumLagFrames` (a
/// paused playback delivers nothing) counts as silent for what it missed.
class MonitorStreamMixer {
public:
    MonitorStreamMixer(PcmFormat format, quint32 maximumLagFrames);

    const PcmFormat& format() const { return m_format; }

    void addStream(quint32 key);
    /// Its waiting frames are dropped.
    void removeStream(quint32 key);
    bool isEmpty() const { return m_pending.empty(); }

    /// Takes `frames` frames of stream `key` and gives the mixed frames now
    /// complete, or none while other streams are still behind. A lone stream
    /// passes straight through.
    std::shared_ptr<PcmBuffer> push(quint32 key, const float* samples, quint32 frames);

private:
    PcmFormat m_format;
    quint32 m_maximumLagFrames;
    std::map<quint32, std::deque<float>> m_pending;
};

}  // namespace lirva
