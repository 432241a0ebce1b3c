#pragma once

#include <functional>

namespace lirva {

/// The system service behind the global hot key: an event handler that
/// receives presses of grabbed keys, and the grab of the one combination.
/// Status codes are 0 for success, otherwise the service's own code.
class HotKeyGrabbing {
public:
    virtual ~HotKeyGrabbing() = default;

    /// Starts receiving presses; `pressed` is called on the main thread for
    /// each press of the grabbed combination, after the handler has returned.
    virtual int installHandler(std::function<void()> pressed) = 0;
    virtual void removeHandler() = 0;

    /// Grabs the quick-capture combination.
    virtual int registerHotKey() = 0;
    virtual void unregisterHotKey() = 0;
};

}  // namespace lirva
