#pragma once

namespace lirva {

/// Whether meeting notes may use the microphone, or capture the system's audio.
enum class MeetingPermissionState { notDetermined, granted, denied };

}  // namespace lirva
