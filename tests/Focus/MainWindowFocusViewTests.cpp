// The Focus page: setup, the state card, the session history and the two
// shared buttons, driven through their widgets.

#include "Focus/Views/MainWindowFocusView.hpp"

#include "Focus/Views/EndFocusButton.hpp"
#include "Focus/Views/RecentSessionRow.hpp"
#include "Focus/Views/ReviewInboxButton.hpp"
#include "Focus/Views/SessionHistoryView.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/ContentUnavailableView.hpp"
#include "Window/Views/SectionHeading.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"
#include "Window/ShortDateTime.hpp"
#include "AccessibleTree.hpp"
#include "FocusRingProbe.hpp"
#include "SecondStoreConnection.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Tests find the page's widgets by object name, act on them with clicks and keys, and compare what
// they show with `controller->focusTimer()`. Where a session has to finish, the test moves `now`
// forward by hand and passes it to refreshFocusState or tick, so a 25 minute session completes
// without any waiting.
class FocusPageTest : public ::testing::Test, protected test::WindowFixture {
protected:
    // The destination is chosen before the window is shown, so the Focus page is the first one on
    // screen. Tests that need stored sessions call makeController and addSession before this; the
    // others leave the controller to makeWindow.
    void open()
    {
        makeWindow();
        content().setSelectedDestination(MainWindowDestination::focus);
        showWindow();
    }

    MainWindowFocusView* page() const { return content().focusPage(); }

    // The search starts at page(), so the sidebar and the other pages are out of reach. Names are
    // the object names the views set; renaming one in a view means renaming it here too, as
    // callers use the result without a null check.
    template <class T = QWidget>
    T* widget(const char* name) const
    {
        return test::find<T>(page(), QString::fromLatin1(name));
    }

    QString countdown() const { return widget<QLabel>("mainFocusCountdown")->text(); }

    // Selecting and deleting first makes the keys start from an empty field, whatever the last
    // call left there. With an empty `text` no key is sent and the field stays empty, which the ""
    // case of the preview test relies on.
    void typeCustomMinutes(const QString& text)
    {
        auto* field = widget<QLineEdit>("mainCustomMinutesField");
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }

    // Titles come in the order of the object tree, not by position on screen, so a test that
    // expects newest first also expects the rows to be children in that order.
    QStringList recentTitles() const
    {
        QStringList titles;
        for (auto* row : page()->findChildren<RecentSessionRow*>("mainRecentSessionRow")) {
            if (row->parentWidget()) {
                titles << row->titleLabel()->text();
            }
        }
        return titles;
    }

    /// Fetches every live query again: a rollback that discards something
    /// makes them all read the store.
    void refetch()
    {
        // The item is never saved. It only gives the rollback something to discard, without which
        // the live queries would have no reason to read again. Processing events then lets the
        // page and the sheet take in the result.
        context().insert(InboxItem::make("discarded", now, std::nullopt, false));
        context().rollback();
        QApplication::processEvents();
    }

    /// The darkest or brightest pixel of `widget` as drawn, measured as its
    /// distance in grey from the window.
    int strongestInk(QWidget* widget) const
    {
        // DrawWindowBackground is left out of the render flags, so whatever the widget does not
        // paint keeps the window colour filled in here and counts as 0. The distance is absolute
        // and so works for both palettes: grey 80 on 240 gives 160, and grey 205 on 45 gives 160
        // too. Frames count as well as text.
        QImage image(widget->size(), QImage::Format_ARGB32);
        const QColor background = window->window()->palette().color(QPalette::Window);
        image.fill(background);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                strongest = std::max(strongest, std::abs(qGray(image.pixel(x, y)) - qGray(background.rgb())));
            }
        }
        return strongest;
    }

    // The label is known by its text alone. Hidden labels are found too, so a null result means
    // that the page has removed the line, not merely hidden it.
    const QLabel* placeholder() const
    {
        for (auto* label : page()->findChildren<QLabel*>()) {
            if (label->text() == "Completed sessions will appear here.") {
                return label;
            }
        }
        return nullptr;
    }
};

