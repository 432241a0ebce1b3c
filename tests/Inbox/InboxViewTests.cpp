// The Inbox page, driven through its widgets over a real store.

#include "Inbox/Views/InboxView.hpp"

#include "Focus/Views/MainWindowFocusView.hpp"
#include "Inbox/Views/InboxItemRow.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/ContentUnavailableView.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/SymbolMenuButton.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"
#include "Window/ShortDateTime.hpp"
#include "AccessibleTree.hpp"
#include "SecondStoreConnection.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace lirva;

namespace {

// Opens the inbox page in a real window. A test that needs items when the page first appears calls
// makeController(), adds them and then calls open(); the others call open() alone and can use the
// controller afterwards. Changes made behind the page's back reach its rows through the event
// loop, which is why many tests run processEvents() before they look.
class InboxPageTest : public ::testing::Test, protected test::WindowFixture {
protected:
    void open()
    {
        makeWindow();
        // Selected before the window is shown, so the inbox is the page on screen from the start.
        content().setSelectedDestination(MainWindowDestination::inbox);
        showWindow();
    }

    InboxView* page() const { return content().inboxPage(); }

    template <class T = QWidget>
    T* widget(const QString& name) const
    {
        // The search starts at the inbox page, not at the window, so a widget of the same name on
        // another page is not what a test gets.
        return test::find<T>(page(), name);
    }

    QStringList filterTitles() const
    {
        QStringList titles;
        for (const char* name : {"inboxFilterAll", "inboxFilterTodo", "inboxFilterIdea", "inboxFilterNote"}) {
            titles << widget<ChipToggle>(name)->title();
        }
        return titles;
    }

    // Gives the texts of the rows built so far, from top to bottom. For a long inbox these are
    // fewer than the items.
    QStringList rowTexts() const
    {
        QStringList texts;
        for (InboxItemRow* row : page()->rows()) {
            texts << row->textLabel()->text();
        }
        return texts;
    }

    QLineEdit* field() const { return widget<QLineEdit>("mainInboxCaptureField"); }
    WindowButton* saveButton() const { return widget<WindowButton>("mainInboxSaveButton"); }
};

TEST_F(InboxPageTest, AnEmptyStoreSaysSo)
{
    open();
    EXPECT_EQ(filterTitles(), (QStringList{"All 0", "Todo 0", "Idea 0", "Note 0"}));
    EXPECT_FALSE(widget<WindowButton>("copyAllInboxItemsButton")->isEnabled());
    auto* empty = widget<ContentUnavailableView>("emptyInboxMessage");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), "No captured thoughts");
    // The second half comes from the controller because it depends on the state of the shortcut.
    EXPECT_EQ(empty->description(), QStringLiteral("Capture a thought here. ") + controller->shortcutStatusText());
    EXPECT_TRUE(widget<WindowButton>("mainInboxSaveButton")->isEnabled() == false);
}

TEST_F(InboxPageTest, FiltersCountEveryItemAndListOnlyTheirType)
{
    makeController();
    // The third argument is the age in minutes and the fourth marks the item completed. The items
    // are added oldest first, so the newest-first order expected below cannot come from the order
    // of adding.
    addItem("note one", InboxItemType::note, 3);
    addItem("plain", std::nullopt, 2);
    addItem("done todo", InboxItemType::todo, 1, true);
    auto odd = addItem("odd", std::nullopt, 0);
    // A stored type that the app does not know counts as no type. It is listed under All, which is
    // why All is 4 while the three types add up to 2.
    odd->typeRawValue = QStringLiteral("reminder");
    ASSERT_TRUE(context().save().has_value());
    open();
    EXPECT_EQ(filterTitles(), (QStringList{"All 4", "Todo 1", "Idea 0", "Note 1"}));
    EXPECT_EQ(rowTexts(), (QStringList{"odd", "done todo", "plain", "note one"}));

    test::click(widget<ChipToggle>("inboxFilterTodo"));
    EXPECT_EQ(rowTexts(), QStringList{"done todo"});
    // The filter narrows the list but not the counts, which still cover the whole inbox.
    EXPECT_EQ(filterTitles(), (QStringList{"All 4", "Todo 1", "Idea 0", "Note 1"}));
    EXPECT_TRUE(widget<ChipToggle>("inboxFilterTodo")->isSelected());

    test::click(widget<ChipToggle>("inboxFilterIdea"));
    // The inbox holds items here, so the page names the filter that came up empty instead of
    // saying that nothing was captured.
    auto* empty = widget<ContentUnavailableView>("filteredEmptyInboxMessage");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), "No idea items");
    EXPECT_EQ(empty->description(), "Choose another filter or capture a new item.");
}

