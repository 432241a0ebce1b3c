/*
 * Ties each main window page to its texts, with rawValue as the single source of the words: the
 * reverse lookup, the title and the sidebar identifier are all derived from it, so changing one
 * raw value changes those too.
 */
#include "Window/MainWindowDestination.hpp"

namespace lirva {

QString rawValue(MainWindowDestination destination)
{
    switch (destination) {
    case MainWindowDestination::focus:
        return QStringLiteral("focus");
    case MainWindowDestination::inbox:
        return QStringLiteral("inbox");
    case MainWindowDestination::meetings:
        return QStringLiteral("meetings");
    case MainWindowDestination::settings:
        return QStringLiteral("settings");
    }
    // Reached only by a value outside the four enumerators; title then stays empty too.
    return QString();
}

std::optional<MainWindowDestination> mainWindowDestinationFromRawValue(const QString& raw)
{
    // Searches through the array, so a page left out of it is never found.
    for (const MainWindowDestination destination : allMainWindowDestinations) {
        if (rawValue(destination) == raw) {
            return destination;
        }
    }
    return std::nullopt;
}

QString title(MainWindowDestination destination)
{
    QString text = rawValue(destination);
    // The first character may only be indexed when there is one.
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

QString systemImage(MainWindowDestination destination)
{
    switch (destination) {
    case MainWindowDestination::focus:
        return QStringLiteral("timer");
    case MainWindowDestination::inbox:
        return QStringLiteral("tray");
    case MainWindowDestination::meetings:
        return QStringLiteral("waveform");
    case MainWindowDestination::settings:
        return QStringLiteral("gearshape");
    }
    return QString();
}

QString sidebarItemIdentifier(MainWindowDestination destination)
{
    // For focus this gives "mainSidebarFocusItem".
    return QStringLiteral("mainSidebar") + title(destination) + QStringLiteral("Item");
}

}  // namespace lirva