TEST_F(FocusPageTest, ThePreviewShowsTheSelectedLength)
{
    open();
    EXPECT_EQ(countdown(), "25:00");
    EXPECT_EQ(widget<QLabel>("mainFocusCountdown")->accessibleName(), "Selected focus duration");
    test::click(widget<ChipToggle>("mainFocusPreset90"));
    // Minutes are not carried over into hours: 90 minutes reads 90:00.
    EXPECT_EQ(countdown(), "90:00");

    struct Case {
        QString typed;
        QString shown;
    };
    // Zero, a negative number, letters and an empty box give no length, while spaces around a
    // number are ignored. Each case types over the one before, so the last also proves that the
    // page recovers from an invalid entry.
    const Case cases[] = {{"0", "--:--"}, {"-5", "--:--"}, {"abc", "--:--"}, {"", "--:--"}, {" 45 ", "45:00"}};
    for (const Case& c : cases) {
        typeCustomMinutes(c.typed);
        EXPECT_EQ(countdown(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(widget<QLabel>("mainFocusCountdown")->property("accessibilityValue").toString(), c.shown);
        // Start is enabled exactly when the preview shows a length, so the dashes and the disabled
        // button must change together.
        EXPECT_EQ(widget<WindowButton>("mainStartFocusButton")->isEnabled(), c.shown != "--:--");
    }
}

TEST_F(FocusPageTest, TypingCustomMinutesSelectsTheBoxAndAChipTakesItBack)
{
    open();
    auto* preset = widget<ChipToggle>("mainFocusPreset25");
    EXPECT_TRUE(preset->isSelected());
    typeCustomMinutes("40");
    EXPECT_FALSE(preset->isSelected());
    EXPECT_TRUE(controller->focusTimer().selection().isCustom);
    test::click(widget<ChipToggle>("mainFocusPreset50"));
    // The typed 40 stays in the box although the preset of 50 is now the selection. The box's text
    // therefore does not tell which length will be used; the timer's selection does.
    EXPECT_EQ(widget<QLineEdit>("mainCustomMinutesField")->text(), "40");
    EXPECT_EQ(controller->focusTimer().selection(), FocusDurationSelection::preset(50));
}

TEST_F(FocusPageTest, TheNameFieldWritesTheTimerAndItsClearButtonShowsForAnyText)
{
    open();
    auto* name = widget<QLineEdit>("mainFocusNameField");
    auto* clear = widget<QAbstractButton>("mainFocusNameClearButton");
    EXPECT_TRUE(clear->isHidden());
    // Three spaces are text to the field and the timer, which keep them untrimmed, so the clear
    // button appears. Only the title on the running card treats such a name as blank and falls
    // back to "Focus session".
    QTest::keyClicks(name, "   ");
    EXPECT_EQ(controller->focusTimer().sessionName(), "   ");
    EXPECT_FALSE(clear->isHidden());

    test::click(widget<WindowButton>("mainStartFocusButton"));
    EXPECT_EQ(widget<QLabel>("mainFocusSessionTitle")->text(), "Focus session");
    EXPECT_FALSE(widget("mainFocusSetup")->isEnabled());
    // The setup is disabled while the session runs, so the session ends before the clear button is
    // clicked.
    controller->endFocus();
    test::click(clear);
    EXPECT_EQ(controller->focusTimer().sessionName(), "");
    EXPECT_TRUE(clear->isHidden());
}

TEST_F(FocusPageTest, StartShowsTheRunningCardAndItsControlsWork)
{
    open();
    test::click(widget<WindowButton>("mainStartFocusButton"));
    ASSERT_EQ(controller->focusTimer().state(), TimerState::running);
    EXPECT_EQ(countdown(), "25:00");
    EXPECT_EQ(widget<WindowButton>("mainFocusPrimaryActionButton")->text(), "Pause");

    test::click(widget<WindowButton>("mainAddFocusTimeButton"));
    // One click adds five minutes to the untouched 25: 30 * 60 = 1800 seconds, shown as 30:00.
    EXPECT_EQ(controller->focusTimer().remainingSeconds(), 30 * 60);
    EXPECT_EQ(countdown(), "30:00");

    // Pause and Resume are one button under one object name. Its text follows the timer's state,
    // and it is looked up again after each click rather than kept in a pointer.
    test::click(widget<WindowButton>("mainFocusPrimaryActionButton"));
    EXPECT_EQ(controller->focusTimer().state(), TimerState::paused);
    EXPECT_EQ(widget<WindowButton>("mainFocusPrimaryActionButton")->text(), "Resume");
    test::click(widget<WindowButton>("mainFocusPrimaryActionButton"));
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);
    // Being in the running state is not enough: the tick must be going again after the pause, or
    // the countdown would stand still.
    EXPECT_TRUE(controller->isFocusTickRunning());
}

TEST_F(FocusPageTest, TheFieldsReadTheirValuesNotTheirPlaceholders)
{
    open();
    auto* minutes = widget<QLineEdit>("mainCustomMinutesField");
    auto* name = widget<QLineEdit>("mainFocusNameField");
    QTest::keyClicks(name, QStringLiteral("Deep work"));
    minutes->clear();
    QTest::keyClicks(minutes, QStringLiteral("45"));
    for (QLineEdit* field : {minutes, name}) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
        EXPECT_EQ(element->text(QAccessible::Name), field->accessibleName());
        EXPECT_EQ(element->text(QAccessible::Value), field->text());
        // A filled field has no description, so a screen reader hears the typed 45 without the
        // placeholder's 30 after it, which would sound like a second value.
        EXPECT_EQ(element->text(QAccessible::Description), "") << field->objectName().toStdString();
    }
    EXPECT_EQ(test::placeholderDescriptions(page()), "");

    // Emptied, a field's placeholder hints at what to type again.
    minutes->clear();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(minutes)->text(QAccessible::Description), "30");
}

