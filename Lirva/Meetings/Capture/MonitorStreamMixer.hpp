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

    /// The frames given out so far, silence included.
    quint64 framesOut() const { return m_framesOut; }
    /// Keeps the mix on a clock that has run `clockFrames` frames: when the
    /// frames given out and those waiting fall short of it (nothing plays,
    /// or a stream has stalled), the waiting frames are mixed as they are
    /// and silence follows up to the clock. None while the mix keeps up.
    std::shared_ptr<PcmBuffer> catchUp(quint64 clockFrames);

private:
    /// Mixes and gives out the first `frames` frames of every stream (a
    /// stream with fewer counts as silent for the rest), then `silence`
    /// frames of silence.
    std::shared_ptr<PcmBuffer> mix(std::size_t frames, std::size_t silence = 0);

    PcmFormat m_format;
    quint32 m_maximumLagFrames;
    std::map<quint32, std::deque<float>> m_pending;
    quint64 m_framesOut = 0;
};

}  // namespace lirva
