// The focus tab's setup form in the real panel: the preset pills, the custom
// minutes with their stepper, Start and Ctrl+Return, the keyboard on opening
// and Escape.

#include "Notch/Views/FocusSetupView.hpp"

#include "FocusRingProbe.hpp"
#include "FocusSurfaceFixture.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

// These tests work the setup form by mouse and keyboard and compare it with the controller's
// FocusTimerModel, which holds the presets, the selection, the custom minutes and the session
// name. Changes go both ways: typing and clicking reach the model, and presets or minutes set on
// the model reach the form. The later tests are about what keeps the expanded panel open, which
// can be keyboard work, a field being edited or the pointer. Focus and activation arrive through
// the event loop, so they are waited for before keys are sent.
class FocusSetupViewTest : public ::testing::Test, protected FocusSurfaceFixture {
protected:
    /// The focus tab for a new session, with the keyboard in the panel.
    void openSetup(AppController::Delays delays = {30, 30, 2.0, 1.2})
    {
        // No session is started here, so the focus tab shows the setup form and not the running
        // countdown.
        start(delays);
        controller->showFocusTab();
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown(QStringLiteral("notchFocusSetup")));
        ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }));
    }

    // Positions count from 1. The pill is looked up on each call because new presets make the
    // pills again, and a pointer kept from before would be stale.
    QAbstractButton* pill(int position)
    {
        return shown<QAbstractButton>(QStringLiteral("notchFocusPreset%1").arg(position));
    }
    QLineEdit* minutes() { return shown<QLineEdit>(QStringLiteral("notchCustomMinutesField")); }
    QLineEdit* name() { return shown<QLineEdit>(QStringLiteral("notchFocusNameField")); }
    QAbstractButton* startButton() { return shown<QAbstractButton>(QStringLiteral("notchFocusSetupStartButton")); }
    QAbstractButton* chevron(const char* identifier) { return shown<QAbstractButton>(QString::fromLatin1(identifier)); }
    FocusTimerModel& timer() { return controller->focusTimer(); }
};

TEST_F(FocusSetupViewTest, PillsAreIdentifiedByPositionWhateverTheirMinutes)
{
    openSetup();
    // The lists share no value, so a pill left over from the first would show up as a wrong number
    // in the second.
    const QList<QList<qint64>> presetLists{{25, 50, 90}, {15, 45, 60}};
    for (const QList<qint64>& presets : presetLists) {
        timer().setPresetMinutes(presets);
        QCoreApplication::processEvents();
        // findChildren also finds hidden widgets, so this rules out a fourth pill that exists but
        // is not shown.
        EXPECT_EQ(window().findChildren<QAbstractButton*>(QStringLiteral("notchFocusPreset4")).size(), 0);
        for (int position = 1; position <= 3; ++position) {
            QAbstractButton* button = pill(position);
            ASSERT_TRUE(button) << position;
            const qint64 minutesOfPill = presets[position - 1];
            EXPECT_EQ(button->text(), QString::number(minutesOfPill));
            EXPECT_EQ(button->accessibleName(), QStringLiteral("%1 minutes").arg(minutesOfPill));
        }
        // A pill chooses its own minutes and alone carries the selected trait.
        pill(2)->click();
        // The second pill stands for 50 minutes in the first round and 45 in the second.
        EXPECT_EQ(timer().selection(), FocusDurationSelection::preset(presets[1]));
        for (int position = 1; position <= 3; ++position) {
            EXPECT_EQ(pill(position)->isChecked(), position == 2);
            // An unselected pill has an empty trait, and a property that was never set reads the
            // same way.
            EXPECT_EQ(pill(position)->property("accessibilityTraits").toString(),
                      position == 2 ? QStringLiteral("selected") : QString());
        }
    }
}