TEST_F(FocusPageTest, TheProminentButtonsShowARingWhenTheKeyboardReachesThem)
{
    open();
    // Qt gives keyboard focus only within the active window, so Tab and hasFocus() mean nothing
    // until the window is active.
    ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    auto* field = widget<QLineEdit>("mainCustomMinutesField");
    field->setFocus(Qt::TabFocusReason);
    auto* start = widget<WindowButton>("mainStartFocusButton");
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(test::waitUntil([&] { return start->hasFocus(); }));
    ASSERT_TRUE(WindowStyle::showsFocusRing(start));
    // The style's answer is not trusted alone; the drawn pixels are counted too. The threshold is
    // the button's width, so a button 120 pixels wide needs at least 120 changed pixels, about one
    // line across it. A few stray pixels would not pass.
    EXPECT_GE(test::pixelsMarkedByFocus(start), start->width());

    // A bordered one beside a prominent one, while a session runs.
    test::click(start);
    for (const char* name : {"mainAddFocusTimeButton", "mainFocusPrimaryActionButton"}) {
        auto* button = widget<WindowButton>(name);
        // The Tab reason makes the focus count as arriving from the keyboard, which is the case in
        // which the ring is wanted.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WindowStyle::showsFocusRing(button)) << name;
        EXPECT_GE(test::pixelsMarkedByFocus(button), button->width()) << name;
    }
}

TEST_F(FocusPageTest, TheKeyboardStaysWithTheSessionControlsAsTheCardChanges)
{
    open();
    ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    // This asks the window which of its widgets holds the keyboard, and the window answers even
    // while it is inactive. hasFocus() would be false then, for instance just after the question
    // has closed.
    const auto focused = [this] { return window->window()->focusWidget(); };
    const auto focusedName = [&] {
        return focused() ? std::string(focused()->metaObject()->className()) + " " + focused()->objectName().toStdString()
                         : std::string("none");
    };

    // Start from the keyboard: the running card's Pause takes the keyboard.
    auto* field = widget<QLineEdit>("mainCustomMinutesField");
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    auto* start = widget<WindowButton>("mainStartFocusButton");
    ASSERT_TRUE(test::waitUntil([&] { return start->hasFocus(); }));
    QTest::keyClick(start, Qt::Key_Space);
    ASSERT_EQ(controller->focusTimer().state(), TimerState::running);
    auto* pause = widget<WindowButton>("mainFocusPrimaryActionButton");
    // Visibility is checked along with focus, since a button on a card that is no longer shown
    // could still be the window's focus widget.
    EXPECT_TRUE(test::waitUntil([&] { return focused() == pause && pause->isVisible(); })) << focusedName();

    // End Session and its question: Start Focus has the keyboard after.
    QTest::keyClick(pause, Qt::Key_Tab);
    auto* end = widget<EndFocusButton>("endFocusSessionButton");
    ASSERT_TRUE(test::waitUntil([&] { return end->hasFocus(); })) << focusedName();
    QTest::keyClick(end, Qt::Key_Space);
    ASSERT_NE(end->confirmation(), nullptr);
    // The key goes to the question's action button, not to its default button, because the default
    // keeps the session.
    QTest::keyClick(end->confirmation()->actionButton(), Qt::Key_Space);
    ASSERT_EQ(controller->focusTimer().state(), TimerState::idle);
    // The window's keyboard, which it has again once the question closes.
    start = widget<WindowButton>("mainStartFocusButton");
    EXPECT_TRUE(test::waitUntil([&] { return focused() == start && start->isVisible(); })) << focusedName();
    // The check above holds for an inactive window; hasFocus() and the Space key that follows need
    // the window to be active again.
    window->window()->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return start->hasFocus(); })) << focusedName();

    // A session that completes under the keyboard: Start Another, then Start Focus.
    QTest::keyClick(start, Qt::Key_Space);
    // Exactly the selected length, 25 * 60 = 1500 seconds, so the refresh finds no time left and
    // completes the session.
    now = now.addSecs(25 * 60);
    controller->refreshFocusState(now);
    ASSERT_EQ(controller->focusTimer().state(), TimerState::completed);
    auto* again = widget<WindowButton>("mainStartAgainButton");
    EXPECT_TRUE(test::waitUntil([&] { return focused() == again && again->isVisible(); })) << focusedName();
    QTest::keyClick(again, Qt::Key_Space);
    // The button is looked up inside the condition, so each try sees the one the page has at that
    // moment and not a pointer from an earlier card.
    EXPECT_TRUE(test::waitUntil([&] { return focused() == widget<WindowButton>("mainStartFocusButton"); }))
        << focusedName();
}

TEST_F(FocusPageTest, CtrlReturnStartsOnlyFromTheIdleCard)
{
    open();
    // Zero minutes is no valid length, so the idle card has nothing to start and the shortcut must
    // respect that just as the disabled button does.
    typeCustomMinutes("0");
    QTest::keyClick(window->window(), Qt::Key_Return, Qt::ControlModifier);
    // That nothing happens cannot be waited for, so the event loop runs for a fixed time, long
    // enough for a wrong start to show. The valid case below can wait for its result instead.
    test::spin(150);
    EXPECT_EQ(controller->focusTimer().state(), TimerState::idle);
    typeCustomMinutes("20");
    QTest::keyClick(window->window(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return controller->focusTimer().state() == TimerState::running; }));
}

