#pragma once

#include <QString>
#include <QStringList>

namespace lirva::test {

/// Speech for tests of transcription: `sentences` spoken by espeak-ng in US
/// English, one after the other with `pauseSeconds` of silence between and
/// after them, written by `sox -D` (no dither, so the same bytes every run)
/// as `path` in the format its extension names, at `sampleRate`, with
/// `channels` channels of `encoding` ("signed-integer" with 16 bits, or
/// "floating-point" with 32). Synthetic speech transcribes poorly: assert
/// structure and timing, never words. `trailingSeconds` of silence follow the
/// last sentence; a negative value takes `pauseSeconds`. Returns an error
/// text, empty on success.
QString writeSpokenAudio(const QString& path, const QStringList& sentences, int sampleRate, int channels = 1,
                         const QString& encoding = QStringLiteral("signed-integer"), double pauseSeconds = 1.0,
                         double trailingSeconds = -1);

/// The length of an audio file in seconds; 0 when it cannot be read.
double audioFileSeconds(const QString& path);

}  // namespace lirva::test
