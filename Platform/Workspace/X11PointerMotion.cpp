/*
 * Selects raw motion on the default screen's root window and reports it at most once per batch of
 * events. The constructor checks for the extension and its version, then installs two callbacks:
 * onEvent sets m_moved, and onEventsRead turns that into a single pointerMoved(), however many
 * moves the batch held. If the constructor returns early, m_speaksXInput2 stays false and
 * setWatching() does nothing.
 */
#include "Workspace/X11PointerMotion.hpp"

#include "Workspace/X11EventConnection.hpp"

#include <xcb/xinput.h>

namespace lirva {

X11PointerMotion::X11PointerMotion(const QString& displayName)
    : m_connection(std::make_unique<X11EventConnection>(displayName))
{
    if (!m_connection->isConnected() || !m_connection->defaultScreen()) {
        return;
    }
    xcb_connection_t* connection = m_connection->get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) {
        return;
    }
    // The server assigns this number at run time; the event filter below compares against it.
    m_inputOpcode = extension->major_opcode;
    // The server answers with the highest version both sides know; raw events
    // reach the root window from 2.0 on, and past grabs from 2.1 on.
    const XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    m_speaksXInput2 = version && version->major_version >= 2;

    m_connection->onEvent = [this](const xcb_generic_event_t& event) {
        // The top bit marks events sent by another client, so it is masked off before the type is
        // compared.
        if ((event.response_type & 0x7f) != XCB_GE_GENERIC) {
            return;
        }
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (generic.extension == m_inputOpcode && generic.event_type == XCB_INPUT_RAW_MOTION) {
            m_moved = true;
        }
    };
    m_connection->onEventsRead = [this] {
        // Moves that arrived after watching stopped are old news.
        const bool report = m_moved && m_watching;
        m_moved = false;
        if (report) {
            emit pointerMoved();
        }
    };
}

X11PointerMotion::~X11PointerMotion() = default;

bool X11PointerMotion::isAvailable() const
{
    return m_speaksXInput2 && m_connection->isConnected();
}

void X11PointerMotion::setWatching(bool watching)
{
    if (m_watching == watching || !isAvailable()) {
        return;
    }
    m_watching = watching;
    selectRawMotion(watching);
}

void X11PointerMotion::selectRawMotion(bool selected)
{
    // The request wants the mask words right behind the head, hence one struct; the 1 is the
    // mask's length in four-byte units. A mask of 0 drops the selection.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } masks{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, selected ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    xcb_input_xi_select_events(m_connection->get(), m_connection->defaultScreen()->root, 1, &masks.head);
    // No reply is awaited here, so without the flush the request could stay in xcb's output
    // buffer.
    xcb_flush(m_connection->get());
}

}  // namespace lirva