TEST_F(FocusSetupViewTest, ACustomLengthEqualToAPresetSelectsTheStepperNotThePill)
{
    openSetup();
    timer().setPresetMinutes({25, 50, 90});
    QCoreApplication::processEvents();
    // Starting from a checked pill makes the later change of selection visible.
    QTest::mouseClick(pill(1), Qt::LeftButton);
    ASSERT_TRUE(pill(1)->isChecked());
    auto* stepper = shown(QStringLiteral("notchCustomMinutesStepper"));
    ASSERT_TRUE(stepper);
    EXPECT_FALSE(stepper->property("isSelected").toBool());

    // The custom text now equals the first pill's 25 minutes. The selection goes by which control
    // was chosen, so equal lengths must not light both.
    timer().setCustomMinutes(QStringLiteral("25"));
    // A click on the stepper's plate, away from its field and buttons.
    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(2, stepper->height() / 2));
    EXPECT_TRUE(timer().selection().isCustom);
    EXPECT_TRUE(stepper->property("isSelected").toBool());
    for (int position = 1; position <= 3; ++position) {
        EXPECT_FALSE(pill(position)->isChecked()) << position;
        EXPECT_TRUE(pill(position)->property("accessibilityTraits").toString().isEmpty());
    }
    EXPECT_TRUE(startButton()->isEnabled());
}

TEST_F(FocusSetupViewTest, TypingAndSteppingTheCustomMinutes)
{
    openSetup();
    // Letters choose the custom length, which then gives no session.
    QTest::keyClicks(minutes(), QStringLiteral("ab"));
    EXPECT_TRUE(timer().selection().isCustom);
    EXPECT_FALSE(startButton()->isEnabled());
    // The up chevron repairs the text from 30.
    chevron("notchCustomMinutesIncrement")->click();
    // A step is five minutes. Text that is not a number counts as 30, so one step up writes 35.
    EXPECT_EQ(minutes()->text(), QStringLiteral("35"));
    EXPECT_TRUE(startButton()->isEnabled());

    // Results are held between 1 and 1440: 3 less 5 gives -2 and is written as 1, and 1437 plus 5
    // gives 1442 and is written as 1440. The text -4 is not a usable length, so it starts from 30
    // and becomes 35, not 1.
    const struct {
        const char* typed;
        const char* chevron;
        const char* written;
    } rows[] = {
        {"3", "notchCustomMinutesDecrement", "1"},
        {"1", "notchCustomMinutesDecrement", "1"},
        {"1440", "notchCustomMinutesIncrement", "1440"},
        {"1437", "notchCustomMinutesIncrement", "1440"},
        {"-4", "notchCustomMinutesIncrement", "35"},
    };
    for (const auto& row : rows) {
        // Cleared first, because typed keys are inserted into whatever text the field already
        // holds.
        minutes()->clear();
        QTest::keyClicks(minutes(), QString::fromLatin1(row.typed));
        chevron(row.chevron)->click();
        EXPECT_EQ(minutes()->text(), QString::fromLatin1(row.written)) << row.typed << " " << row.chevron;
        // The corrected number must reach the model as well as the field, since the session takes
        // its length from there.
        EXPECT_EQ(timer().customMinutes(), QString::fromLatin1(row.written));
        EXPECT_TRUE(startButton()->isEnabled());
    }

    // A length too large to count in seconds selects custom but cannot start.
    minutes()->clear();
    // As minutes the number fits in 64 signed bits, but times 60 it is 54 followed by 18 zeros,
    // far above the limit of about 9.2 followed by 18 zeros.
    QTest::keyClicks(minutes(), QStringLiteral("900000000000000000"));
    EXPECT_TRUE(timer().selection().isCustom);
    EXPECT_FALSE(startButton()->isEnabled());
}

