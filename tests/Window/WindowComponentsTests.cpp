// The shared window components, the colour palette and the page list.

#include "Window/MainWindowDestination.hpp"
#include "Window/ShortDateTime.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/OpenURLString.hpp"
#include "Window/Views/PageHeader.hpp"
#include "Window/Views/SectionHeading.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/TypeGlyph.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

TEST(MainWindowDestinationTest, RawValuesTitlesAndIdentifiers)
{
    struct Case {
        MainWindowDestination destination;
        const char* raw;
        const char* title;
        const char* symbol;
        const char* identifier;
    };
    const Case cases[] = {
        {MainWindowDestination::focus, "focus", "Focus", "timer", "mainSidebarFocusItem"},
        {MainWindowDestination::inbox, "inbox", "Inbox", "tray", "mainSidebarInboxItem"},
        {MainWindowDestination::meetings, "meetings", "Meetings", "waveform", "mainSidebarMeetingsItem"},
        {MainWindowDestination::settings, "settings", "Settings", "gearshape", "mainSidebarSettingsItem"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.destination), c.raw);
        EXPECT_EQ(title(c.destination), c.title);
        EXPECT_EQ(systemImage(c.destination), c.symbol);
        EXPECT_EQ(sidebarItemIdentifier(c.destination), c.identifier);
        EXPECT_EQ(mainWindowDestinationFromRawValue(c.raw), c.destination);
    }
    EXPECT_FALSE(mainWindowDestinationFromRawValue("Focus").has_value());
    EXPECT_FALSE(mainWindowDestinationFromRawValue("").has_value());
}

TEST(ColorPaletteTest, WindowAccentFollowsTheAppearanceAndTheNotchColoursDoNot)
{
    EXPECT_EQ(ColorPalette::windowAccent(ColorPalette::Appearance::dark), QColor(51, 224, 184));
    EXPECT_EQ(ColorPalette::windowAccent(ColorPalette::Appearance::light), QColor(8, 127, 104));
    EXPECT_EQ(ColorPalette::focusAccent(), ColorPalette::accent());
    EXPECT_EQ(ColorPalette::mediaAccent(), ColorPalette::accent());
    EXPECT_EQ(ColorPalette::accent().toRgb(), QColor(51, 224, 184));
    EXPECT_EQ(ColorPalette::surfaceBlack().toRgb(), QColor(0, 0, 0));
    EXPECT_NEAR(ColorPalette::selectionOverlay().alphaF(), 0.14, 0.005);
    EXPECT_NEAR(ColorPalette::trackOverlay().alphaF(), 0.24, 0.005);

    const QPalette light = WindowStyle::windowPalette(ColorPalette::Appearance::light);
    const QPalette dark = WindowStyle::windowPalette(ColorPalette::Appearance::dark);
    EXPECT_EQ(ColorPalette::appearance(light), ColorPalette::Appearance::light);
    EXPECT_EQ(ColorPalette::appearance(dark), ColorPalette::Appearance::dark);
    EXPECT_NEAR(ColorPalette::windowSelection(light).alphaF(), 0.09, 0.005);
    EXPECT_EQ(ColorPalette::windowSelection(light).rgb(), light.color(QPalette::WindowText).rgb());
}

TEST(SidebarItemTest, ABadgeShowsOnlyFromOne)
{
    struct Case {
        std::optional<qint64> badge;
        const char* shown;
    };
    const Case cases[] = {{std::nullopt, ""}, {0, ""}, {-3, ""}, {1, "1"}, {12, "12"}};
    int clicks = 0;
    SidebarItem item("Inbox", "tray", "mainSidebarInboxItem", [&] { ++clicks; });
    for (const Case& c : cases) {
        item.setBadge(c.badge);
        EXPECT_EQ(item.badgeText(), c.shown);
    }
    EXPECT_EQ(item.objectName(), "mainSidebarInboxItem");
    EXPECT_EQ(item.accessibleName(), "Inbox");
    EXPECT_EQ(item.property("symbolName").toString(), "tray");

    // The owner decides the selection; a click only calls the action.
    item.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(item.isSelected());
    item.setSelected(true);
    item.click();
    EXPECT_TRUE(item.isSelected());
}

