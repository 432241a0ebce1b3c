/*
 * Runs the focus timer as a state machine over idle, running, paused and completed. While a
 * session runs, its end date is the truth and the remaining seconds are derived from it by tick;
 * while it is paused there is no end date and the remaining seconds are the truth. Nothing here
 * schedules ticks: callers pass in the current date. Setup methods work only in idle or completed
 * and keep both counters as a preview of the selected length. Starting, pausing, resuming, adding
 * time, resetting and completing each end in persist, which hands a full snapshot to the store.
 */
#include "Focus/FocusTimerModel.hpp"

#include "App/AppPreferences.hpp"
#include "App/ObservedValue.hpp"
#include "Focus/FocusSessionStore.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace lirva {
namespace {

// Dates are kept within ±2^62 ms of the epoch (about 146 million years), so
// differences between two of them always fit in 64 bits.
constexpr qint64 farthestMilliseconds = qint64(1) << 62;

qint64 clampMinutes(qint64 minutes)
{
    return std::clamp(minutes, AppPreferences::minimumFocusMinutes, AppPreferences::maximumFocusMinutes);
}

/// Whole seconds from `now` to `end`, rounded up.
qint64 secondsLeft(const QDateTime& now, const QDateTime& end)
{
    const qint64 difference = end.toMSecsSinceEpoch() - now.toMSecsSinceEpoch();
    // The end has been reached or passed. tick just asks whether the result is below 1, so plain
    // truncation is enough: -1500 ms give -1.
    if (difference <= 0) {
        return difference / 1000;
    }
    // A begun second counts as a whole one: 1500 ms give 2 and 1 ms gives 1, so the count does not
    // show 0 before the end date.
    return difference / 1000 + (difference % 1000 != 0 ? 1 : 0);
}


}  // namespace

std::optional<qint64> parseCustomMinutes(const QString& text)
{
    // The pattern lets a sign through: "+45" gives 45, while "-5" matches here and is turned away
    // by the value test below. "45.5" does not match.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    // The pattern does not limit the number of digits, so `ok` catches values beyond 64 bits.
    if (!ok || value <= 0) {
        return std::nullopt;
    }
    return value;
}

QDateTime addSecondsSaturating(const QDateTime& date, qint64 seconds)
{
    qint64 milliseconds = 0;
    qint64 result = 0;
    // Either step can overflow: 10^16 seconds no longer fit once multiplied by 1000. The result
    // then lands on the limit in the direction of `seconds`.
    if (__builtin_mul_overflow(seconds, qint64(1000), &milliseconds)
        || __builtin_add_overflow(date.toMSecsSinceEpoch(), milliseconds, &result)) {
        result = seconds > 0 ? farthestMilliseconds : -farthestMilliseconds;
    }
    // Needed without an overflow too, since a sum can fit in 64 bits and still lie beyond 2^62.
    result = std::clamp(result, -farthestMilliseconds, farthestMilliseconds);
    return QDateTime::fromMSecsSinceEpoch(result, Qt::UTC);
}

FocusTimerModel::FocusTimerModel(QObject* parent)
    : QObject(parent)
{
}

FocusTimerModel::~FocusTimerModel() = default;

void FocusTimerModel::setSessionName(const QString& name)
{
    setObserved(this, m_sessionName, name, &FocusTimerModel::sessionNameChanged);
}

void FocusTimerModel::setCustomMinutes(const QString& text)
{
    setObserved(this, m_customMinutes, text, &FocusTimerModel::customMinutesChanged);
}

void FocusTimerModel::setState(TimerState value)
{
    setObserved(this, m_state, value, &FocusTimerModel::stateChanged);
}

void FocusTimerModel::setPresetMinutesValue(const QList<qint64>& value)
{
    setObserved(this, m_presetMinutes, value, &FocusTimerModel::presetMinutesChanged);
}

void FocusTimerModel::setSelection(const FocusDurationSelection& value)
{
    // Equality ignores the preset minutes of custom selections, so going from custom to custom
    // emits nothing.
    if (!(m_selection == value)) {
        m_selection = value;
        emit selectionChanged();
    }
}

