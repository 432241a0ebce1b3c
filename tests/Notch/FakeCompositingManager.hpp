#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>

namespace lirva::test {

/// A client that owns _NET_WM_CM_S0 through a window of its own, as a
/// compositing manager on screen 0 does.
class FakeCompositingManager {
public:
    explicit FakeCompositingManager(const QString& display)
        : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        m_selection = atom ? atom->atom : XCB_NONE;
        std::free(atom);
    }
    ~FakeCompositingManager() { disconnect(); }

    void start()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
        sync();
    }
    /// Stops the way a manager that quits does: its window goes.
    void stop()
    {
        xcb_destroy_window(m_connection, m_window);
        sync();
    }
    /// Stops the way a manager that crashes does: its connection goes.
    void disconnect()
    {
        if (m_connection) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }

private:
    /// Returns once the server has done what was asked.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
};

}  // namespace lirva::test