TEST(ChipToggleTest, ClickingCallsTheActionAndChangesNoState)
{
    int clicks = 0;
    ChipToggle chip("25 min", true, "mainFocusPreset25", [&] { ++clicks; });
    chip.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(chip.isSelected());
    EXPECT_EQ(chip.sizeHint().height(), 30);
    EXPECT_EQ(chip.objectName(), "mainFocusPreset25");
}

TEST(SectionHeadingTest, TheButtonNeedsBothTitleAndAction)
{
    int clicks = 0;
    EXPECT_EQ(SectionHeading("History", std::nullopt, [&] { ++clicks; }).actionButton(), nullptr);
    EXPECT_EQ(SectionHeading("History", QStringLiteral("View all"), {}).actionButton(), nullptr);
    SectionHeading heading("History", QStringLiteral("View all"), [&] { ++clicks; });
    ASSERT_NE(heading.actionButton(), nullptr);
    EXPECT_EQ(heading.actionButton()->text(), "View all");
    heading.actionButton()->click();
    EXPECT_EQ(clicks, 1);
}

TEST(PageHeaderTest, TheTitleCarriesTheIdentifierOrNone)
{
    PageHeader named("Inbox", QStringLiteral("mainInboxPageTitle"));
    EXPECT_EQ(named.titleLabel()->objectName(), "mainInboxPageTitle");
    EXPECT_EQ(named.titleLabel()->text(), "Inbox");
    PageHeader plain("Inbox", std::nullopt);
    EXPECT_EQ(plain.titleLabel()->objectName(), "");
    EXPECT_EQ(plain.trailing(), nullptr);
}

TEST(TypeGlyphTest, SymbolsAndTilesFollowTypeAndCompletion)
{
    const QPalette light = WindowStyle::windowPalette(ColorPalette::Appearance::light);
    const QColor accent = ColorPalette::windowAccent(ColorPalette::Appearance::light);
    struct Case {
        std::optional<InboxItemType> type;
        bool completed;
        const char* symbol;
        bool clearTile;
    };
    const Case cases[] = {
        {InboxItemType::todo, false, "circle", true},
        {std::nullopt, false, "circle", true},
        {InboxItemType::idea, false, "lightbulb.fill", false},
        {InboxItemType::note, false, "doc.text.fill", false},
        {InboxItemType::todo, true, "checkmark.circle.fill", true},
        {InboxItemType::idea, true, "checkmark.circle.fill", false},
        {InboxItemType::note, true, "checkmark.circle.fill", false},
    };
    for (const Case& c : cases) {
        TypeGlyph glyph(c.type, c.completed);
        EXPECT_EQ(glyph.property("symbolName").toString(), c.symbol);
        const QColor tile = TypeGlyph::tileColor(c.type, c.completed, light);
        EXPECT_EQ(tile.alpha() == 0, c.clearTile) << c.symbol;
        if (c.completed) {
            EXPECT_EQ(TypeGlyph::symbolColor(c.type, c.completed, light), accent);
            if (!c.clearTile) {
                EXPECT_EQ(tile.rgb(), accent.rgb());
                EXPECT_NEAR(tile.alphaF(), 0.12, 0.005);
            }
        }
    }
}

TEST(ShortDateTimeTest, MonthDayHourAndMinutes)
{
    const QDateTime afternoon(QDate(2025, 12, 15), QTime(16, 54), QTimeZone::systemTimeZone());
    EXPECT_EQ(shortDateTimeText(afternoon), "Dec 15, 4:54 PM");
    const QDateTime morning(QDate(2025, 3, 2), QTime(9, 5), QTimeZone::systemTimeZone());
    EXPECT_EQ(shortDateTimeText(morning), "Mar 2, 9:05 AM");
}

TEST(OpenURLStringTest, UnusableTextAndSystemSettingsAddressesDoNothing)
{
    EXPECT_FALSE(openURLString(""));
    EXPECT_FALSE(openURLString("not an address"));
    EXPECT_FALSE(openURLString("x-apple.systempreferences:com.apple.preference.notifications"));
}

}  // namespace
