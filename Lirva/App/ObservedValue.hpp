#pragma once

namespace lirva {

/// Stores `value` in `field` and reports whether it differed, so a setter
/// tells observers only of real changes.
template <class T>
bool assignIfChanged(T& field, const T& value)
{
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

/// Stores `value` and emits `owner`'s `changed` signal when it differed.
template <class Owner, class T>
void setObserved(Owner* owner, T& field, const T& value, void (Owner::*changed)())
{
    if (assignIfChanged(field, value)) {
        emit(owner->*changed)();
    }
}

}  // namespace lirva
