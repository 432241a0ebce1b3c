#pragma once

#include <functional>

namespace lirva {

/// What the system answers when asked whether Lirva may capture audio input.
/// `noAudioServer`: no audio server answered, so it cannot say.
enum class CaptureAuthorizationStatus { notDetermined, restricted, denied, authorized, noAudioServer };

/// The system's authorisation to capture audio input, as it stands. Read on
/// the main thread; asks the user nothing and never waits.
class CaptureDeviceAuthorizing {
public:
    virtual ~CaptureDeviceAuthorizing() = default;

    /// The latest status known; may look again in the background, and then
    /// calls `onChange` when the status changed.
    virtual CaptureAuthorizationStatus audioAuthorizationStatus() const = 0;

    /// Called on the main thread when a status read earlier is out of date.
    std::function<void()> onChange;
};

}  // namespace lirva
