/*
 * Turns one PCM buffer at a time into another format by passing it through interleaved float
 * samples. Each buffer is read as floats, remixed to the output channel count, resampled if the
 * rates differ, and written out in the output sample type. The scratch vectors and the resampler
 * belong to the converter and are reused from call to call, so buffers must come in stream order
 * and from one thread at a time.
 */
#include "Meetings/Capture/AudioConverter.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace lirva {

namespace {

void readAsFloat(const PcmBuffer& buffer, std::vector<float>& samples)
{
    const std::size_t count = std::size_t(buffer.frameLength()) * std::size_t(buffer.format().channelCount);
    samples.resize(count);
    if (buffer.format().sampleType == SampleType::float32) {
        std::copy_n(buffer.floatSamples(), count, samples.begin());
        return;
    }
    const qint16* source = buffer.int16Samples();
    for (std::size_t i = 0; i < count; ++i) {
        // Maps the 16-bit range onto -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives
        // 0.5.
        samples[i] = float(source[i]) / 32768.0f;
    }
}

/// Interleaved frames of `from` channels as `to` channels: many to one
/// averages, one to many repeats, otherwise channels keep their place and
/// extra ones repeat the first ones.
void remix(const std::vector<float>& in, int from, std::vector<float>& out, int to)
{
    const std::size_t frames = in.size() / std::size_t(from);
    out.resize(frames * std::size_t(to));
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float* source = in.data() + frame * std::size_t(from);
        float* target = out.data() + frame * std::size_t(to);
        if (to == 1) {
            float sum = 0;
            for (int c = 0; c < from; ++c) {
                sum += source[c];
            }
            target[0] = sum / float(from);
            continue;
        }
        for (int c = 0; c < to; ++c) {
            // The remainder wraps round the input channels: 2 to 4 gives 0, 1, 0, 1, while 6 to 2
            // keeps channels 0 and 1 and drops the rest.
            target[c] = source[c % from];
        }
    }
}

}  // namespace

AudioConverter::AudioConverter(const PcmFormat& input, const PcmFormat& output)
    : m_input(input)
    , m_output(output)
{
}

AudioConverter::~AudioConverter()
{
    if (m_resampler != nullptr) {
        soxr_delete(m_resampler);
    }
}

std::unique_ptr<AudioConverter> AudioConverter::make(const PcmFormat& input, const PcmFormat& output)
{
    if (!input.isValid() || !output.isValid()) {
        return nullptr;
    }
    std::unique_ptr<AudioConverter> converter(new AudioConverter(input, output));
    if (input.sampleRate != output.sampleRate) {
        soxr_error_t error = nullptr;
        // Takes the output's channel count because convert() remixes before it resamples. With no
        // specs given, soxr works on interleaved floats, which is what the scratch vectors hold.
        converter->m_resampler =
            soxr_create(input.sampleRate, output.sampleRate, unsigned(output.channelCount), &error, nullptr, nullptr,
                        nullptr);
        if (error != nullptr || converter->m_resampler == nullptr) {
            return nullptr;
        }
    }
    return converter;
}

std::optional<quint32> AudioConverter::outputCapacity(quint32 frames, double fromRate, double toRate)
{
    // Written as negated comparisons so that a NaN rate is refused too.
    if (!(fromRate > 0) || !(toRate > 0)) {
        return std::nullopt;
    }
    // For example, 480 frames from 48000 to 16000 Hz give 160 + 32 = 192.
    const double capacity = std::ceil(double(frames) * toRate / fromRate) + extraOutputFrames;
    // Checked before the cast, since converting a double too large for 32 bits is undefined.
    if (!(capacity <= 4294967295.0)) {
        return std::nullopt;
    }
    return quint32(capacity);
}

std::shared_ptr<PcmBuffer> AudioConverter::convert(const PcmBuffer& buffer)
{
    if (buffer.format() != m_input || buffer.frameLength() == 0) {
        return nullptr;
    }
    const auto capacity = outputCapacity(buffer.frameLength(), m_input.sampleRate, m_output.sampleRate);
    if (!capacity) {
        return nullptr;
    }
    auto output = PcmBuffer::make(m_output, *capacity);
    if (!output) {
        return nullptr;
    }

    readAsFloat(buffer, m_inputSamples);
    remix(m_inputSamples, m_input.channelCount, m_mixedSamples, m_output.channelCount);
    const auto channels = std::size_t(m_output.channelCount);
    std::size_t frames = m_mixedSamples.size() / channels;
    // With equal rates the remixed samples are the result, and no resampling step runs.
    const std::vector<float>* converted = &m_mixedSamples;
    if (m_resampler != nullptr) {
        m_outputSamples.resize(std::size_t(*capacity) * channels);
        std::size_t consumed = 0;
        std::size_t produced = 0;
        if (soxr_process(m_resampler, m_mixedSamples.data(), frames, &consumed, m_outputSamples.data(), *capacity,
                         &produced)
            != nullptr) {
            return nullptr;
        }
        frames = produced;
        converted = &m_outputSamples;
    }
    frames = std::min<std::size_t>(frames, *capacity);
    // The resampler may hold back its first input; those frames stay in its state and come out
    // with later buffers.
    if (frames == 0) {
        return nullptr;
    }
    output->setFrameLength(quint32(frames));
    const std::size_t count = frames * channels;
    if (m_output.sampleType == SampleType::float32) {
        std::copy_n(converted->data(), count, output->floatSamples());
    } else {
        qint16* target = output->int16Samples();
        for (std::size_t i = 0; i < count; ++i) {
            // Resampling can overshoot full scale, so 1.2 is clamped to 1.0 and becomes 32767;
            // unclamped, it would not fit in 16 bits.
            const float scaled = std::round(std::clamp((*converted)[i], -1.0f, 1.0f) * 32767.0f);
            target[i] = qint16(scaled);
        }
    }
    return output;
}

}  // namespace lirva
