/*
 * Turns readability of an xcb socket into callbacks: the notifier wakes readEvents(), which drains
 * the events through onEvent and then calls onEventsRead once. Waiting for a reply can move events
 * into xcb's own queue and leave the socket silent, so a caller that did so has to call
 * readQueuedEventsSoon() afterwards. The screen lookups read the setup data the display sent when
 * the connection opened.
 */
#include "Workspace/X11EventConnection.hpp"

#include <QObject>
#include <QSocketNotifier>

namespace lirva {

X11EventConnection::X11EventConnection(const QString& displayName)
    : m_context(std::make_unique<QObject>())
{
    const QByteArray name = displayName.toLocal8Bit();
    m_connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &m_defaultScreenNumber);
    if (!isConnected()) {
        return;
    }
    // After a failed connect m_notifier stays null, which is why readEvents() tests it.
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_context.get(), [this] { readEvents(); });
}

X11EventConnection::~X11EventConnection()
{
    // The notifier has to go first, because xcb_disconnect closes the descriptor it watches.
    m_notifier.reset();
    // xcb_connect hands out a connection object even when it fails.
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
}

bool X11EventConnection::isConnected() const
{
    return m_connection && xcb_connection_has_error(m_connection) == 0;
}

xcb_screen_t* X11EventConnection::screen(int number) const
{
    if (!isConnected() || number < 0) {
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // rem counts the screens left, this one included: with two screens, number 1 stops at rem 1,
    // and number 2 ends at rem 0 and gives null.
    for (int index = 0; index < number && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    return screens.rem > 0 ? screens.data : nullptr;
}

int X11EventConnection::screenNumberOfRoot(xcb_window_t root) const
{
    if (!isConnected()) {
        return -1;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
        if (screens.data->root == root) {
            return index;
        }
    }
    return -1;
}

void X11EventConnection::readQueuedEventsSoon()
{
    // Queued, so onEvent does not run inside the caller's own code.
    QMetaObject::invokeMethod(m_context.get(), [this] { readEvents(); }, Qt::QueuedConnection);
}

void X11EventConnection::readEvents()
{
    if (!m_connection) {
        return;
    }
    bool any = false;
    // Everything the socket holds now, so the notifier sleeps until more comes.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        any = true;
        if (onEvent) {
            onEvent(*event);
        }
    }
    if (!isConnected() && m_notifier) {
        // The display went away: stop watching a dead socket.
        m_notifier->setEnabled(false);
    }
    if (any && onEventsRead) {
        onEventsRead();
    }
}

}  // namespace lirva
