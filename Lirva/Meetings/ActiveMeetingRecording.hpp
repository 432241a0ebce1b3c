#pragma once

#include "Meetings/CallApp.hpp"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace lirva {

/// The running recording as the interface sees it.
struct ActiveMeetingRecording {
    QUuid meetingID;
    QDateTime startedAt;
    /// Whose audio is captured; none means all system audio.
    std::optional<CallApp> sourceApp;
    bool autoStops = false;
    qint64 jotCount = 0;

    bool operator==(const ActiveMeetingRecording&) const = default;
};

}  // namespace lirva