TEST_F(FocusPageTest, TheEndButtonAsksFirst)
{
    open();
    test::click(widget<WindowButton>("mainStartFocusButton"));
    auto* end = widget<EndFocusButton>("endFocusSessionButton");
    test::click(end);
    ASSERT_TRUE(end->isConfirming());
    ConfirmationDialog* dialog = end->confirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->questionLabel()->text(), "End this focus session?");
    EXPECT_EQ(dialog->messageLabel()->text(),
              "The remaining time will be discarded. Your duration will be kept for the next session.");
    EXPECT_EQ(dialog->actionButton()->text(), "End Session");
    EXPECT_EQ(dialog->actionButton()->textRole(), TextRole::destructive);
    EXPECT_EQ(dialog->cancelButton()->text(), "Keep Focusing");
    // The default button is what Return presses, so a hasty Return keeps the session running.
    EXPECT_TRUE(dialog->cancelButton()->isDefault());
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);

    // Return and Escape both keep the session; so does the cancel button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // On the first pass the question opened above is still up. Return closes it, so the Escape
        // pass has to open it again.
        if (!end->confirmation()) {
            test::click(end);
        }
        QTest::keyClick(end->confirmation(), key);
        QApplication::processEvents();
        EXPECT_FALSE(end->isConfirming()) << key;
        EXPECT_EQ(controller->focusTimer().state(), TimerState::running) << key;
    }
    test::click(end);
    test::click(end->confirmation()->cancelButton());
    EXPECT_FALSE(end->isConfirming());
    // Asking and cancelling three times costs no time: the clock has not been moved, and the full
    // 1500 seconds remain.
    EXPECT_EQ(controller->focusTimer().remainingSeconds(), 25 * 60);

    test::click(end);
    test::click(end->confirmation()->actionButton());
    EXPECT_EQ(controller->focusTimer().state(), TimerState::idle);
    // Back on the idle card, the countdown shows the selected length again, which is the part of
    // the message about keeping the duration.
    EXPECT_EQ(countdown(), "25:00");
}

TEST_F(FocusPageTest, TheConfirmationIsAPlainQuestionWithoutWindowControls)
{
    open();
    test::click(widget<WindowButton>("mainStartFocusButton"));
    auto* end = widget<EndFocusButton>("endFocusSessionButton");
    test::click(end);
    ConfirmationDialog* dialog = end->confirmation();
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();

    const Qt::WindowFlags flags = dialog->windowFlags();
    // With CustomizeWindowHint the window gets only the title bar parts asked for by name, so the
    // absence of the minimize and maximize hints below really means no such buttons.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what makes the dialog fixed in size.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    // The question stands above the message, which takes at most two lines.
    QLabel* question = dialog->questionLabel();
    QLabel* message = dialog->messageLabel();
    EXPECT_LE(question->geometry().bottom(), message->geometry().top());
    // Two line spacings and 2 pixels of slack: at a spacing of 17 the label may be 36 pixels high,
    // which a third line would exceed.
    EXPECT_LE(message->height(), 2 * QFontMetrics(message->font()).lineSpacing() + 2);
    // QFontInfo reports the font actually in use, not the one requested, so this fails when Inter
    // is not loaded and another family stands in.
    EXPECT_EQ(QFontInfo(message->font()).family(), "Inter");
    EXPECT_EQ(QFontInfo(dialog->actionButton()->font()).family(), "Inter");
    dialog->reject();
}

TEST_F(FocusPageTest, ACompletedSessionOffersAnotherAndTheInbox)
{
    open();
    controller->focusTimer().setSessionName("Plan the week");
    test::click(widget<WindowButton>("mainStartFocusButton"));
    now = now.addSecs(25 * 60);
    controller->refreshFocusState(now);
    ASSERT_EQ(controller->focusTimer().state(), TimerState::completed);
    EXPECT_EQ(widget<QLabel>("completionMessage")->text(), "Focus complete");
    EXPECT_EQ(widget<QLabel>("mainFocusSessionTitle")->text(), "Plan the week");
    // The setup is disabled only while a session is under way; on the completed card the next one
    // can already be prepared.
    EXPECT_TRUE(widget("mainFocusSetup")->isEnabled());

    auto* review = widget<ReviewInboxButton>("reviewInboxButton");
    EXPECT_EQ(review->text(), "Review captured thoughts \u00B7 0");
    EXPECT_EQ(review->toolTip(), "Open your captured thoughts in the Inbox");
    // The thought is added while the card is showing, and the same button must take up the new
    // count without the page being opened again.
    addItem("follow up", InboxItemType::todo);
    EXPECT_EQ(review->text(), "Review captured thoughts \u00B7 1");
    // Requests are counted, not flagged, so the test compares with the value from before the click
    // instead of a fixed number.
    const qint64 before = controller->inboxReviewRequest();
    test::click(review);
    EXPECT_EQ(controller->inboxReviewRequest(), before + 1);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::inbox);

    // Reviewing has moved the window to the Inbox, so the test returns to the page before using
    // the completed card's other button.
    content().setSelectedDestination(MainWindowDestination::focus);
    // Start Another does not start a session itself. It leads back to the idle card, where Start
    // Focus has to be pressed.
    test::click(widget<WindowButton>("mainStartAgainButton"));
    EXPECT_EQ(controller->focusTimer().state(), TimerState::idle);
    EXPECT_EQ(countdown(), "25:00");
}

