// The notch surface driven through the real panel: the idle target, the tabs,
// the home view, the focus tab, the capture field and the confirmation, found
// by their identifiers.

#include "Notch/Views/NotchSurfaceView.hpp"

#include "Inbox/InboxItem.hpp"
#include "AccessibleTree.hpp"
#include "NotchPanelFixture.hpp"
#include "Notch/NotchPanelLayoutModel.hpp"
#include "Notch/Views/CompactFocusView.hpp"
#include "Notch/Views/ExpandedTabButton.hpp"
#include "Notch/Views/NotchBandTabsView.hpp"
#include "Notch/Views/NotchPanel.hpp"
#include "Notch/Views/NotchSurfaceShape.hpp"
#include "Notch/Views/NotchedCompactFocusView.hpp"
#include "Window/Views/ColorPalette.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;

// Each test calls start() to build the controller and the panel, then acts on the controller or on
// real widgets and checks both sides. Widgets are looked up by object name when they are needed,
// because a change of tab or presentation can swap the views underneath.
class NotchSurfaceTest : public ::testing::Test {
protected:
    NotchPanelFixture f;
    // This initialiser reads f.base, so f has to stay declared above it. Members are destroyed in
    // reverse order, so the test's hold on the store goes before the fixture does.
    std::unique_ptr<ObjectStore> store = f.base.openStore();
    // Borrowed from f.controller, which owns it. It is null until start() has run, so openTab()
    // and the tests' own calls depend on start() coming first.
    AppController* controller = nullptr;

    // The first two delays are the waits before hovering opens the panel and before leaving closes
    // it. At 30 neither runs out during a test, so the panel changes only when the test acts. A
    // test about leaving passes a small second value, such as 0.05.
    void start(AppController::Delays delays = {30, 30, 2.0, 1.2})
    {
        f.controller = f.makeController(delays);
        controller = f.controller.get();
        controller->configure(store->mainContext());
        controller->start();
        // A fatal assertion returns from the enclosing function, so this helper has to return
        // void. window() and surface() dereference the panel without a check of their own.
        ASSERT_TRUE(f.panel);
    }

    // Valid only after start(), since it dereferences f.panel.
    NotchPanel& window() { return f.panel->panel(); }
    NotchSurfaceView& surface() { return *window().findChild<NotchSurfaceView*>(); }

    /// The shown widget with this identifier; widgets on their way out are
    /// hidden and do not count.
    template <typename T = QWidget>
    T* shown(const QString& name)
    {
        // Goes through all matches rather than taking the first, because a replaced view can still
        // be a child under the same name while its successor is already up. The first one that is
        // not hidden wins.
        for (T* widget : window().template findChildren<T*>(name)) {
            // Visibility is judged relative to the panel: the question is whether the widget would
            // show when the panel does, so the answer does not hang on the window itself being on
            // screen.
            if (widget->isVisibleTo(&window())) {
                return widget;
            }
        }
        // Null is an ordinary answer here. Many tests expect it to prove that a view is gone, so a
        // caller that needs the widget has to check before using it.
        return nullptr;
    }

    // Processing events after the selection lets posted work finish, so that the new tab's widgets
    // can be looked up as soon as this returns.
    void openTab(ExpandedNotchTab tab)
    {
        controller->selectExpandedTab(tab, true);
        QCoreApplication::processEvents();
    }

    std::vector<std::shared_ptr<InboxItem>> items()
    {
        return store->mainContext().fetch<InboxItem>({{}, {{"createdAt"}}, {}}).value();
    }
};

TEST_F(NotchSurfaceTest, TheIdleSurfaceOpensTheTabsAndTakesTheKeyboard)
{
    start();
    auto* idle = shown<QAbstractButton>(QStringLiteral("notchIdleSurface"));
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->accessibleName(), QStringLiteral("Expand Lirva"));
    idle->click();
    EXPECT_EQ(controller->notchPresentation(), P::expandedTabs);
    EXPECT_TRUE(window().allowsKey());
    // The presentation changes within the click and is checked directly. Activation comes from the
    // window system some time later, so it has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return window().isActiveWindow(); }));
    EXPECT_FALSE(shown(QStringLiteral("notchIdleSurface")));
}

TEST_F(NotchSurfaceTest, WithoutWingsTheTabsStandInARowAndHomeIsSelectedByDefault)
{
    start();
    {
        // Before any tab was chosen, home counts as the selected one.
        ASSERT_FALSE(controller->selectedExpandedTab().has_value());
        // These two buttons are built by hand because the panel cannot show this state: expanding
        // it already selects home, as the assertion after expandNotch() confirms. The inner scope
        // destroys them before the panel's own buttons are examined.
        ExpandedTabButton home(*controller, ExpandedNotchTab::home, 36, 32);
        ExpandedTabButton focus(*controller, ExpandedNotchTab::focus, 36, 32);
        EXPECT_TRUE(home.isSelected());
        EXPECT_FALSE(focus.isSelected());
    }
    controller->expandNotch(false);
    ASSERT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::home);
    // The x values are offsets inside the padded row. Each button is 36 wide with a gap of 8,
    // which gives steps of 44: 0, 44, 88. The media tab therefore starts at 16 + 88 = 104.
    const struct {
        const char* identifier;
        int x;
        const char* symbol;
    } rows[] = {{"notchHomeTab", 0, "house.fill"}, {"notchFocusTab", 44, "timer"}, {"notchMediaTab", 88, "music.note"}};
    for (const auto& row : rows) {
        auto* button = shown<ExpandedTabButton>(QString::fromLatin1(row.identifier));
        ASSERT_TRUE(button) << row.identifier;
        // The row is padded 16 points at the sides and 14 on top.
        EXPECT_EQ(button->geometry(), QRect(16 + row.x, 14, 36, 32)) << row.identifier;
        EXPECT_EQ(button->property("symbolName").toString(), QString::fromLatin1(row.symbol));
        EXPECT_EQ(button->toolTip(), button->accessibleName());
    }
    // On this plain screen the tabs stand in the row. The band is the other arrangement, used
    // beside a camera notch, and the two must not show together.
    EXPECT_FALSE(shown(QStringLiteral("notchBandTabs")));
    EXPECT_EQ(shown(QStringLiteral("notchHomeTab"))->property("accessibilityValue").toString(), QStringLiteral("Selected"));
    EXPECT_EQ(shown(QStringLiteral("notchFocusTab"))->property("accessibilityValue").toString(), QString());
    EXPECT_TRUE(shown(QStringLiteral("notchExpandedIdle")));

    shown<QAbstractButton>(QStringLiteral("notchMediaTab"))->click();
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::media);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(QStringLiteral("notchMediaUnavailable")));
    EXPECT_FALSE(shown(QStringLiteral("notchExpandedIdle")));
    // Nothing is active behind the media tab here, so it carries no dot. The home view test checks
    // the opposite case, where a running session gives the focus tab an accent dot.
    EXPECT_FALSE(shown<ExpandedTabButton>(QStringLiteral("notchMediaTab"))->activityDotColor().has_value());
}

