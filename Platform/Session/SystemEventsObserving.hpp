#pragma once

#include <functional>
#include <memory>

namespace lirva {

/// Keeps an observation alive; dropping it stops the observation.
using ObserverToken = std::shared_ptr<void>;

/// The computer waking and going to sleep, and this application becoming
/// the active one.
class SystemEventsObserving {
public:
    enum class Event { didWake, willSleep, didBecomeActive };

    virtual ~SystemEventsObserving() = default;
    /// Calls `handler` on the main thread each time `event` happens, for as
    /// long as the returned token is kept.
    virtual ObserverToken observe(Event event, std::function<void()> handler) = 0;
};

/// Events that never happen.
class SilentSystemEvents : public SystemEventsObserving {
public:
    ObserverToken observe(Event, std::function<void()>) override { return std::make_shared<int>(0); }
};

}  // namespace lirva
