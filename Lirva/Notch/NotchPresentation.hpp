#pragma once

#include <QString>

#include <array>
#include <optional>

namespace lirva {

/// What the notch shows. The order indexes the per-presentation size tables.
enum class NotchPresentation {
    idleTarget,
    compactRecording,
    compactFocus,
    compactMedia,
    callPrompt,
    expandedTabs,
    expandedCapture,
    captureSaved,
};

inline constexpr std::array<NotchPresentation, 8> allNotchPresentations{
    NotchPresentation::idleTarget,   NotchPresentation::compactRecording, NotchPresentation::compactFocus,
    NotchPresentation::compactMedia, NotchPresentation::callPrompt,       NotchPresentation::expandedTabs,
    NotchPresentation::expandedCapture, NotchPresentation::captureSaved,
};

/// The call prompt, the tabs, the capture field and its confirmation: these
/// may take the keyboard, answer Escape and track the whole panel.
constexpr bool isExpanded(NotchPresentation presentation)
{
    return static_cast<int>(presentation) >= static_cast<int>(NotchPresentation::callPrompt);
}

constexpr bool isCompact(NotchPresentation presentation)
{
    return presentation == NotchPresentation::compactRecording || presentation == NotchPresentation::compactFocus
           || presentation == NotchPresentation::compactMedia;
}

/// A readable name, for diagnostics and test output.
QString notchPresentationName(NotchPresentation presentation);

/// The tabs of the expanded notch, in the order their buttons are laid out.
enum class ExpandedNotchTab { home, focus, media };

inline constexpr std::array<ExpandedNotchTab, 3> allExpandedNotchTabs{
    ExpandedNotchTab::home, ExpandedNotchTab::focus, ExpandedNotchTab::media};

QString rawValue(ExpandedNotchTab tab);
/// "home", "focus" or "media"; any other text gives no tab.
std::optional<ExpandedNotchTab> expandedNotchTabFromRawValue(const QString& rawValue);

}  // namespace lirva
