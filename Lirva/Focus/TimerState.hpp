#pragma once

#include <QString>

#include <optional>

namespace lirva {

/// The phase of the focus timer; stored as its raw string.
enum class TimerState { idle, running, paused, completed };

QString rawValue(TimerState state);
/// "idle", "running", "paused" or "completed"; any other text gives none.
std::optional<TimerState> timerStateFromRawValue(const QString& rawValue);

}  // namespace lirva
