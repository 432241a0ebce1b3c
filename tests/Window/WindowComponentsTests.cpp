// The shared window components, the colour palette and the page list.

#include "Window/MainWindowDestination.hpp"
#include "Window/ShortDateTime.hpp"
#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ActionMenu.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/OpenURLString.hpp"
#include "Window/Views/PageHeader.hpp"
#include "Window/Views/RowStack.hpp"
#include "Window/Views/SectionHeading.hpp"
#include "Window/Views/SettingsCheckBox.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/SymbolMenuButton.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/TypeGlyph.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include "FocusRingProbe.hpp"

#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QTimeZone>
#include <QtMath>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace lirva;

namespace {

/// How many pixels of `image` inside `area` are close to `colour`.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    // Clipping to the image keeps pixelColor inside its bounds. When the two rectangles do not
    // meet, the result is empty, its bottom lies above its top, the loops do not run and the count
    // is 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The distance is the sum of the red, green and blue differences, with alpha left out,
            // and the limit is strict. Against (200, 0, 0), a pixel of (219, 20, 20) is 59 away
            // and counts, while (220, 20, 20) is 60 away and does not.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 60) {
                ++count;
            }
        }
    }
    return count;
}

// Draws the widget at its size hint over its own window colour. Polishing comes first so that the
// hint is taken with the final style and font. The widget keeps the new size afterwards, which
// lets callers use its geometry to address pixels of the returned image.
QImage rendered(QWidget& widget)
{
    widget.ensurePolished();
    widget.resize(widget.sizeHint());
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and widgets that leave parts unpainted would let them
    // through, so the image is filled before rendering.
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image);
    return image;
}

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
    // Each row checks both directions: the destination gives its raw value, and the raw value
    // leads back to the same destination.
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.destination), c.raw);
        EXPECT_EQ(title(c.destination), c.title);
        EXPECT_EQ(systemImage(c.destination), c.symbol);
        EXPECT_EQ(sidebarItemIdentifier(c.destination), c.identifier);
        EXPECT_EQ(mainWindowDestinationFromRawValue(c.raw), c.destination);
    }
    // Parsing is case sensitive: "Focus" is the title, while the raw value is "focus". Unknown and
    // empty text give no destination rather than a default one.
    EXPECT_FALSE(mainWindowDestinationFromRawValue("Focus").has_value());
    EXPECT_FALSE(mainWindowDestinationFromRawValue("").has_value());
}

TEST(ColorPaletteTest, WindowAccentFollowsTheAppearanceAndTheNotchColoursDoNot)
{
    EXPECT_EQ(ColorPalette::windowAccent(ColorPalette::Appearance::dark), QColor(51, 224, 184));
    EXPECT_EQ(ColorPalette::windowAccent(ColorPalette::Appearance::light), QColor(8, 127, 104));
    EXPECT_EQ(ColorPalette::focusAccent(), ColorPalette::accent());
    EXPECT_EQ(ColorPalette::mediaAccent(), ColorPalette::accent());
    // QColor equality also compares how the colour is stored, so the conversion to plain RGB
    // leaves the channel values alone to decide.
    EXPECT_EQ(ColorPalette::accent().toRgb(), QColor(51, 224, 184));
    EXPECT_EQ(ColorPalette::surfaceBlack().toRgb(), QColor(0, 0, 0));
    // Alpha kept in eight bits moves in steps of about 0.004, so 0.14 may come back as 36/255, or
    // 0.1412. The tolerance takes in that rounding but not a different opacity.
    EXPECT_NEAR(ColorPalette::selectionOverlay().alphaF(), 0.14, 0.005);
    EXPECT_NEAR(ColorPalette::trackOverlay().alphaF(), 0.24, 0.005);

    const QPalette light = WindowStyle::windowPalette(ColorPalette::Appearance::light);
    const QPalette dark = WindowStyle::windowPalette(ColorPalette::Appearance::dark);
    // The appearance is worked out from the palette alone, so a palette built for one appearance
    // must be recognised as that one again.
    EXPECT_EQ(ColorPalette::appearance(light), ColorPalette::Appearance::light);
    EXPECT_EQ(ColorPalette::appearance(dark), ColorPalette::Appearance::dark);
    EXPECT_NEAR(ColorPalette::windowSelection(light).alphaF(), 0.09, 0.005);
    // rgb() drops the alpha, so this compares the tint with the window's text colour while the
    // line before it covers the opacity.
    EXPECT_EQ(ColorPalette::windowSelection(light).rgb(), light.color(QPalette::WindowText).rgb());
}