TEST_F(NotchSurfaceTest, TheKeyboardReachesTheTabsAndAssistiveTechnologyReadsWhichIsSelected)
{
    start();
    shown<QAbstractButton>(QStringLiteral("notchIdleSurface"))->click();
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }));
    auto* home = shown<ExpandedTabButton>(QStringLiteral("notchHomeTab"));
    auto* focus = shown<ExpandedTabButton>(QStringLiteral("notchFocusTab"));
    auto* media = shown<ExpandedTabButton>(QStringLiteral("notchMediaTab"));
    ASSERT_TRUE(home && focus && media);

    // Tab comes to the tabs; the arrow keys move between them.
    for (int step = 0; step < 20 && !home->hasFocus(); ++step) {
        // focusWidget() is null while nothing in the panel has the keyboard, and then the key goes
        // to the window itself. The limit of 20 steps turns a broken tab order into a failed
        // assertion below instead of an endless loop.
        QWidget* focused = window().focusWidget();
        QTest::keyClick(focused ? focused : &window(), Qt::Key_Tab);
    }
    ASSERT_TRUE(home->hasFocus());
    QTest::keyClick(home, Qt::Key_Right);
    ASSERT_TRUE(focus->hasFocus());
    // Space can press the tab here because no session is running. During a session it pauses the
    // timer instead, which is why a later test uses Return.
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::focus);

    for (ExpandedTabButton* tab : {home, focus, media}) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tab);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::PageTab);
        EXPECT_EQ(element->text(QAccessible::Name), ExpandedTabButton::title(tab->tab()));
        EXPECT_TRUE(element->state().selectable);
        // Focus was selected from the keyboard just above, so it alone of the three may report the
        // selected state. Checking all three also catches a tab that keeps the state after losing
        // the selection.
        EXPECT_EQ(element->state().selected, tab == focus) << element->text(QAccessible::Name).toStdString();
    }
    // A press through assistive technology opens a tab too.
    QAccessible::queryAccessibleInterface(media)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::media);
}

TEST_F(NotchSurfaceTest, TheKeyboardStartsOnTheTabThePanelOpensOn)
{
    start({30, 30, 2.0, 1.2});
    // One way of opening the panel: the name goes into the failure trace, and the function
    // receives the strip that is showing at that moment.
    struct Way {
        const char* name;
        std::function<void(QWidget*)> open;
    };
    const std::vector<Way> ways = {
        {"an accessibility press",
         [](QWidget* strip) {
             QAccessible::queryAccessibleInterface(strip)->actionInterface()->doAction(
                 QAccessibleActionInterface::pressAction());
         }},
        {"a click", [](QWidget* strip) { QTest::mouseClick(strip, Qt::LeftButton); }},
    };
    // At rest on a plain screen, during a session there and in the wings
    // beside a camera notch, where the tabs stand in the band.
    for (const int situation : {0, 1, 2}) {
        // Situation 0 is at rest, 1 is a session on the plain screen and 2 is a session beside the
        // notch. The order matters: nothing ends the session between rounds, so the situation at
        // rest has to come first.
        const bool running = situation > 0;
        if (situation == 2) {
            // The panel already exists, so replacing the list is not enough: changed() announces
            // the new screens, and the events that follow let the panel lay itself out again.
            f.screens->list = {notchedScreen()};
            f.screens->mainID = 1;
            f.screens->changed();
            QCoreApplication::processEvents();
        }
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + (running ? " during a session" : " at rest")
                         + (situation == 2 ? " beside a notch" : ""));
            controller->collapseNotch();
            // The session is started once and then carried through the remaining rounds. Without
            // the state check, the second way of opening and the notched screen would each start
            // it again.
            if (running && controller->focusTimer().state() != TimerState::running) {
                controller->startFocus(f.base.now);
            }
            QCoreApplication::processEvents();
            // Takes the keyboard away from the panel that the previous round left active.
            // Otherwise the wait for an active window below could succeed before this round had
            // done anything.
            ASSERT_TRUE(f.giveKeyboardElsewhere());
            // The closed panel shows a different widget during a session. Beside the notch the
            // same name, notchCompactFocus, belongs to the right wing, so one lookup serves both
            // screens.
            QWidget* strip = shown(running ? QStringLiteral("notchCompactFocus") : QStringLiteral("notchIdleSurface"));
            ASSERT_TRUE(strip);
            way.open(strip);
            ASSERT_TRUE(waitUntil([&] {
                return controller->notchPresentation() == P::expandedTabs && window().isActiveWindow();
            }));
            QCoreApplication::processEvents();

            // A running session makes the panel open on the focus tab; at rest it opens on home.
            // The keyboard is expected on that same tab.
            const ExpandedNotchTab expected = running ? ExpandedNotchTab::focus : ExpandedNotchTab::home;
            EXPECT_EQ(controller->selectedExpandedTab(), expected);
            // The band's tabs may be laid out anew meanwhile: found each time.
            const auto tab = [&] { return shown<ExpandedTabButton>(ExpandedTabButton::identifier(expected)); };
            EXPECT_TRUE(waitUntil([&] { return tab() && tab()->hasFocus(); }))
                << "the keyboard is on "
                << (window().focusWidget() ? window().focusWidget()->objectName().toStdString() : "nothing");
            ASSERT_TRUE(tab());
            // The claims to focus found in the whole window have to match those found in the tab
            // alone. If another element also said it was focused, the two results would differ.
            EXPECT_EQ(test::focusClaims(&window()), test::focusClaims(tab()));
        }
    }
}

