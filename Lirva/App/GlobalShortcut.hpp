#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace lirva {

/// A system-wide key combination as the application describes it.
struct GlobalShortcut {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    QString displayName;

    bool operator==(const GlobalShortcut&) const = default;
};

/// The outcome of registering the hot key.
class GlobalShortcutStatus {
public:
    struct Registered {
        GlobalShortcut shortcut;
        bool operator==(const Registered&) const = default;
    };
    struct Unavailable {
        std::int32_t status = 0;
        bool operator==(const Unavailable&) const = default;
    };
    struct Inactive {
        bool operator==(const Inactive&) const = default;
    };

    static GlobalShortcutStatus registered(GlobalShortcut shortcut) { return GlobalShortcutStatus(Registered{std::move(shortcut)}); }
    static GlobalShortcutStatus unavailable(std::int32_t status) { return GlobalShortcutStatus(Unavailable{status}); }
    static GlobalShortcutStatus inactive() { return GlobalShortcutStatus(Inactive{}); }

    bool isRegistered() const { return std::holds_alternative<Registered>(m_value); }
    bool isUnavailable() const { return std::holds_alternative<Unavailable>(m_value); }
    bool isInactive() const { return std::holds_alternative<Inactive>(m_value); }

    /// The registered shortcut; only meaningful when `isRegistered()`.
    const GlobalShortcut* shortcut() const
    {
        const auto* registered = std::get_if<Registered>(&m_value);
        return registered ? &registered->shortcut : nullptr;
    }
    /// The status code; only meaningful when `isUnavailable()`.
    std::int32_t statusCode() const
    {
        const auto* unavailable = std::get_if<Unavailable>(&m_value);
        return unavailable ? unavailable->status : 0;
    }

    bool operator==(const GlobalShortcutStatus&) const = default;

private:
    using Value = std::variant<Registered, Unavailable, Inactive>;
    explicit GlobalShortcutStatus(Value value)
        : m_value(std::move(value))
    {
    }

    Value m_value;
};

/// The help text the menu, the Inbox page and the notch show for `status`:
/// the way to capture while the hot key is unavailable, otherwise the
/// combination itself (also before the first registration).
QString shortcutStatusText(const GlobalShortcutStatus& status);

}  // namespace lirva