TEST(ColorPaletteTest, CaptionsReadAtFourAndAHalfToOneInBothAppearances)
{
    // Two known ratios pin the formula before it judges the palettes. Black on white is (1 + 0.05)
    // / (0 + 0.05) = 21, the largest ratio possible, and a grey of 118 on white lies just above
    // the 4.5 limit.
    EXPECT_NEAR(ColorPalette::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ColorPalette::contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
    for (const auto appearance : {ColorPalette::Appearance::light, ColorPalette::Appearance::dark}) {
        const QPalette palette = WindowStyle::windowPalette(appearance);
        for (const auto background : {QPalette::Window, QPalette::Base}) {
            // The caption colour is laid over the background before it is measured, because the
            // contrast of a translucent colour depends on what shows through it.
            const QColor caption =
                ColorPalette::over(WindowStyle::color(palette, TextRole::secondary), palette.color(background));
            EXPECT_GE(ColorPalette::contrastRatio(caption, palette.color(background)), 4.5)
                << (appearance == ColorPalette::Appearance::light ? "light " : "dark ") << background;
        }
    }
}

TEST(HoursAndMinutesTextTest, TheLocalesShortTimeWithoutSeconds)
{
    // The three parts differ, and 53 occurs in neither the hour nor the minutes, in 24-hour or
    // 12-hour form, so finding it in the text can only mean that the seconds are shown.
    const QTime time(23, 19, 53);
    const struct {
        QLocale locale;
        const char* shown;
    } rows[] = {{QLocale::c(), "23:19"},
                {QLocale(QLocale::English, QLocale::UnitedStates), "11:19\u202fPM"},
                {QLocale(QLocale::German, QLocale::Germany), "23:19"},
                {QLocale(QLocale::Finnish, QLocale::Finland), "23.19"}};
    for (const auto& row : rows) {
        // Not const, because replace() below edits the string in place.
        QString shown = hoursAndMinutesText(time, row.locale);
        EXPECT_FALSE(shown.contains(QStringLiteral("53"))) << row.locale.name().toStdString();
        // The space before the marker differs between locale data versions.
        EXPECT_EQ(shown.replace(QChar(0x202f), QLatin1Char(' ')).replace(QChar(0xa0), QLatin1Char(' ')),
                  QString::fromUtf8(row.shown).replace(QChar(0x202f), QLatin1Char(' ')))
            << row.locale.name().toStdString();
    }
}

TEST(SidebarItemTest, ABadgeShowsOnlyFromOne)
{
    struct Case {
        std::optional<qint64> badge;
        const char* shown;
    };
    // A missing count, zero and a negative count all show nothing. One item goes through the whole
    // list, so the badge is also seen to appear after it was empty.
    const Case cases[] = {{std::nullopt, ""}, {0, ""}, {-3, ""}, {1, "1"}, {12, "12"}};
    // Declared before the item, so that the counter its action refers to outlives it.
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
    // The second click meets an item that is already selected and must leave it so, where a
    // checkable button would switch itself off.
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
    // The chip starts selected, so a chip that toggled itself on a click would fail here. The
    // selection stays with whoever handles the action.
    EXPECT_TRUE(chip.isSelected());
    EXPECT_EQ(chip.sizeHint().height(), 30);
    EXPECT_EQ(chip.objectName(), "mainFocusPreset25");
}

TEST(WindowControlsTest, AClickInTheWindowGivesTheKeyboardWithoutARingAndTabGoesOnFromTheControlClicked)
{
    // Each entry is a factory rather than a control, since every round below needs a fresh control
    // under its own parent.
    const struct {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
    } kinds[] = {
        {"a switch", [](QWidget* parent) { return new SettingsSwitch("Switch", "switch", parent); }},
        {"a check box", [](QWidget* parent) { return new SettingsCheckBox("Check box", "checkBox", parent); }},
        {"a button", [](QWidget* parent) { return new WindowButton("Button", WindowButton::Kind::bordered, parent); }},
        {"a chip", [](QWidget* parent) { return new ChipToggle("Chip", false, "chip", {}, parent); }},
        {"a sidebar row", [](QWidget* parent) { return new SidebarItem("Row", "tray", "row", {}, parent); }},
        {"a menu button", [](QWidget* parent) { return new SymbolMenuButton("ellipsis", "More", parent); }},
    };
    for (const auto& kind : kinds) {
        // The window's content, and elsewhere (the panel), where a click
        // leaves the keyboard in place.
        for (const bool inWindow : {true, false}) {
            // Goes into every message, because the same checks run for each kind of control in
            // both places.
            const std::string name = std::string(kind.name) + (inWindow ? " in the window" : " elsewhere");
            QWidget window;
            window.setPalette(WindowStyle::windowPalette(ColorPalette::Appearance::light));
            auto* layout = new QVBoxLayout(&window);
            auto* content = new QWidget(&window);
            layout->addWidget(content);
            if (inWindow) {
                // Called while the content is still empty, so it has to cover controls that are
                // added afterwards too.
                WindowStyle::letClicksGiveKeyboard(content);
            }
            auto* column = new QVBoxLayout(content);
            auto* before = new QPushButton(QStringLiteral("Before"), content);
            QAbstractButton* control = kind.make(content);
            auto* after = new QPushButton(QStringLiteral("After"), content);
            // Tab follows the order in which the widgets were created: before, control, after. The
            // layout merely gives them places that a click can hit.
            for (QWidget* widget : QList<QWidget*>{before, control, after}) {
                column->addWidget(widget);
            }
            window.show();
            window.activateWindow();
            // A widget reports keyboard focus only in the active window, and activation arrives
            // asynchronously, so nothing below holds until this wait is over.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << name;
            // Tab reaches the control with a ring, and goes on past it.
            before->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(before, Qt::Key_Tab);
            ASSERT_TRUE(control->hasFocus()) << name;
            // Seeing the ring after Tab proves that this control can show one, which gives the
            // missing ring after a click its meaning.
            ASSERT_TRUE(WindowStyle::showsFocusRing(control)) << name;
            QTest::keyClick(control, Qt::Key_Tab);
            ASSERT_TRUE(after->hasFocus()) << name;

            // The keyboard is on the button after the control at this point, so the two outcomes
            // can be told apart: the control takes it, or the button keeps it.
            QTest::mouseClick(control, Qt::LeftButton);
            if (!inWindow) {
                EXPECT_TRUE(after->hasFocus()) << name;
                continue;
            }
            // A click takes the keyboard back to the control, without a ring.
            EXPECT_TRUE(control->hasFocus()) << name;
            // How the keyboard arrived decides about the ring: the same control showed one above
            // when Tab brought the focus.
            EXPECT_FALSE(WindowStyle::showsFocusRing(control)) << name;
            // Tab goes on from the control clicked, with a ring again.
            QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(after->hasFocus()) << name;
            EXPECT_TRUE(WindowStyle::showsFocusRing(after)) << name;
            // Nothing of a ring is drawn after a click.
            QTest::mouseClick(control, Qt::LeftButton);
            // The Tab above had moved the keyboard on, so the second click brings it back and the
            // control is focused while its drawing is examined. The check looks at pixels and not
            // just at what showsFocusRing says.
            EXPECT_EQ(test::pixelsMarkedByFocus(control), 0) << name;
        }
    }
}

TEST(SectionHeadingTest, TheButtonNeedsBothTitleAndAction)
{
    int clicks = 0;
    // An action without a title and a title without an action are both incomplete, and neither
    // yields a button that would be blank or do nothing.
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
    // Without an identifier the title keeps Qt's default empty object name, and trailing() is null
    // rather than an empty widget.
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
    // A missing type looks like an open to-do: a circle with no tile. Completion replaces the
    // symbol with the check mark for all three types, but whether there is a tile still follows
    // the type, so a finished to-do stays without one.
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
        // An alpha of zero counts as clear whatever the other channels hold.
        EXPECT_EQ(tile.alpha() == 0, c.clearTile) << c.symbol;
        if (c.completed) {
            EXPECT_EQ(TypeGlyph::symbolColor(c.type, c.completed, light), accent);
            if (!c.clearTile) {
                // On completion the symbol takes the full accent and the tile the same accent at
                // 12 percent. rgb() ignores alpha, so hue and opacity are checked apart.
                EXPECT_EQ(tile.rgb(), accent.rgb());
                EXPECT_NEAR(tile.alphaF(), 0.12, 0.005);
            }
        }
    }
}

