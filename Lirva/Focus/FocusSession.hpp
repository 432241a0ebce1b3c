#pragma once

#include "Focus/FocusTimerSnapshot.hpp"
#include "ObjectStore/EntityDescription.hpp"

#include <QDateTime>
#include <QString>

#include <optional>

namespace lirva {

/// One focus session in the object store. While a session runs or is paused
/// exactly one record is current; the others are history.
class FocusSession : public PersistentModel {
public:
    QString name;
    /// "preset" or "custom"; earlier records may hold "twentyFiveMinutes",
    /// "fiftyMinutes" or "ninetyMinutes".
    QString selectedDuration;
    qint64 selectedDurationSeconds = 0;
    std::optional<qint64> customMinutes;
    std::optional<qint64> selectedMinutes;
    QDateTime startDate;
    std::optional<QDateTime> endDate;
    qint64 pausedRemainingSeconds = 0;
    QString state;
    std::optional<QDateTime> completionDate;
    std::optional<QDateTime> resetDate;
    QDateTime updatedAt;
    bool isCurrent = false;

    static const EntityDescription& entity();

    /// The snapshot the timer takes over from this record, reading the
    /// earlier duration texts too.
    FocusTimerSnapshot snapshot() const;
    /// The name shown in lists: the name, or "Focus session" when empty.
    QString displayName() const;
};

}  // namespace lirva
