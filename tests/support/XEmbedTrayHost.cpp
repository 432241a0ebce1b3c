/*
 * Acts as a system tray on an X display: start() opens a window, takes the tray selection and
 * announces itself, then clients ask to be docked and dock() moves their windows inside. X events
 * reach readEvents() either through the socket notifier, which needs a running Qt event loop, or
 * from calls such as dockedIcons(), which read them on demand. m_icons holds the docked windows in
 * order of docking, and a window leaves it when it is destroyed. When the start fails, m_tray is 0
 * and m_error has the reason.
 */
#include "XEmbedTrayHost.hpp"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace lirva::test {
namespace {

// These two numbers are fixed by the system tray and XEMBED protocols; the sizes below are this
// host's own, in pixels.
constexpr std::uint32_t systemTrayRequestDock = 0;
constexpr std::uint32_t xembedEmbeddedNotify = 0;
constexpr int iconSide = 22;
constexpr int iconSpacing = 4;

}  // namespace

XEmbedTrayHost::XEmbedTrayHost(const QString& displayName, QRect geometry)
{
    if (!start(displayName, geometry)) {
        m_tray = 0;
    }
}

XEmbedTrayHost::~XEmbedTrayHost()
{
    // The notifier watches the connection's descriptor, so it goes before the disconnect closes
    // it.
    m_notifier.reset();
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
}

std::uint32_t XEmbedTrayHost::atom(const char* name)
{
    // The 0 for only_if_exists makes the server create a missing atom, so 0 comes back only when
    // the request itself fails.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

bool XEmbedTrayHost::start(const QString& displayName, QRect geometry)
{
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        m_error = QStringLiteral("cannot connect to %1").arg(displayName);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;

    const std::uint32_t tray = xcb_generate_id(m_connection);
    // The values must follow the order of the mask bits: background, override-redirect, events.
    // Override-redirect keeps a window manager from placing the tray, and the substructure mask
    // reports icons destroyed inside it.
    const std::uint32_t values[] = {screen->white_pixel, 1,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, tray, m_root, static_cast<std::int16_t>(geometry.x()),
                      static_cast<std::int16_t>(geometry.y()), static_cast<std::uint16_t>(geometry.width()),
                      static_cast<std::uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(m_connection, tray);

    const QByteArray selectionName = QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber);
    const std::uint32_t selection = atom(selectionName.constData());
    m_opcodeAtom = atom("_NET_SYSTEM_TRAY_OPCODE");
    m_xembedAtom = atom("_XEMBED");
    xcb_set_selection_owner(m_connection, tray, selection, XCB_CURRENT_TIME);
    // Taking a selection has no reply, so the server is asked who owns it now.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
    const bool owned = owner && owner->owner == tray;
    std::free(owner);
    if (!owned) {
        m_error = QStringLiteral("another tray owns %1").arg(QString::fromLatin1(selectionName));
        return false;
    }

    // Clients waiting for a tray learn of this one from the root window.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = m_root;
    manager.type = atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = tray;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    xcb_flush(m_connection);

    m_tray = tray;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    return true;
}

void XEmbedTrayHost::readEvents()
{
    if (!m_connection) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client, as dock requests are: 161 & 0x7f gives
        // 33, a client message.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == m_opcodeAtom && message->data.data32[1] == systemTrayRequestDock) {
                dock(message->data.data32[2]);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            release(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            break;
        default:
            break;
        }
        std::free(event);
    }
    xcb_flush(m_connection);
}

void XEmbedTrayHost::dock(std::uint32_t window)
{
    if (m_icons.contains(window)) {
        return;
    }
    const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // Asked for on the icon itself, so that its destruction is reported even after it has left the
    // tray window.
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, mask);
    // With 0, 1 or 2 icons docked, x is 4, 30 or 56.
    const auto x = static_cast<std::int16_t>(iconSpacing + m_icons.size() * (iconSide + iconSpacing));
    xcb_reparent_window(m_connection, window, m_tray, x, 1);
    const std::uint32_t size[] = {iconSide, iconSide};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_map_window(m_connection, window);

    xcb_client_message_event_t notify{};
    notify.response_type = XCB_CLIENT_MESSAGE;
    notify.format = 32;
    notify.window = window;
    notify.type = m_xembedAtom;
    notify.data.data32[0] = XCB_CURRENT_TIME;
    notify.data.data32[1] = xembedEmbeddedNotify;
    notify.data.data32[3] = m_tray;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(m_connection);
    m_icons.append(window);
}

void XEmbedTrayHost::release(std::uint32_t window)
{
    // One destruction can arrive twice, through the icon's own mask and the tray's; the second
    // finds nothing to remove.
    m_icons.removeAll(window);
}

QList<std::uint32_t> XEmbedTrayHost::dockedIcons()
{
    readEvents();
    return m_icons;
}

bool XEmbedTrayHost::isShown(std::uint32_t window)
{
    if (!dockedIcons().contains(window)) {
        return false;
    }
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    // Viewable means mapped along with all its ancestors; a window already gone yields no reply
    // and so false.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    // An icon moved elsewhere stays in m_icons, so its parent is checked too.
    const bool inside = tree && tree->parent == m_tray;
    std::free(tree);
    // Waiting for the replies may have pulled events into xcb's own queue, where the notifier no
    // longer sees them.
    readEvents();
    return viewable && inside;
}

QPoint XEmbedTrayHost::iconCentre(std::uint32_t window)
{
    // Translates the icon's point (11, 11) to root coordinates; without a reply the result is (0,
    // 0).
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, iconSide / 2, iconSide / 2), nullptr);
    const QPoint centre = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    std::free(reply);
    return centre;
}

}  // namespace lirva::test
