#pragma once

#include "Focus/TimerState.hpp"

#include <QDateTime>
#include <QString>

#include <optional>

namespace lirva {

/// The timer's session as it travels to and from its stored record.
struct FocusTimerSnapshot {
    QString sessionName;
    qint64 selectedMinutes = 0;
    bool isCustom = false;
    qint64 selectedDurationSeconds = 0;
    std::optional<qint64> customMinutes;
    TimerState state = TimerState::idle;
    qint64 remainingSeconds = 0;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    std::optional<QDateTime> completionDate;

    bool operator==(const FocusTimerSnapshot&) const = default;
};

}  // namespace lirva
