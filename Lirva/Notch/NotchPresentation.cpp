/*
 * Translates presentations and tabs into fixed texts, and tab texts back into tabs. The way back
 * searches with rawValue(), so both directions share one table.
 */
#include "Notch/NotchPresentation.hpp"

namespace lirva {

QString notchPresentationName(NotchPresentation presentation)
{
    switch (presentation) {
    case NotchPresentation::idleTarget:
        return QStringLiteral("idleTarget");
    case NotchPresentation::compactRecording:
        return QStringLiteral("compactRecording");
    case NotchPresentation::compactFocus:
        return QStringLiteral("compactFocus");
    case NotchPresentation::compactMedia:
        return QStringLiteral("compactMedia");
    case NotchPresentation::callPrompt:
        return QStringLiteral("callPrompt");
    case NotchPresentation::expandedTabs:
        return QStringLiteral("expandedTabs");
    case NotchPresentation::expandedCapture:
        return QStringLiteral("expandedCapture");
    case NotchPresentation::captureSaved:
        return QStringLiteral("captureSaved");
    }
    // Reached only by a value outside the enumeration, which gives a null string.
    return {};
}

QString rawValue(ExpandedNotchTab tab)
{
    switch (tab) {
    case ExpandedNotchTab::home:
        return QStringLiteral("home");
    case ExpandedNotchTab::focus:
        return QStringLiteral("focus");
    case ExpandedNotchTab::media:
        return QStringLiteral("media");
    }
    return {};
}

std::optional<ExpandedNotchTab> expandedNotchTabFromRawValue(const QString& raw)
{
    // The comparison is exact and case-sensitive, so "Home" gives no tab. A new tab must be added
    // both to allExpandedNotchTabs and to the switch in rawValue() to be found here.
    for (ExpandedNotchTab tab : allExpandedNotchTabs) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

}  // namespace lirva