TEST_F(FocusPageTest, WithoutStoredSessionsBothListsSaySo)
{
    open();
    EXPECT_NE(placeholder(), nullptr);
    EXPECT_TRUE(recentTitles().isEmpty());

    // The running session's record is never in the recent list, only in the sheet.
    test::click(widget<WindowButton>("mainStartFocusButton"));
    EXPECT_NE(placeholder(), nullptr);

    auto* heading = widget<SectionHeading>("mainSessionHistoryButton");
    test::click(heading->actionButton());
    ASSERT_TRUE(page()->isHistoryPresented());
    auto* sheet = test::find<SessionHistoryView>(page(), "mainSessionHistorySheet");
    EXPECT_EQ(sheet->listedNames(), QStringList{"Focus session"});
    controller->endFocus();
    // Ending the session leaves its record behind, so the sheet empties only once that record is
    // deleted. front() relies on it being there.
    controller->deleteFocusSession(page()->sessions().front());
    QApplication::processEvents();
    EXPECT_TRUE(sheet->listedNames().isEmpty());
    EXPECT_EQ(sheet->emptyState()->title(), "No sessions yet");
    EXPECT_TRUE(sheet->emptyState()->isVisible());
}

TEST_F(FocusPageTest, TheRecentListShowsTheThreeNewestAndFollowsDeletions)
{
    // addSession takes the name, the length in minutes and how many minutes ago the session was.
    // The sessions are added oldest first, so the expected order comes from the page's sorting and
    // not from the order of insertion.
    makeController();
    addSession("oldest", 25, 500);
    addSession("", 50, 400);
    addSession("third", 25, 300);
    addSession("second", 90, 200);
    addSession("newest", 25, 100);
    open();
    EXPECT_EQ(recentTitles(), (QStringList{"newest", "second", "third"}));
    EXPECT_EQ(placeholder(), nullptr);

    auto rows = page()->findChildren<RecentSessionRow*>("mainRecentSessionRow");
    // The session named "second" lies 200 minutes back and lasted 90, and as the second newest it
    // is row 1.
    const QString expectedDetail = shortDateTimeText(now.addSecs(-200 * 60)) + QStringLiteral(" \u00B7 90 min");
    EXPECT_EQ(rows[1]->detailLabel()->text(), expectedDetail);

    // Deleting one brings the fourth into the list.
    rows[0]->actionsMenu()->actions().at(1)->trigger();
    QApplication::processEvents();
    // The session stored without a name moves up from fourth place and is listed as "Focus
    // session".
    EXPECT_EQ(recentTitles(), (QStringList{"second", "third", "Focus session"}));

    test::click(widget<SectionHeading>("mainSessionHistoryButton")->actionButton());
    auto* sheet = test::find<SessionHistoryView>(page(), "mainSessionHistorySheet");
    EXPECT_EQ(sheet->size(), QSize(440, 360));
    // The sheet has no limit of three: it also shows "oldest", which the page leaves out.
    EXPECT_EQ(sheet->listedNames(), (QStringList{"second", "third", "Focus session", "oldest"}));
    page()->setHistoryPresented(false);
    QApplication::processEvents();
    EXPECT_FALSE(page()->isHistoryPresented());
}

TEST_F(FocusPageTest, TheHistorySheetsListTakesTheKeyboardAndShowsWhereItIs)
{
    makeController();
    int hoursAgo = 0;
    for (const char* name : {"first", "second", "third"}) {
        // The counter goes up before it is used, giving 60, 120 and 180 minutes ago, so "first" is
        // the newest and stands in row 0.
        addSession(QString::fromLatin1(name), 25, 60 * ++hoursAgo);
    }
    open();
    ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    test::click(widget<SectionHeading>("mainSessionHistoryButton")->actionButton());
    auto* sheet = test::find<SessionHistoryView>(page(), "mainSessionHistorySheet");
    ASSERT_NE(sheet, nullptr);
    // The sheet is a window of its own and must be active itself before it can receive Tab; the
    // main window being active does not help.
    sheet->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->isActiveWindow(); }));
    auto* done = test::find<QAbstractButton>(sheet, "mainSessionHistoryDoneButton");
    QListView* list = sheet->list();
    done->setFocus(Qt::TabFocusReason);
    QTest::keyClick(done, Qt::Key_Tab);
    ASSERT_TRUE(test::waitUntil([&] { return list->hasFocus(); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), "Sessions");
    // Reaching the list already makes its first row current, so the keyboard user sees a position
    // before pressing an arrow, and Down then moves to row 1.
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    ASSERT_TRUE(WindowStyle::showsFocusRing(list));
    EXPECT_GE(test::pixelsMarkedByFocus(list), list->width());
    // And round again to Done.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(test::waitUntil([&] { return done->hasFocus(); }));
}

