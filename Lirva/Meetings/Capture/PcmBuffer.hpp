#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

namespace lirva {

/// How the samples of captured audio are stored. Frames are always interleaved.
enum class SampleType { int16, float32 };

/// The format of a stretch of audio: sample type, frames per second and
/// channels per frame.
struct PcmFormat {
    SampleType sampleType = SampleType::float32;
    double sampleRate = 0;
    int channelCount = 0;

    /// A format audio can be held in: at least one channel and a positive rate.
    bool isValid() const { return channelCount > 0 && sampleRate > 0; }
    int bytesPerSample() const { return sampleType == SampleType::int16 ? 2 : 4; }
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }

    bool operator==(const PcmFormat&) const = default;
};

/// Interleaved audio frames in one format, with room for `frameCapacity`
/// frames of which the first `frameLength` hold audio.
class PcmBuffer {
public:
    /// None when the format is not valid or the capacity is 0.
    static std::shared_ptr<PcmBuffer> make(const PcmFormat& format, quint32 frameCapacity);

    const PcmFormat& format() const { return m_format; }
    quint32 frameCapacity() const { return m_frameCapacity; }
    quint32 frameLength() const { return m_frameLength; }
    /// Clamped to the capacity.
    void setFrameLength(quint32 frames);

    std::byte* data() { return m_bytes.data(); }
    const std::byte* data() const { return m_bytes.data(); }
    /// The bytes of the frames that hold audio.
    std::size_t byteLength() const { return std::size_t(m_frameLength) * std::size_t(m_format.bytesPerFrame()); }

    qint16* int16Samples() { return reinterpret_cast<qint16*>(m_bytes.data()); }
    const qint16* int16Samples() const { return reinterpret_cast<const qint16*>(m_bytes.data()); }
    float* floatSamples() { return reinterpret_cast<float*>(m_bytes.data()); }
    const float* floatSamples() const { return reinterpret_cast<const float*>(m_bytes.data()); }

private:
    PcmBuffer(const PcmFormat& format, quint32 frameCapacity);

    PcmFormat m_format;
    quint32 m_frameCapacity = 0;
    quint32 m_frameLength = 0;
    std::vector<std::byte> m_bytes;
};

/// Copies raw interleaved bytes of `format` into a new buffer. The frame
/// count is the byte count divided by the bytes per frame; trailing bytes
/// short of a whole frame are left out. None when that gives no frame.
std::shared_ptr<PcmBuffer> makePcmBuffer(const void* bytes, std::size_t byteCount, const PcmFormat& format);

}  // namespace lirva