TEST_F(FocusSetupViewTest, TheKeyboardReachesEveryLengthInTheOrderOfTheForm)
{
    openSetup();
    // Qt puts newly made widgets at the end of the Tab order, so pills made again have to be
    // placed back between the name and the minutes.
    timer().setPresetMinutes({15, 45, 60});  // the pills are made again
    QCoreApplication::processEvents();
    QLineEdit* nameField = name();
    ASSERT_TRUE(waitUntil([&] { return nameField->hasFocus(); }));

    // The chevrons are not stops of their own. The keyboard reaches them through Up and Down in
    // the minutes field.
    const QList<QWidget*> expected{pill(1), pill(2), pill(3), minutes(), startButton()};
    QWidget* at = nameField;
    for (QWidget* next : expected) {
        // The key goes to the widget that should have the keyboard now, so a wrong stop shows up
        // at the step where it happens.
        QTest::keyClick(at, Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == next; }))
            << "after " << at->objectName().toStdString() << " came "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        at = next;
    }

    // Space chooses the pill that has the keyboard.
    pill(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pill(2), Qt::Key_Space);
    EXPECT_EQ(timer().selection(), FocusDurationSelection::preset(45));

    // Up and Down in the custom minutes step as the chevrons do.
    minutes()->setFocus();
    minutes()->clear();
    QTest::keyClicks(minutes(), QStringLiteral("20"));
    // From 20, one step up gives 25 and two steps down give 15.
    QTest::keyClick(minutes(), Qt::Key_Up);
    EXPECT_EQ(minutes()->text(), QStringLiteral("25"));
    QTest::keyClick(minutes(), Qt::Key_Down);
    QTest::keyClick(minutes(), Qt::Key_Down);
    EXPECT_EQ(minutes()->text(), QStringLiteral("15"));
    EXPECT_TRUE(timer().selection().isCustom);
}

TEST_F(FocusSetupViewTest, EveryStopOfTheFormShowsARingWhenTheKeyboardReachesIt)
{
    openSetup();
    QLineEdit* nameField = name();
    ASSERT_TRUE(waitUntil([&] { return nameField->hasFocus(); }));
    QWidget* at = nameField;
    for (QWidget* next : QList<QWidget*>{pill(1), pill(2), pill(3), minutes(), startButton()}) {
        QTest::keyClick(at, Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return next->hasFocus(); })) << next->objectName().toStdString();
        at = next;
    }
    // The fields show the text cursor; the buttons draw a ring.
    for (QWidget* stop : QList<QWidget*>{pill(1), pill(3), startButton()}) {
        // The reason matters: focus is given as the Tab key would give it, which is when a ring is
        // expected.
        stop->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WindowStyle::showsFocusRing(stop)) << stop->objectName().toStdString();
        // A ring runs along the top and bottom edges, so it marks at least as many pixels as the
        // button is wide. A smaller mark, such as a dot, would fail.
        EXPECT_GE(pixelsMarkedByFocus(stop), stop->width()) << stop->objectName().toStdString();
    }
}