TEST_F(InboxPageTest, TheTodoFilterWithOnlyNotesShowsItsOwnEmptyState)
{
    makeController();
    addItem("a note", InboxItemType::note);
    open();
    test::click(widget<ChipToggle>("inboxFilterTodo"));
    EXPECT_EQ(widget<ContentUnavailableView>("filteredEmptyInboxMessage")->title(), "No todo items");
}

TEST_F(InboxPageTest, ATypedPrefixSelectsItsChipAndRemovingItKeepsIt)
{
    open();
    // The keys arrive one at a time, as from a person typing, so the chip has to follow the text
    // while it grows.
    QTest::keyClicks(field(), "idea: x");
    EXPECT_TRUE(widget<ChipToggle>("inboxComposerTypeIdea")->isSelected());
    EXPECT_FALSE(widget<ChipToggle>("inboxComposerTypeTodo")->isSelected());
    field()->setCursorPosition(0);
    // "idea: " has six characters, so six deletions from the front leave just "x".
    for (int index = 0; index < 6; ++index) {
        QTest::keyClick(field(), Qt::Key_Delete);
    }
    EXPECT_EQ(field()->text(), "x");
    // The type is remembered apart from the text, so it outlives the prefix that set it.
    EXPECT_TRUE(widget<ChipToggle>("inboxComposerTypeIdea")->isSelected());

    // A chip click toggles the type.
    test::click(widget<ChipToggle>("inboxComposerTypeIdea"));
    EXPECT_FALSE(controller->inbox().draftType().has_value());
    // With no type set after the last click, choosing Note sets it, and the save below must use it
    // since "x" has no prefix.
    test::click(widget<ChipToggle>("inboxComposerTypeNote"));
    EXPECT_EQ(controller->inbox().draftType(), InboxItemType::note);

    test::click(saveButton());
    ASSERT_EQ(page()->items().size(), 1u);
    EXPECT_EQ(page()->items().front()->text, "x");
    EXPECT_EQ(page()->items().front()->type(), InboxItemType::note);
    EXPECT_EQ(saveButton()->text(), "Saved");
    // The confirmation goes away by itself, so the test waits for the old title instead of
    // clicking again.
    EXPECT_TRUE(test::waitUntil([&] { return saveButton()->text() == "Save"; }));
}

TEST_F(InboxPageTest, ABarePrefixCannotBeSavedAndReturnExplainsWhy)
{
    open();
    QTest::keyClicks(field(), "todo");
    EXPECT_FALSE(saveButton()->isEnabled());
    // Return takes effect even though the button is disabled. It is what brings up the reason, and
    // the typed text stays for correction.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(field()->text(), "todo");
    auto* error = widget<QLabel>("mainInboxCaptureError");
    // isHidden() asks about the label's own state, whereas isVisible() would also depend on the
    // widgets around it.
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), "Enter a thought after the optional todo, idea, or note prefix.");
    EXPECT_TRUE(page()->items().empty());
}

TEST_F(InboxPageTest, CopyAllCopiesEveryItemAndConfirmsForAWhile)
{
    makeController();
    addItem("older", InboxItemType::note, 5);
    addItem("newer", InboxItemType::todo, 1, true);
    open();
    // A short confirmation lets the test see the button change back without a long wait.
    page()->setCopyConfirmationDuration(std::chrono::milliseconds(30));
    test::click(widget<ChipToggle>("inboxFilterTodo"));
    auto* copyAll = widget<WindowButton>("copyAllInboxItemsButton");
    EXPECT_EQ(copyAll->accessibleName(), "Copy all inbox items");
    test::click(copyAll);
    // items() holds the whole inbox whatever the filter, while rows() follows the filter.
    EXPECT_EQ(pasteboard->contents, inboxChecklist(page()->items()));
    EXPECT_TRUE(pasteboard->contents.contains("older"));
    EXPECT_EQ(copyAll->text(), "Copied");
    EXPECT_EQ(copyAll->property("symbolName").toString(), "checkmark");
    // The accessible name changes along with the text and the symbol, so a screen reader gets the
    // confirmation too.
    EXPECT_EQ(copyAll->accessibleName(), "All inbox items copied");
    EXPECT_TRUE(test::waitUntil([&] { return copyAll->text() == "Copy All"; }));
    EXPECT_EQ(copyAll->accessibleName(), "Copy all inbox items");

    pasteboard->refuses = true;
    test::click(copyAll);
    // A refused copy must not claim success: the title stays as it was and the error label appears
    // instead.
    EXPECT_EQ(copyAll->text(), "Copy All");
    EXPECT_FALSE(widget<QLabel>("inboxActionError")->isHidden());
}

