// The focus tab while a session runs or is paused, in the real panel: its
// state and tint, Pause and Resume by button and Space, "+5 min", and the
// end-session question with what the pointer and Escape do meanwhile.

#include "Notch/Views/ExpandedFocusView.hpp"

#include "FocusSurfaceFixture.hpp"
#include "Window/Views/ColorPalette.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;

// These tests open the focus tab with openSession, press its buttons and keys, then compare what
// the labels show with the state of the controller's timer and presentation. Widgets are found by
// object name at each step, because the end-session question swaps the controls out and back. The
// clock is the fixture's f.base.now and moves by hand, so countdown texts can be compared exactly.
// A session must be running before the notch is expanded, or the tab would not show the view under
// test.
class ExpandedFocusViewTest : public ::testing::Test, protected FocusSurfaceFixture {
protected:
    /// A session of `minutes` named `name`, `elapsed` seconds in, shown in the
    /// focus tab with the keyboard in the panel.
    void openSession(const QString& name, qint64 minutes, qint64 elapsed = 0,
                     AppController::Delays delays = {30, 30, 2.0, 1.2})
    {
        // start comes first because the lines below work through the controller, which one test
        // drops before opening a second session.
        start(delays);
        startSession(name, minutes, elapsed);
        controller->expandNotch(true);
        QCoreApplication::processEvents();
        ASSERT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::focus);
        ASSERT_TRUE(shown(QStringLiteral("notchExpandedFocus")));
        // Activation arrives through the event loop, so it is waited for. pressSpace depends on it
        // to find the widget that has the keyboard.
        ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }));
    }

    QString text(const char* identifier)
    {
        // A label that is not shown gives "<missing>", so a comparison fails with readable text
        // instead of dereferencing null.
        auto* label = shown<QLabel>(QString::fromLatin1(identifier));
        return label ? label->text() : QStringLiteral("<missing>");
    }
    QAbstractButton* button(const char* identifier) { return shown<QAbstractButton>(QString::fromLatin1(identifier)); }
    QColor statusColour()
    {
        return shown<QLabel>(QStringLiteral("notchFocusStatus"))->palette().color(QPalette::WindowText);
    }
    // QTest sends a key straight to the widget it is given, so the target is the one with the
    // keyboard, or the window itself when no widget has it.
    void pressSpace() { QTest::keyClick(window().focusWidget() ? window().focusWidget() : &window(), Qt::Key_Space); }
};

TEST_F(ExpandedFocusViewTest, SpacePausesAndResumes)
{
    // One minute into 25 leaves 24:00, the value the countdown must still show after the pause.
    openSession(QStringLiteral("Reading"), 25, 60);
    EXPECT_EQ(text("notchFocusStatus"), QStringLiteral("Running"));
    EXPECT_EQ(statusColour(), ColorPalette::focusAccent());
    EXPECT_EQ(button("notchFocusPrimaryActionButton")->text(), QStringLiteral("Pause"));
    EXPECT_EQ(button("notchFocusPrimaryActionButton")->accessibleDescription(),
              QStringLiteral("Toggles whether the focus countdown is running"));

    pressSpace();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::paused);
    EXPECT_EQ(text("notchFocusStatus"), QStringLiteral("Paused"));
    EXPECT_EQ(statusColour(), ColorPalette::pausedOrange(ColorPalette::Appearance::dark));
    EXPECT_EQ(button("notchFocusPrimaryActionButton")->text(), QStringLiteral("Resume"));
    // A paused session needs no tick, and resuming has to start it again.
    EXPECT_FALSE(controller->isFocusTickRunning());

    // Resumed a minute later, the countdown goes on from what was left.
    f.base.now = f.base.now.addSecs(120);
    pressSpace();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);
    EXPECT_EQ(text("notchFocusStatus"), QStringLiteral("Running"));
    EXPECT_EQ(button("notchFocusPrimaryActionButton")->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(controller->isFocusTickRunning());
    // The 120 seconds spent paused are not counted: the end moves to 24 minutes after the new now.
    // Had they counted, it would be 22 minutes away.
    EXPECT_EQ(controller->focusTimer().endDate(), f.base.now.addSecs(24 * 60));
    EXPECT_EQ(text("notchExpandedFocusCountdown"), QStringLiteral("24:00"));

    // The button does the same.
    button("notchFocusPrimaryActionButton")->click();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::paused);
}

TEST_F(ExpandedFocusViewTest, FiveMoreMinutesRunningOrPaused)
{
    for (const bool paused : {false, true}) {
        // The first round has no controller yet. The second ends the first round's session before
        // the controller goes, so both begin with a new one-minute session.
        if (controller) {
            controller->endFocus();
        }
        f.controller.reset();
        openSession(QStringLiteral("Reading"), 1, 30);
        ASSERT_EQ(text("notchExpandedFocusCountdown"), QStringLiteral("00:30"));
        if (paused) {
            button("notchFocusPrimaryActionButton")->click();
        }
        auto* more = button("notchAddFocusTimeButton");
        ASSERT_TRUE(more);
        EXPECT_EQ(more->text(), QStringLiteral("+5 min"));
        EXPECT_EQ(more->accessibleDescription(), QStringLiteral("Adds five minutes to the current session"));
        more->click();
        // 30 seconds left plus 300 make 330, shown as 05:30, and the pause makes no difference to
        // the sum.
        EXPECT_EQ(text("notchExpandedFocusCountdown"), QStringLiteral("05:30")) << paused;
        // The value given to assistive technology is a separate property and has to change
        // together with the visible text.
        EXPECT_EQ(shown(QStringLiteral("notchExpandedFocusCountdown"))->property("accessibilityValue").toString(),
                  QStringLiteral("05:30"));
        // Adding time must not resume a paused session.
        EXPECT_EQ(controller->focusTimer().state(), paused ? TimerState::paused : TimerState::running);
    }
}

