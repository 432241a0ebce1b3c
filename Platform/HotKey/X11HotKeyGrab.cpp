/*
 * Turns a global key combination on an X11 display into calls of a handler. `installHandler` must
 * succeed first, since it opens the private connection that the grabs and the event reading both
 * need; `registerHotKey` then works out the key codes and modifier bits from the keyboard map of
 * that moment and grabs them on the root window. The server's key presses reach `readEvents`
 * through a socket notifier, and each is queued on `m_context` before the handler runs. `m_grabs`
 * records what was asked of the server, so that `unregisterHotKey` can give back exactly that.
 */
#include "HotKey/X11HotKeyGrab.hpp"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace lirva {

namespace {

// Keysyms from X11/keysymdef.h.
constexpr xcb_keysym_t keysymC = 0x0063;
constexpr xcb_keysym_t keysymAltL = 0xffe9;
constexpr xcb_keysym_t keysymSuperL = 0xffeb;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;

// For what xcb allocates with malloc and leaves the caller to free: replies, errors, events and
// keycode lists.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, FreeDeleter>;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

/// The keycodes that produce `keysym`, in the keyboard map as it is now.
std::vector<xcb_keycode_t> keyCodes(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
{
    std::vector<xcb_keycode_t> codes;
    // The list ends with `XCB_NO_SYMBOL`, and it is null when no key produces the keysym, so the
    // loop tests for both.
    XcbPointer<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols, keysym));
    for (const xcb_keycode_t* code = list.get(); code && *code != XCB_NO_SYMBOL; ++code) {
        codes.push_back(*code);
    }
    return codes;
}

/// The modifier bit that `keysym` sets, or `fallback` when no modifier holds it.
std::uint16_t modifierMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols, xcb_keysym_t keysym,
                           std::uint16_t fallback)
{
    const auto codes = keyCodes(symbols, keysym);
    XcbPointer<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping || codes.empty()) {
        return fallback;
    }
    // The table is eight rows, one for each modifier from Shift to Mod5, of `perModifier` key
    // codes padded with `XCB_NO_SYMBOL`. With four codes to a row, a match at entry 24 is row 6,
    // index 0, and gives 1 << 6 = 0x40, which is Mod4.
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int index = 0; index < perModifier; ++index) {
            const xcb_keycode_t code = table[modifier * perModifier + index];
            if (code != XCB_NO_SYMBOL && std::find(codes.begin(), codes.end(), code) != codes.end()) {
                return static_cast<std::uint16_t>(1U << modifier);
            }
        }
    }
    return fallback;
}

}  // namespace

struct X11HotKeyGrab::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection()
    {
        // The notifier watches the socket that `xcb_disconnect` closes, so it has to go first. A
        // connection that failed to open is disconnected here too, as xcb still allocates an
        // object for it.
        notifier.reset();
        xcb_disconnect(connection);
    }
};

X11HotKeyGrab::X11HotKeyGrab(QString displayName)
    : m_displayName(std::move(displayName))
{
}

X11HotKeyGrab::~X11HotKeyGrab()
{
    // Ungrabs while the connection is still open and waits for the server, so the combination is
    // free once this object is gone.
    unregisterHotKey();
    removeHandler();
}

int X11HotKeyGrab::installHandler(std::function<void()> pressed)
{
    // Stored before the connection is tried, so a second call while connected only swaps the
    // handler and leaves the grabs as they are.
    m_pressed = std::move(pressed);
    if (m_connection) {
        return 0;
    }

    const QByteArray name = m_displayName.toLocal8Bit();
    int screenNumber = 0;
    auto connection = std::make_unique<Connection>();
    connection->connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (const int error = xcb_connection_has_error(connection->connection)) {
        // xcb's connection errors are positive. Negating them keeps them apart from the protocol
        // errors `registerHotKey` returns: a name that cannot be parsed is 5 in xcb and becomes
        // -5, `noDisplay`.
        return -error;
    }

    // Screens can only be reached by stepping through the list. For a display named ":1.2"
    // `screenNumber` is 2, so the loop steps twice; a number past the last screen ends with `rem`
    // at 0.
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection->connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return -XCB_CONN_CLOSED_INVALID_SCREEN;
    }
    connection->root = screens.data->root;

    connection->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection->connection),
                                                             QSocketNotifier::Read);
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, connection->notifier.get(),
                     [this] { readEvents(); });
    // Kept only once every step has worked. After an early return `m_connection` stays null, and
    // the next call tries again from the start.
    m_connection = std::move(connection);
    return 0;
}

