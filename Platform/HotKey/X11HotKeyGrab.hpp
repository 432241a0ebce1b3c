#pragma once

#include "HotKey/HotKeyGrabbing.hpp"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace lirva {

/// The quick-capture combination grabbed on an X11 display: Control+Alt+Super+C
/// on the root window, also with NumLock and CapsLock on, so the combination
/// works whatever the lock keys say.
///
/// It keeps a connection of its own to the display, opened by `installHandler`
/// and watched on the main thread; each press is queued to the main thread and
/// dropped if this object is gone before it runs. Create and use it on the
/// main thread.
///
/// Status codes: 0 for success; a positive X protocol error code when the
/// server refuses the grab (`badAccess` when another client holds the
/// combination); a negative xcb connection error when the display cannot be
/// reached or the connection broke (`noDisplay` when no display is named or
/// the name cannot be parsed).
class X11HotKeyGrab final : public HotKeyGrabbing {
public:
    static constexpr int badAccess = 10;
    static constexpr int connectionError = -1;
    static constexpr int noDisplay = -5;
    /// The keyboard map has no key for C.
    static constexpr int noKeyCode = -100;

    /// Connects to `displayName` (":1"), or to $DISPLAY when it is empty.
    explicit X11HotKeyGrab(QString displayName = {});
    ~X11HotKeyGrab() override;
    X11HotKeyGrab(const X11HotKeyGrab&) = delete;
    X11HotKeyGrab& operator=(const X11HotKeyGrab&) = delete;

    int installHandler(std::function<void()> pressed) override;
    void removeHandler() override;
    int registerHotKey() override;
    void unregisterHotKey() override;

private:
    struct Connection;
    struct Grab {
        std::uint8_t keyCode = 0;
        std::uint16_t modifiers = 0;
    };

    void readEvents();

    QString m_displayName;
    std::function<void()> m_pressed;
    std::unique_ptr<Connection> m_connection;
    std::vector<Grab> m_grabs;
    // Receiver of the queued presses; they die with it.
    QObject m_context;
};

}  // namespace lirva
