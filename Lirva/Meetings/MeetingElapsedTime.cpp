#include "Meetings/MeetingElapsedTime.hpp"

#include <cmath>

namespace lirva {

QString formatMeetingElapsedTime(double seconds)
{
    // Anything larger than this is not a recording length; keep the
    // conversion defined.
    constexpr double longest = 9.0e15;
    qint64 whole = 0;
    if (std::isfinite(seconds) && seconds >= 1) {
        whole = static_cast<qint64>(std::min(seconds, longest));
    }
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 rest = whole % 60;
    if (whole < 3600) {
        return QString::asprintf("%02lld:%02lld", minutes, rest);
    }
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
}

}  // namespace lirva