TEST_F(InboxPageTest, RowsCompleteCopyAndDelete)
{
    makeController();
    addItem("Call the plumber", InboxItemType::todo);
    open();
    ASSERT_EQ(page()->rows().size(), 1u);
    InboxItemRow* row = page()->rows().front();
    EXPECT_EQ(row->objectName(), "inboxItemRow");
    EXPECT_EQ(row->completionButton()->accessibleName(), "Mark Call the plumber complete");
    EXPECT_EQ(row->actionsButton()->accessibleName(), "More actions for Call the plumber");
    EXPECT_EQ(row->dateLabel()->text(), shortDateTimeText(now));

    test::click(row->completionButton());
    EXPECT_TRUE(page()->items().front()->isCompleted);
    // The name tells what the next click will do, so it turns to "incomplete" once the item is
    // done.
    EXPECT_EQ(page()->rows().front()->completionButton()->accessibleName(), "Mark Call the plumber incomplete");
    EXPECT_TRUE(page()->rows().front()->textLabel()->font().strikeOut());

    // The menu actions are picked by position, copy at 0 and delete at 1. A new action placed
    // before them would make this test trigger the wrong one.
    page()->rows().front()->actionsMenu()->actions().at(0)->trigger();
    EXPECT_EQ(pasteboard->contents, "Call the plumber");

    page()->rows().front()->actionsMenu()->actions().at(1)->trigger();
    // Lets the page take up the deletion before its rows are counted.
    QApplication::processEvents();
    EXPECT_TRUE(page()->rows().empty());
    EXPECT_TRUE(widget<ContentUnavailableView>("emptyInboxMessage")->isVisible());
}

TEST_F(InboxPageTest, TabVisitsTheRowsFromTopToBottomWhateverOrderTheyWereMadeIn)
{
    makeController();
    addItem("oldest", InboxItemType::todo, 30);
    addItem("middle", InboxItemType::idea, 20);
    open();
    // Qt gives a widget the keyboard only in the active window, so walking the tab stops has to
    // wait for that.
    ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    // Made after the others, shown above them.
    addItem("newest", InboxItemType::note, 0);
    // By default Qt's tab order follows the order in which widgets are made. The row for "newest"
    // comes last in that order but first on screen, so the page has to arrange the stops itself.
    QApplication::processEvents();
    ASSERT_EQ(rowTexts(), (QStringList{"newest", "middle", "oldest"}));

    QList<QWidget*> expected;
    for (InboxItemRow* row : page()->rows()) {
        // Within a row the complete button comes before the actions menu.
        expected << row->completionButton() << row->actionsButton();
    }
    QList<QWidget*> visited;
    for (QWidget* stop : test::tabStops(field(), page())) {
        // The walk also meets controls that are not in the rows; they are left out, and the order
        // of the rest is kept.
        if (expected.contains(stop)) {
            visited << stop;
        }
    }
    // Names are compared instead of pointers, so that a failure shows readable stops.
    EXPECT_EQ(test::stopNames(visited), test::stopNames(expected));
}