TEST_F(NotchSurfaceTest, ATabClickedInAPanelThePointerOpenedTakesTheKeyboard)
{
    start({30, 30, 2.0, 1.2});
    ASSERT_TRUE(f.giveKeyboardElsewhere());
    // What the hover opens, without the keyboard.
    controller->expandNotch(false);
    QCoreApplication::processEvents();
    // Without this precondition the activation awaited further down would prove nothing about the
    // click.
    ASSERT_FALSE(window().isActiveWindow());
    auto* media = shown<ExpandedTabButton>(QStringLiteral("notchMediaTab"));
    ASSERT_TRUE(media);
    // A simulated mouse press and release is needed here. QAbstractButton::click() sends no mouse
    // events, so it would not show that a real click brings the keyboard to the panel.
    QTest::mouseClick(media, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }));
    ASSERT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::media);
    EXPECT_TRUE(waitUntil([&] { return media->hasFocus(); }))
        << "the keyboard is on "
        << (window().focusWidget() ? window().focusWidget()->objectName().toStdString() : "nothing");
}

TEST_F(NotchSurfaceTest, AButtonThatOpensAnotherTabHandsTheKeyboardToThatTab)
{
    start({30, 30, 2.0, 1.2});
    // With a session running, the press on the strip opens the focus tab, so moving to home below
    // is a real change of tab.
    controller->startFocus(f.base.now);
    QCoreApplication::processEvents();
    QAccessible::queryAccessibleInterface(shown(QStringLiteral("notchCompactFocus")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] {
        return controller->notchPresentation() == P::expandedTabs && window().isActiveWindow();
    }));

    // Home from the keyboard, then its "View Focus".
    auto* home = shown<ExpandedTabButton>(QStringLiteral("notchHomeTab"));
    ASSERT_TRUE(home);
    // Return: Space is the running session's pause key wherever the
    // keyboard is in the panel.
    home->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(home, Qt::Key_Return);
    ASSERT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::home);
    auto* view = shown<QAbstractButton>(QStringLiteral("notchStartFocusButton"));
    ASSERT_TRUE(view);
    // The button keeps its identifier while its text depends on the timer: "Start Focus" at rest
    // and "View Focus" during a session.
    ASSERT_EQ(view->text(), QStringLiteral("View Focus"));
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::focus);
    // The button that had the keyboard belongs to the home view, which has just given way to the
    // focus view. The keyboard must be passed to the selected tab and not be lost with that
    // button.
    EXPECT_TRUE(shown<ExpandedTabButton>(QStringLiteral("notchFocusTab"))->hasFocus())
        << "the keyboard is on "
        << (window().focusWidget() ? window().focusWidget()->objectName().toStdString() : "nothing");
}

TEST_F(NotchSurfaceTest, TheTabsReadTheirNameOnce)
{
    start();
    shown<QAbstractButton>(QStringLiteral("notchIdleSurface"))->click();
    ASSERT_TRUE(waitUntil([&] { return shown<ExpandedTabButton>(QStringLiteral("notchHomeTab")) != nullptr; }));
    for (const char* identifier : {"notchHomeTab", "notchFocusTab", "notchMediaTab"}) {
        auto* tab = shown<ExpandedTabButton>(QString::fromLatin1(identifier));
        ASSERT_TRUE(tab);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tab);
        EXPECT_EQ(element->text(QAccessible::Name), tab->toolTip());
        // Qt falls back to the tool tip when a widget has no accessible description. The tool tip
        // of a tab equals its name, so without a distinct description the name would be read
        // twice.
        EXPECT_NE(element->text(QAccessible::Description), element->text(QAccessible::Name)) << identifier;
    }
    // These two checks cover the whole window, so they also reach controls other than the three
    // tabs, such as the buttons of the home view.
    EXPECT_EQ(test::echoedDescriptions(&window()), "");
    EXPECT_EQ(test::indistinctControls(&window()), "");

    // The selected tab reads "selected" by its state, and only there; its
    // value still says it.
    for (ExpandedNotchTab selected : {ExpandedNotchTab::home, ExpandedNotchTab::focus, ExpandedNotchTab::media}) {
        // Each tab is selected in turn, and both the button and its accessible element are looked
        // up again afterwards, so the checks read the state after the change.
        controller->selectExpandedTab(selected, false);
        QCoreApplication::processEvents();
        auto* tab = shown<ExpandedTabButton>(ExpandedTabButton::identifier(selected));
        ASSERT_TRUE(tab);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tab);
        EXPECT_TRUE(element->state().selected) << tab->objectName().toStdString();
        EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Selected"));
        EXPECT_EQ(test::statesReadTwice(&window()), "");
    }
}

TEST_F(NotchSurfaceTest, AfterAClickThePanelClosesWhenThePointerLeavesAndShowsAWaitingCallPrompt)
{
    // Hover never opens the panel by itself here; leaving closes it soon.
    start({30, 0.05, 2.0, 1.2});
    // The same call is put up in each round, once the panel is open, and taken down at the end.
    const CallApp call{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), 401};
    // The idle strip can only be clicked while the panel is closed, and the tabs only while it is
    // open. The rounds for the tabs therefore expand the panel first, without giving it the
    // keyboard.
    for (const char* clicked : {"notchIdleSurface", "notchHomeTab", "notchFocusTab", "notchMediaTab"}) {
        // Another application has the keyboard; the pointer comes to the panel.
        controller->collapseNotch();
        // The pointer starts outside so that moving onto the panel counts as entering it. With the
        // keyboard elsewhere as well, an active window later on can only come from the click.
        ASSERT_TRUE(f.movePointerAway());
        ASSERT_TRUE(f.giveKeyboardElsewhere()) << clicked;
        ASSERT_TRUE(f.movePointerOntoPanel()) << clicked;
        if (QString::fromLatin1(clicked) != QStringLiteral("notchIdleSurface")) {
            // What the hover would open.
            controller->expandNotch(false);
            QCoreApplication::processEvents();
        }
        auto* button = shown<QAbstractButton>(QString::fromLatin1(clicked));
        ASSERT_TRUE(button) << clicked;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(controller->notchPresentation(), P::expandedTabs) << clicked;
        ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); })) << clicked << ": the click took the keyboard";
        // Having the keyboard and being worked from it are two different things. A click brings
        // the first without the second, and that is why leaving may still close this panel.
        EXPECT_FALSE(controller->isNotchWorkedFromKeyboard()) << clicked;

        // A call starts behind the open panel; the pointer leaves.
        f.base.meetings->setPrompt(call);
        // An open panel takes precedence over the prompt, which has to wait. Once the pointer has
        // left and the panel closes, the presentation falls to the prompt and not to the idle
        // target.
        EXPECT_EQ(controller->notchPresentation(), P::expandedTabs) << clicked;
        ASSERT_TRUE(f.movePointerAway());
        EXPECT_TRUE(waitUntil([&] { return controller->notchPresentation() == P::callPrompt; })) << clicked;
        EXPECT_TRUE(shown(QStringLiteral("notchCallPrompt"))) << clicked;
        // Taken down again so that the next round collapses to the idle strip and not to this
        // prompt.
        f.base.meetings->setPrompt(std::nullopt);
    }
}

