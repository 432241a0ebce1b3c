#pragma once

#include "App/FocusCompletionNotifying.hpp"
#include "App/MainThreadTask.hpp"
#include "App/WallClock.hpp"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lirva {

class AppPreferences;
class FocusSession;
class FocusSessionStore;
class FocusTimerModel;
class ModelContext;

/// The focus actions of the application: starting, pausing, resuming,
/// lengthening and ending a session, the one-second tick while it runs, the
/// completion notification kept in step with the session, the settings of
/// its length and the deletion of past sessions.
///
/// Main thread only. Its tick and the notifier's late answers do nothing
/// once it is gone.
class FocusController : public QObject {
    Q_OBJECT

public:
    /// What the focus actions work with; every callback must be set.
    struct Collaborators {
        FocusTimerModel& timer;
        AppPreferences& preferences;
        FocusCompletionNotifying& completionNotifier;
        WallClock now;
        /// The expanded notch closes its tab, and the focus setup gives up
        /// its autofocus.
        std::function<void()> closeNotchTabs;
        /// No text field of the notch holds the keyboard any more.
        std::function<void()> endTextEntry;
        /// Brings Apple Music's poll loop in line, reading it at once with true.
        std::function<void(bool refreshNow)> updateAppleMusicPolling;
        /// What the notch shows may have changed.
        std::function<void()> refreshNotchPresentation;
        /// The application that was in front before the notch took the
        /// keyboard gets it back.
        std::function<void()> giveKeyboardBack;
    };

    explicit FocusController(Collaborators collaborators, QObject* parent = nullptr);

    /// A session of `timer` runs or is paused.
    static bool isSessionActive(const FocusTimerModel& timer);
    /// The remaining time of `timer` as minutes and seconds; minutes do not wrap.
    static QString remainingTimeText(const FocusTimerModel& timer);

    bool isActive() const;
    bool isTickRunning() const { return m_tickTask.isPending(); }
    CompletionNotificationState completionNotificationState() const { return m_completionNotificationState; }
    const std::optional<QString>& historyErrorMessage() const { return m_historyErrorMessage; }
    /// The store of the sessions, once one is attached.
    FocusSessionStore* sessionStore() const { return m_sessionStore.get(); }

    /// A new session store on the context, attached to the timer, which
    /// restores the current session.
    void attachStore(ModelContext& modelContext);
    /// The timer takes the default length and the presets of the settings.
    void applyPreferences();
    void setDefaultMinutes(qint64 minutes);
    /// Replaces the preset at `position` (0, 1 or 2); the default follows a
    /// preset it equalled.
    void updatePreset(qint64 minutes, int position);

    void start(const QDateTime& now);
    void pause(const QDateTime& now);
    void resume(const QDateTime& now);
    void addTime(qint64 seconds, const QDateTime& now);
    void end();
    void deleteSession(const std::shared_ptr<FocusSession>& session);
    void clearHistoryErrorMessage();

    /// Ticks the timer at `now` and brings the tick, the poll loop and the
    /// notch along: the poll loop reads at once when a session ended.
    void tick(const QDateTime& now);
    /// Catches up with the wall clock (after a wake, say): ticks, keeps the
    /// notification in step and reads Apple Music at once.
    void refreshState(const QDateTime& now);
    void updateTickTask();

    void scheduleCompletionNotificationIfNeeded();
    void refreshCompletionNotificationState();
    void setCompletionNotificationsEnabled(bool enabled);

signals:
    void completionNotificationStateChanged();
    void historyErrorMessageChanged();

private:
    void scheduleTick();
    void setCompletionNotificationState(CompletionNotificationState value);
    void setHistoryErrorMessage(const std::optional<QString>& value);

    Collaborators m_collaborators;
    std::shared_ptr<FocusSessionStore> m_sessionStore;
    MainThreadTask m_tickTask;
    CompletionNotificationState m_completionNotificationState = CompletionNotificationState::disabled;
    /// Numbers each completion scheduling; a late answer to an older one is ignored.
    quint64 m_completionScheduleGeneration = 0;
    std::optional<QString> m_historyErrorMessage;
};

}  // namespace lirva
