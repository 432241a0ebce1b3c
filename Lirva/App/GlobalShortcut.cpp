#include "App/GlobalShortcut.hpp"

namespace lirva {

QString shortcutStatusText(const GlobalShortcutStatus& status)
{
    if (status.isUnavailable()) {
        return QStringLiteral("Shortcut unavailable · Use Capture Thought in the tray menu.");
    }
    // Always the fixed name, whatever the registered shortcut carries.
    return QStringLiteral("Capture anytime: ") + QStringLiteral("Ctrl+Alt+Super+C");
}

}  // namespace lirva