TEST_F(NotchSurfaceTest, APanelWorkedFromTheKeyboardStaysOpenUntilEscape)
{
    start({30, 0.05, 2.0, 1.2});
    // The wait given to start() is 0.05 seconds, so a collapse that had been scheduled would long
    // have happened after 300 milliseconds. Each use follows a pointer that has already left or a
    // further key press.
    const auto stillOpen = [&] {
        // Longer than the collapse would wait.
        spin(300);
        return controller->notchPresentation() == P::expandedTabs;
    };

    // Opened by an accessibility press on the idle strip, the pointer on it.
    ASSERT_TRUE(f.movePointerOntoPanel());
    QAccessible::queryAccessibleInterface(shown(QStringLiteral("notchIdleSurface")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return controller->notchPresentation() == P::expandedTabs; }));
    // The controller may learn of the keyboard only once the window is active, so this is awaited.
    // The pointer must not leave earlier, or the panel could close as one that nobody works from
    // the keyboard.
    ASSERT_TRUE(waitUntil([&] { return controller->isNotchWorkedFromKeyboard(); }));
    ASSERT_TRUE(f.movePointerAway());
    EXPECT_TRUE(stillOpen());

    // Tab through to the tabs and Return on one: still open.
    auto* home = shown<ExpandedTabButton>(QStringLiteral("notchHomeTab"));
    for (int step = 0; step < 20 && !home->hasFocus(); ++step) {
        QWidget* focused = window().focusWidget();
        QTest::keyClick(focused ? focused : &window(), Qt::Key_Tab);
    }
    ASSERT_TRUE(home->hasFocus());
    QTest::keyClick(home, Qt::Key_Right);
    // The right arrow has just moved the focus from home to the focus tab, so focusWidget() is
    // that tab and Return selects it.
    QTest::keyClick(window().focusWidget(), Qt::Key_Return);
    ASSERT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::focus);
    EXPECT_TRUE(controller->isNotchWorkedFromKeyboard());
    EXPECT_TRUE(stillOpen());

    // A click hands it to the pointer, a key takes it back for the keyboard.
    ASSERT_TRUE(f.movePointerOntoPanel());
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("notchMediaTab")), Qt::LeftButton);
    EXPECT_FALSE(controller->isNotchWorkedFromKeyboard());
    // The key arrives while the pointer is still on the panel. Who worked the panel last decides
    // what leaving does, so this one press of Tab is enough to keep it open afterwards.
    QTest::keyClick(window().focusWidget() ? window().focusWidget() : &window(), Qt::Key_Tab);
    EXPECT_TRUE(controller->isNotchWorkedFromKeyboard());
    ASSERT_TRUE(f.movePointerAway());
    EXPECT_TRUE(stillOpen());

    // Escape closes it and gives the keyboard up.
    QTest::keyClick(window().focusWidget() ? window().focusWidget() : &window(), Qt::Key_Escape);
    EXPECT_EQ(controller->notchPresentation(), P::idleTarget);
    // The presentation is already idle at this point, but giving the keyboard back goes through
    // the window system and takes a moment.
    EXPECT_TRUE(waitUntil([&] { return !window().isActiveWindow(); }));
    EXPECT_FALSE(controller->isNotchWorkedFromKeyboard());
}

TEST_F(NotchSurfaceTest, ReturnAndEnterPressTheFocusedButtonAsSpaceDoes)
{
    start();
    shown<QAbstractButton>(QStringLiteral("notchIdleSurface"))->click();
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }));
    // Returns false if no such button is shown, so a missing button fails its own assertion and is
    // not mistaken for a key that did nothing. Events are processed after the key so that the next
    // call finds the widgets of the view it opened.
    const auto press = [&](const char* identifier, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        auto* button = shown<QAbstractButton>(QString::fromLatin1(identifier));
        if (!button) {
            return false;
        }
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key, modifiers);
        QCoreApplication::processEvents();
        return true;
    };

    // A tab, with Return and with the keypad's Enter.
    ASSERT_TRUE(press("notchMediaTab", Qt::Key_Return));
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::media);
    // Qt reports the keypad's Enter as Key_Enter together with KeypadModifier. The rule that a
    // modified Return does nothing must therefore let this one modifier through.
    ASSERT_TRUE(press("notchHomeTab", Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::home);
    // With a modifier Return is some other command's.
    ASSERT_TRUE(press("notchMediaTab", Qt::Key_Return, Qt::ShiftModifier));
    // Home is still selected from the step before. Had Shift+Return been taken as a press, this
    // would now be media.
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::home);

    // A prominent button of the home view, then the focus form's Start.
    ASSERT_TRUE(press("notchStartFocusButton", Qt::Key_Return));
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::focus);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("notchFocusSetup")) != nullptr; }));
    ASSERT_TRUE(press("notchFocusSetupStartButton", Qt::Key_Return));
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);

    // The running session's End Session asks first; Return answers.
    openTab(ExpandedNotchTab::focus);
    ASSERT_TRUE(press("endFocusSessionButton", Qt::Key_Return));
    // Asking to end the session replaces the end button with the confirmation, so this second
    // press finds a widget that did not exist before the first.
    ASSERT_TRUE(press("confirmEndFocusSessionButton", Qt::Key_Return));
    EXPECT_EQ(controller->focusTimer().state(), TimerState::idle);
}