TEST_F(InboxPageTest, AClickOnARowsCompleteButtonGivesItTheKeyboardWhereItIsAndTabGoesOnInTheRow)
{
    makeController();
    for (int index = 0; index < 24; ++index) {
        addItem(QStringLiteral("Thought %1").arg(index), InboxItemType::todo, index);
    }
    open();
    ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    auto* area = widget<QScrollArea>("mainInboxItemsScrollView");
    QScrollBar* bar = area->verticalScrollBar();
    // Returns the scroll position once it has stayed the same through 20 rounds of events in a
    // row, since a scroll may still follow from queued events. The limit of 2000 rounds ends the
    // wait even if the bar never comes to rest.
    const auto restingScroll = [bar] {
        int value = bar->value();
        for (int still = 0, round = 0; still < 20 && round < 2000; ++round) {
            QApplication::processEvents();
            still = bar->value() == value ? still + 1 : 0;
            value = bar->value();
        }
        return value;
    };
    ASSERT_GT(bar->maximum(), 0) << "the list must scroll";

    // The keyboard came into the window by a key, so it would draw a ring
    // wherever the keyboard goes; the list is scrolled until the button of
    // the first row out of view is half hidden under its lower edge.
    QWidget* sidebar = content().sidebarItem(MainWindowDestination::inbox);
    sidebar->setFocus(Qt::TabFocusReason);
    // Qt sets this attribute on a window when the keyboard moves by a key. Setting it here puts
    // the window in that state without a real key press.
    window->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    ASSERT_TRUE(WindowStyle::showsFocusRing(sidebar));
    const std::vector<InboxItemRow*> rows = page()->rows();
    const auto below = std::find_if(rows.begin(), rows.end(), [area](InboxItemRow* candidate) {
        const QWidget* button = candidate->completionButton();
        // Positions are taken within the whole list. They can be compared with the viewport height
        // because the list is still scrolled to its top.
        return button->mapTo(area->widget(), QPoint(0, button->height())).y() > area->viewport()->height();
    });
    ASSERT_NE(below, rows.end());
    InboxItemRow* row = *below;
    QAbstractButton* complete = row->completionButton();
    // Puts the middle of the button on the lower edge. For example, with a button 20 high at 700
    // and a viewport 600 high, the value is 700 - 600 + 10 = 110, so the button starts at 590 and
    // its lower 10 pixels are out of view.
    bar->setValue(complete->mapTo(area->widget(), QPoint(0, 0)).y() - area->viewport()->height()
                  + complete->height() / 2);
    const int placed = restingScroll();
    const QRect shown(complete->mapTo(area->viewport(), QPoint(0, 0)), complete->size());
    // Makes sure that the button is cut by the edge, neither fully in view nor fully out, since
    // the rest of the test depends on it.
    ASSERT_TRUE(area->viewport()->rect().intersects(shown) && !area->viewport()->rect().contains(shown));

    // Clicks 2 pixels below the top of the button. Its centre, the default place for a click, lies
    // right at the edge of the visible part.
    QTest::mouseClick(complete, Qt::LeftButton, Qt::NoModifier, QPoint(complete->width() / 2, 2));
    EXPECT_TRUE(row->item()->isCompleted);
    // Completing the item updates the page, and the button must come through that update with the
    // keyboard still on it.
    EXPECT_TRUE(complete->hasFocus()) << "the keyboard stayed on "
                                      << test::stopNames({window->window()->focusWidget()}).join(u' ').toStdString();
    // The ring is for focus moved by a key. A click must not draw it, although the window was
    // marked for the keyboard before.
    EXPECT_FALSE(WindowStyle::showsFocusRing(complete));
    EXPECT_EQ(restingScroll(), placed) << "a click needs no scroll";

    // Tab goes on from the button clicked, to the row's menu, and shows it.
    QTest::keyClick(window->window()->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window->window()->focusWidget(), row->actionsButton())
        << test::stopNames({window->window()->focusWidget()}).join(u' ').toStdString();
    EXPECT_TRUE(WindowStyle::showsFocusRing(row->actionsButton()));
}