TEST(ElidedLabelTest, TheMeasuredHeightFollowsTextFontAndLineLimit)
{
    // Heights are kept per width: each change below must measure again.
    ElidedLabel label(QStringLiteral("short"), 2);
    const QString longText = QStringLiteral("word ").repeated(60);
    const int width = 200;
    // Reads the label's font at the time of the call, so the expected height follows a later font
    // change as well.
    const auto lines = [&](int count) { return count * QFontMetrics(label.font()).lineSpacing(); };
    // The first question leaves an answer for this width behind. The setText that follows has to
    // drop it, or the long text would still be reported as one line high.
    EXPECT_EQ(label.heightForWidth(width), lines(1));
    label.setText(longText);
    // Widths asked in turn keep their own answers.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(label.heightForWidth(width), lines(2));
        // Sixty short words fit on one line at this width, so the limit of two lines does not come
        // into play.
        EXPECT_EQ(label.heightForWidth(10000), lines(1));
        // A width of zero is answered with one line, not with zero and not with the line limit.
        EXPECT_EQ(label.heightForWidth(0), lines(1));
    }
    label.setMaximumLines(3);
    // The text needs more lines than the limit allows, so raising the limit from 2 to 3 must
    // change the height even though text, font and width are the same.
    EXPECT_EQ(label.heightForWidth(width), lines(3));
    QFont larger = label.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label.setFont(larger);
    EXPECT_EQ(label.heightForWidth(width), 3 * QFontMetrics(larger).lineSpacing());
    label.setText(QStringLiteral("short"));
    EXPECT_EQ(label.heightForWidth(width), lines(1));
    // This width was last asked with the smaller font. An answer kept from then would be too low,
    // although the text takes one line both times.
    EXPECT_EQ(label.heightForWidth(10000), lines(1));
}

TEST(RowStackTest, RowsStandInOrderAndFollowTheirOwnSizeChanges)
{
    RowStack stack;
    // Left 0, top 2, right 8 and bottom 3: a stack 208 wide leaves its rows 200, and the first row
    // starts at 2.
    stack.setContentsMargins(0, 2, 8, 3);
    std::vector<ElidedLabel*> labels;
    std::vector<QWidget*> rows;
    for (int index = 0; index < 4; ++index) {
        auto* label = new ElidedLabel(QStringLiteral("row %1").arg(index), 3, &stack);
        labels.push_back(label);
        rows.push_back(label);
    }
    // Half the rows are set and half appended, so the positions checked below must come out the
    // same as if all four had been set at once.
    stack.setRows({rows[0], rows[1]});
    stack.resize(208, 100);
    stack.show();
    stack.appendRows({rows[2], rows[3]});
    // Rows stand directly on one another with no spacing. With two rows 17 high the tops are 2 and
    // 19, the running top ends at 36, and the bottom margin makes the stack's height 39.
    const auto expectStacked = [&](const std::vector<QWidget*>& order) {
        int top = 2;
        for (QWidget* row : order) {
            EXPECT_TRUE(row->isVisible());
            EXPECT_EQ(row->geometry(), QRect(0, top, 200, row->heightForWidth(200))) << row->objectName().toStdString();
            top += row->height();
        }
        EXPECT_EQ(stack.heightForWidth(208), top + 3);
    };
    expectStacked(rows);

    // A row that grows pushes the rows below it down once events run.
    labels[1]->setText(QStringLiteral("word ").repeated(60));
    // A row that changes its size reports it through a posted layout request, so the new positions
    // exist only after events have run.
    QApplication::processEvents();
    expectStacked(rows);
    // Makes sure the row really grew; otherwise the stacking check above would pass without having
    // tested a push.
    EXPECT_GT(rows[1]->height(), rows[0]->height());

    // A new width measures every row again.
    stack.resize(400, 100);
    stack.resize(400, 100);
    int top = 2;
    for (QWidget* row : rows) {
        EXPECT_EQ(row->geometry().top(), top);
        // 400 less the right margin of 8.
        EXPECT_EQ(row->width(), 392);
        top += row->height();
    }
    // expectStacked assumes rows 200 wide, so the stack returns to 208 before it is used again.
    stack.resize(208, 100);

    // A new order moves rows; rows left out are hidden, and a row that goes
    // away leaves no gap.
    stack.setRows({rows[3], rows[1], rows[0]});
    // isHidden tells that the row itself was hidden, which isVisible could not separate from a
    // hidden parent.
    EXPECT_TRUE(rows[2]->isHidden());
    expectStacked({rows[3], rows[1], rows[0]});
    // No events are run between this and the next check, so the stack has to close the gap while
    // the row is being destroyed. rows[1] dangles from here on and must not be read again.
    delete rows[1];
    expectStacked({rows[3], rows[0]});
    // The destroyed row has also left the stack's own list, which would otherwise keep a dangling
    // pointer.
    EXPECT_EQ(stack.rows(), (std::vector<QWidget*>{rows[3], rows[0]}));
}

TEST(WindowStyleTest, TextOpacityFadesTheRoleColourThroughAppearanceChanges)
{
    QWidget window;
    QLabel label(&window);
    WindowStyle::apply(&label, TextStyle::body, TextRole::tertiary);
    // The role's colour may be translucent itself, so the opacity multiplies its alpha instead of
    // replacing it: a role at 0.6 faded by 0.5 ends at 0.3.
    const QColor full = label.palette().color(QPalette::WindowText);
    WindowStyle::setTextOpacity(&label, 0.5);
    EXPECT_NEAR(label.palette().color(QPalette::WindowText).alphaF(), full.alphaF() * 0.5, 0.01);
    EXPECT_EQ(label.palette().color(QPalette::WindowText).rgb(), full.rgb());
    // Refreshing the window sets its texts' colours anew, and the fade must be applied again on
    // top without being lost or applied twice.
    WindowStyle::refresh(&window);
    EXPECT_NEAR(label.palette().color(QPalette::WindowText).alphaF(), full.alphaF() * 0.5, 0.01);
    // The comparison is exact, so the full colour has to come from the role again; scaling the
    // faded alpha back up could miss it by a rounding step.
    WindowStyle::setTextOpacity(&label, 1);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), full);
}