TEST_F(NotchSurfaceTest, ANotchedScreenPutsTheTabsInTheBandBesideTheCamera)
{
    // Set before start(), so the panel is built for the notched screen from the beginning and no
    // change of screens has to be announced.
    f.screens->list = {notchedScreen()};
    f.screens->mainID = 1;
    start();
    controller->expandNotch(false);
    ASSERT_TRUE(f.panel->layoutModel().usesNotchWings());
    ASSERT_TRUE(shown(QStringLiteral("notchBandTabs")));
    // With wings in use the tabs move into the band, and the row used on a plain screen must be
    // absent.
    EXPECT_FALSE(shown(QStringLiteral("notchTabRow")));
    for (const char* identifier : {"notchHomeTab", "notchFocusTab", "notchMediaTab"}) {
        EXPECT_TRUE(shown(QString::fromLatin1(identifier))) << identifier;
    }
}

TEST(NotchBandTabsTest, ButtonHeightFollowsTheBand)
{
    // These rows fit the band's height less 6, held between 20 and 32. A band of 30 gives 24 and
    // one of 38 gives 32; a band of 20 would give 14 and is raised to 20, while 60 would give 54
    // and is cut to 32.
    const std::pair<qreal, qreal> rows[] = {{0, 20}, {20, 20}, {30, 24}, {38, 32}, {40, 32}, {60, 32}};
    for (const auto& [band, height] : rows) {
        EXPECT_EQ(NotchBandTabsView::buttonHeight(band), height) << band;
    }
}

TEST(NotchSurfaceShapeTest, RadiusFollowsTheStyleAndWhetherTheNotchIsExpanded)
{
    const auto floating = NotchSurfaceRenderStyle::floatingCard();
    const auto attached = NotchSurfaceRenderStyle::attachedNotch(8);
    for (P p : {P::idleTarget, P::compactFocus, P::compactMedia, P::compactRecording, P::callPrompt, P::expandedTabs,
                P::expandedCapture, P::captureSaved}) {
        // The floating card keeps one radius in all the presentations listed, open or closed. Only
        // the attached style tells them apart, with 22 when expanded and 10 otherwise.
        EXPECT_EQ(NotchSurfaceView::bottomCornerRadius(floating, p), 14) << notchPresentationName(p).toStdString();
        EXPECT_EQ(NotchSurfaceView::bottomCornerRadius(attached, p), isExpanded(p) ? 22 : 10)
            << notchPresentationName(p).toStdString();
    }
}

TEST(NotchSurfaceShapeTest, AttachedOutlineFlaresAtTheTopAndCutsOversizedRadii)
{
    NotchSurfaceShape shape;
    shape.renderStyle = NotchSurfaceRenderStyle::attachedNotch(10);
    shape.topFlareRadius = 10;
    shape.bottomRadius = 22;
    const QPainterPath path = shape.path(QRectF(0, 0, 200, 100));
    // The top edge is the full width; the body is 10 narrower on each side.
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 200, 100));
    // With a flare of 10 the body runs from x = 10 to x = 190, so x = 5 lies outside it. At the
    // very top the flare still covers that point; at half height nothing does, while x = 15 is
    // well inside the body.
    EXPECT_TRUE(path.contains(QPointF(5, 0.5))) << "inside the flare";
    EXPECT_FALSE(path.contains(QPointF(5, 50)));
    EXPECT_TRUE(path.contains(QPointF(15, 50)));
    // A flare wider than half the surface and a radius taller than it are cut.
    shape.topFlareRadius = 500;
    shape.bottomRadius = 500;
    // In a surface of 40 by 30 a flare can take at most 20 on each side. Uncut values of 500 would
    // make the outline cross itself or reach beyond the rectangle, which the two checks below rule
    // out.
    const QPainterPath cut = shape.path(QRectF(0, 0, 40, 30));
    EXPECT_EQ(cut.boundingRect().width(), 40);
    EXPECT_LE(cut.boundingRect().height(), 30);
    // Insetting past a radius leaves a radius of 0, never a negative one.
    NotchSurfaceShape card;
    // An inset of 20 would bring this radius to 14 - 20 = -6, which is held at 0. The rectangle
    // loses 20 on each side, so 100 becomes 60.
    card.bottomRadius = 14;
    const QPainterPath inset = card.inset(20).path(QRectF(0, 0, 100, 100));
    EXPECT_EQ(inset.boundingRect(), QRectF(20, 20, 60, 60));
    // The point lies half a unit inside the corner on both axes. A corner rounded with the
    // original radius of 14 would leave it out, so finding it inside shows that the corner is
    // square.
    EXPECT_TRUE(inset.contains(QPointF(20.5, 20.5))) << "a square corner";
    // inset() is called on the same card a second time and still gives 20, not 40, so it returns a
    // changed copy and leaves the card as it was.
    EXPECT_EQ(card.inset(20).insetAmount, 20);
}

TEST_F(NotchSurfaceTest, TheSurfaceDrawsTheRadiusOfItsPresentation)
{
    start();
    EXPECT_TRUE(f.panel->layoutModel().renderStyle().isFloatingCard());
    EXPECT_EQ(surface().bottomCornerRadius(), 14);
    controller->expandNotch(false);
    // Expanding changes the radius only for a surface attached to a notch. This one is a floating
    // card, so the radius it draws stays the same.
    EXPECT_EQ(surface().bottomCornerRadius(), 14);
}