TEST_F(FocusPageTest, EachSessionsActionsSayWhichSessionTheyAreFor)
{
    makeController();
    addSession("Deep work", 50, 60);
    // The same name and length, saved 15 seconds before it in the same minute.
    auto twin = addSession("Deep work", 50, 60);
    // The twins share a minute only if the seconds of `now` are 15 or more: 14:30:40 and 14:30:25
    // do, 14:30:10 and 14:29:55 would not. Changing the fixture's clock can break the comparison
    // of the visible dates below.
    twin->updatedAt = now.addSecs(-60 * 60 - 15);
    ASSERT_TRUE(context().save().has_value());
    addSession("", 25, 300);
    open();
    const auto rows = page()->findChildren<RecentSessionRow*>("mainRecentSessionRow");
    ASSERT_EQ(rows.size(), 3);
    // Newest first, the order of the rows: the twin saved 15 seconds earlier comes after the
    // first, then the session from 300 minutes ago.
    const QStringList details{
        shortDateTimeWithSecondsText(now.addSecs(-60 * 60)) + QStringLiteral(", 50 min"),
        shortDateTimeWithSecondsText(now.addSecs(-60 * 60 - 15)) + QStringLiteral(", 50 min"),
        shortDateTimeWithSecondsText(now.addSecs(-300 * 60)) + QStringLiteral(", 25 min"),
    };
    const QStringList names{"Deep work", "Deep work", "Focus session"};
    // Shown to the minute, the twins look alike until the pointer rests on
    // their dates, which show the seconds a listener hears.
    EXPECT_EQ(rows[0]->detailLabel()->text(), rows[1]->detailLabel()->text());
    for (qsizetype index = 0; index < rows.size(); ++index) {
        auto* actions = rows[index]->findChild<QToolButton*>();
        ASSERT_NE(actions, nullptr);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(actions);
        EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "Session actions");
        // The three buttons share the name "Session actions", so the description has to tell them
        // apart: session name, date with seconds, then length. Only the seconds differ between the
        // twins.
        EXPECT_EQ(element->text(QAccessible::Description).toStdString(),
                  (names.at(index) + QStringLiteral(", ") + details.at(index)).toStdString());
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rows[index]);
        EXPECT_EQ(row->text(QAccessible::Name), names.at(index));
        EXPECT_EQ(row->text(QAccessible::Description), details.at(index));
        EXPECT_EQ(rows[index]->detailLabel()->toolTip(), details.at(index));
    }
    EXPECT_EQ(test::indistinctControls(page()), "");
    EXPECT_EQ(test::echoedDescriptions(page()), "");

    // The history sheet's rows, names alone on screen, say the same.
    test::click(widget<SectionHeading>("mainSessionHistoryButton")->actionButton());
    auto* sheet = test::find<SessionHistoryView>(page(), "mainSessionHistorySheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitUntil([sheet] { return sheet->list()->isVisible(); }));
    // The sheet's rows are items of a model, not widgets, so their tooltip and spoken description
    // are read through the model's roles.
    const QAbstractItemModel* listed = sheet->list()->model();
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(listed->index(index, 0).data(Qt::ToolTipRole).toString(), details.at(index));
        EXPECT_EQ(listed->index(index, 0).data(Qt::AccessibleDescriptionRole).toString(), details.at(index));
    }
    EXPECT_EQ(test::indistinctControls(sheet), "");
}

TEST_F(FocusPageTest, TheHistorySheetReadsAPageAtATimeAndKeepsThePagesReadThroughChanges)
{
    makeController();
    // Two full pages and 20 more, so that the third read returns a short page. With a page size of
    // 50 this would be 120 sessions.
    const int stored = static_cast<int>(SessionHistoryList::pageSize) * 2 + 20;
    for (int index = 0; index < stored; ++index) {
        auto session = std::make_shared<FocusSession>();
        session->name = QStringLiteral("session %1").arg(index);
        // Session 0 is the oldest and the highest number the newest, one minute before `now`. With
        // 120 stored they lie 120 minutes to 1 minute back, so a row's number follows from its
        // position.
        session->updatedAt = now.addSecs(-60LL * (stored - index));
        session->isCurrent = false;
        context().insert(session);
    }
    ASSERT_TRUE(context().save().has_value());
    open();
    page()->setHistoryPresented(true);
    auto* sheet = test::find<SessionHistoryView>(page(), "mainSessionHistorySheet");
    QApplication::processEvents();
    const QString newest = QStringLiteral("session %1").arg(stored - 1);
    ASSERT_EQ(sheet->listedNames().size(), SessionHistoryList::pageSize);
    EXPECT_EQ(sheet->listedNames().front(), newest);

    // Scrolling to the end reads the next page, and so on to the last.
    QScrollBar* bar = sheet->list()->verticalScrollBar();
    // Each round jumps to the current end; reading a page moves that end further down, which shows
    // only after events are processed. The limit of ten rounds turns a sheet that stops reading
    // into a failed check instead of an endless loop.
    for (int round = 0; round < 10 && sheet->listedNames().size() < 2 * SessionHistoryList::pageSize; ++round) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    ASSERT_EQ(sheet->listedNames().size(), 2 * SessionHistoryList::pageSize);
    // The first row of the second page must continue right after the first page, with no session
    // repeated or skipped: with 120 stored and pages of 50, row 50 is session 69.
    EXPECT_EQ(sheet->listedNames().at(SessionHistoryList::pageSize),
              QStringLiteral("session %1").arg(stored - 1 - SessionHistoryList::pageSize));

    // A change reads the pages read so far again, in their new order.
    controller->deleteFocusSession(page()->sessions().front());
    QApplication::processEvents();
    const QStringList listed = sheet->listedNames();
    ASSERT_EQ(listed.size(), 2 * SessionHistoryList::pageSize);
    EXPECT_EQ(listed.front(), QStringLiteral("session %1").arg(stored - 2));
    // The list is as long as before the deletion, so one older session has moved in at its end. In
    // the same example the newest is now 118, and the hundredth row is 120 - 1 - 100 = 19.
    EXPECT_EQ(listed.back(), QStringLiteral("session %1").arg(stored - 1 - 2 * SessionHistoryList::pageSize));
    EXPECT_EQ(sheet->list()->model()->rowCount(), listed.size());
    // The remaining sessions do not fill a page, and the sheet must still read them and then stop
    // at the oldest.
    for (int round = 0; round < 10 && sheet->listedNames().size() < stored - 1; ++round) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    EXPECT_EQ(sheet->listedNames().size(), stored - 1);
    EXPECT_EQ(sheet->listedNames().back(), "session 0");
}

