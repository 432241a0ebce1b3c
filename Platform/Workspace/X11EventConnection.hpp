#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;

namespace lirva {

/// Frees what xcb hands out with malloc: replies, errors and events.
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

/// A connection of our own to an X11 display, separate from the toolkit's,
/// whose events are read on the main thread as they arrive: each one goes to
/// `onEvent`, and `onEventsRead` runs once after every batch that held any.
/// Create and use it on the main thread.
class X11EventConnection {
public:
    /// Connects to `displayName` (":1"), or to $DISPLAY when it is empty.
    explicit X11EventConnection(const QString& displayName);
    ~X11EventConnection();
    X11EventConnection(const X11EventConnection&) = delete;
    X11EventConnection& operator=(const X11EventConnection&) = delete;

    /// Open and not broken.
    bool isConnected() const;
    xcb_connection_t* get() const { return m_connection; }
    /// The screen the display name chose; its number in `defaultScreenNumber()`.
    xcb_screen_t* defaultScreen() const { return screen(m_defaultScreenNumber); }
    int defaultScreenNumber() const { return m_defaultScreenNumber; }
    /// Screen `number`, or null when the display has no such screen.
    xcb_screen_t* screen(int number) const;
    /// The number of the screen whose root window is `root`; -1 for none.
    int screenNumberOfRoot(xcb_window_t root) const;

    std::function<void(const xcb_generic_event_t&)> onEvent;
    std::function<void()> onEventsRead;

    /// Reads, on the next turn of the event loop, what waiting for a reply
    /// put in xcb's queue: the socket has nothing more to say about it.
    void readQueuedEventsSoon();

private:
    void readEvents();

    xcb_connection_t* m_connection = nullptr;
    int m_defaultScreenNumber = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Receiver of the queued reads; they die with it.
    std::unique_ptr<QObject> m_context;
};

}  // namespace lirva