TEST_F(NotchSurfaceTest, TheCaptureFieldFilesAThoughtInTheInbox)
{
    start();
    controller->showQuickCapture();
    ASSERT_EQ(controller->notchPresentation(), P::expandedCapture);
    ASSERT_TRUE(shown(QStringLiteral("notchQuickCapture")));
    auto* field = shown<QLineEdit>(QStringLiteral("quickCaptureField"));
    ASSERT_TRUE(field);
    EXPECT_FALSE(shown(QStringLiteral("quickCaptureMeetingChip"))) << "nothing records";
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Capture a thought\u2026"));
    // Focus depends on the window becoming active, so it is awaited. The keys that follow are sent
    // straight to the field.
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); })) << "the field takes the keyboard";

    // Return on an empty draft: the inbox's message under the field.
    QTest::keyClick(field, Qt::Key_Return);
    auto* message = shown<QLabel>(QStringLiteral("quickCaptureMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("Enter a thought after the optional todo, idea, or note prefix."));
    // A refused entry must leave the capture open, so that the message can be read and the text
    // corrected in place.
    EXPECT_EQ(controller->notchPresentation(), P::expandedCapture);

    QTest::keyClicks(field, QStringLiteral("idea: a quieter timer"));
    // The inbox's draft follows the field as it is typed in. Return then files what the inbox
    // holds, so the two must not drift apart.
    EXPECT_EQ(controller->inbox().draft(), QStringLiteral("idea: a quieter timer"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(controller->notchPresentation(), P::captureSaved);
    auto* saved = shown<QLabel>(QStringLiteral("notchCaptureSaved"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->text().contains(QStringLiteral("Saved to Inbox")));
    const auto filed = items();
    ASSERT_EQ(filed.size(), 1u);
    // The prefix chooses the type and is removed from the stored text: "idea: a quieter timer"
    // becomes the text "a quieter timer" with the type "idea".
    EXPECT_EQ(filed.front()->text, QStringLiteral("a quieter timer"));
    EXPECT_EQ(filed.front()->typeRawValue, std::optional<QString>(QStringLiteral("idea")));
}

TEST_F(NotchSurfaceTest, EscapeCancelsTheCapture)
{
    start();
    controller->showQuickCapture();
    auto* field = shown<QLineEdit>(QStringLiteral("quickCaptureField"));
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("never mind"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(controller->notchPresentation(), P::idleTarget);
    // Cancelling clears everything the capture had set up: the destination, the draft and the text
    // entry flag. A flag left set would go on holding the notch open after the pointer has left.
    EXPECT_FALSE(controller->quickCaptureDestination().has_value());
    EXPECT_TRUE(controller->inbox().draft().isEmpty());
    EXPECT_FALSE(controller->isTextEntryActive());
    EXPECT_TRUE(items().empty());
}

TEST_F(NotchSurfaceTest, WhileRecordingTheChipChoosesTheMeeting)
{
    start();
    controller->showQuickCapture();
    // The capture is opened before the recording starts, so the chip has to appear in a view that
    // already exists.
    ASSERT_FALSE(shown(QStringLiteral("quickCaptureMeetingChip")));
    f.base.meetings->setRecordingNow(true);
    auto* chip = shown<QAbstractButton>(QStringLiteral("quickCaptureMeetingChip"));
    ASSERT_TRUE(chip) << "a recording that starts shows the chip";
    auto* field = shown<QLineEdit>(QStringLiteral("quickCaptureField"));
    // A recording that starts during a capture makes the meeting the target by default, and the
    // placeholder follows the same choice.
    EXPECT_TRUE(chip->isChecked());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Add a meeting note\u2026"));
    EXPECT_TRUE(shown(QStringLiteral("notchRecordingBadge"))) << "the badge shows on the capture";
    chip->click();
    EXPECT_FALSE(controller->captureTargetsMeeting());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Capture a thought\u2026"));
    f.base.meetings->setRecordingNow(false);
    EXPECT_FALSE(shown(QStringLiteral("quickCaptureMeetingChip")));
    // The recording is over, yet the earlier click still counts: the target was turned off by
    // hand, and hiding the chip does not reset it.
    EXPECT_FALSE(controller->captureTargetsMeeting()) << "stopping leaves the choice as it was";
}

TEST_F(NotchSurfaceTest, AClickOnTheMeetingChipLeavesTheKeyboardInTheFieldAndTheCaptureOpen)
{
    // Leaving closes a notch nobody types in at once.
    start({30, 0, 2.0, 1.2});
    // The recording starts before the capture opens, so the chip is there from the beginning and
    // the pointer has something to click.
    f.base.meetings->setRecordingNow(true);
    controller->showQuickCapture();
    auto* field = shown<QLineEdit>(QStringLiteral("quickCaptureField"));
    auto* chip = shown<QAbstractButton>(QStringLiteral("quickCaptureMeetingChip"));
    ASSERT_TRUE(field && chip);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("ask about"));
    ASSERT_TRUE(f.movePointerOntoPanel());
    // The current choice is read, not assumed, and the checks after the click ask only that it has
    // flipped. The test therefore does not depend on which target is the default.
    const bool toMeeting = controller->captureTargetsMeeting();
    ASSERT_EQ(chip->isChecked(), toMeeting);

    // A real mouse press can move the keyboard focus to the widget it hits, and that is the very
    // thing being checked. Calling click() would toggle the chip without ever putting the focus at
    // risk.
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_NE(controller->captureTargetsMeeting(), toMeeting) << "the click chose nothing";
    EXPECT_NE(chip->isChecked(), toMeeting);
    EXPECT_TRUE(field->hasFocus()) << "the chip took the keyboard";
    // hasFocus() speaks of the application's focus, while focusWidget() is what the window itself
    // remembers. Both have to name the field, or typing could resume elsewhere.
    EXPECT_EQ(window().focusWidget(), field);
    EXPECT_TRUE(controller->isTextEntryActive());

    // The pointer leaves the field being typed in: the capture stays, and
    // typing goes on where it was.
    ASSERT_TRUE(f.movePointerAway());
    // The wait before closing is 0 in this test, so a few turns of the event loop are enough for a
    // collapse to show itself.
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(controller->notchPresentation(), P::expandedCapture);
    // The keys go to whatever has the focus, not to the field by name. The joined draft then shows
    // that the focus, the text and the cursor position all survived the click and the pointer's
    // leaving.
    QTest::keyClicks(window().focusWidget() ? window().focusWidget() : &window(), QStringLiteral(" the budget"));
    EXPECT_EQ(controller->inbox().draft(), QStringLiteral("ask about the budget"));
}

TEST_F(NotchSurfaceTest, TheHomeViewStartsFocusCapturesAndOffersMusicSetUp)
{
    start();
    controller->expandNotch(false);
    auto* focus = shown<QAbstractButton>(QStringLiteral("notchStartFocusButton"));
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->text(), QStringLiteral("Start Focus"));
    EXPECT_EQ(focus->accessibleName(), QStringLiteral("Start focus from panel"));
    EXPECT_TRUE(focus->property("notchProminent").toBool());
    auto* review = shown<QAbstractButton>(QStringLiteral("reviewInboxButton"));
    ASSERT_TRUE(review);
    // The number after the dot is the count of items to review, which is 0 because nothing has
    // been filed in this store.
    EXPECT_EQ(review->text(), QStringLiteral("Review Inbox \u00B7 0"));
    auto* capture = shown<QAbstractButton>(QStringLiteral("notchIdleCaptureButton"));
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->toolTip(), controller->shortcutStatusText());

    // Music set-up only while both sources are off.
    auto* music = shown<QAbstractButton>(QStringLiteral("notchMusicSetupButton"));
    ASSERT_TRUE(music);
    // Turning one source on is enough to remove the set-up button, and turning it off brings the
    // button back. No events are processed in between, so the view has to follow the setting at
    // once.
    controller->setAppleMusicEnabled(true);
    EXPECT_FALSE(shown(QStringLiteral("notchMusicSetupButton")));
    controller->setAppleMusicEnabled(false);
    ASSERT_TRUE(shown(QStringLiteral("notchMusicSetupButton")));
    shown<QAbstractButton>(QStringLiteral("notchMusicSetupButton"))->click();
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::media);

    // Start Focus opens the setup; with a session running it reads View Focus.
    openTab(ExpandedNotchTab::home);
    shown<QAbstractButton>(QStringLiteral("notchStartFocusButton"))->click();
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::focus);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(QStringLiteral("notchFocusSetup")));
    controller->startFocus(f.base.now);
    controller->expandNotch(false);
    openTab(ExpandedNotchTab::home);
    EXPECT_EQ(shown<QAbstractButton>(QStringLiteral("notchStartFocusButton"))->text(), QStringLiteral("View Focus"));
    // The dot marks the tab that has something running behind it, so it shows on the focus tab
    // even while home is the selected one.
    EXPECT_EQ(shown<ExpandedTabButton>(QStringLiteral("notchFocusTab"))->activityDotColor(), ColorPalette::accent());

    shown<QAbstractButton>(QStringLiteral("notchIdleCaptureButton"))->click();
    EXPECT_EQ(controller->notchPresentation(), P::expandedCapture);
}