TEST_F(InboxPageTest, RowsSayTheirTypeAndRowsOfTheSameTextCanBeToldApart)
{
    makeController();
    addItem("Buy milk", InboxItemType::todo, 50);
    addItem("Buy milk", InboxItemType::todo, 40);
    addItem("Buy milk", InboxItemType::idea, 30);
    addItem("Ask about the lease", InboxItemType::note, 20);
    addItem("Plain thought", std::nullopt, 10);
    open();
    // Builds one line per row with its name, its description and that of its complete button. The
    // whole list can then be compared at once, as the accessibility interface reports it.
    const auto describedRows = [this] {
        QStringList rows;
        for (InboxItemRow* row : page()->rows()) {
            const auto description = [](QWidget* widget) {
                return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
            };
            rows << QStringLiteral("%1 [%2] [%3]")
                        .arg(row->accessibleName(), description(row), description(row->completionButton()));
        }
        return rows.join(u'\n').toStdString();
    };
    const auto at = [this](int minutesAgo) { return shortDateTimeText(now.addSecs(-60LL * minutesAgo)); };
    EXPECT_EQ(describedRows(), QStringList({
                                   QStringLiteral("Plain thought [] [%1]").arg(at(10)),
                                   QStringLiteral("Ask about the lease [Note] [Note, %1]").arg(at(20)),
                                   QStringLiteral("Buy milk [Idea] [Idea, %1]").arg(at(30)),
                                   QStringLiteral("Buy milk [Todo] [Todo, %1]").arg(at(40)),
                                   QStringLiteral("Buy milk [Todo] [Todo, %1]").arg(at(50)),
                               })
                                   .join(u'\n')
                                   .toStdString());
    // An empty string means that no two controls were found alike; otherwise the text names them
    // in the failure.
    EXPECT_EQ(test::indistinctControls(page()), "");
    EXPECT_EQ(test::echoedDescriptions(page()), "");

    // A row shows another item when the list changes: it says the new type.
    addItem("Newest", InboxItemType::idea, 0);
    QApplication::processEvents();
    ASSERT_EQ(page()->rows().size(), 6u);
    const auto description = [](QWidget* row) {
        return QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description).toStdString();
    };
    // The new item takes the top and "Plain thought" moves to second place. Its empty description
    // shows that no type stayed behind from the item a row showed before.
    EXPECT_EQ(description(page()->rows().front()), "Idea");
    EXPECT_EQ(description(page()->rows().at(1)), "");
}

TEST_F(InboxPageTest, ACaptureMadeElsewhereAppearsWithoutAnyAction)
{
    open();
    controller->showQuickCapture();
    // Draft and submission go through the controller, as in a quick capture, so nothing on the
    // page itself is touched.
    controller->inbox().setDraft("note: from the notch");
    ASSERT_TRUE(controller->submitQuickCapture(now));
    // The page catches up once the event loop runs.
    QApplication::processEvents();
    EXPECT_EQ(rowTexts(), QStringList{"from the notch"});
    EXPECT_EQ(filterTitles(), (QStringList{"All 1", "Todo 0", "Idea 0", "Note 1"}));
    EXPECT_TRUE(widget<WindowButton>("copyAllInboxItemsButton")->isEnabled());
}

TEST_F(InboxPageTest, EscapeClearsTheFocusedComposerAndOtherwiseDoesNothing)
{
    open();
    field()->setFocus();
    QTest::keyClicks(field(), "idea: half a thought");
    // An error is planted to show that Escape clears it together with the text and the chosen
    // type.
    controller->inbox().setCaptureErrorMessage(QStringLiteral("Old error."));
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(controller->inbox().draft(), "");
    EXPECT_FALSE(controller->inbox().draftType().has_value());
    EXPECT_FALSE(controller->inbox().captureErrorMessage().has_value());
    EXPECT_FALSE(field()->hasFocus());

    controller->inbox().setDraft("kept");
    // The field gave up the keyboard above, so this Escape goes to the page and must leave the new
    // draft alone.
    QTest::keyClick(page(), Qt::Key_Escape);
    EXPECT_EQ(controller->inbox().draft(), "kept");
}

TEST_F(InboxPageTest, SavingDuringAWindowCaptureGoesThroughTheController)
{
    // Set before the controller is made. Without a panel to show, quick capture falls back to the
    // composer in the main window, which the assertion below confirms.
    providesPanel = false;
    makeController();
    open();
    controller->start();
    controller->showQuickCapture();
    ASSERT_EQ(controller->quickCaptureDestination(), QuickCaptureDestination::mainWindow);
    QTest::keyClicks(field(), "todo buy milk");
    QTest::keyClick(field(), Qt::Key_Return);
    // An empty destination shows that the controller knows the capture is over. A save that went
    // past it would leave the capture open.
    EXPECT_FALSE(controller->quickCaptureDestination().has_value());
    QApplication::processEvents();
    EXPECT_EQ(rowTexts(), QStringList{"buy milk"});

    controller->showQuickCapture();
    // Escape has to end the capture in the controller too, beyond clearing the field.
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(controller->quickCaptureDestination().has_value());
}

