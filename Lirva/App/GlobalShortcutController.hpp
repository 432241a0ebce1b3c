#pragma once

#include "App/GlobalShortcut.hpp"
#include "HotKey/HotKeyGrabbing.hpp"

#include <functional>
#include <memory>

namespace lirva {

/// Registers the quick-capture hot key and calls `onShortcut` on the main
/// thread at each press.
class GlobalShortcutController {
public:
    /// With no backend, the X11 key grab is used.
    explicit GlobalShortcutController(std::unique_ptr<HotKeyGrabbing> backend = nullptr);
    ~GlobalShortcutController();
    GlobalShortcutController(const GlobalShortcutController&) = delete;
    GlobalShortcutController& operator=(const GlobalShortcutController&) = delete;

    /// The combination and the name shown for it.
    static GlobalShortcut quickCaptureShortcut();

    /// (Re-)registers the hot key and reports the outcome.
    GlobalShortcutStatus registerShortcut();

    std::function<void()> onShortcut;

private:
    std::unique_ptr<HotKeyGrabbing> m_backend;
    bool m_handlerInstalled = false;
    bool m_hotKeyRegistered = false;
};

}  // namespace lirva
