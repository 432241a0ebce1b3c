#include "App/GlobalShortcut.hpp"

namespace lirva {

QString shortcutStatusText(const GlobalShortcutStatus& status)
{
    if (status.isUnavailable()) {
        return QStringLiteral("Shortcut unavailable · Use Capture Thought in the menu bar.");
    }
    // Always the fixed name, whatever the registered shortcut carries.
    return QStringLiteral("Capture anytime: ") + QStringLiteral("Control-Option-Command-C");
}

}  // namespace lirva
