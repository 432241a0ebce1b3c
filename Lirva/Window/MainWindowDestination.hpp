#pragma once

#include <QString>

#include <array>
#include <optional>

namespace lirva {

/// The pages of the main window, in sidebar order.
enum class MainWindowDestination { focus, inbox, meetings, settings };

inline constexpr std::array<MainWindowDestination, 4> allMainWindowDestinations{
    MainWindowDestination::focus, MainWindowDestination::inbox, MainWindowDestination::meetings,
    MainWindowDestination::settings};

QString rawValue(MainWindowDestination destination);
/// Exactly one of the four raw values; anything else gives none.
std::optional<MainWindowDestination> mainWindowDestinationFromRawValue(const QString& rawValue);

/// The sidebar title: the raw value capitalised.
QString title(MainWindowDestination destination);
/// The sidebar symbol.
QString systemImage(MainWindowDestination destination);
/// The sidebar row's identifier: "mainSidebar" + title + "Item".
QString sidebarItemIdentifier(MainWindowDestination destination);

}  // namespace lirva
