#pragma once

namespace lirva {

/// Whether meeting notes may use the microphone, or capture the system's
/// audio. `noAudioServer`: no audio server answered the last check, so
/// neither can be known; it is checked again when the server is back.
enum class MeetingPermissionState { notDetermined, granted, denied, noAudioServer };

}  // namespace lirva
