#pragma once

#include "Meetings/Capture/PcmBuffer.hpp"

#include <memory>
#include <optional>
#include <vector>

struct soxr;

namespace lirva {

/// Converts buffers of one format into another: sample type, channel count
/// and sample rate. The resampler keeps its state from one buffer to the
/// next, as for one continuous stream that never ends.
class AudioConverter {
public:
    /// Room an output buffer has beyond the exact converted length.
    static constexpr quint32 extraOutputFrames = 32;

    /// None when either format is not valid or no resampler can be made.
    static std::unique_ptr<AudioConverter> make(const PcmFormat& input, const PcmFormat& output);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    const PcmFormat& inputFormat() const { return m_input; }
    const PcmFormat& outputFormat() const { return m_output; }

    /// The buffer in the output format, with `outputCapacity` frames of room.
    /// None when the buffer is of another format, the conversion fails or
    /// no frame comes out yet.
    std::shared_ptr<PcmBuffer> convert(const PcmBuffer& buffer);

    /// The frames a converted buffer has room for: the ceiling of `frames`
    /// × `toRate` ÷ `fromRate`, plus `extraOutputFrames`. None when that
    /// does not fit in 32 bits.
    static std::optional<quint32> outputCapacity(quint32 frames, double fromRate, double toRate);

private:
    AudioConverter(const PcmFormat& input, const PcmFormat& output);

    PcmFormat m_input;
    PcmFormat m_output;
    soxr* m_resampler = nullptr;
    std::vector<float> m_inputSamples;
    std::vector<float> m_mixedSamples;
    std::vector<float> m_outputSamples;
};

}  // namespace lirva