namespace {

/// A scrolling page 200 points high: a picker, a tall gap, a titled group
/// whose one row holds a button over a caption `captionHeight` high (and,
/// with a `noteHeight`, a row under it with a note that explains the
/// button), another tall gap and a last button.
struct ScrollingGroupPage {
    // Builds the page from the top down and shows it. Activation is only requested here, so each
    // test waits for the window to become active before it moves the keyboard.
    explicit ScrollingGroupPage(int captionHeight = 40, int noteHeight = 0)
    {
        window.resize(300, 200);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        WindowStyle::styleScrollArea(area);
        layout->addWidget(area);
        // It has no parent until setWidget below hands it to the scroll area. From then on
        // everything hangs under the window member, so the struct deletes nothing itself.
        auto* column = new QWidget;
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        picker = new QComboBox(column);
        picker->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        stack->addWidget(picker);
        // Three times the viewport's height, so the picker and the group cannot show whole
        // together; the second gap does the same for the group and the last button.
        stack->addSpacing(600);
        auto* group = new QWidget(column);
        auto* groupLayout = new QVBoxLayout(group);
        heading = new QLabel(QStringLiteral("Group"), group);
        heading->setFixedHeight(20);
        groupLayout->addWidget(heading);
        auto* card = new QWidget(group);
        auto* rows = new QVBoxLayout(card);
        auto* row = new QWidget(card);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        button = new QPushButton(QStringLiteral("Button"), row);
        rowLayout->addWidget(button);
        auto* caption = new QLabel(QStringLiteral("A caption under the button"), row);
        caption->setFixedHeight(captionHeight);
        rowLayout->addWidget(caption);
        rows->addWidget(row);
        // Without a note height the pointer stays null, so a test may read the note only if it
        // asked for one.
        if (noteHeight > 0) {
            note = new QLabel(QStringLiteral("A note on what the button does"), card);
            note->setFixedHeight(noteHeight);
            rows->addWidget(note);
            // Ties the note to the button although it stands in another row, so that moving the
            // keyboard to the button brings both into view.
            WindowStyle::setScrollCaptions(button, {note});
        }
        groupLayout->addWidget(card);
        // Tells the scrolling which title belongs to the group and which layout holds its rows;
        // from this it finds the row around a focused control.
        WindowStyle::setScrollGroup(group, heading, rows);
        stack->addWidget(group);
        stack->addSpacing(600);
        last = new QPushButton(QStringLiteral("Last"), column);
        stack->addWidget(last);
        area->setWidget(column);
        this->row = row;
        window.show();
        window.activateWindow();
    }

    // The position relative to the viewport, which changes with the scroll position: a widget
    // scrolled off at the top has a negative y.
    QRect inViewport(const QWidget* widget) const
    {
        return QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    }
    // True only when the whole widget lies inside the viewport; one that is cut at an edge does
    // not count as shown.
    bool shows(const QWidget* widget) const { return area->viewport()->rect().contains(inViewport(widget)); }
    int scrolled() const { return area->verticalScrollBar()->value(); }
    /// Runs the posted events and zero timers.
    void settle() const
    {
        // Handling one event can post another or start a zero timer, so several rounds run in a
        // row before the scroll position is read.
        for (int round = 0; round < 20; ++round) {
            QApplication::processEvents();
        }
    }

    QWidget window;
    QScrollArea* area;
    QComboBox* picker;
    QLabel* heading;
    QWidget* row;
    QPushButton* button;
    QLabel* note = nullptr;
    QPushButton* last;
};

}  // namespace

TEST(WindowStyleTest, TheKeyboardMovedIntoAScrollAreaShowsTheControlWithItsRowAndHeading)
{
    ScrollingGroupPage page;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    page.last->setFocus(Qt::TabFocusReason);
    page.settle();
    EXPECT_TRUE(page.shows(page.last));

    for (const Qt::FocusReason reason : {Qt::BacktabFocusReason, Qt::ShortcutFocusReason, Qt::OtherFocusReason}) {
        page.last->setFocus(Qt::TabFocusReason);
        // Starts each round from the page's end with the keyboard elsewhere. Without the first the
        // button would be in view already, and without the second setFocus would change nothing.
        page.area->verticalScrollBar()->setValue(page.area->verticalScrollBar()->maximum());
        page.button->setFocus(reason);
        page.settle();
        EXPECT_TRUE(page.shows(page.heading)) << reason;
        EXPECT_TRUE(page.shows(page.row)) << reason;
    }

    // Nothing moves while the control and its row show whole.
    page.area->verticalScrollBar()->setValue(page.scrolled() + 8);
    // Eight points away from the place that the last scroll chose, so a needless scroll back to it
    // would show as a changed value.
    const int placed = page.scrolled();
    ASSERT_TRUE(page.shows(page.row));
    page.last->setFocus(Qt::TabFocusReason);
    // Set again because moving the keyboard to the last button can scroll the page. The button
    // takes the keyboard before events run.
    page.area->verticalScrollBar()->setValue(placed);
    page.button->setFocus(Qt::TabFocusReason);
    page.settle();
    EXPECT_EQ(page.scrolled(), placed);
}

TEST(WindowStyleTest, AControlInARowTallerThanTheViewportMovesNothingWhileItShows)
{
    // A caption of 600 makes the row three times as high as the viewport. The row can never show
    // whole, so waiting for that must not make the page move.
    ScrollingGroupPage page(600);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    // The button at the viewport's head, its group's title above it out
    // of view.
    const int buttonTop = page.button->mapTo(page.area->widget(), QPoint(0, 0)).y();
    // The button's top is measured in the scrolled content, so it serves directly as a scroll
    // position: with the button at 650 the page goes to 642 and the button stands 8 below the
    // viewport's top.
    page.area->verticalScrollBar()->setValue(buttonTop - 8);
    ASSERT_TRUE(page.shows(page.button));
    // With the title out of view, a scroll that tried to bring it in would be noticed below.
    ASSERT_FALSE(page.shows(page.heading));
    const int placed = page.scrolled();
    page.button->setFocus(Qt::TabFocusReason);
    page.settle();
    EXPECT_EQ(page.scrolled(), placed);
}

TEST(WindowStyleTest, AControlComesIntoViewWithTheNoteThatExplainsItBeforeItsGroupsTitle)
{
    const struct {
        const char* name;
        int noteHeight;
        /// The whole group fits, so its title shows too.
        bool titleShows;
    } cases[] = {{"the group fits", 40, true}, {"the row and the note fit without the title", 100, false}};
    for (const auto& c : cases) {
        ScrollingGroupPage page(40, c.noteHeight);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window)) << c.name;
        QScrollBar* bar = page.area->verticalScrollBar();
        const int shown = page.area->viewport()->height();
        const QRect row = page.inViewport(page.row);
        const QRect note = page.inViewport(page.note);
        const QRect title = page.inViewport(page.heading);
        // The heights also depend on the platform's font and margins, so the fixture is checked
        // first: title to note must fit in the viewport in the one case and not in the other.
        ASSERT_EQ(title.united(note).height() <= shown, c.titleShows) << c.name;
        // Six points are kept free beside what is scrolled in, so the row and the note have to fit
        // together with that room.
        ASSERT_LE(row.united(note).height() + 6, shown) << c.name;
        // Adding the scroll position turns a place in the viewport into one in the content, which
        // stays valid while the page scrolls and from which the positions below are worked out.
        const int noteBottom = note.bottom() + bar->value();
        struct Start {
            const char* name;
            int scrolled;
            Qt::FocusReason reason;
        };
        // With the note's bottom at 900 and a viewport of 200, the last start scrolls to 690. The
        // viewport then ends at 889 and cuts off the lowest 11 points of the note.
        for (const Start& start : {Start{"from above", 0, Qt::TabFocusReason},
                                   Start{"from below", bar->maximum(), Qt::BacktabFocusReason},
                                   // The button and its row show, the note
                                   // under them is cut by the viewport's edge.
                                   Start{"with the note cut", noteBottom - shown - 10, Qt::TabFocusReason}}) {
            page.last->setFocus(Qt::TabFocusReason);
            bar->setValue(start.scrolled);
            page.settle();
            page.button->setFocus(start.reason);
            page.settle();
            EXPECT_TRUE(page.shows(page.row)) << c.name << ", " << start.name;
            EXPECT_TRUE(page.shows(page.note)) << c.name << ", " << start.name;
            // Compared both ways: the title must show where the group fits and must give way to
            // the row and the note where it does not.
            EXPECT_EQ(page.shows(page.heading), c.titleShows) << c.name << ", " << start.name;
        }

        // Nothing moves while the button, its row and its note show.
        page.last->setFocus(Qt::TabFocusReason);
        bar->setValue(noteBottom - shown + 2);
        page.settle();
        // Two points past the place where the note just fits: with the numbers 900 and 200 the
        // page stands at 702 and ends at 901, one point below the note.
        const int placed = page.scrolled();
        ASSERT_TRUE(page.shows(page.note)) << c.name;
        page.button->setFocus(Qt::TabFocusReason);
        page.settle();
        EXPECT_EQ(page.scrolled(), placed) << c.name;
    }
}

