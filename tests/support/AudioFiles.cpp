/*
 * Reads and writes sound files through libsndfile and finds where the sound in them lies.
 * `readAudioFile` loads a whole file as interleaved floats, which `soundSpans` cuts into windows
 * of a hundredth of a second and joins into stretches of sound. `soundOnsets` is the same search
 * reduced to the starts, so the two cannot disagree.
 */
#include "AudioFiles.hpp"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lirva::test {

float AudioFileContents::peak() const
{
    float peak = 0;
    for (const float sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

std::vector<double> soundOnsets(const AudioFileContents& contents, double quietSeconds, float threshold)
{
    std::vector<double> onsets;
    for (const SoundSpan& span : soundSpans(contents, quietSeconds, threshold)) {
        onsets.push_back(span.start);
    }
    return onsets;
}

std::vector<SoundSpan> soundSpans(const AudioFileContents& contents, double quietSeconds, float threshold)
{
    std::vector<SoundSpan> spans;
    if (contents.sampleRate <= 0 || contents.channels <= 0) {
        return spans;
    }
    // Counted in samples over all channels, so a window holds whole frames: 48000 Hz in stereo
    // gives 480 * 2 = 960.
    const auto window = std::size_t(contents.sampleRate / 100) * std::size_t(contents.channels);
    const double windowSeconds = 0.01;
    // Turns an index into the interleaved samples into a time: sample 960 in stereo at 48000 Hz is
    // frame 480, or 0.01 s.
    const auto secondsAt = [&](std::size_t sample) {
        return double(sample / std::size_t(contents.channels)) / contents.sampleRate;
    };
    // Starts as if enough quiet had passed, so sound in the very first window opens a span. It
    // also means a span exists before `spans.back()` is used.
    double quiet = quietSeconds;
    for (std::size_t start = 0; start < contents.samples.size(); start += window) {
        const std::size_t end = std::min(start + window, contents.samples.size());
        const bool loud = std::any_of(contents.samples.begin() + std::ptrdiff_t(start),
                                      contents.samples.begin() + std::ptrdiff_t(end),
                                      [threshold](float sample) { return std::abs(sample) > threshold; });
        if (loud) {
            if (quiet >= quietSeconds) {
                spans.push_back({secondsAt(start), secondsAt(end)});
            } else {
                // The pause was too short to part two sounds: with a limit of 1 s, a gap of 0.3 s
                // ends up inside the span.
                spans.back().end = secondsAt(end);
            }
            quiet = 0;
        } else {
            quiet += windowSeconds;
        }
    }
    return spans;
}

std::optional<AudioFileContents> readAudioFile(const QString& path)
{
    // Zeroed because libsndfile wants `format` to be 0 when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        return std::nullopt;
    }
    AudioFileContents contents;
    contents.sampleRate = info.samplerate;
    contents.channels = info.channels;
    contents.format = info.format;
    contents.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, contents.samples.data(), info.frames);
    sf_close(file);
    // Cuts off what was not filled when fewer frames came than the header promised, which would
    // otherwise read as silence.
    contents.samples.resize(static_cast<std::size_t>(read) * static_cast<std::size_t>(info.channels));
    return contents;
}

bool writeToneFile(const QString& path, int sampleRate, double seconds, double frequency)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    std::vector<float> samples(static_cast<std::size_t>(seconds * sampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate));
    }
    const auto frames = sf_count_t(samples.size());
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    // The close comes first in the condition, so the file is closed even after a short write.
    return sf_close(file) == 0 && written;
}

}  // namespace lirva::test