TEST_F(FocusPageTest, StartAgainPreparesTheSessionAndClearsTheErrorLine)
{
    makeController();
    addSession("Deep work", 50, 60);
    addSession("Odd length", 35, 90);
    open();
    auto rows = page()->findChildren<RecentSessionRow*>("mainRecentSessionRow");
    ASSERT_EQ(rows.size(), 2);

    // A failed delete shows the error line.
    context().failNextSave();
    // In a row's menu, action 1 deletes the session and action 0 starts it again. The save behind
    // this delete is made to fail, so the session must stay.
    rows[0]->actionsMenu()->actions().at(1)->trigger();
    QApplication::processEvents();
    auto* error = widget<QLabel>("mainFocusHistoryError");
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), "Lirva could not delete that session. Try again.");

    // The rows are fetched again, as the failed delete may have made the page build new ones and
    // leave the old pointers invalid.
    rows = page()->findChildren<RecentSessionRow*>("mainRecentSessionRow");
    rows[1]->actionsMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(widget<QLineEdit>("mainFocusNameField")->text(), "Odd length");
    // 35 minutes matches no chip, so the length goes into the custom box; the 50 minutes of the
    // other session select their chip instead.
    EXPECT_EQ(widget<QLineEdit>("mainCustomMinutesField")->text(), "35");
    EXPECT_EQ(countdown(), "35:00");

    rows[0]->actionsMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(widget<ChipToggle>("mainFocusPreset50")->isSelected());
    // The menu action only fills in the setup; the session waits for Start Focus.
    EXPECT_EQ(controller->focusTimer().state(), TimerState::idle);
}

TEST_F(FocusPageTest, ASessionEndingWhileThePageIsOpenShowsTheCompletion)
{
    open();
    test::click(widget<WindowButton>("mainStartFocusButton"));
    // 24 * 60 + 58 = 1498 of the 1500 seconds, which leaves 2 and shows 00:02. Ticking through
    // those last two completes the session by the tick alone, without refreshFocusState.
    now = now.addSecs(24 * 60 + 58);
    controller->focusTimer().tick(now);
    EXPECT_EQ(countdown(), "00:02");
    now = now.addSecs(2);
    controller->focusTimer().tick(now);
    QApplication::processEvents();
    EXPECT_EQ(widget<QLabel>("completionMessage")->text(), "Focus complete");
    // A completed session is no longer the current one, so it now belongs in the recent list.
    EXPECT_EQ(recentTitles(), QStringList{"Focus session"});
}

TEST_F(FocusPageTest, AFailedFetchShowsTheErrorInsteadOfTheSessionsUntilAFetchSucceeds)
{
    makeController();
    addSession("Deep work", 50, 60);
    open();
    test::click(widget<SectionHeading>("mainSessionHistoryButton")->actionButton());
    auto* sheet = test::find<SessionHistoryView>(page(), "mainSessionHistorySheet");
    ASSERT_EQ(recentTitles(), QStringList{"Deep work"});

    // The table is hidden through a second connection to the same file, so the application's own
    // connection stays open and only its next read fails. Its live queries do not notice such a
    // change by themselves, hence the refetch after it.
    test::SecondStoreConnection second(folders.storeFile());
    ASSERT_TRUE(second.hideTable("FocusSession")) << second.errorString().toStdString();
    refetch();
    EXPECT_TRUE(recentTitles().isEmpty());
    // An unreadable history is not an empty one, so neither the page nor the sheet may claim that
    // there are no sessions.
    EXPECT_EQ(placeholder(), nullptr);
    auto* title = widget<QLabel>("mainRecentSessionsReadErrorTitle");
    EXPECT_EQ(title->text(), "Lirva could not read the session history.");
    const QString description = widget<QLabel>("mainRecentSessionsReadErrorDescription")->text();
    EXPECT_TRUE(description.contains("FocusSession")) << description.toStdString();
    EXPECT_TRUE(sheet->listedNames().isEmpty());
    EXPECT_TRUE(sheet->errorState()->isVisible());
    EXPECT_FALSE(sheet->emptyState()->isVisible());
    EXPECT_EQ(sheet->errorState()->title(), "Lirva could not read the session history.");
    EXPECT_EQ(sheet->errorState()->description(), description);

    ASSERT_TRUE(second.restoreTable("FocusSession")) << second.errorString().toStdString();
    refetch();
    EXPECT_EQ(recentTitles(), QStringList{"Deep work"});
    EXPECT_TRUE(page()->findChildren<QWidget*>("mainRecentSessionsReadError").isEmpty()
                || !page()->findChild<QWidget*>("mainRecentSessionsReadError")->parentWidget());
    EXPECT_EQ(sheet->listedNames(), QStringList{"Deep work"});
    EXPECT_FALSE(sheet->errorState()->isVisible());
}