TEST(WindowStyleTest, TheNoteUnderAControlComesInWithRoomBelowItAndTheRestOfTheCardWhereThatFits)
{
    const struct {
        const char* name;
        bool cardEndFits;
    } cases[] = {{"the card's end fits", true}, {"the card's end falls a point short", false}};
    for (const auto& c : cases) {
        ScrollingGroupPage page(40, 40);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window)) << c.name;
        page.settle();
        QWidget* card = page.row->parentWidget();
        const int shown = page.area->viewport()->height();
        // The card's own margin under the note, taken as a difference so that the scroll position
        // drops out.
        const int padding = page.inViewport(card).bottom() - page.inViewport(page.note).bottom();
        // When the card's end misses by one point, the 6 points of room under the note still have
        // to fit. That needs at least 7 points between the note and the card's end.
        ASSERT_GE(padding, 7) << c.name;
        // The note grows until the button with the room above it, its row,
        // the note and the rest of the card fill the viewport, or one point
        // more.
        const int needed = page.inViewport(card).bottom() - (page.inViewport(page.button).top() - 6) + 1;
        // With the button's top at 40 and the card's bottom at 159, the span is 159 - 34 + 1 =
        // 126, where the 1 is there because QRect's bottom is inclusive. In a viewport of 200 the
        // note then grows by 74, or by 75 in the case that must not fit.
        page.note->setFixedHeight(page.note->height() + shown - needed + (c.cardEndFits ? 0 : 1));
        page.settle();

        // Tab from the picker at the page's top.
        page.picker->setFocus(Qt::TabFocusReason);
        page.area->verticalScrollBar()->setValue(0);
        page.settle();
        page.button->setFocus(Qt::TabFocusReason);
        page.settle();
        EXPECT_TRUE(page.shows(page.row)) << c.name;
        // The viewport's last row is shown - 1, so this is the number of points visible below the
        // note, and the next line the same for the card.
        const int belowNote = shown - 1 - page.inViewport(page.note).bottom();
        const int belowCard = shown - 1 - page.inViewport(card).bottom();
        if (c.cardEndFits) {
            // The card's last row falls exactly on the viewport's last row, so nothing of the card
            // is cut and no further scroll was made.
            EXPECT_EQ(belowCard, 0) << c.name;
        } else {
            // One point too many, so the card's end is given up altogether and the note gets its
            // usual room instead of all that could be had.
            EXPECT_EQ(belowNote, 6) << c.name;
        }
    }
}

TEST(WindowStyleTest, AScrollAreaStaysWhereItIsWhenTheKeyboardOnlyComesBack)
{
    ScrollingGroupPage page;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    page.button->setFocus(Qt::TabFocusReason);
    page.settle();
    ASSERT_TRUE(page.shows(page.button));

    // The reader scrolls away; another window takes the keyboard and gives
    // it back.
    page.area->verticalScrollBar()->setValue(0);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.close();
    page.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    // Confirms that the button has really received the keyboard again, so the unchanged position
    // below is not just due to a focus change that never came.
    ASSERT_TRUE(page.button->hasFocus());
    page.settle();
    EXPECT_EQ(page.scrolled(), 0);

    // A click needs no scroll: the pointer is on the control.
    page.last->setFocus(Qt::MouseFocusReason);
    page.settle();
    // The last button lies far below the viewport here, so the reason alone keeps the page still;
    // with the Tab reason the same move would scroll.
    EXPECT_EQ(page.scrolled(), 0);

    // A page that scrolls itself right after the keyboard moved keeps the
    // place it chose.
    page.area->verticalScrollBar()->setValue(page.area->verticalScrollBar()->maximum());
    page.button->setFocus(Qt::TabFocusReason);
    // Runs before any event is handled. The scroll that follows a focus change comes later, so it
    // has to notice that the position was changed in the meantime and leave it.
    page.area->verticalScrollBar()->setValue(17);
    page.settle();
    EXPECT_EQ(page.scrolled(), 17);
}

TEST(WindowStyleTest, AScrollAreaStaysWhereItIsWhenAPopupOrAnotherWindowHandsTheKeyboardBack)
{
    ScrollingGroupPage page;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    QScrollBar* bar = page.area->verticalScrollBar();
    struct Way {
        const char* name;
        QWidget* control;
        /// Takes the keyboard from `control` and hands it back.
        std::function<void()> takeAndGiveBack;
    };
    const std::vector<Way> ways{
        {"a picker's list, chosen from with the keyboard", page.picker,
         [&] {
             page.picker->showPopup();
             QAbstractItemView* list = page.picker->view();
             // ASSERT leaves only this lambda, not the test, which goes on in the loop below with
             // its own check that the control has the keyboard.
             ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->hasFocus(); }));
             // Down and Return choose the next entry and close the list, as a reader would with
             // the keyboard.
             QTest::keyClick(list, Qt::Key_Down);
             QTest::keyClick(list, Qt::Key_Return);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));
             // The offscreen platform gives the window back nothing by itself.
             page.window.activateWindow();
         }},
        {"a popup's own field, which hands the keyboard back itself", page.button,
         [&] {
             QWidget popup(&page.window, Qt::Popup);
             auto* field = new QLineEdit(&popup);
             popup.show();
             field->setFocus();
             ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
             // Given while the popup is still open and with the same reason that made the page
             // scroll in an earlier test. The reason cannot tell the two apart; that the keyboard
             // comes back from a popup has to.
             page.button->setFocus(Qt::OtherFocusReason);
             popup.close();
         }},
    };
    for (const Way& way : ways) {
        way.control->setFocus(Qt::TabFocusReason);
        page.settle();
        ASSERT_TRUE(page.shows(way.control)) << way.name;
        // The reader scrolls the control out of view.
        bar->setValue(page.shows(page.last) ? 0 : bar->maximum());
        page.settle();
        const int placed = page.scrolled();
        ASSERT_FALSE(page.shows(way.control)) << way.name;
        way.takeAndGiveBack();
        // The keyboard can return asynchronously, and a position read before that would prove
        // nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return way.control->hasFocus(); })) << way.name;
        page.settle();
        EXPECT_EQ(page.scrolled(), placed) << way.name;
    }
}

