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
    Tracked<QString> name{this};
    /// "preset" or "custom"; earlier records may hold "twentyFiveMinutes",
    /// "fiftyMinutes" or "ninetyMinutes".
    Tracked<QString> selectedDuration{this};
    Tracked<qint64> selectedDurationSeconds{this};
    Tracked<std::optional<qint64>> customMinutes{this};
    Tracked<std::optional<qint64>> selectedMinutes{this};
    Tracked<QDateTime> startDate{this};
    Tracked<std::optional<QDateTime>> endDate{this};
    Tracked<qint64> pausedRemainingSeconds{this};
    Tracked<QString> state{this};
    Tracked<std::optional<QDateTime>> completionDate{this};
    Tracked<std::optional<QDateTime>> resetDate{this};
    Tracked<QDateTime> updatedAt{this};
    Tracked<bool> isCurrent{this};

    static const EntityDescription& entity();

    /// The snapshot the timer takes over from this record, reading the
    /// earlier duration texts too.
    FocusTimerSnapshot snapshot() const;
    /// The name shown in lists: the name, or "Focus session" when empty.
    QString displayName() const;
};

}  // namespace lirva