TEST_F(NotchSurfaceTest, TheFocusTabSetsUpRunsAndEndsASession)
{
    // The very short leave wait matters only at the end of this test, where the confirmation has
    // to hold the panel open against it.
    start({30, 0.01, 2.0, 1.2});
    controller->showFocusTab();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(QStringLiteral("notchFocusSetup")));
    // The request to focus the setup is meant for one use: building the view consumes it, so
    // opening the tab another way later does not take the keyboard again.
    EXPECT_FALSE(controller->shouldAutofocusFocusSetup()) << "the setup used the autofocus";
    // The lengths are read from the timer, so the test holds whichever presets are set. The pills
    // are named from 1 while the list counts from 0, so notchFocusPreset2 stands for presets[1].
    const QList<qint64> presets = controller->focusTimer().presetMinutes();
    for (int position = 0; position < 3; ++position) {
        auto* pill = shown<QAbstractButton>(QStringLiteral("notchFocusPreset%1").arg(position + 1));
        ASSERT_TRUE(pill) << position;
        EXPECT_EQ(pill->text(), QString::number(presets[position]));
    }
    shown<QAbstractButton>(QStringLiteral("notchFocusPreset2"))->click();
    EXPECT_EQ(controller->focusTimer().selection(), FocusDurationSelection::preset(presets[1]));

    // Letters select the custom length and disable Start; the up chevron
    // repairs them from 30.
    auto* minutes = shown<QLineEdit>(QStringLiteral("notchCustomMinutesField"));
    auto* start = shown<QAbstractButton>(QStringLiteral("notchFocusSetupStartButton"));
    ASSERT_TRUE(minutes && start);
    // The field lets letters in and marks them as unusable by disabling Start. Typing alone is
    // enough to move the selection from the preset to the custom length.
    QTest::keyClicks(minutes, QStringLiteral("ab"));
    EXPECT_TRUE(controller->focusTimer().selection().isCustom);
    EXPECT_FALSE(start->isEnabled());
    // The custom length is emptied, so the chevron has no number to add to. It starts from 30 and
    // adds one step of 5, which gives the 35 checked in both the field and the timer.
    controller->focusTimer().setCustomMinutes(QString());
    shown<QAbstractButton>(QStringLiteral("notchCustomMinutesIncrement"))->click();
    EXPECT_EQ(minutes->text(), QStringLiteral("35"));
    EXPECT_EQ(controller->focusTimer().customMinutes(), QStringLiteral("35"));
    EXPECT_TRUE(start->isEnabled());

    start->click();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);
    openTab(ExpandedNotchTab::focus);
    ASSERT_TRUE(shown(QStringLiteral("notchExpandedFocus")));
    // The pointer is kept across pausing and resuming, so the view has to change this button's
    // text in place. Rebuilding the button on a change of state would leave the later checks with
    // a stale widget.
    auto* primary = shown<QAbstractButton>(QStringLiteral("notchFocusPrimaryActionButton"));
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->text(), QStringLiteral("Pause"));
    primary->click();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::paused);
    EXPECT_EQ(primary->text(), QStringLiteral("Resume"));
    // Taken while the timer is paused, so no time runs off between the two readings and the
    // difference is exactly 5 * 60 = 300 seconds.
    const qint64 before = controller->focusTimer().remainingSeconds();
    shown<QAbstractButton>(QStringLiteral("notchAddFocusTimeButton"))->click();
    EXPECT_EQ(controller->focusTimer().remainingSeconds(), before + 300);
    EXPECT_EQ(controller->focusTimer().state(), TimerState::paused) << "+5 min does not resume";
    primary->click();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);

    // The end confirmation keeps the notch open while the pointer is outside.
    shown<QAbstractButton>(QStringLiteral("endFocusSessionButton"))->click();
    ASSERT_TRUE(shown(QStringLiteral("confirmEndFocusSessionButton")));
    // The open question uses the same flag as a field being typed in. That flag is what keeps the
    // panel from closing when the pointer leaves.
    EXPECT_TRUE(controller->isTextEntryActive());
    // The controller is told directly that the pointer came and went, without moving it. The leave
    // wait is 0.01 seconds, so a collapse would have happened well within the 80 milliseconds that
    // follow.
    controller->pointerEnteredNotch();
    controller->pointerExitedNotch();
    spin(80);
    EXPECT_EQ(controller->notchPresentation(), P::expandedTabs);
    shown<QAbstractButton>(QStringLiteral("keepFocusingButton"))->click();
    EXPECT_FALSE(controller->isTextEntryActive());
    EXPECT_TRUE(shown(QStringLiteral("endFocusSessionButton")));

    // Asked a second time after being turned down, which shows that "keep focusing" brought back a
    // working end button.
    shown<QAbstractButton>(QStringLiteral("endFocusSessionButton"))->click();
    shown<QAbstractButton>(QStringLiteral("confirmEndFocusSessionButton"))->click();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::idle);
}