void FocusTimerModel::setRemainingSeconds(qint64 value)
{
    setObserved(this, m_remainingSeconds, value, &FocusTimerModel::remainingSecondsChanged);
}

void FocusTimerModel::setSessionDurationSeconds(qint64 value)
{
    setObserved(this, m_sessionDurationSeconds, value, &FocusTimerModel::sessionDurationSecondsChanged);
}

void FocusTimerModel::setEndDate(const std::optional<QDateTime>& value)
{
    setObserved(this, m_endDate, value, &FocusTimerModel::endDateChanged);
}

void FocusTimerModel::setStartDate(const std::optional<QDateTime>& value)
{
    setObserved(this, m_startDate, value, &FocusTimerModel::startDateChanged);
}

void FocusTimerModel::setCompletionDate(const std::optional<QDateTime>& value)
{
    setObserved(this, m_completionDate, value, &FocusTimerModel::completionDateChanged);
}

std::optional<qint64> FocusTimerModel::selectedMinutes() const
{
    if (m_selection.isCustom) {
        return customMinutesValue();
    }
    return m_selection.presetMinutes;
}

std::optional<qint64> FocusTimerModel::selectedDurationSeconds() const
{
    const auto minutes = selectedMinutes();
    if (!minutes) {
        return std::nullopt;
    }
    qint64 seconds = 0;
    // Typed minutes may be as large as 64 bits allow, so the product can overflow. The selection
    // then has no length and start does nothing.
    if (__builtin_mul_overflow(*minutes, qint64(60), &seconds)) {
        return std::nullopt;
    }
    return seconds;
}

QString FocusTimerModel::sessionTitle() const
{
    const QString trimmed = m_sessionName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Focus session") : trimmed;
}

QString FocusTimerModel::compactTitle() const
{
    const QString trimmed = m_sessionName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Focus") : trimmed;
}

double FocusTimerModel::remainingFraction() const
{
    // The duration is 0 after a preview of an unusable custom text and must not be divided by.
    if (m_sessionDurationSeconds < 1) {
        return 0;
    }
    const double fraction = static_cast<double>(m_remainingSeconds) / static_cast<double>(m_sessionDurationSeconds);
    return std::clamp(fraction, 0.0, 1.0);
}

void FocusTimerModel::recomputePreview()
{
    setRemainingSeconds(selectedDurationSeconds().value_or(0));
    setSessionDurationSeconds(m_remainingSeconds);
}

void FocusTimerModel::configure(qint64 defaultMinutes, const QList<qint64>& presetMinutes)
{
    if (!isSetupEditable()) {
        return;
    }
    setPresetMinutes(presetMinutes);
    // Tested against the normalized list just stored, not against the argument. With presets 25,
    // 50 and 90, a default of 40 becomes the custom text "40", provided it lies within the limits.
    if (m_presetMinutes.contains(defaultMinutes)) {
        selectPreset(defaultMinutes);
        return;
    }
    setCustomMinutes(QString::number(clampMinutes(defaultMinutes)));
    setSelection(FocusDurationSelection::custom());
    recomputePreview();
}

void FocusTimerModel::setPresetMinutes(const QList<qint64>& minutes)
{
    // The list is replaced even during a session; the selection and the counters are touched only
    // while the setup is editable.
    setPresetMinutesValue(normalizedFocusPresetMinutes(minutes));
    if (!isSetupEditable()) {
        return;
    }
    // A selected preset that left the list lives on as custom minutes of the same length: with 25
    // selected and new presets 15 and 45, the text becomes "25" and the preview stays at 1500
    // seconds.
    if (!m_selection.isCustom && !m_presetMinutes.contains(m_selection.presetMinutes)) {
        setCustomMinutes(QString::number(m_selection.presetMinutes));
        setSelection(FocusDurationSelection::custom());
    }
    recomputePreview();
}

