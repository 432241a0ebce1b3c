/*
 * Finds the active window by reading a property of the root window, then the process id that
 * window declares, and hands activation back by sending the window manager a message. Each public
 * call opens its own connection through `connect` and closes it when the `Display` goes out of
 * scope. Requests are answered synchronously, so a call blocks until the X server replies.
 */
#include "Workspace/X11ActiveWindow.hpp"

#include <QFile>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace lirva {
namespace {

struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

struct Display {
    Connection connection;
    xcb_window_t root = 0;
};

std::optional<Display> connect(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    Connection connection(xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber));
    // xcb hands back a connection object even when connecting fails, so the error state has to be
    // checked; the owning pointer releases the failed one too.
    if (!connection || xcb_connection_has_error(connection.get())) {
        return std::nullopt;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // The iterator starts at screen 0, so a display name ending in ".1" takes one step. Running
    // out of screens leaves `rem` at 0.
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (!screens.rem) {
        return std::nullopt;
    }
    const xcb_window_t root = screens.data->root;
    return Display{std::move(connection), root};
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks for an existing atom only: a name no client has interned yields none, which
    // `cardinalProperty` treats as a missing property.
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(strlen(name)), name),
                                        nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return result;
}

/// The first 32-bit value of a window property, if it has one.
std::optional<uint32_t> cardinalProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    auto* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    std::optional<uint32_t> value;
    // The requested length of 1 counts 32-bit units, hence 4 bytes. A property of another type
    // comes back without bytes, so the length check rejects it as well.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    }
    free(reply);
    return value;
}

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The kernel ends the name with a newline, which trimming removes.
    return QString::fromUtf8(comm.readAll()).trimmed();
}

}  // namespace

X11ActiveWindow::X11ActiveWindow(QString displayName)
    : m_displayName(std::move(displayName))
{
}

std::optional<RunningApplication> X11ActiveWindow::activeApplication() const
{
    auto display = connect(m_displayName);
    if (!display) {
        return std::nullopt;
    }
    xcb_connection_t* connection = display->connection.get();
    const auto window = cardinalProperty(connection, display->root, atom(connection, "_NET_ACTIVE_WINDOW"),
                                         XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const auto pid = cardinalProperty(connection, *window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    RunningApplication application;
    application.windowID = *window;
    // A window without a process id is still reported, with 0 and an empty name, since its window
    // id is enough for `activate`.
    application.processIdentifier = pid.value_or(0);
    application.name = pid ? processName(*pid) : QString();
    return application;
}

void X11ActiveWindow::activate(const RunningApplication& application) const
{
    if (application.windowID == 0) {
        return;
    }
    auto display = connect(m_displayName);
    if (!display) {
        return;
    }
    xcb_connection_t* connection = display->connection.get();
    const auto window = static_cast<xcb_window_t>(application.windowID);
    // Only a window that still exists is asked for.
    auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes) {
        return;
    }
    free(attributes);

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // a request on the user's behalf
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root window with the substructure masks because the window manager
    // listens there; the target window itself is only named in the event.
    xcb_send_event(connection, 0, display->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // Disconnecting does not send what xcb still buffers, so the request must be flushed before
    // `display` closes the connection.
    xcb_flush(connection);
}

}  // namespace lirva
