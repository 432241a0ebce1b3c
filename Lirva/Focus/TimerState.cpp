/*
 * Turns the timer phase into the text it is stored as and back, with one table of names serving
 * both directions.
 */
#include "Focus/TimerState.hpp"

namespace lirva {

QString rawValue(TimerState state)
{
    switch (state) {
    case TimerState::idle:
        return QStringLiteral("idle");
    case TimerState::running:
        return QStringLiteral("running");
    case TimerState::paused:
        return QStringLiteral("paused");
    case TimerState::completed:
        return QStringLiteral("completed");
    }
    return QStringLiteral("idle");
}

std::optional<TimerState> timerStateFromRawValue(const QString& raw)
{
    for (TimerState state : {TimerState::idle, TimerState::running, TimerState::paused, TimerState::completed}) {
        // The match is exact, so "Idle" or an empty text finds no phase.
        if (rawValue(state) == raw) {
            return state;
        }
    }
    return std::nullopt;
}

}  // namespace lirva