TEST(WindowStyleTest, AKeyboardMoveMadeWhileTheWindowIsInactiveIsFollowedThenAndNotAgainWhenItComesBack)
{
    ScrollingGroupPage page;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    page.last->setFocus(Qt::TabFocusReason);
    page.settle();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    // Assistive technology puts the window's keyboard on the button, out of
    // view: the page shows it with its row and title at once.
    ASSERT_FALSE(page.shows(page.button));
    QAccessible::queryAccessibleInterface(page.button)->actionInterface()->doAction(
        QAccessibleActionInterface::setFocusAction());
    page.settle();
    // The window is in the background, so the button is found as the window's focus widget;
    // hasFocus() would need an active window.
    ASSERT_EQ(page.window.focusWidget(), page.button);
    EXPECT_TRUE(page.shows(page.heading));
    EXPECT_TRUE(page.shows(page.row));

    // The reader scrolls on; the window comes back and only hands the
    // button its keyboard back: the page stays.
    page.area->verticalScrollBar()->setValue(0);
    page.settle();
    // Scrolled to the top, the button is out of view again, so a second scroll for the same move
    // would show when the window comes back.
    const int placed = page.scrolled();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    page.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    ASSERT_TRUE(page.button->hasFocus());
    page.settle();
    EXPECT_EQ(page.scrolled(), placed);

    // A click on the half-hidden last button of the window in the
    // background gives it the keyboard where it is, so the click lands.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QScrollBar* bar = page.area->verticalScrollBar();
    // Leaves the lower half of the last button below the edge. With the button at 1400 and 30 high
    // in a viewport of 200, the page goes to 1215 and ends at 1414, so 15 points show.
    bar->setValue(page.last->mapTo(page.area->widget(), QPoint(0, 0)).y() - page.area->viewport()->height()
                  + page.last->height() / 2);
    page.settle();
    const int halfHidden = page.scrolled();
    ASSERT_FALSE(page.shows(page.last));
    int clicks = 0;
    QObject::connect(page.last, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // Three points from the top lies in the half that shows. If the page moved between press and
    // release, the release would miss the button and no click would be counted.
    QTest::mouseClick(page.last, Qt::LeftButton, Qt::NoModifier, QPoint(page.last->width() / 2, 3));
    page.settle();
    EXPECT_EQ(page.window.focusWidget(), page.last);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(page.scrolled(), halfHidden);
    page.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    page.settle();
    // Activation must not make up for the scroll that the click left out.
    EXPECT_EQ(page.scrolled(), halfHidden);
}

TEST(ShortDateTimeTest, MonthDayHourAndMinutes)
{
    // Built in the system's own time zone, so the expected text holds on machines in any zone.
    const QDateTime afternoon(QDate(2025, 12, 15), QTime(16, 54), QTimeZone::systemTimeZone());
    EXPECT_EQ(shortDateTimeText(afternoon), "Dec 15, 4:54 PM");
    // Day and hour stand without a leading zero, while the minutes keep two digits.
    const QDateTime morning(QDate(2025, 3, 2), QTime(9, 5), QTimeZone::systemTimeZone());
    EXPECT_EQ(shortDateTimeText(morning), "Mar 2, 9:05 AM");
    // The seconds come from a function of their own and keep two digits too.
    const QDateTime late(QDate(2025, 12, 15), QTime(16, 54, 7), QTimeZone::systemTimeZone());
    EXPECT_EQ(shortDateTimeWithSecondsText(late), "Dec 15, 4:54:07 PM");
}

TEST(OpenURLStringTest, UnusableTextAndSystemSettingsAddressesDoNothing)
{
    EXPECT_FALSE(openURLString(""));
    EXPECT_FALSE(openURLString("not an address"));
    // Unlike the two before it, this text has a scheme and reads as an address, and it is turned
    // down all the same.
    EXPECT_FALSE(openURLString("x-apple.systempreferences:com.apple.preference.notifications"));
}

TEST(AccessibleControlTest, TheDescriptionIsItsOwnElseTheValueElseHelpThatSaysMoreThanTheName)
{
    // The first source that applies wins. With help, an own description and a value all present,
    // "Night Drive" is read; without the own description "Paused" is. For a check box the value is
    // left to its checked state, and help equal to the name is dropped, so nothing remains.
    const struct {
        const char* name;
        QAccessible::Role role;
        QString help;
        QString own;
        QString value;
        QString description;
    } cases[] = {
        {"help repeating the name", QAccessible::Button, "Next", "", "", ""},
        {"help saying more", QAccessible::Button, "Skips to the next track", "", "", "Skips to the next track"},
        {"own description first", QAccessible::Button, "Skips to the next track", "Night Drive", "Paused",
         "Night Drive"},
        {"value before help", QAccessible::Button, "Skips to the next track", "", "Paused", "Paused"},
        {"a checked state says the value", QAccessible::CheckBox, "Next", "", "1", ""},
    };
    for (const auto& row : cases) {
        QPushButton button(QStringLiteral("Next"));
        button.setToolTip(row.help);
        button.setAccessibleDescription(row.own);
        AccessibleControl::describe(&button, row.role);
        AccessibleControl::setValue(&button, row.value);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&button);
        EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "Next") << row.name;
        EXPECT_EQ(element->text(QAccessible::Description).toStdString(), row.description.toStdString()) << row.name;
    }
}