TEST_F(NotchSurfaceTest, TheCompletedCardStartsAnother)
{
    start();
    controller->startFocus(f.base.now);
    // A tick three hours ahead jumps past the end of the session, so it completes without the test
    // having to wait.
    controller->focusTimer().tick(f.base.now.addSecs(3 * 3600));
    ASSERT_EQ(controller->focusTimer().state(), TimerState::completed);
    controller->selectExpandedTab(ExpandedNotchTab::focus, false);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(QStringLiteral("notchFocusComplete")));
    auto* another = shown<QAbstractButton>(QStringLiteral("notchStartAnotherFocusButton"));
    ASSERT_TRUE(another);
    another->click();
    // Starting another returns the timer to idle and shows the setup; it does not begin a session
    // with the old length.
    EXPECT_EQ(controller->focusTimer().state(), TimerState::idle);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(QStringLiteral("notchFocusSetup")));
}

TEST_F(NotchSurfaceTest, TheMeasuredHeightReachesTheControllerOnTheNextTurn)
{
    start();
    controller->expandNotch(false);
    // Read with no events processed since the expansion. The surface already knows its height
    // here, together with the presentation it was measured for, while the controller has not been
    // told yet.
    const auto reported = surface().reportedHeight();
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->second, P::expandedTabs);
    EXPECT_GT(reported->first, 100);
    // Until the report arrives the controller still answers with 250. Processing events before
    // this line would deliver the report and make the check fail.
    EXPECT_EQ(controller->notchContentSize(P::expandedTabs).height(), 250) << "not yet: reported a turn later";
    ASSERT_TRUE(waitUntil([&] { return controller->notchContentSize(P::expandedTabs).height() == reported->first; }));
}

}  // namespace

namespace {

TEST_F(NotchSurfaceTest, TheConfirmationIsMeasuredWithItsPadding)
{
    start();
    controller->showCaptureSaved(true);
    // Asks the controller to work out the presentation again, now that there is a saved capture to
    // confirm.
    controller->refreshNotchPresentation();
    ASSERT_EQ(controller->notchPresentation(), P::captureSaved);
    const auto reported = surface().reportedHeight();
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->second, P::captureSaved);
    // The padding alone comes to 20 + 20 = 40, so a smaller height would mean that only the text
    // had been measured.
    EXPECT_GE(reported->first, 40) << "20 points of padding above and below the text";
}

}  // namespace

namespace {

TEST_F(NotchSurfaceTest, TheCompactFocusFormFollowsTheScreenAndItsWings)
{
    start();
    controller->startFocus(f.base.now);
    ASSERT_EQ(controller->notchPresentation(), P::compactFocus);
    EXPECT_TRUE(window().findChild<CompactFocusView*>()) << "a strip without a notch";
    EXPECT_FALSE(shown(QStringLiteral("notchCompactFocusCountdown")));

    // The panel moves to a screen with a camera notch: wings of the layout's widths.
    f.screens->list = {notchedScreen()};
    f.screens->mainID = 1;
    f.screens->changed();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.panel->layoutModel().usesNotchWings());
    // Kept for the comparison further down, which checks that new widths are given to this same
    // view and that no second one is built for them.
    auto* wings = window().findChild<NotchedCompactFocusView*>();
    ASSERT_TRUE(wings);
    EXPECT_FALSE(shown(QStringLiteral("notchIdleSurface")));
    auto* left = shown(QStringLiteral("notchCompactFocusCountdown"));
    auto* center = shown(QStringLiteral("notchCompactFocusCenter"));
    auto* right = shown(QStringLiteral("notchCompactFocus"));
    ASSERT_TRUE(left && center && right);
    const NotchPanelLayoutModel& layout = f.panel->layoutModel();
    // The layout works in fractions of a point while widgets have whole widths, so the expected
    // value is rounded before comparing.
    EXPECT_EQ(left->width(), qRound(layout.leftWingWidth()));
    EXPECT_EQ(center->width(), qRound(layout.reservedCenterWidth()));
    EXPECT_EQ(right->width(), qRound(layout.rightWingWidth()));

    // A wider countdown widens the wings, and the same view takes the widths.
    controller->endFocus();
    // The first session has been ended, so the new length applies to the one started next. Setting
    // the minutes does not rely on custom being selected already; that is done separately.
    controller->focusTimer().setCustomMinutes(QStringLiteral("120"));
    controller->focusTimer().selectCustomDuration();
    controller->startFocus(f.base.now);
    QCoreApplication::processEvents();
    EXPECT_EQ(window().findChild<NotchedCompactFocusView*>(), wings);
    EXPECT_EQ(shown(QStringLiteral("notchCompactFocusCountdown"))->width(), qRound(layout.leftWingWidth()));
    // The countdown now has six characters: 6 * 7 = 42 for the text plus 16 of padding gives a
    // wing of 58. The layout reference taken earlier shows the new width because the panel updates
    // that same object.
    EXPECT_EQ(layout.leftWingWidth(), 6 * 7.0 + 16) << "\"120:00\" as the fixture measures it";

    // Back on a plain screen, a strip again.
    f.screens->list = {plainScreen()};
    f.screens->mainID = 2;
    f.screens->changed();
    QCoreApplication::processEvents();
    // The strip and the right wing share this identifier, so the type is what proves that the
    // strip is back.
    EXPECT_TRUE(shown<CompactFocusView>(QStringLiteral("notchCompactFocus")));
    EXPECT_FALSE(shown(QStringLiteral("notchCompactFocusCountdown")));
}

TEST_F(NotchSurfaceTest, TheCompactRecordingReplacesTheFocusStripAndExpandsOnClick)
{
    start();
    f.base.meetings->setRecordingNow(true);
    controller->refreshNotchPresentation();
    ASSERT_EQ(controller->notchPresentation(), P::compactRecording);
    auto* recording = shown<QAbstractButton>(QStringLiteral("notchCompactRecording"));
    ASSERT_TRUE(recording);
    // findChild() also finds hidden widgets, so this asks for more than shown() would: no focus
    // strip may exist in the panel at all.
    EXPECT_FALSE(window().findChild<CompactFocusView*>());
    recording->click();
    EXPECT_EQ(controller->notchPresentation(), P::expandedTabs);
}

}  // namespace