// A press that is already queued finds `m_pressed` empty and does nothing, and a queued
// `readEvents` finds no connection.
void X11HotKeyGrab::removeHandler()
{
    // Closing the connection releases whatever it still grabs.
    m_connection.reset();
    m_grabs.clear();
    m_pressed = nullptr;
}

int X11HotKeyGrab::registerHotKey()
{
    if (!m_connection) {
        return connectionError;
    }
    // Old grabs go first, so a repeated call takes up a changed keyboard map and never lists a
    // grab twice.
    unregisterHotKey();
    xcb_connection_t* connection = m_connection->connection;
    if (const int error = xcb_connection_has_error(connection)) {
        return -error;
    }

    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(connection));
    const auto codes = keyCodes(symbols.get(), keysymC);
    if (codes.empty()) {
        return noKeyCode;
    }
    const std::uint16_t alt = modifierMask(connection, symbols.get(), keysymAltL, XCB_MOD_MASK_1);
    const std::uint16_t super = modifierMask(connection, symbols.get(), keysymSuperL, XCB_MOD_MASK_4);
    const std::uint16_t numLock = modifierMask(connection, symbols.get(), keysymNumLock, XCB_MOD_MASK_2);
    const std::uint16_t combination = XCB_MOD_MASK_CONTROL | alt | super;
    // A grab matches only the exact modifier state, so each state of the lock keys needs its own.
    // With Alt on Mod1 (0x08), Super on Mod4 (0x40) and NumLock on Mod2 (0x10), Control (0x04)
    // makes the combination 0x4c, and the four grabs are 0x4c, 0x5c, 0x4e and 0x5e.
    const std::array<std::uint16_t, 4> lockVariants{0, numLock, XCB_MOD_MASK_LOCK,
                                                    static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK)};

    // All requests are sent before any answer is awaited, which saves a round trip for each grab.
    // `m_grabs` gets them before the outcome is known, so a partial failure can be undone as a
    // whole.
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t code : codes) {
        for (const std::uint16_t locks : lockVariants) {
            const Grab grab{code, static_cast<std::uint16_t>(combination | locks)};
            m_grabs.push_back(grab);
            cookies.push_back(xcb_grab_key_checked(connection, 0, m_connection->root, grab.modifiers, grab.keyCode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    int status = 0;
    for (const auto cookie : cookies) {
        XcbPointer<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        // The first error becomes the status, but the loop goes on, so that every cookie is
        // checked and every error freed.
        if (error && status == 0) {
            status = error->error_code;
        }
    }
    // A broken connection can end the checks without any protocol error, which would look like
    // success.
    if (status == 0) {
        if (const int error = xcb_connection_has_error(connection)) {
            status = -error;
        }
    }
    if (status != 0) {
        // Ungrabbing releases only this client's grabs, never another's.
        unregisterHotKey();
    }
    // Waiting for the replies may have queued events the notifier will not see.
    QMetaObject::invokeMethod(&m_context, [this] { readEvents(); }, Qt::QueuedConnection);
    return status;
}

void X11HotKeyGrab::unregisterHotKey()
{
    if (!m_connection || m_grabs.empty()) {
        m_grabs.clear();
        return;
    }
    xcb_connection_t* connection = m_connection->connection;
    for (const Grab& grab : m_grabs) {
        // The server finds a grab by key, window and modifiers together, so these must be the
        // values it was made with.
        xcb_ungrab_key(connection, grab.keyCode, m_connection->root, grab.modifiers);
    }
    m_grabs.clear();
    // A round trip, so the combination is free for other clients on return.
    XcbPointer<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void X11HotKeyGrab::readEvents()
{
    if (!m_connection) {
        return;
    }
    xcb_connection_t* connection = m_connection->connection;
    // Null means either an empty queue or a broken connection; the check after the loop tells them
    // apart.
    while (XcbPointer<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
        // The top bit only marks events made with SendEvent. Without it 0x82 and 0x02 both read as
        // 2, a key press.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS && m_pressed) {
            // Read the handler when the press runs: a removed one gets nothing.
            QMetaObject::invokeMethod(
                &m_context,
                [this] {
                    // A copy: the handler may remove itself while it runs.
                    if (const auto pressed = m_pressed) {
                        pressed();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    if (xcb_connection_has_error(connection)) {
        // The display went away: stop watching a dead socket.
        m_connection->notifier->setEnabled(false);
    }
}

}  // namespace lirva