TEST_F(InboxPageTest, ALongInboxBuildsItsRowsInBatches)
{
    makeController();
    for (int index = 0; index < 150; ++index) {
        // Later indexes get later times, so "item 149" is the newest and stands at the top.
        auto item = InboxItem::make(QStringLiteral("item %1").arg(index), now.addSecs(index), std::nullopt, false);
        context().insert(item);
    }
    ASSERT_TRUE(context().save().has_value());
    open();
    EXPECT_LT(page()->rows().size(), 150u);
    EXPECT_EQ(page()->rows().front()->textLabel()->text(), "item 149");
    auto* scroll = widget<QAbstractScrollArea>("mainInboxItemsScrollView");
    // Reaching the bottom makes the page build further rows. The limit of 10 rounds turns a list
    // that stops growing into a failure instead of an endless loop.
    for (int round = 0; round < 10 && page()->rows().size() < 150; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    EXPECT_EQ(page()->rows().size(), 150u);
}

TEST_F(InboxPageTest, AChangeReusesTheRowsAndKeepsThePagesRead)
{
    makeController();
    for (int index = 0; index < 150; ++index) {
        context().insert(InboxItem::make(QStringLiteral("item %1").arg(index), now.addSecs(index), std::nullopt, false));
    }
    ASSERT_TRUE(context().save().has_value());
    open();
    auto* scroll = widget<QAbstractScrollArea>("mainInboxItemsScrollView");
    const std::size_t firstPage = page()->rows().size();
    // Stops as soon as the list has grown past its first page. The checks below need rows from a
    // later page and also items that have no row yet.
    for (int round = 0; round < 10 && page()->rows().size() == firstPage; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    const std::vector<InboxItemRow*> before = page()->rows();
    ASSERT_GT(before.size(), firstPage);
    ASSERT_LT(before.size(), 150u);
    // Sorting by address compares which row widgets exist, regardless of their order on the page.
    const auto sorted = [](std::vector<InboxItemRow*> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    // A newer item elsewhere: every record keeps its row, the row of the one
    // that left the pages read shows the new item at the top.
    const auto fresh = InboxItem::make(QStringLiteral("fresh"), now.addSecs(1000), InboxItemType::idea, false);
    context().insert(fresh);
    ASSERT_TRUE(context().save().has_value());
    QApplication::processEvents();
    // The same widgets are in use as before: none was added for the new item and none dropped.
    EXPECT_EQ(sorted(page()->rows()), sorted(before));
    ASSERT_EQ(page()->rows().size(), before.size());
    EXPECT_EQ(page()->rows().at(1), before.at(0));
    // The bottom row lost its item when the list moved down by one, so its widget is taken to the
    // top for the new item.
    EXPECT_EQ(page()->rows().front(), before.back());
    EXPECT_EQ(rowTexts().front(), "fresh");
    EXPECT_EQ(rowTexts().at(1), "item 149");
    // With 100 rows, for example, the list used to end at item 50. Now "fresh" takes one place and
    // 99 older items remain, ending at 150 - 100 + 1 = 51.
    EXPECT_EQ(rowTexts().back(), QStringLiteral("item %1").arg(150 - before.size() + 1));
    EXPECT_EQ(page()->rows().front()->completionButton()->accessibleName(), "Mark fresh complete");
    // This counts the items the list stands for, 150 and the new one, not just those with a row.
    EXPECT_EQ(page()->listedItemCount(), 151);
    // The rows stand in list order on screen too, one below the other.
    for (std::size_t index = 1; index < page()->rows().size(); ++index) {
        // In Qt the bottom of a rectangle is its last pixel line, so a row that follows without a
        // gap starts one below it.
        EXPECT_EQ(page()->rows().at(index)->geometry().top(), page()->rows().at(index - 1)->geometry().bottom() + 1)
            << index;
    }

    controller->inbox().toggleCompletion(fresh);
    QApplication::processEvents();
    // Completing an item leaves it in its place and in its row, and the strike-out must not spread
    // to the next row.
    EXPECT_EQ(page()->rows().front(), before.back());
    EXPECT_TRUE(page()->rows().front()->textLabel()->font().strikeOut());
    EXPECT_FALSE(page()->rows().at(1)->textLabel()->font().strikeOut());

    // Another filter starts from its own first page; back on All the rows
    // keep up with deletions.
    test::click(widget<ChipToggle>("inboxFilterIdea"));
    EXPECT_EQ(rowTexts(), QStringList{"fresh"});
    test::click(widget<ChipToggle>("inboxFilterAll"));
    controller->inbox().remove(fresh);
    QApplication::processEvents();
    EXPECT_EQ(rowTexts().front(), "item 149");
    // Changing the filter forgot the further pages read before, so All is back to the size of its
    // first page.
    EXPECT_EQ(rowTexts().size(), firstPage);
    // The top row must not keep the strike-out of the completed item that was just deleted.
    EXPECT_FALSE(page()->rows().front()->textLabel()->font().strikeOut());
    EXPECT_EQ(page()->rows().front()->completionButton()->accessibleName(), "Mark item 149 complete");
}

TEST_F(InboxPageTest, AfterTheFirstReviewEveryArrivalFocusesTheComposer)
{
    makeWindow();
    showWindow();
    // Before any request, arriving through the sidebar leaves the keyboard alone.
    content().setSelectedDestination(MainWindowDestination::inbox);
    // Focus may be set with a delay, so the test gives it time to arrive before it checks that it
    // did not.
    test::spin(20);
    EXPECT_FALSE(field()->hasFocus());

    // The request is a counter, so raising it by one is what tells the page that a new review was
    // asked for.
    controller->setInboxReviewRequest(controller->inboxReviewRequest() + 1);
    ASSERT_TRUE(test::waitUntil([&] { return field()->hasFocus(); }));
    content().setSelectedDestination(MainWindowDestination::focus);
    controller->inbox().setCaptureErrorMessage(QStringLiteral("Old error."));
    // No new request is made here. Coming back to the inbox is enough to focus the composer once a
    // review has been requested, and it also clears the old error.
    content().setSelectedDestination(MainWindowDestination::inbox);
    EXPECT_FALSE(controller->inbox().captureErrorMessage().has_value());
    EXPECT_TRUE(test::waitUntil([&] { return field()->hasFocus(); }));
}

TEST_F(InboxPageTest, LeavingAFocusedFieldOnAnotherPageDoesNotHandTheComposerTheKeyboard)
{
    makeWindow();
    showWindow();
    auto* name = test::find<QLineEdit>(content().focusPage(), "mainFocusNameField");
    name->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return name->hasFocus(); }));
    // Switching pages hides the focused name field. Qt then looks for another widget to take the
    // keyboard, and the composer must not be the one that gets it.
    test::click(content().sidebarItem(MainWindowDestination::inbox));
    test::spin(20);
    EXPECT_FALSE(field()->hasFocus());

    // An explicit request does move the keyboard, so the check above did not pass merely because
    // the field cannot take it.
    requestInboxReview(*controller);
    EXPECT_TRUE(test::waitUntil([&] { return field()->hasFocus(); }));
}