TEST(AccessibleControlTest, AFieldReadsItsPlaceholderOnlyWhileEmptyAndNeverItsNameTwice)
{
    const struct {
        const char* name;
        QString accessibleName;
        QString placeholder;
        QString own;
        QString typed;
        QString description;
    } cases[] = {
        {"an empty field hints with its placeholder", "Custom minutes", "30", "", "", "30"},
        {"a field holding a value", "Custom minutes", "30", "", "45", ""},
        {"a placeholder that repeats the name, empty", "Meeting title", "Meeting title", "", "", ""},
        {"a placeholder that repeats the name, filled", "Meeting title", "Meeting title", "", "Launch sync", ""},
        {"its own description, filled", "Custom minutes", "30", "Between 1 and 1440", "45", "Between 1 and 1440"},
    };
    // Both kinds of field go through the same table, since each styling function has to set up the
    // same reading.
    for (const bool inlineField : {false, true}) {
        for (const auto& row : cases) {
            QWidget window;
            QLineEdit field(&window);
            field.setAccessibleName(row.accessibleName);
            field.setPlaceholderText(row.placeholder);
            field.setAccessibleDescription(row.own);
            inlineField ? WindowStyle::styleInlineField(&field) : WindowStyle::styleTextField(&field);
            // The text arrives after the styling, so the description cannot be fixed at that
            // point: it has to be empty for a filled field whose placeholder was set before.
            field.setText(row.typed);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&field);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->role(), QAccessible::EditableText) << row.name;
            EXPECT_EQ(element->text(QAccessible::Name), row.accessibleName) << row.name;
            EXPECT_EQ(element->text(QAccessible::Value), row.typed) << row.name;
            EXPECT_EQ(element->text(QAccessible::Description).toStdString(), row.description.toStdString())
                << row.name << (inlineField ? ", inline" : "");
            EXPECT_TRUE(element->state().editable) << row.name;
        }
    }
}

TEST(AccessibleControlTest, AFieldsTextReadsAndChangesThroughAccessibility)
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("What are you focusing on?"), &window);
    auto* field = new QLineEdit(&window);
    // The buddy is the field's only source of a name here, as no accessible name is set.
    label->setBuddy(field);
    WindowStyle::styleTextField(field);
    field->setText(QStringLiteral("Write"));
    field->setCursorPosition(2);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
    // Without a name of its own, the label it is the buddy of names it.
    EXPECT_EQ(element->text(QAccessible::Name), "What are you focusing on?");
    QAccessibleTextInterface* text = element->textInterface();
    QAccessibleEditableTextInterface* editable = element->editableTextInterface();
    // A field can be read through one interface and changed through the other, and both are used
    // below.
    ASSERT_TRUE(text && editable);
    EXPECT_EQ(text->text(0, text->characterCount()), "Write");
    EXPECT_EQ(text->cursorPosition(), 2);
    // Positions count characters from 0, so 5 is the end of "Write".
    editable->insertText(5, QStringLiteral(" notes"));
    EXPECT_EQ(field->text(), "Write notes");
    // The end of a range is not part of it: 0 to 5 covers "Write" and leaves the space after it in
    // place. In the same way 4 to 10 below removes " notes".
    editable->replaceText(0, 5, QStringLiteral("Read"));
    EXPECT_EQ(field->text(), "Read notes");
    editable->deleteText(4, 10);
    EXPECT_EQ(field->text(), "Read");
    // The first argument is the number of the selection, then come start and end; 1 to 3 in "Read"
    // is "ea".
    text->setSelection(0, 1, 3);
    EXPECT_EQ(field->selectedText(), "ea");

    // A hidden text is neither read nor spelled out; a read-only one stays.
    field->setEchoMode(QLineEdit::Password);
    EXPECT_TRUE(element->state().passwordEdit);
    // The field still holds "Read"; it is merely not handed out while the echo mode hides it.
    EXPECT_EQ(text->text(0, 4), "");
    field->setEchoMode(QLineEdit::Normal);
    field->setReadOnly(true);
    editable->insertText(0, QStringLiteral("x"));
    EXPECT_EQ(field->text(), "Read");
    EXPECT_TRUE(element->state().readOnly);
}

TEST(ActionMenuTest, OnlyTheDestructiveActionIsDrawnInRed)
{
    for (const auto appearance : {ColorPalette::Appearance::light, ColorPalette::Appearance::dark}) {
        ActionMenu menu;
        menu.setPalette(WindowStyle::windowPalette(appearance));
        QAction* copy = menu.addAction("Copy");
        QAction* remove = menu.addDestructiveAction("Delete");
        EXPECT_FALSE(ActionMenu::isDestructive(copy));
        EXPECT_TRUE(ActionMenu::isDestructive(remove));
        const QImage image = rendered(menu);
        const QColor red = ColorPalette::redText(appearance);
        // Smoothed letter edges are blends of red and background, so just part of the title comes
        // close to the red; ten pixels are enough to tell it from none.
        EXPECT_GT(pixelsNear(image, menu.actionGeometry(remove), red), 10);
        EXPECT_EQ(pixelsNear(image, menu.actionGeometry(copy), red), 0);

        // Highlighted, it is filled with a red that white text reads on.
        menu.setActiveAction(remove);
        const QRect row = menu.actionGeometry(remove);
        // The light appearance's red in both appearances: the dark one is meant to be read as text
        // on a dark ground, while here white stands on the fill.
        const QColor fill = ColorPalette::redText(ColorPalette::Appearance::light);
        EXPECT_GT(pixelsNear(rendered(menu), row, fill), row.width() * row.height() / 2);
    }
}

TEST(WindowStyleTest, TheApplicationFontReachesDialogsMenusAndTooltips)
{
    // The application font belongs to the whole process, so it is kept and put back at the end for
    // the tests that run afterwards.
    const QFont original = QApplication::font();
    WindowStyle::installApplicationFont();
    QMenu menu;
    QMessageBox box;
    // QFontInfo names the font that was actually found, so a font that was asked for but could not
    // be loaded fails here.
    EXPECT_EQ(QFontInfo(menu.font()).family(), "Inter");
    EXPECT_EQ(QFontInfo(box.font()).family(), "Inter");
    // QTipLabel is the class Qt shows tooltips with; asking by class name gives the font it will
    // get without opening one.
    EXPECT_EQ(QFontInfo(QApplication::font("QTipLabel")).family(), "Inter");
    QApplication::setFont(original);
}

TEST(WindowButtonTest, ADisabledProminentButtonLosesItsAccent)
{
    for (const auto appearance : {ColorPalette::Appearance::light, ColorPalette::Appearance::dark}) {
        WindowButton button("Save", WindowButton::Kind::prominent);
        button.setPalette(WindowStyle::windowPalette(appearance));
        const QColor accent = ColorPalette::windowAccent(appearance);
        // Three points in from each side, clear of the border and the rounded corners.
        const QRect inside = QRect(QPoint(), button.sizeHint()).adjusted(3, 3, -3, -3);
        EXPECT_GT(pixelsNear(rendered(button), inside, accent), inside.width() * inside.height() / 2);
        button.setEnabled(false);
        const QImage disabled = rendered(button);
        EXPECT_EQ(pixelsNear(disabled, inside, accent), 0);
        // Its title stays readable: it stands out from the fill by as much
        // as the window's faded text does from the window.
        const QColor fill = WindowStyle::windowPalette(appearance).color(QPalette::Window);
        int strongest = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                // Keeps the largest difference in grey between a pixel and the window colour. On a
                // white window, 255, a title whose darkest pixel has a grey of 190 gives 65 and
                // passes.
                strongest = std::max(strongest, std::abs(qGray(disabled.pixel(x, y)) - qGray(fill.rgb())));
            }
        }
        EXPECT_GT(strongest, 60) << (appearance == ColorPalette::Appearance::dark ? "dark" : "light");
    }
}

