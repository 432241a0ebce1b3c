#pragma once

#include "Meetings/CallApp.hpp"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

namespace lirva {

inline size_t qHash(const CallApp& app, size_t seed = 0)
{
    return qHashMulti(seed, app.bundleIdentifier, app.displayName, app.processIdentifier);
}

/// What the call detector reports: the complete set of watched call
/// applications whose processes use audio input now.
struct CallDetectionEvent {
    QSet<CallApp> activeCallApps;

    bool operator==(const CallDetectionEvent&) const = default;
};

/// Tells which watched call applications use audio input. Lives on the main
/// thread; `onEvent` runs there, synchronously, whenever the set changes.
class CallDetecting {
public:
    virtual ~CallDetecting() = default;

    /// Receives every change of the active set; set by the owner before start.
    std::function<void(const CallDetectionEvent&)> onEvent;

    /// Begins watching these bundle identifiers, replacing earlier watching.
    /// May report before it returns.
    virtual void startMonitoring(const QSet<QString>& bundleIDs) = 0;
    /// Ends all watching; reports nothing.
    virtual void stopMonitoring() = 0;
};

}  // namespace lirva
