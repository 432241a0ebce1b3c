#pragma once

namespace lirva {

/// What the system answers when asked whether Lirva may capture audio input.
enum class CaptureAuthorizationStatus { notDetermined, restricted, denied, authorized };

/// The system's authorisation to capture audio input, as it stands. Read on
/// the main thread; asks the user nothing.
class CaptureDeviceAuthorizing {
public:
    virtual ~CaptureDeviceAuthorizing() = default;

    /// Read afresh on every call.
    virtual CaptureAuthorizationStatus audioAuthorizationStatus() const = 0;
};

}  // namespace lirva