TEST_F(FocusPageTest, TheCompletedCardKeepsThePageInPlace)
{
    makeController();
    addSession("one", 25, 300);
    addSession("two", 25, 200);
    addSession("three", 25, 100);
    open();
    // Wide enough for the page's column to stand centred at its full width.
    window->window()->resize(900, 560);
    test::spin(30);
    QWidget* card = widget("mainFocusStateCard");
    // Measured in window coordinates, so a shift of the scrolled content shows up. A centred
    // column would move by half the width the scroll bar takes: 14 pixels of bar would put the
    // card 7 pixels to the left.
    const auto place = [&] { return QRect(card->mapTo(window->window(), QPoint()), card->size()); };
    const QRect idle = place();

    test::click(widget<WindowButton>("mainStartFocusButton"));
    now = now.addSecs(25 * 60);
    controller->refreshFocusState(now);
    ASSERT_EQ(controller->focusTimer().state(), TimerState::completed);
    // The completed card is taller than the window offers...
    ASSERT_TRUE(test::waitUntil([&] { return page()->verticalScrollBar()->isVisible(); }, 5000));
    test::spin(30);
    // ...and the page keeps its place as the scroll bar comes.
    EXPECT_EQ(place().left(), idle.left());
    // Top and height are left out of the comparison because the completed card is meant to be
    // taller than the idle one.
    EXPECT_EQ(place().width(), idle.width());
}

TEST_F(FocusPageTest, WhileASessionRunsTheSetupShowsItsStartAndFadesAlike)
{
    // The desktop's own palettes, light and dark, as the window finds them.
    for (const QPalette& desktop : {QApplication::style()->standardPalette(), QPalette(QColor(45, 45, 48))}) {
        const QPalette original = QApplication::palette();
        // The palette is set before the controller and window are made, so they start out with it
        // instead of being switched later.
        QApplication::setPalette(desktop);
        makeController();
        open();
        auto* name = widget<QLineEdit>("mainFocusNameField");
        auto* minutes = widget<QLineEdit>("mainCustomMinutesField");
        name->setFocus();
        QTest::keyClicks(name, "Write the portfolio case study for the onboarding redesign and send it to Dana");
        // Started from a preset, the empty box shows its placeholder.
        test::click(widget<WindowButton>("mainStartFocusButton"));
        ASSERT_FALSE(widget("mainFocusSetup")->isEnabled());
        // The beginning of a long name stays in view.
        EXPECT_EQ(name->cursorPosition(), 0);
        const int nameInk = strongestInk(name);
        // Only an upper limit: the placeholder may be fainter than the name but not more than 10
        // grey levels stronger, or the disabled empty box would stand out from the rest.
        EXPECT_LE(strongestInk(minutes), nameInk + 10);
        controller->endFocus();

        // Typed minutes fade like the name.
        typeCustomMinutes("30");
        test::click(widget<WindowButton>("mainStartFocusButton"));
        // Typed text is compared both ways, with room for 25 grey levels, since different letters
        // reach slightly different extremes when drawn.
        EXPECT_NEAR(strongestInk(minutes), nameInk, 25);
        controller->endFocus();
        // The fixture is taken apart here so that the next pass builds a new window under the
        // other palette. The callback goes first so that nothing can ask for the window while it
        // is closing, and the controller goes after the window that shows it.
        controller->presentMainWindow = nullptr;
        controller->mainWindowController.reset();
        window.reset();
        controller.reset();
        // The palette belongs to the whole application and would otherwise carry over into the
        // next pass and later tests.
        QApplication::setPalette(original);
    }
}

}  // namespace

namespace {

TEST_F(FocusPageTest, TabFollowsTheScreenFromTheNameToTheHistory)
{
    makeController();
    // With a name set, the clear button is showing and takes its place among the stops; hidden, it
    // would not be one.
    controller->focusTimer().setSessionName(QStringLiteral("Draft"));
    addSession("Deep work", 50, 60);
    open();
    // Rebuilt after the page was made: the chips and the rows still take
    // their places on screen, not the order they were made in.
    controller->updateFocusPreset(20, 0);
    // The first chip has changed from 25 to 20 minutes by now, which is why the expected names run
    // 20, 50, 90.
    QApplication::processEvents();

    // The walk starts at the last sidebar item, the stop before the page, so that the step into
    // the page is checked along with the order inside it.
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();
    const QList<QWidget*> stops = test::tabStops(lastRow, page());
    const QStringList names = test::stopNames(stops);
    ASSERT_GE(names.size(), 8) << names.join(" | ").toStdString();
    EXPECT_EQ(names.mid(0, 8).join(" | ").toStdString(),
              "What are you focusing on? | Clear | 20 min | 50 min | 90 min | Custom minutes | Start Focus | "
              "View all \u2192");
    // After the eight named stops the keyboard must end in the recent list, either on a row itself
    // or on a control inside it.
    EXPECT_TRUE(page()->findChildren<RecentSessionRow*>().front()->isAncestorOf(stops.back())
                || stops.back()->inherits("lirva::RecentSessionRow"))
        << names.join(" | ").toStdString();
}

}  // namespace
