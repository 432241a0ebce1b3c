/*
 * Describes the focus session record to the object store and translates a stored record into the
 * snapshot the timer restores from. The translation accepts records of several shapes: explicit
 * minutes win, then come the duration texts, and the stored seconds are the last resort.
 */
#include "Focus/FocusSession.hpp"

#include <algorithm>

namespace lirva {

const EntityDescription& FocusSession::entity()
{
    // Built on the first call and shared afterwards. The strings are the names queries use:
    // FocusSessionStore filters on "isCurrent" and sorts by "updatedAt", the pair the second index
    // covers.
    static const EntityDescription description =
        Entity<FocusSession>(QStringLiteral("FocusSession"))
            .field(QStringLiteral("name"), &FocusSession::name)
            .field(QStringLiteral("selectedDuration"), &FocusSession::selectedDuration)
            .field(QStringLiteral("selectedDurationSeconds"), &FocusSession::selectedDurationSeconds)
            .field(QStringLiteral("customMinutes"), &FocusSession::customMinutes)
            .field(QStringLiteral("selectedMinutes"), &FocusSession::selectedMinutes)
            .field(QStringLiteral("startDate"), &FocusSession::startDate)
            .field(QStringLiteral("endDate"), &FocusSession::endDate)
            .field(QStringLiteral("pausedRemainingSeconds"), &FocusSession::pausedRemainingSeconds)
            .field(QStringLiteral("state"), &FocusSession::state)
            .field(QStringLiteral("completionDate"), &FocusSession::completionDate)
            .field(QStringLiteral("resetDate"), &FocusSession::resetDate)
            .field(QStringLiteral("updatedAt"), &FocusSession::updatedAt)
            .field(QStringLiteral("isCurrent"), &FocusSession::isCurrent)
            .index({IndexedField::descendingField(QStringLiteral("updatedAt"))})
            .index({QStringLiteral("isCurrent"), IndexedField::descendingField(QStringLiteral("updatedAt"))})
            .build();
    return description;
}

FocusTimerSnapshot FocusSession::snapshot() const
{
    const bool isEarlierPreset = selectedDuration == QLatin1String("twentyFiveMinutes")
                                 || selectedDuration == QLatin1String("fiftyMinutes")
                                 || selectedDuration == QLatin1String("ninetyMinutes");
    const bool isEarlierCustom = selectedDuration == QLatin1String("custom");

    FocusTimerSnapshot snapshot;
    snapshot.sessionName = name;
    if (selectedMinutes) {
        snapshot.selectedMinutes = *selectedMinutes;
    } else if (selectedDuration == QLatin1String("twentyFiveMinutes")) {
        snapshot.selectedMinutes = 25;
    } else if (selectedDuration == QLatin1String("fiftyMinutes")) {
        snapshot.selectedMinutes = 50;
    } else if (selectedDuration == QLatin1String("ninetyMinutes")) {
        snapshot.selectedMinutes = 90;
    } else if (isEarlierCustom) {
        // A stored custom length counts as at least 1, so 0 gives 1; a missing one gives 30.
        snapshot.selectedMinutes = customMinutes ? std::max<qint64>(*customMinutes, 1) : 30;
    } else {
        // Whole minutes, rounded down but at least 1: 3000 seconds give 50, 119 give 1 and 45 give
        // 1.
        snapshot.selectedMinutes = selectedDurationSeconds < 60 ? 1 : selectedDurationSeconds / 60;
    }
    // A record with neither a known text nor minutes counts as custom, because its length comes
    // from the seconds and need not be a preset. "preset" with 25 minutes stays a preset.
    snapshot.isCustom = isEarlierCustom || (!isEarlierPreset && !selectedMinutes);
    snapshot.selectedDurationSeconds = selectedDurationSeconds;
    snapshot.customMinutes = customMinutes;
    // An unknown state text falls back to idle.
    snapshot.state = timerStateFromRawValue(state).value_or(TimerState::idle);
    snapshot.remainingSeconds = pausedRemainingSeconds;
    // The record's start date is not optional, so an invalid date stands for none.
    snapshot.startDate = startDate->isValid() ? std::optional<QDateTime>(startDate) : std::nullopt;
    snapshot.endDate = endDate;
    snapshot.completionDate = completionDate;
    return snapshot;
}

QString FocusSession::displayName() const
{
    return name->isEmpty() ? QStringLiteral("Focus session") : name;
}

}  // namespace lirva
