#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace lirva::test {

/// An audio file read back: its format as the file states it, and its
/// samples as floats (interleaved).
struct AudioFileContents {
    int sampleRate = 0;
    int channels = 0;
    /// The file's libsndfile format code (container | encoding).
    int format = 0;
    std::vector<float> samples;

    long long frames() const { return channels > 0 ? static_cast<long long>(samples.size()) / channels : 0; }
    /// The largest absolute sample value.
    float peak() const;
};

std::optional<AudioFileContents> readAudioFile(const QString& path);

/// Where sound starts after at least `quietSeconds` of quiet (or at the
/// start), in seconds: the first 10 ms window whose peak passes `threshold`.
std::vector<double> soundOnsets(const AudioFileContents& contents, double quietSeconds = 1.0,
                                float threshold = 0.05f);

/// A stretch of sound, in seconds: from the start of its first loud 10 ms
/// window to the end of its last.
struct SoundSpan {
    double start = 0;
    double end = 0;
    double seconds() const { return end - start; }
};

/// The stretches of sound that at least `quietSeconds` of quiet part, in
/// order; each starts where `soundOnsets` finds an onset.
std::vector<SoundSpan> soundSpans(const AudioFileContents& contents, double quietSeconds = 1.0,
                                  float threshold = 0.05f);

/// Writes a 16-bit mono WAV file of a sine tone at half of full scale.
bool writeToneFile(const QString& path, int sampleRate, double seconds, double frequency);

}  // namespace lirva::test
