/*
 * Keeps one record open for the session the timer is working on and turns each snapshot into
 * writes on it. The open record comes from currentSnapshot at launch or is created by the first
 * save that is not idle. It is let go when the session completes or is reset, so the next start
 * gets a fresh record. currentSnapshot therefore has to run before the first save, or a session
 * left from an earlier run would get a second record beside it.
 */
#include "Focus/FocusSessionStore.hpp"

namespace lirva {

QString FocusSessionDeletionError::description() const
{
    // A full disk is the one failure with advice of its own; other errors share the general
    // sentence.
    if (underlying.wantOfRoom) {
        return QStringLiteral("The disk is full. Lirva could not delete that session. Free some space and try again.");
    }
    return QStringLiteral("Lirva could not delete that session. Try again.");
}

FocusSessionStore::FocusSessionStore(ModelContext& modelContext, WallClock now)
    : m_modelContext(modelContext)
    , m_now(std::move(now))
{
}

std::optional<FocusTimerSnapshot> FocusSessionStore::currentSnapshot()
{
    auto current = m_modelContext.fetch<FocusSession>(
        {Predicate::equal(QStringLiteral("isCurrent"), true), {{QStringLiteral("updatedAt"), false}}, {}});
    if (!current || current->empty()) {
        return std::nullopt;
    }
    m_currentSession = current->front();
    return m_currentSession->snapshot();
}

void FocusSessionStore::save(const FocusTimerSnapshot& snapshot)
{
    const QDateTime now = m_now();
    if (snapshot.state == TimerState::idle) {
        resetCurrentSession(now);
        return;
    }
    if (!m_currentSession) {
        auto record = std::make_shared<FocusSession>();
        record->startDate = snapshot.startDate.value_or(now);
        record->updatedAt = now;
        m_modelContext.insert(record);
        m_currentSession = record;
    }
    FocusSession& record = *m_currentSession;
    record.name = snapshot.sessionName;
    record.selectedDuration = snapshot.isCustom ? QStringLiteral("custom") : QStringLiteral("preset");
    record.selectedDurationSeconds = snapshot.selectedDurationSeconds;
    record.customMinutes = snapshot.customMinutes;
    record.selectedMinutes = snapshot.selectedMinutes;
    // A snapshot without a start date leaves the record's earlier one in place.
    if (snapshot.startDate) {
        record.startDate = *snapshot.startDate;
    }
    record.endDate = snapshot.endDate;
    record.pausedRemainingSeconds = snapshot.remainingSeconds;
    record.state = rawValue(snapshot.state);
    record.completionDate = snapshot.completionDate;
    record.updatedAt = now;
    // A completed session stops being current here, which is what lets remove accept it later.
    record.isCurrent = snapshot.state == TimerState::running || snapshot.state == TimerState::paused;

    if (snapshot.state == TimerState::completed) {
        m_currentSession.reset();
    }
    // The timer's own writes fail silently; the change stays pending.
    (void)m_modelContext.save();
}

void FocusSessionStore::resetCurrentSession(const QDateTime& now)
{
    // Resetting a timer that has no open record retires nothing and saves nothing.
    if (!m_currentSession) {
        return;
    }
    FocusSession& record = *m_currentSession;
    record.state = rawValue(TimerState::idle);
    record.endDate.reset();
    record.resetDate = now;
    record.updatedAt = now;
    record.isCurrent = false;
    m_currentSession.reset();
    (void)m_modelContext.save();
}

tl::expected<void, FocusSessionDeletionError> FocusSessionStore::remove(const std::shared_ptr<FocusSession>& session)
{
    // A null or current session is passed over quietly: the caller gets success and nothing is
    // deleted.
    if (!session || session->isCurrent) {
        return {};
    }
    m_modelContext.remove(session);
    auto saved = m_modelContext.save();
    if (!saved) {
        // Without the rollback the deletion would stay pending and go through with the timer's
        // next save.
        m_modelContext.rollback();
        return tl::unexpected(FocusSessionDeletionError{saved.error()});
    }
    return {};
}

}  // namespace lirva