TEST_F(InboxPageTest, AFailedFetchShowsTheErrorInsteadOfTheItemsUntilAFetchSucceeds)
{
    makeController();
    addItem("kept", InboxItemType::todo);
    addItem("done", InboxItemType::note, 1, true);
    open();
    ASSERT_EQ(rowTexts(), (QStringList{"kept", "done"}));
    const auto refetch = [&] {
        // A rollback that discards something makes every live query read again.
        context().insert(InboxItem::make("discarded", now, std::nullopt, false));
        context().rollback();
        QApplication::processEvents();
    };

    test::SecondStoreConnection second(folders.storeFile());
    // Hiding the table over a second connection makes the page's next read fail while its own
    // store stays open.
    ASSERT_TRUE(second.hideTable("InboxItem")) << second.errorString().toStdString();
    refetch();
    auto* error = widget<ContentUnavailableView>("inboxReadError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->title(), "Lirva could not read the inbox.");
    // The description carries the cause reported by the store, which names the table.
    EXPECT_TRUE(error->description().contains("InboxItem")) << error->description().toStdString();
    EXPECT_TRUE(page()->rows().empty());
    EXPECT_FALSE(widget<QScrollArea>("mainInboxItemsScrollView")->isVisible());
    // Nothing read is counted or copied.
    EXPECT_EQ(filterTitles(), (QStringList{"All", "Todo", "Idea", "Note"}));
    EXPECT_FALSE(widget<WindowButton>("copyAllInboxItemsButton")->isEnabled());
    EXPECT_EQ(content().sidebarBadgeCount(), 0);
    // The badge holds the value 0 here, which differs from an item that has no badge value.
    EXPECT_EQ(content().sidebarItem(MainWindowDestination::inbox)->badge(), std::optional<qint64>(0));

    ASSERT_TRUE(second.restoreTable("InboxItem")) << second.errorString().toStdString();
    refetch();
    EXPECT_EQ(rowTexts(), (QStringList{"kept", "done"}));
    EXPECT_EQ(filterTitles(), (QStringList{"All 2", "Todo 1", "Idea 0", "Note 1"}));
    EXPECT_TRUE(widget<QScrollArea>("mainInboxItemsScrollView")->isVisible());
    // The badge counts open items, so of the two listed "kept" counts and the completed "done"
    // does not.
    EXPECT_EQ(content().sidebarBadgeCount(), 1);

    // With nothing stored, the failure still reads as a failure.
    controller->inbox().remove(page()->items().front());
    // The list is asked for its front again, so this takes the item left after the first removal.
    controller->inbox().remove(page()->items().front());
    ASSERT_TRUE(second.hideTable("InboxItem"));
    refetch();
    // A failed read must not pass for an empty inbox, so the error takes precedence until a read
    // succeeds and shows that nothing is stored.
    EXPECT_EQ(widget<ContentUnavailableView>("inboxReadError")->title(), "Lirva could not read the inbox.");
    ASSERT_TRUE(second.restoreTable("InboxItem"));
    refetch();
    EXPECT_EQ(widget<ContentUnavailableView>("emptyInboxMessage")->title(), "No captured thoughts");
}

TEST_F(InboxPageTest, APasteLongerThanTheComposerKeepsIsTakenBackWholeAndSaysSo)
{
    open();
    QTest::keyClicks(field(), "idea ");
    // 40,000 characters are over the limit of 32,767. The paste is refused as a whole, not cut to
    // fit, so both the field and the draft keep just the typed prefix.
    QGuiApplication::clipboard()->setText(QString(40000, u'x'));
    field()->paste();
    EXPECT_EQ(field()->text(), "idea ");
    EXPECT_EQ(controller->inbox().draft(), "idea ");
    auto* error = widget<QLabel>("mainInboxCaptureError");
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), "Quick capture holds up to 32,767 characters. The longer text was not added.");

    // The prefix of 5 and these 32,000 characters make 32,005, which fits. The accepted paste also
    // takes the error away.
    QGuiApplication::clipboard()->setText(QString(32000, u'y'));
    field()->paste();
    EXPECT_TRUE(error->isHidden());
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_EQ(page()->items().size(), 1u);
    // get() gives the full text to compare, and the prefix is no longer in it because saving
    // turned it into the type.
    EXPECT_EQ(page()->items().front()->text.get(), QString(32000, u'y'));
}

