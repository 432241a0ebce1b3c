/*
 * Tracks whether a compositing manager runs on one screen by watching who owns that screen's
 * `_NET_WM_CM_S` selection. `watchScreen` picks the selection and reads its present owner; after
 * that, XFixes events report changes through `onEvent`. Both paths end in `setRunning`, which
 * emits the signal. Without XFixes, the state is read only when a screen is chosen.
 */
#include "Workspace/X11CompositingManager.hpp"

#include "Workspace/X11EventConnection.hpp"

#include <xcb/xfixes.h>

namespace lirva {
namespace {

constexpr uint32_t ownerChanges = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;

}  // namespace

X11CompositingManager::X11CompositingManager(const QString& displayName)
    : m_connection(std::make_unique<X11EventConnection>(displayName))
{
    if (!m_connection->isConnected()) {
        return;
    }
    xcb_connection_t* connection = m_connection->get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (extension && extension->present) {
        // XFixes answers nothing until the client said which version it speaks.
        const XcbReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 1, 0), nullptr));
        m_hasFixes = version && version->major_version >= 1;
        m_firstFixesEvent = extension->first_event;
    }
    m_connection->onEvent = [this](const xcb_generic_event_t& event) {
        // The top bit marks events sent by another client and is masked off before comparing.
        // Extension event numbers are assigned by the server, so the type is counted from
        // `m_firstFixesEvent`.
        if (!m_hasFixes || (event.response_type & 0x7f) != m_firstFixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            return;
        }
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        // Events for the previously watched screen may still be queued after a switch; they must
        // not change the state of the new one.
        if (notify.selection != m_selection) {
            return;
        }
        // The owner's window destroyed or its client gone ends the ownership.
        setRunning(notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify.owner != XCB_NONE);
    };
    watchScreen(m_connection->defaultScreenNumber());
}

X11CompositingManager::~X11CompositingManager() = default;

bool X11CompositingManager::isAvailable() const
{
    return m_connection->isConnected();
}

void X11CompositingManager::watchScreenOf(quint32 window)
{
    if (!isAvailable()) {
        return;
    }
    xcb_connection_t* connection = m_connection->get();
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    // There is no geometry when the window no longer exists; the watched screen then stays as it
    // was.
    if (!geometry) {
        return;
    }
    const int number = m_connection->screenNumberOfRoot(geometry->root);
    if (number >= 0 && number != m_screenNumber) {
        watchScreen(number);
    }
    // Waiting for a reply can move events from the socket into xcb's queue, where the socket no
    // longer announces them.
    m_connection->readQueuedEventsSoon();
}

void X11CompositingManager::watchScreen(int number)
{
    const xcb_screen_t* screen = m_connection->screen(number);
    if (!screen) {
        return;
    }
    xcb_connection_t* connection = m_connection->get();
    if (m_hasFixes && m_selection != XCB_NONE) {
        // An empty mask ends the old subscription. This needs the old screen number and selection,
        // so it comes before both are replaced.
        xcb_xfixes_select_selection_input(connection, m_connection->screen(m_screenNumber)->root, m_selection, 0);
    }
    m_screenNumber = number;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(number);
    // The 0 creates the atom if needed, so the selection can be watched before any compositing
    // manager has started. Screen 1 gives "_NET_WM_CM_S1".
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    m_selection = atom ? atom->atom : XCB_NONE;
    if (m_selection == XCB_NONE) {
        setRunning(false);
        return;
    }
    // Selected before the owner is read, so no change falls between the two.
    if (m_hasFixes) {
        xcb_xfixes_select_selection_input(connection, screen->root, m_selection, ownerChanges);
    }
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr));
    setRunning(owner && owner->owner != XCB_NONE);
    m_connection->readQueuedEventsSoon();
}

void X11CompositingManager::setRunning(bool running)
{
    // A new owner replacing another leaves the state true and emits nothing.
    if (m_running == running) {
        return;
    }
    m_running = running;
    emit runningChanged(running);
}

}  // namespace lirva
