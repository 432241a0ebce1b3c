#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace lirva {

/// Who spoke a stretch of a meeting; stored as its raw string.
enum class MeetingSpeaker {
    me,    ///< the user, through the microphone
    them,  ///< everyone else on the call
};

QString rawValue(MeetingSpeaker speaker);
/// Exactly "me" or "them"; any other string gives no speaker.
std::optional<MeetingSpeaker> meetingSpeakerFromRawValue(const QString& rawValue);

/// One transcribed stretch of speech. Times are seconds from the start of
/// the recording.
struct TranscriptSegment {
    MeetingSpeaker speaker = MeetingSpeaker::me;
    double start = 0;
    double end = 0;
    QString text;

    /// Texts compare by canonical equivalence, numbers as numbers.
    friend bool operator==(const TranscriptSegment& a, const TranscriptSegment& b);
};

size_t qHash(const TranscriptSegment& segment, size_t seed = 0);

namespace detail {
/// Hashes a number so that values that compare equal hash alike (0 and -0).
size_t hashNumber(double value, size_t seed);
}  // namespace detail

}  // namespace lirva