TEST_F(FocusSetupViewTest, CtrlReturnStartsLikeStartButReturnAloneDoesNothing)
{
    openSetup();
    QLineEdit* nameField = name();
    ASSERT_TRUE(waitUntil([&] { return nameField->hasFocus(); }));
    QTest::keyClicks(nameField, QStringLiteral("Reading"));
    // The name reaches the model while it is typed, with no Return needed.
    EXPECT_EQ(timer().sessionName(), QStringLiteral("Reading"));

    // Return in either field.
    QTest::keyClick(nameField, Qt::Key_Return);
    // A plain Return in a field must not start a session by accident.
    QTest::keyClick(minutes(), Qt::Key_Return);
    EXPECT_EQ(timer().state(), TimerState::idle);

    // Ctrl+Return while Start is disabled.
    minutes()->setFocus();
    // With an x in it the text is no number, which disables Start. The shortcut has to respect the
    // same condition as the button.
    QTest::keyClicks(minutes(), QStringLiteral("x"));
    ASSERT_FALSE(startButton()->isEnabled());
    QTest::keyClick(minutes(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(timer().state(), TimerState::idle);

    // Enabled again, it starts the session with the form's length, as Start would.
    minutes()->clear();
    QTest::keyClicks(minutes(), QStringLiteral("40"));
    QTest::keyClick(minutes(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(timer().state(), TimerState::running);
    // 40 minutes are 2400 seconds, taken from the typed text and not from a preset.
    EXPECT_EQ(timer().sessionDurationSeconds(), 40 * 60);
    EXPECT_EQ(timer().startDate(), f.base.now);
    // Starting also collapses the panel to the compact form of the running session.
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::compactFocus);
}

TEST_F(FocusSetupViewTest, OpeningForANewSessionPutsTheCursorInTheNameOnce)
{
    start();
    controller->showFocusTab();
    QCoreApplication::processEvents();
    // The flag works once: showFocusTab raises it, and the form clears it when it takes the
    // keyboard.
    EXPECT_FALSE(controller->shouldAutofocusFocusSetup()) << "the form used the flag";
    ASSERT_TRUE(waitUntil([&] { return name() && name()->hasFocus(); }));
    EXPECT_TRUE(controller->isTextEntryActive());

    // Moving to the minutes keeps text entry on.
    minutes()->setFocus();
    // One field loses focus as the other gains it, so the flag is read after both events have been
    // handled and must still be on.
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isTextEntryActive());

    // Shown again without the flag: the keyboard stays where it is.
    controller->selectExpandedTab(ExpandedNotchTab::home, true);
    QCoreApplication::processEvents();
    // Coming back by selecting the tab does not raise the flag, unlike showFocusTab.
    controller->selectExpandedTab(ExpandedNotchTab::focus, true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(QStringLiteral("notchFocusSetup")));
    // A second round of events lets a focus request that was queued late take effect, so the check
    // below would catch it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(name()->hasFocus());
}

TEST_F(FocusSetupViewTest, WhileThePanelHasTheKeyboardItStaysOpenWhereverThePointerIs)
{
    // The panel opened from the keyboard, the pointer far away, and a hover
    // collapse that would come at once.
    openSetup({30, 0, 2.0, 1.2});
    // The pointer is outside and the collapse delay is zero, so the keyboard is what holds the
    // panel open in the rest of this part.
    ASSERT_FALSE(controller->isPointerInsideNotch());
    EXPECT_TRUE(f.panel->panel().holdsKeyboard());
    EXPECT_TRUE(controller->isNotchWorkedFromKeyboard());
    QLineEdit* nameField = name();
    ASSERT_TRUE(waitUntil([&] { return nameField->hasFocus(); }));

    // Tab leaves the text fields for the pills and Start: no collapse.
    QWidget* at = nameField;
    for (QWidget* next : QList<QWidget*>{pill(1), pill(2), pill(3), minutes(), startButton()}) {
        QTest::keyClick(at, Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == next; })) << next->objectName().toStdString();
        // Two rounds of events give a collapse queued by the focus change time to run before the
        // presentation is read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs) << next->objectName().toStdString();
        EXPECT_TRUE(window().isActiveWindow()) << next->objectName().toStdString();
        at = next;
    }

    // Escape closes it.
    QTest::keyClick(at, Qt::Key_Escape);
    // No session was started, so the panel goes back to its idle form.
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);

    // Once another window takes the keyboard, the pointer's absence counts again.
    f.controller.reset();
    openSetup({30, 0, 2.0, 1.2});
    ASSERT_TRUE(waitUntil([&] { return name()->hasFocus(); }));
    // Moving on to a pill takes the text field out of play. What remains is keyboard work in an
    // active window, which the other window then ends.
    QTest::keyClick(name(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == pill(1); }));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return controller->notchPresentation() == NotchPresentation::idleTarget; }));
}