TEST_F(InboxPageTest, AnItemOfMegabytesShowsItsStartAndKeepsItsWholeText)
{
    makeController();
    QString text = QStringLiteral("todo ") + QString(2 << 20, u'w');
    text[3000] = u' ';  // somewhere to wrap
    addItem(text, InboxItemType::todo);
    open();
    ASSERT_EQ(page()->rows().size(), 1u);
    InboxItemRow* row = page()->rows().front();
    ElidedLabel* label = row->textLabel();
    // The row holds the start the list read, more than a label draws.
    const QString shownText = label->text();
    EXPECT_TRUE(text.startsWith(shownText));
    // The label holds more than it measures, so where the text was cut cannot affect how it looks.
    EXPECT_GT(shownText.size(), ElidedLabel::measuredLength);
    EXPECT_LT(shownText.size(), 100'000);
    // The accessible names have a tighter limit than the label, since an assistive tool would
    // otherwise be handed the whole stretch of text.
    EXPECT_LT(row->completionButton()->accessibleName().size(), 5000);
    EXPECT_LT(row->accessibleName().size(), 5000);

    // Drawn and measured as the start of the text with an ellipsis, as the
    // whole text would be.
    const QString leading = ElidedLabel::leadingText(text);
    EXPECT_TRUE(leading.endsWith(QChar(0x2026)) && leading.size() < 5000);
    // Collects the preferred size, the height at the present width and the drawn image, so a
    // difference in either layout or painting shows up.
    const auto looks = [&] {
        return std::make_tuple(label->sizeHint(), label->heightForWidth(label->width()), label->grab().toImage());
    };
    const auto shown = looks();
    // The whole text and its shortened form are set in turn; both must give the same layout and
    // image as the start that was read.
    for (const QString& other : {text, leading}) {
        label->setText(other);
        EXPECT_TRUE(looks() == shown);
    }
    // Puts back the text the row was showing before the comparison.
    label->setText(shownText);

    // Copying takes the text from the item, not from the label, so all of the megabytes arrive
    // although the row shows just their start.
    row->actionsMenu()->actions().at(0)->trigger();
    EXPECT_EQ(pasteboard->contents, text);
}

}  // namespace