void FocusTimerModel::selectPreset(qint64 minutes)
{
    if (!isSetupEditable() || !m_presetMinutes.contains(minutes)) {
        return;
    }
    setSelection(FocusDurationSelection::preset(minutes));
    setRemainingSeconds(minutes * 60);
    setSessionDurationSeconds(m_remainingSeconds);
}

void FocusTimerModel::selectCustomDuration()
{
    if (!isSetupEditable()) {
        return;
    }
    setSelection(FocusDurationSelection::custom());
    recomputePreview();
}

void FocusTimerModel::adjustCustomMinutes(qint64 delta)
{
    if (!isSetupEditable()) {
        return;
    }
    // A text that does not parse counts as 30, so "abc" with a delta of 5 gives 35 before
    // clamping.
    const qint64 base = customMinutesValue().value_or(30);
    qint64 sum = 0;
    if (__builtin_add_overflow(base, delta, &sum)) {
        // Saturating in the direction of the delta lets the clamp below pick the matching limit
        // instead of working on a wrapped sum.
        sum = delta > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    setCustomMinutes(QString::number(clampMinutes(sum)));
    setSelection(FocusDurationSelection::custom());
    recomputePreview();
}

void FocusTimerModel::attach(std::shared_ptr<FocusSessionStore> store, const QDateTime& now)
{
    m_sessionStore = std::move(store);
    if (!m_sessionStore) {
        return;
    }
    if (auto snapshot = m_sessionStore->currentSnapshot()) {
        restore(*snapshot);
        // The stored remaining seconds date from the last write. Ticking at once measures a
        // running session against its end date: 1500 stored with the end 10 minutes away become
        // 600, and an end already passed completes the session.
        tick(now);
    }
}

void FocusTimerModel::restore(const FocusTimerSnapshot& snapshot)
{
    setSessionName(snapshot.sessionName);
    // A preset that is no longer offered comes back as custom minutes of the same length.
    if (!snapshot.isCustom && !m_presetMinutes.isEmpty() && m_presetMinutes.contains(snapshot.selectedMinutes)) {
        setSelection(FocusDurationSelection::preset(snapshot.selectedMinutes));
        setCustomMinutes(snapshot.customMinutes ? QString::number(*snapshot.customMinutes) : QString());
    } else {
        setSelection(FocusDurationSelection::custom());
        setCustomMinutes(QString::number(snapshot.selectedMinutes));
    }
    setRemainingSeconds(snapshot.remainingSeconds);
    // Taking the larger value keeps the total from falling below what is left: 1500 with 1800
    // remaining gives 1800.
    setSessionDurationSeconds(std::max(snapshot.selectedDurationSeconds, snapshot.remainingSeconds));
    setStartDate(snapshot.startDate);
    setEndDate(snapshot.endDate);
    setCompletionDate(snapshot.completionDate);
    setState(snapshot.state);
}

void FocusTimerModel::start(const QDateTime& now)
{
    const auto seconds = selectedDurationSeconds();
    if (!seconds) {
        return;
    }
    setRemainingSeconds(*seconds);
    setSessionDurationSeconds(*seconds);
    setStartDate(now);
    setCompletionDate(std::nullopt);
    setEndDate(addSecondsSaturating(now, *seconds));
    setState(TimerState::running);
    persist();
}

void FocusTimerModel::pause(const QDateTime& now)
{
    if (m_state != TimerState::running) {
        return;
    }
    // Brings the remaining seconds up to date before the end date is dropped, because resume has
    // just that number to work from.
    tick(now);
    if (m_state != TimerState::running) {
        // The tick completed the session and wrote it; there is nothing to pause.
        return;
    }
    setEndDate(std::nullopt);
    setState(TimerState::paused);
    persist();
}

void FocusTimerModel::resume(const QDateTime& now)
{
    if (m_state != TimerState::paused) {
        return;
    }
    // Time spent paused does not count: 1500 seconds begun at 10:00 and paused at 10:10 leave 900,
    // so a resume at 10:30 ends at 10:45.
    setEndDate(addSecondsSaturating(now, m_remainingSeconds));
    setState(TimerState::running);
    persist();
}

void FocusTimerModel::addTime(qint64 seconds, const QDateTime& now)
{
    qint64 remaining = 0;
    qint64 duration = 0;
    // `remaining` serves just to refuse an addition that would overflow; the value stored below is
    // worked out again after the tick.
    if (seconds < 1 || (m_state != TimerState::running && m_state != TimerState::paused)
        || __builtin_add_overflow(m_remainingSeconds, seconds, &remaining)) {
        return;
    }
    if (m_state == TimerState::running) {
        tick(now);
        // The tick may have completed the session, which is then not extended.
        if (m_state != TimerState::running || !m_endDate) {
            return;
        }
        // Moves the existing end rather than counting from `now`, so the part of a second already
        // begun is kept.
        setEndDate(addSecondsSaturating(*m_endDate, seconds));
    }
    if (__builtin_add_overflow(m_sessionDurationSeconds, seconds, &duration)) {
        duration = std::numeric_limits<qint64>::max();
    }
    // The total grows with the rest: 600 left of 1500 plus 300 gives 900 of 1800, a fraction of
    // 0.5.
    setRemainingSeconds(m_remainingSeconds + seconds);
    setSessionDurationSeconds(duration);
    persist();
}

void FocusTimerModel::reset()
{
    recomputePreview();
    setEndDate(std::nullopt);
    setStartDate(std::nullopt);
    setCompletionDate(std::nullopt);
    setState(TimerState::idle);
    // With the state idle, the store does not copy this snapshot; it retires its open record.
    persist();
}

void FocusTimerModel::tick(const QDateTime& now)
{
    if (m_state != TimerState::running || !m_endDate) {
        return;
    }
    const qint64 left = secondsLeft(now, *m_endDate);
    // The seconds are rounded up, so this holds once the end date is reached and not before.
    if (left < 1) {
        setRemainingSeconds(0);
        setEndDate(std::nullopt);
        setState(TimerState::completed);
        setCompletionDate(now);
        persist();
        return;
    }
    setRemainingSeconds(left);
}

void FocusTimerModel::load(const FocusSession& session)
{
    // Takes history records alone, and leaves a running or paused session undisturbed.
    if (session.isCurrent || !isSetupEditable()) {
        return;
    }
    setSessionName(session.name);
    const qint64 minutes = session.snapshot().selectedMinutes;
    if (m_presetMinutes.contains(minutes)) {
        selectPreset(minutes);
    } else {
        setCustomMinutes(QString::number(minutes));
        setSelection(FocusDurationSelection::custom());
        qint64 seconds = 0;
        if (__builtin_mul_overflow(minutes, qint64(60), &seconds)) {
            // An overflowing length is held at the 64-bit maximum, unlike recomputePreview, which
            // would show 0.
            seconds = std::numeric_limits<qint64>::max();
        }
        setRemainingSeconds(seconds);
        setSessionDurationSeconds(seconds);
    }
    // Turns a completed timer back into a setup. Nothing is persisted, so the store sees the
    // loaded values at the next start.
    setState(TimerState::idle);
}

void FocusTimerModel::persist()
{
    if (!selectedDurationSeconds() || !m_sessionStore) {
        return;
    }
    FocusTimerSnapshot snapshot;
    snapshot.sessionName = m_sessionName;
    snapshot.selectedMinutes = *selectedMinutes();
    snapshot.isCustom = m_selection.isCustom;
    // The session's length with any added time, while the selected minutes stay the choice made: a
    // 25-minute preset with 300 seconds added is saved as 25 minutes and 1800 seconds.
    snapshot.selectedDurationSeconds = m_sessionDurationSeconds;
    snapshot.customMinutes = customMinutesValue();
    snapshot.state = m_state;
    snapshot.remainingSeconds = m_remainingSeconds;
    snapshot.startDate = m_startDate;
    snapshot.endDate = m_endDate;
    snapshot.completionDate = m_completionDate;
    m_sessionStore->save(snapshot);
}

}  // namespace lirva