TEST_F(FocusSetupViewTest, OnAnX11DesktopTheKeyboardKeepsThePanelOpenUntilEscape)
{
    // In the ordinary run the test hands itself to runOnXServer by its full name and returns, and
    // the body below runs only in that child. Renaming the test means changing the string too.
    if (!isXServerChild()) {
        runOnXServer("FocusSetupViewTest.OnAnX11DesktopTheKeyboardKeepsThePanelOpenUntilEscape");
        return;
    }
    // The desktop's own screen and pointer, the pointer far from the panel.
    f.environment = {};
    f.environment.launchArguments = QStringList{QStringLiteral("lirva")};
    // The pointer is parked before the panel opens, and the same spot serves below as the place it
    // leaves to.
    QCursor::setPos(620, 460);
    openSetup({30, 0, 2.0, 1.2});
    ASSERT_FALSE(controller->isPointerInsideNotch());
    ASSERT_TRUE(waitUntil([&] { return name()->hasFocus(); }));

    QWidget* at = name();
    for (QWidget* next : QList<QWidget*>{pill(1), pill(2), pill(3), minutes(), startButton()}) {
        QTest::keyClick(at, Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return next->hasFocus(); })) << next->objectName().toStdString();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs) << next->objectName().toStdString();
        EXPECT_TRUE(window().isActiveWindow()) << next->objectName().toStdString();
        at = next;
    }

    // Escape closes it and gives the keyboard up.
    QTest::keyClick(at, Qt::Key_Escape);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
    // The window system takes activation away in its own time, so this is waited for and not read
    // at once.
    EXPECT_TRUE(waitUntil([&] { return !window().isActiveWindow(); }));

    // A click on a tab gives the panel the keyboard too, but for the
    // pointer: once the pointer leaves, the panel closes.
    controller->expandNotch(false);
    ASSERT_TRUE(settle());
    // The panel has settled by now, so the centre of its geometry is where it will stay.
    QCursor::setPos(window().geometry().center());
    // The controller must have seen the pointer inside before it leaves, since leaving is what
    // closes the panel here.
    ASSERT_TRUE(waitUntil([&] { return controller->isPointerInsideNotch(); }));
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("notchFocusTab")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }));
    ASSERT_TRUE(shown(QStringLiteral("notchFocusSetup")));
    QCursor::setPos(620, 460);
    // The setup form is open but no field was clicked, so neither text entry nor keyboard work
    // holds the panel.
    EXPECT_TRUE(waitUntil([&] { return controller->notchPresentation() == NotchPresentation::idleTarget; }));
    EXPECT_TRUE(waitUntil([&] { return !window().isActiveWindow(); }));
}

TEST_F(FocusSetupViewTest, AFieldBeingEditedKeepsAClickedPanelOpen)
{
    // The collapse delay is short but not zero, and the spin below lasts well beyond it.
    start({30, 0.05, 2.0, 1.2});
    // The pointer is on the panel before it expands, so the panel is open for the pointer and
    // would close when it leaves.
    ASSERT_TRUE(f.movePointerOntoPanel());
    controller->expandNotch(false);
    ASSERT_TRUE(settle());
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("notchFocusTab")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }));
    ASSERT_TRUE(shown(QStringLiteral("notchFocusSetup")));

    // A click in the name: the field takes the keyboard and holds the panel.
    QTest::mouseClick(name(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return name()->hasFocus(); }));
    EXPECT_TRUE(controller->isTextEntryActive());
    // The panel does not count as worked from the keyboard, so the field being edited is what
    // keeps it open once the pointer has gone.
    EXPECT_FALSE(controller->isNotchWorkedFromKeyboard());
    ASSERT_TRUE(f.movePointerAway());
    spin(300);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedTabs);

    // Escape overrides that hold and collapses the panel while the field still has the keyboard.
    QTest::keyClick(name(), Qt::Key_Escape);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
}

TEST_F(FocusSetupViewTest, EscapeInEitherFieldCollapsesTheNotch)
{
    for (const char* field : {"notchFocusNameField", "notchCustomMinutesField"}) {
        // Each field gets a new controller and panel, because Escape has already closed the one
        // used before.
        f.controller.reset();
        openSetup();
        auto* target = shown<QLineEdit>(QString::fromLatin1(field));
        ASSERT_TRUE(target) << field;
        target->setFocus();
        // The key is sent to the field itself, so the field must let Escape through to the panel.
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget) << field;
        // Text entry has to end with the collapse, or the flag would go on reporting a field that
        // is no longer shown.
        EXPECT_FALSE(controller->isTextEntryActive()) << field;
    }
}

}  // namespace