TEST_F(ExpandedFocusViewTest, TitlesAndLongCountdowns)
{
    // A name of nothing but spaces counts as no name and gets the default title.
    openSession(QStringLiteral("    "), 90);
    EXPECT_EQ(text("notchFocusTitle"), QStringLiteral("Focus session"));
    // Minutes are not carried over into hours: 90 minutes read 90:00, not 1:30:00.
    EXPECT_EQ(text("notchExpandedFocusCountdown"), QStringLiteral("90:00"));
    EXPECT_EQ(shown(QStringLiteral("notchExpandedFocusCountdown"))->accessibleName(),
              QStringLiteral("Focus time remaining"));
    auto* capture = button("notchFocusCaptureButton");
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->accessibleName(), QStringLiteral("Capture thought"));
    // Compared with the controller's own text, since the tooltip reports the current state of the
    // shortcut.
    EXPECT_EQ(capture->toolTip(), controller->shortcutStatusText());
    capture->click();
    EXPECT_EQ(controller->notchPresentation(), P::expandedCapture);
}

TEST_F(ExpandedFocusViewTest, EndingAsksFirstAndKeepFocusingBringsTheControlsBack)
{
    openSession(QStringLiteral("Reading"), 25, 60);
    auto* end = button("endFocusSessionButton");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->text(), QStringLiteral("End Session"));
    end->click();
    EXPECT_EQ(text("notchEndFocusQuestion"), QStringLiteral("End this focus session?"));
    EXPECT_EQ(text("notchEndFocusMessage"),
              QStringLiteral("The remaining time will be discarded. Your duration will be kept for the next session."));
    // The question takes the place of all four controls, so the session cannot be paused or
    // extended while it is open.
    for (const char* gone : {"notchFocusPrimaryActionButton", "notchFocusCaptureButton", "notchAddFocusTimeButton",
                             "endFocusSessionButton"}) {
        EXPECT_FALSE(shown(QString::fromLatin1(gone))) << gone;
    }
    ASSERT_TRUE(button("keepFocusingButton"));
    EXPECT_EQ(button("keepFocusingButton")->text(), QStringLiteral("Keep Focusing"));
    ASSERT_TRUE(button("confirmEndFocusSessionButton"));
    // Both end buttons read "End Session", so they can be told apart by object name but not by
    // text.
    EXPECT_EQ(button("confirmEndFocusSessionButton")->text(), QStringLiteral("End Session"));
    // The open question counts as text entry. Keep Focusing has to clear that again, as checked
    // below.
    EXPECT_TRUE(controller->isTextEntryActive());

    button("keepFocusingButton")->click();
    EXPECT_FALSE(shown(QStringLiteral("notchEndFocusConfirmation")));
    for (const char* back : {"notchFocusPrimaryActionButton", "notchFocusCaptureButton", "notchAddFocusTimeButton",
                             "endFocusSessionButton"}) {
        EXPECT_TRUE(shown(QString::fromLatin1(back))) << back;
    }
    EXPECT_FALSE(controller->isTextEntryActive());
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);

    // Confirmed: the session ends early, its length kept for the next one.
    button("endFocusSessionButton")->click();
    // The confirm button exists on screen only after the first click has brought the question
    // back.
    button("confirmEndFocusSessionButton")->click();
    EXPECT_EQ(controller->focusTimer().state(), TimerState::idle);
    // The full 25 minutes are kept for the next session, not the 24 that were left.
    EXPECT_EQ(controller->focusTimer().sessionDurationSeconds(), 25 * 60);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(QStringLiteral("notchExpandedFocus")));
}

TEST_F(ExpandedFocusViewTest, TheQuestionHoldsTheNotchOpenUntilEscape)
{
    // The second delay is the hover collapse, made so short that a collapse would happen during
    // the spin below.
    openSession(QStringLiteral("Reading"), 25, 60, {30, 0.01, 2.0, 1.2});
    button("endFocusSessionButton")->click();
    ASSERT_TRUE(shown(QStringLiteral("notchEndFocusConfirmation")));
    // The pointer's entry and exit are reported straight to the controller, so no real cursor has
    // to move.
    controller->pointerEnteredNotch();
    controller->pointerExitedNotch();
    spin(80);
    EXPECT_EQ(controller->notchPresentation(), P::expandedTabs) << "the pointer leaving does not collapse it";
    ASSERT_TRUE(shown(QStringLiteral("notchEndFocusConfirmation")));

    QTest::keyClick(&window(), Qt::Key_Escape);
    // With the session still running, the collapsed notch is the compact focus form and not the
    // idle one.
    EXPECT_EQ(controller->notchPresentation(), P::compactFocus);
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running) << "Escape answers nothing";

    controller->expandNotch(true);
    QCoreApplication::processEvents();
    // Escape dropped the question, so the reopened tab starts with its normal controls and text
    // entry is off.
    EXPECT_FALSE(shown(QStringLiteral("notchEndFocusConfirmation")));
    EXPECT_TRUE(shown(QStringLiteral("endFocusSessionButton")));
    EXPECT_FALSE(controller->isTextEntryActive());
}

}  // namespace
