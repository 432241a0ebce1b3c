#pragma once

#include "App/MainThreadTask.hpp"
#include "Notch/NotchPresentation.hpp"

#include <QObject>

#include <cstdint>
#include <functional>

namespace lirva {

/// Opens the notch when the pointer rests on it and closes it when the
/// pointer leaves, each after its wait, unless the user works in it with
/// the keyboard: typing in one of its fields, or working the panel from the
/// keyboard.
///
/// Resting presentations (the idle target and the compact ones) open;
/// collapsible ones (the call prompt, the tabs and the capture) close. The
/// capture confirmation ends by its own time.
///
/// Main thread only. Its waits die with it.
class NotchHoverController : public QObject {
    Q_OBJECT

public:
    /// What the hover works with; every callback must be set.
    struct Collaborators {
        /// What the notch shows.
        std::function<NotchPresentation()> presentation;
        /// The expanded notch shows its focus tab.
        std::function<bool()> isFocusTabSelected;
        /// A text field of the notch holds the keyboard.
        std::function<bool()> isTextEntryActive;
        std::function<void(bool active)> setTextEntryActive;
        /// Opens the notch to its default tab without the keyboard.
        std::function<void()> expand;
        /// Returns the notch to rest.
        std::function<void()> collapse;
    };

    NotchHoverController(Collaborators collaborators, std::uint64_t expansionDelayNanoseconds,
                         std::uint64_t collapseDelayNanoseconds, QObject* parent = nullptr);

    std::uint64_t expansionDelayNanoseconds() const { return m_expansionDelayNanoseconds; }
    std::uint64_t collapseDelayNanoseconds() const { return m_collapseDelayNanoseconds; }
    bool isPointerInside() const { return m_isPointerInside; }
    bool isWorkedFromKeyboard() const { return m_isWorkedFromKeyboard; }

    void pointerEntered();
    void pointerExited();
    /// Starts the wait before a collapse when the notch may collapse.
    void scheduleCollapse();
    /// A text field of the notch gained (true) or lost (false) the keyboard.
    void setTextEntryActive(bool active);
    /// The panel holds the keyboard for someone working it from the keyboard
    /// (true), or no longer (false). While it does the notch stays open
    /// wherever the pointer is; afterwards, with the pointer outside, the
    /// collapse follows.
    void setWorkedFromKeyboard(bool worked);

    void cancelExpansion() { m_expansionTask.cancel(); }
    void cancelCollapse() { m_collapseTask.cancel(); }

signals:
    void pointerInsideChanged();

private:
    void setPointerInside(bool value);

    Collaborators m_collaborators;
    std::uint64_t m_expansionDelayNanoseconds = 0;
    std::uint64_t m_collapseDelayNanoseconds = 0;
    bool m_isPointerInside = false;
    bool m_isWorkedFromKeyboard = false;
    MainThreadTask m_expansionTask;
    MainThreadTask m_collapseTask;
};

}  // namespace lirva