TEST(SymbolImageTest, ACutOutShowsWhatLiesBelowAtAnyOpacity)
{
    // The lower opacity matters because a cross painted in some colour could pass for a hole at
    // full strength, but a true hole leaves the blue exactly as it was at both.
    for (const qreal opacity : {1.0, 0.4}) {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QPainter painter(&image);
        painter.setOpacity(opacity);
        SymbolImage::paint(painter, QRectF(0, 0, 48, 48), "xmark.circle.fill", Qt::gray);
        // The painter has to finish before the image is read.
        painter.end();
        // The cross runs through the centre; the ring around it is drawn.
        EXPECT_EQ(image.pixelColor(24, 24), QColor(Qt::blue)) << opacity;
        EXPECT_NE(image.pixelColor(24, 8), QColor(Qt::blue)) << opacity;
    }
}

TEST(TabularDigitsLabelTest, APlaceholderTakesTheWidthOfATime)
{
    TabularDigitsLabel time;
    WindowStyle::apply(&time, TextStyle::countdown);
    time.setText("45:00");
    TabularDigitsLabel placeholder;
    WindowStyle::apply(&placeholder, TextStyle::countdown);
    placeholder.setText("--:--");
    // Hyphens are narrower or wider than digits in most fonts, so equal sizes mean that they stand
    // in digit cells. A clock that goes from the placeholder to a time then does not shift its
    // neighbours.
    EXPECT_EQ(placeholder.sizeHint(), time.sizeHint());
    EXPECT_EQ(placeholder.text(), "--:--");

    // The colon is the same glyph in the same place in both.
    const QImage drawnTime = rendered(time);
    const QImage drawnPlaceholder = rendered(placeholder);
    const int cell = QFontMetrics(time.font()).horizontalAdvance('0');
    // The colon stands after one point of margin and two digit cells. With cells of 20 and a hint
    // 90 wide, it starts at 41 and is 90 - 80 - 2 = 8 wide.
    const QRect colon(1 + 2 * cell, 0, time.sizeHint().width() - 4 * cell - 2, time.sizeHint().height());
    EXPECT_EQ(drawnTime.copy(colon), drawnPlaceholder.copy(colon));
}

TEST(TabularDigitsLabelTest, EveryDigitTakesOneWidthInTheTitleFont)
{
    // The fonts the panel's clocks and the pairing code use.
    const QFont fonts[] = {
        WindowStyle::font(TextStyle::caption2, QFont::DemiBold), WindowStyle::font(TextStyle::caption, QFont::DemiBold),
        WindowStyle::font(TextStyle::callout), WindowStyle::font(TextStyle::body, QFont::DemiBold),
        WindowStyle::font(TextStyle::title2, QFont::Medium), WindowStyle::font(TextStyle::countdown),
    };
    // The texts within a list have the same number of digit cells and separators, and all are
    // measured against the first.
    const QStringList sameWidth[] = {
        {"00:00", "11:11", "59:59", "--:--"},
        {"1:00:00", "9:59:59", "1:11:11"},
        {"123456", "111111", "808080"},
    };
    for (const QFont& font : fonts) {
        // A substitute font would have other digit widths, and the checks below would then say
        // nothing about the real one.
        EXPECT_EQ(QFontInfo(font).family(), "Inter");
        TabularDigitsLabel label;
        label.setFont(font);
        for (const QStringList& texts : sameWidth) {
            label.setText(texts.front());
            const QSize size = label.sizeHint();
            for (const QString& text : texts) {
                EXPECT_DOUBLE_EQ(tabularDigits::width(font, text), tabularDigits::width(font, texts.front()))
                    << text.toStdString() << " at " << font.pixelSize();
                label.setText(text);
                EXPECT_EQ(label.sizeHint(), size) << text.toStdString();
            }
        }
        // The font's own digits differ, so the cells are doing the work.
        EXPECT_NE(QFontMetricsF(font).horizontalAdvance("11:11"), QFontMetricsF(font).horizontalAdvance("00:00"));
    }
    const QFont font = WindowStyle::font(TextStyle::body);
    // Exactly the needed width is enough; one point less below is not, and the cut text must fit
    // into that smaller width with its ellipsis included.
    EXPECT_EQ(tabularDigits::elided(font, "1:00:00", tabularDigits::width(font, "1:00:00")), "1:00:00");
    const QString cut = tabularDigits::elided(font, "1:00:00", tabularDigits::width(font, "1:00:00") - 1);
    EXPECT_TRUE(cut.startsWith("1:00") && cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(tabularDigits::width(font, cut), tabularDigits::width(font, "1:00:00") - 1);
    // With no room at all the result is empty, not a lone ellipsis that would overflow.
    EXPECT_TRUE(tabularDigits::elided(font, "1:00:00", 0).isEmpty());
}

TEST(TabularDigitsLabelTest, ASelectableCodeKeepsItsTextAndShowsItsSelection)
{
    TabularDigitsLabel code;
    code.setFont(WindowStyle::font(TextStyle::title2, QFont::Medium));
    code.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code.setText("123456");
    QPalette palette = code.palette();
    const QColor highlight(200, 0, 0);
    palette.setColor(QPalette::Highlight, highlight);
    code.setPalette(palette);
    EXPECT_EQ(pixelsNear(rendered(code), code.rect(), highlight), 0);

    // Selecting the last three digits highlights their cells, and only those.
    code.setSelection(3, 3);
    EXPECT_EQ(code.selectedText(), "456");
    EXPECT_EQ(code.text(), "123456");
    const QImage image = rendered(code);
    const qreal start = 1 + tabularDigits::offset(code.font(), code.text(), 3);
    // With cells 16 wide the selection starts at 1 + 3 * 16 = 49 and ends at 96. The area tested
    // is 50 to 95, which stays clear of edges that fall between two pixels.
    const QRect selected(qCeil(start) + 1, 2, qFloor(tabularDigits::width(code.font(), "456")) - 2, image.height() - 4);
    // With the same cells this covers 0 to 47 and stops short of the selection's edge, so a
    // blended edge pixel is not taken for a highlighted digit.
    const QRect unselected(0, 0, qFloor(start) - 1, image.height());
    EXPECT_GT(pixelsNear(image, selected, highlight), selected.width() * selected.height() / 2);
    EXPECT_EQ(pixelsNear(image, unselected, highlight), 0);
}

}  // namespace
