#include "App/GlobalShortcutController.hpp"

#include "HotKey/X11HotKeyGrab.hpp"

namespace lirva {

GlobalShortcutController::GlobalShortcutController(std::unique_ptr<HotKeyGrabbing> backend)
    : m_backend(backend ? std::move(backend) : std::make_unique<X11HotKeyGrab>())
{
}

GlobalShortcutController::~GlobalShortcutController()
{
    if (m_hotKeyRegistered) {
        m_backend->unregisterHotKey();
        m_hotKeyRegistered = false;
    }
    if (m_handlerInstalled) {
        m_backend->removeHandler();
        m_handlerInstalled = false;
    }
    onShortcut = nullptr;
}

GlobalShortcut GlobalShortcutController::quickCaptureShortcut()
{
    // The key code and modifier bits of C with Control, Option and Command,
    // which the X11 grab takes as Control+Alt+Super+C, named as it is pressed.
    return GlobalShortcut{8, 0x1900, QStringLiteral("Ctrl+Alt+Super+C")};
}

GlobalShortcutStatus GlobalShortcutController::registerShortcut()
{
    if (m_hotKeyRegistered) {
        m_backend->unregisterHotKey();
        m_hotKeyRegistered = false;
    }

    if (!m_handlerInstalled) {
        // The backend queues each press to the main thread and drops what is
        // still queued when it goes, which happens before this controller goes.
        const int status = m_backend->installHandler([this] {
            // A copy: the closure may replace itself while it runs.
            if (const auto shortcut = onShortcut) {
                shortcut();
            }
        });
        if (status != 0) {
            return GlobalShortcutStatus::unavailable(status);
        }
        m_handlerInstalled = true;
    }

    const int status = m_backend->registerHotKey();
    if (status != 0) {
        return GlobalShortcutStatus::unavailable(status);
    }
    m_hotKeyRegistered = true;
    return GlobalShortcutStatus::registered(quickCaptureShortcut());
}

}  // namespace lirva
