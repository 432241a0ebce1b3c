/*
 * Drives a focus session by changing the timer first and then bringing everything that depends on
 * it into line: the one-second tick, the completion notification, the music polling and the notch.
 * The later steps read the timer's new state, so that order matters. Notification scheduling is
 * asynchronous, and its answer is checked against the current session before it counts. Settings
 * are written to the preferences first and handed to the timer as read back from there.
 */
#include "App/FocusController.hpp"

#include "App/AppPreferences.hpp"
#include "App/ObservedValue.hpp"
#include "Focus/FocusSessionStore.hpp"
#include "Focus/FocusTimerModel.hpp"

#include <QPointer>

#include <algorithm>

namespace lirva {

// Nothing starts here: the tick waits for a running session and the notification state stays
// disabled until it is refreshed or switched on. The timer, preferences and notifier are held by
// reference and must outlive the controller.
FocusController::FocusController(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
}

// Paused counts as active, so a pause is not taken for the end of a session when the tick decides
// whether to read the music at once.
bool FocusController::isSessionActive(const FocusTimerModel& timer)
{
    const TimerState state = timer.state();
    return state == TimerState::running || state == TimerState::paused;
}

QString FocusController::remainingTimeText(const FocusTimerModel& timer)
{
    // A negative remainder shows as 00:00, and 3,725 seconds show as 62:05.
    const qint64 seconds = std::max<qint64>(timer.remainingSeconds(), 0);
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

bool FocusController::isActive() const
{
    return isSessionActive(m_collaborators.timer);
}

void FocusController::setCompletionNotificationState(CompletionNotificationState value)
{
    setObserved(this, m_completionNotificationState, value, &FocusController::completionNotificationStateChanged);
}

void FocusController::setHistoryErrorMessage(const std::optional<QString>& value)
{
    setObserved(this, m_historyErrorMessage, value, &FocusController::historyErrorMessageChanged);
}

void FocusController::attachStore(ModelContext& modelContext)
{
    m_sessionStore = std::make_shared<FocusSessionStore>(modelContext, m_collaborators.now);
    m_collaborators.timer.attach(m_sessionStore, m_collaborators.now());
}

void FocusController::applyPreferences()
{
    const AppPreferences& preferences = m_collaborators.preferences;
    m_collaborators.timer.configure(preferences.defaultFocusMinutes(), preferences.focusPresetMinutes());
}

void FocusController::setDefaultMinutes(qint64 minutes)
{
    m_collaborators.preferences.setDefaultFocusMinutes(minutes);
    // The timer is given what the preferences now hold, not the raw argument, so both work with
    // the same value.
    applyPreferences();
}

void FocusController::updatePreset(qint64 minutes, int position)
{
    AppPreferences& preferences = m_collaborators.preferences;
    QList<qint64> presets = preferences.focusPresetMinutes();
    if (position < 0 || position >= presets.size()) {
        return;
    }
    // The old value is kept because the default is compared with it after the write. With presets
    // 15, 25, 50 and a default of 25, changing position 1 to 30 makes the default 30 too; changing
    // position 0 leaves it at 25.
    const qint64 previous = presets[position];
    presets[position] = minutes;
    preferences.setFocusPresetMinutes(presets);
    // Read back after the write, so the default and the timer get the stored form of the presets,
    // not the one passed in.
    const QList<qint64>& normalized = preferences.focusPresetMinutes();
    if (previous == preferences.defaultFocusMinutes()) {
        preferences.setDefaultFocusMinutes(normalized.value(position));
    }
    m_collaborators.timer.setPresetMinutes(normalized);
}

void FocusController::start(const QDateTime& now)
{
    // The timer starts first: the tick and the notification both depend on its running state and
    // end date. The keyboard is given back last, after the tabs are closed and text entry has
    // ended.
    m_collaborators.timer.start(now);
    m_collaborators.closeNotchTabs();
    m_collaborators.endTextEntry();
    updateTickTask();
    scheduleCompletionNotificationIfNeeded();
    m_collaborators.updateAppleMusicPolling(false);
    m_collaborators.refreshNotchPresentation();
    m_collaborators.giveKeyboardBack();
}

void FocusController::pause(const QDateTime& now)
{
    m_collaborators.timer.pause(now);
    updateTickTask();
    // Only a timer that really is paused loses its notification; in any other state the pending
    // one is left alone.
    if (m_collaborators.timer.state() == TimerState::paused) {
        m_collaborators.completionNotifier.cancel();
    }
    m_collaborators.refreshNotchPresentation();
}

void FocusController::resume(const QDateTime& now)
{
    m_collaborators.timer.resume(now);
    updateTickTask();
    // Schedules again what pause() withdrew, for the end date the timer has now.
    scheduleCompletionNotificationIfNeeded();
    m_collaborators.refreshNotchPresentation();
}

void FocusController::addTime(qint64 seconds, const QDateTime& now)
{
    m_collaborators.timer.addTime(seconds, now);
    // While running, this replaces the pending notification with one for the current end. While
    // paused it does nothing, and resume() schedules later.
    scheduleCompletionNotificationIfNeeded();
    m_collaborators.refreshNotchPresentation();
}

void FocusController::end()
{
    m_collaborators.timer.reset();
    m_tickTask.cancel();
    m_collaborators.completionNotifier.cancel();
    m_collaborators.closeNotchTabs();
    m_collaborators.updateAppleMusicPolling(true);
    m_collaborators.refreshNotchPresentation();
}

void FocusController::deleteSession(const std::shared_ptr<FocusSession>& session)
{
    // Without a store nothing is deleted and an older error is simply cleared. A failed removal
    // returns early so that its message stays.
    if (m_sessionStore) {
        if (auto removed = m_sessionStore->remove(session); !removed) {
            setHistoryErrorMessage(removed.error().description());
            return;
        }
    }
    setHistoryErrorMessage(std::nullopt);
}

void FocusController::clearHistoryErrorMessage()
{
    setHistoryErrorMessage(std::nullopt);
}

void FocusController::updateTickTask()
{
    if (m_collaborators.timer.state() == TimerState::running) {
        // A pending tick is left to run out. Restarting it would put the next tick off by up to a
        // second each time this is called.
        if (!m_tickTask.isPending()) {
            scheduleTick();
        }
        return;
    }
    m_tickTask.cancel();
}

void FocusController::scheduleTick()
{
    QPointer<FocusController> weak(this);
    // Each run covers one second and arms the next itself, so the chain stops as soon as the timer
    // is no longer running.
    m_tickTask.start(std::chrono::seconds(1), [weak] {
        if (!weak) {
            return;
        }
        FocusTimerModel& timer = weak->m_collaborators.timer;
        // Taken before the tick, which may end the session. Only the step from active to inactive
        // asks for an immediate music read; an ordinary tick passes false.
        const bool wasActive = weak->isActive();
        timer.tick(weak->m_collaborators.now());
        // Keep ticking while the session runs; updateTickTask() would
        // otherwise see this task as still pending.
        if (timer.state() == TimerState::running) {
            weak->scheduleTick();
        } else {
            weak->m_tickTask.cancel();
        }
        weak->m_collaborators.updateAppleMusicPolling(wasActive && !weak->isActive());
        weak->m_collaborators.refreshNotchPresentation();
    });
}

void FocusController::tick(const QDateTime& now)
{
    const bool wasActive = isActive();
    m_collaborators.timer.tick(now);
    updateTickTask();
    m_collaborators.updateAppleMusicPolling(wasActive && !isActive());
    m_collaborators.refreshNotchPresentation();
}

void FocusController::refreshState(const QDateTime& now)
{
    tick(now);
    if (m_collaborators.timer.state() == TimerState::running) {
        // The notifier works with a delay counted from the moment of scheduling, so the delay is
        // worked out afresh after the clock has moved on.
        scheduleCompletionNotificationIfNeeded();
    }
    m_collaborators.updateAppleMusicPolling(true);
}

void FocusController::scheduleCompletionNotificationIfNeeded()
{
    const FocusTimerModel& timer = m_collaborators.timer;
    // All four conditions must hold. While permission is still being checked nothing is scheduled;
    // the permission answer calls this method again and makes up for it.
    if (!m_collaborators.preferences.completionNotificationsEnabled()
        || m_completionNotificationState != CompletionNotificationState::enabled
        || timer.state() != TimerState::running || !timer.endDate()) {
        return;
    }
    const QDateTime endDate = *timer.endDate();
    const QString name = timer.sessionName();
    // If start() takes number 1 and addTime() number 2 before the first answer arrives, a late
    // success for 1 stops at the comparison below and cannot cancel the request made for 2.
    const quint64 generation = ++m_completionScheduleGeneration;
    QPointer<FocusController> weak(this);
    m_collaborators.completionNotifier.schedule(endDate, name, [weak, endDate, generation](bool scheduled) {
        if (!weak) {
            return;
        }
        FocusController& self = *weak;
        const bool enabled = self.m_collaborators.preferences.completionNotificationsEnabled();
        if (!scheduled) {
            // An end that passed while scheduling is no sign of a missing permission.
            if (enabled && self.m_completionNotificationState != CompletionNotificationState::unavailable
                && endDate > self.m_collaborators.now()) {
                // This also blocks further scheduling until the permission is read or requested
                // again.
                self.setCompletionNotificationState(CompletionNotificationState::unavailable);
            }
            return;
        }
        // A newer scheduling has replaced this one; it decides.
        if (generation != self.m_completionScheduleGeneration) {
            return;
        }
        // The session may have paused, ended or moved, or the setting gone
        // off, while this was being scheduled.
        const FocusTimerModel& timer = self.m_collaborators.timer;
        // A session paused and resumed meanwhile is running again but may have another end date,
        // so the state alone is not enough. The request is withdrawn here because an earlier
        // cancel() may have come before it was added.
        const bool stillWanted = enabled && timer.state() == TimerState::running && timer.endDate() == endDate;
        if (!stillWanted) {
            self.m_collaborators.completionNotifier.cancel();
        }
    });
}

// Reads the permission without asking the user for it, which setCompletionNotificationsEnabled()
// does.
void FocusController::refreshCompletionNotificationState()
{
    if (!m_collaborators.preferences.completionNotificationsEnabled()) {
        setCompletionNotificationState(CompletionNotificationState::disabled);
        m_collaborators.completionNotifier.cancel();
        return;
    }
    setCompletionNotificationState(CompletionNotificationState::checking);
    QPointer<FocusController> weak(this);
    m_collaborators.completionNotifier.authorizationState([weak](CompletionNotificationState state) {
        // The setting may have gone off while the answer was on its way; the disabled state must
        // then stand.
        if (!weak || !weak->m_collaborators.preferences.completionNotificationsEnabled()) {
            return;
        }
        weak->setCompletionNotificationState(state);
        weak->scheduleCompletionNotificationIfNeeded();
    });
}

void FocusController::setCompletionNotificationsEnabled(bool enabled)
{
    // Stored before the request, since the answer and the scheduling both read the setting back.
    m_collaborators.preferences.setCompletionNotificationsEnabled(enabled);
    if (!enabled) {
        setCompletionNotificationState(CompletionNotificationState::disabled);
        m_collaborators.completionNotifier.cancel();
        return;
    }
    setCompletionNotificationState(CompletionNotificationState::checking);
    QPointer<FocusController> weak(this);
    m_collaborators.completionNotifier.requestAuthorization([weak](CompletionNotificationState state) {
        if (!weak || !weak->m_collaborators.preferences.completionNotificationsEnabled()) {
            return;
        }
        weak->setCompletionNotificationState(state);
        weak->scheduleCompletionNotificationIfNeeded();
    });
}

}  // namespace lirva
