#pragma once

#include "App/MainThreadTask.hpp"
#include "Session/SystemEventsObserving.hpp"

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

namespace lirva {

class AppPreferences;
class AppleMusicController;

/// When Apple Music is read: at once on demand, and every polling interval
/// while it matters, that is while Apple Music is enabled, its player runs,
/// no capture is open and either no focus session is active or the notch's
/// media tab is open. Follows the player starting and quitting, and carries
/// Apple Music's switch.
///
/// Main thread only. The poll loop runs only once the application has
/// started, and dies with this object.
class AppleMusicPollingController : public QObject {
    Q_OBJECT

public:
    /// What the polling works with; every callback must be set.
    struct Collaborators {
        const AppPreferences& preferences;
        AppleMusicController& appleMusic;
        /// A quick capture is open, in the notch or in the main window.
        std::function<bool()> isCaptureOpen;
        /// A focus session runs or is paused.
        std::function<bool()> isFocusActive;
        /// The expanded notch shows its media tab.
        std::function<bool()> isMediaTabShown;
        /// What the notch shows may have changed.
        std::function<void()> refreshNotchPresentation;
    };

    AppleMusicPollingController(Collaborators collaborators, std::uint64_t intervalNanoseconds,
                                QObject* parent = nullptr);

    std::uint64_t intervalNanoseconds() const { return m_intervalNanoseconds; }
    bool isPolling() const { return m_pollingTask.isPending(); }

    /// Apple Music deserves attention now.
    bool shouldObserve() const;
    /// The poll loop should run.
    bool shouldPoll() const;

    /// The application has started: from now on the loop may run.
    void start();
    /// Brings the poll loop in line with the rules, reading Apple Music at
    /// once with `refreshNow`.
    void update(bool refreshNow);
    /// Ends the poll loop until the next update.
    void stop();

    /// Follows the player starting and quitting; installs once.
    void installWorkspaceObservers();
    void handleApplicationLaunched();
    void handleApplicationTerminated();

    /// Apple Music's switch: on reads the player at once, showing the busy
    /// indicator; off ends the loop and forgets what was read.
    void setAppleMusicEnabled(bool enabled);

private:
    void schedulePoll();

    Collaborators m_collaborators;
    std::uint64_t m_intervalNanoseconds = 0;
    bool m_didStart = false;
    MainThreadTask m_pollingTask;
    std::vector<ObserverToken> m_workspaceObserverTokens;
};

}  // namespace lirva
