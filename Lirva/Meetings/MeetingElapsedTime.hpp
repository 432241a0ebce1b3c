#pragma once

#include <QString>

namespace lirva {

/// Elapsed time of a recording: "%02d:%02d" below an hour, "%d:%02d:%02d"
/// from an hour on. Seconds are truncated toward zero; anything below 1, and
/// a value that is not a finite number, counts as 0.
QString formatMeetingElapsedTime(double seconds);

}  // namespace lirva
