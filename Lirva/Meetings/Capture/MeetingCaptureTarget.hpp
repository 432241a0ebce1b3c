#pragma once

#include "Meetings/CallApp.hpp"

#include <optional>

namespace lirva {

/// What the far side's capture listens to: one call application's
/// processes, or, without an application, all audio the system plays.
struct MeetingCaptureTarget {
    std::optional<CallApp> callApp;

    static MeetingCaptureTarget systemAudio() { return {}; }
    static MeetingCaptureTarget of(CallApp app) { return {std::move(app)}; }
    bool isSystemAudio() const { return !callApp.has_value(); }

    bool operator==(const MeetingCaptureTarget&) const = default;
};

}  // namespace lirva
