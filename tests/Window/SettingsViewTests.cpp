// The Settings page: its groups and their order, the focus defaults and
// presets, the completion, animation and shortcut settings, "Hide Lirva",
// and the requests for the meeting-notes settings.

#include "Window/Views/SettingsView.hpp"

#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"

#include "AccessibleTree.hpp"
#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "HotKey/X11HotKeyGrab.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Meetings/Views/MeetingNotesConsentSheet.hpp"
#include "Meetings/Views/MeetingNotesSettingsView.hpp"
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsCompletionSection.hpp"
#include "Window/Views/SettingsSection.hpp"
#include "Window/Views/SettingsStatusRow.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"
#include "WindowFixture.hpp"
#include "XvfbServer.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace lirva;

namespace {

// Fixture for the tests of the Settings page inside a shown main window. A test first sets what
// the controller is built from, such as the meeting engine, then opens the page, changes something
// by pointer, key, accessibility action or controller call, and reads back both the widgets and
// the stored preferences. Geometry is read in viewport coordinates, so the scroll position is part
// of what it says. Scrolling may follow a focus change or request only after some turns of the
// event loop, so tests about position let the page come to rest before they look.
class SettingsViewTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// The controller gets a meeting controller over fake services.
    void useMeetingEngine()
    {
        // Only the factory is stored here. A test therefore calls this before makeController() or
        // openSettings(), so that the factory is in place when the controller is built.
        makeMeetings = test::meetingsOverFakeServices(*this, services);
    }

    /// Shows the window on the Settings page.
    void openSettings()
    {
        makeWindow();
        showWindow();
        // The page is chosen after the window is shown, and the events that follow are run at
        // once, so callers find the page laid out and its controls visible.
        content().setSelectedDestination(MainWindowDestination::settings);
        QApplication::processEvents();
    }

    /// Shows the window on the Settings page, 720 by 560 and active, where
    /// the page scrolls.
    void openSettingsToScroll()
    {
        openSettings();
        window->window()->resize(720, 560);
        // Focus tests need an active window, because hasFocus() is false for a widget in an
        // inactive one. The helper returns void since ASSERT macros can only be used in functions
        // that return nothing.
        ASSERT_TRUE(test::waitUntil([this] { return window->window()->isActiveWindow(); }));
    }
    /// Whether `widget` shows whole in the page's viewport.
    bool showsWhole(const QWidget* widget) const
    {
        // Mapping into the viewport takes the scroll position into account. A widget with a single
        // row of pixels beyond an edge does not count as shown whole, and neither does one taller
        // than the viewport. The widget must lie inside the viewport's own tree, as mapTo()
        // requires.
        QWidget* viewport = settings().viewport();
        return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
    }

    SettingsView& settings() const
    {
        // The cast is unchecked: it relies on the settings destination holding a
        // MainWindowSettingsPage, so a change of that page's type has to be followed here.
        return *static_cast<MainWindowSettingsPage*>(content().page(MainWindowDestination::settings))->settingsView();
    }
    template <class T = QWidget>
    T* find(const char* name) const
    {
        // The search starts at the settings view, so controls of the sidebar and of other pages
        // are out of its reach; tests that need those go through content().
        return test::find<T>(&settings(), QString::fromLatin1(name));
    }
    QStringList sectionTitles() const
    {
        QStringList titles;
        for (SettingsSection* section : settings().sections()) {
            titles << section->title();
        }
        return titles;
    }
    // isVisible() is true only while all the ancestors are shown too, so this answer means
    // something only while the Settings page is the one on display.
    bool customStepperShown() const { return find<QSpinBox>("settingsDefaultCustomMinutesStepper")->isVisible(); }
    QComboBox* picker() const { return find<QComboBox>("settingsDefaultDurationPicker"); }
    void choose(const QString& text) const
    {
        // findText() matches the whole entry and gives -1 when there is none, which the next check
        // turns into a failure naming the text that was looked for.
        const int index = picker()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker()->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), the signal QComboBox keeps for a choice
        // made by the user, so it is emitted by hand to make this count as one.
        emit picker()->activated(index);
        QApplication::processEvents();
    }
    QList<qint64> chipValues() const
    {
        // Read from the steppers and not from the preferences, so that a test can compare the two
        // and notice a stepper that was not refreshed after the list was rewritten.
        QList<qint64> values;
        for (const char* name : {"settingsFocusPreset1Stepper", "settingsFocusPreset2Stepper", "settingsFocusPreset3Stepper"}) {
            values << find<QSpinBox>(name)->value();
        }
        return values;
    }
    /// Where the meeting-notes group stands in the scrolled page.
    int meetingNotesTop() const
    {
        // Zero means the group starts exactly at the viewport's upper edge, a positive value that
        // it starts lower, a negative one that its top is scrolled out. It needs a meeting engine,
        // since meetingNotesSection() is null without one.
        return settings().meetingNotesSection()->mapTo(settings().viewport(), QPoint(0, 0)).y();
    }
    /// Runs the event loop until the page has held its scroll position
    /// through many rounds of posted events and zero timers; returns it.
    int restingScroll() const
    {
        QScrollBar* bar = settings().verticalScrollBar();
        int value = bar->value();
        // Twenty unchanged rounds in a row are needed, and a change starts the count again: if the
        // value moves in the sixth round, the loop ends after the twenty-sixth. The cap of 2000
        // rounds lets a page that keeps moving return its latest value instead of hanging the
        // test.
        for (int still = 0, round = 0; still < 20 && round < 2000; ++round) {
            QApplication::processEvents();
            // processEvents() can leave objects given to deleteLater() alive, so their deletion is
            // forced here; otherwise a layout change that depends on it could come after the page
            // was judged to be at rest.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            still = bar->value() == value ? still + 1 : 0;
            value = bar->value();
        }
        return value;
    }
    /// Where the page rests once everything has settled: the meeting-notes
    /// group at the top (or the page at its end, where the group cannot get
    /// there), and where the keyboard is.
    std::string restingPlace() const
    {
        // The page has to settle first, because the group's position and the focus read below
        // belong to the same resting state.
        const int value = restingScroll();
        QScrollBar* bar = settings().verticalScrollBar();
        // A group near the page's end cannot reach the upper edge: with the bar at its maximum, a
        // group still 40 points down counts as on top. With the bar anywhere else the same 40
        // points are a failure.
        const bool onTop = meetingNotesTop() == 0 || (value == bar->maximum() && meetingNotesTop() > 0);
        // This is the widget the window remembers as its focus, so it is known even while another
        // window is active, when QApplication::focusWidget() would not give it.
        QWidget* focused = window->window()->focusWidget();
        QWidget* first = WindowStyle::firstNamedControl(settings().meetingNotesSection());
        const QString keyboard = focused && focused == first
                                     ? QStringLiteral("keyboard on its first control")
                                     : QStringLiteral("keyboard on %1").arg(focused ? test::stopNames({focused}).front()
                                                                                     : QStringLiteral("nothing"));
        // The result is a sentence so that a failed comparison tells where the group and the
        // keyboard really were. Both parts go into one arg() call, so a percent sign inside a
        // control's name is not taken for a placeholder.
        return QStringLiteral("%1, %2")
            .arg(onTop ? QStringLiteral("group on top")
                       : QStringLiteral("group at %1 with the page at %2 of %3")
                             .arg(meetingNotesTop())
                             .arg(value)
                             .arg(bar->maximum()),
                 keyboard)
            .toStdString();
    }
    /// Another window takes the keyboard and the main window gets it back.
    void visitAnotherWindow()
    {
        // The other window gets a field with the focus, so the keyboard really leaves the main
        // window and does not merely lose its active state. Waiting for the activation matters:
        // without it the main window might never have been left when it is activated again.
        QWidget other;
        other.setWindowTitle(QStringLiteral("Other"));
        auto* field = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        field->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
        other.close();
        comeBack();
    }
    /// The offscreen platform gives the main window back nothing by itself.
    void comeBack()
    {
        window->window()->activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return window->window()->isActiveWindow(); }));
    }

    // The meeting controller works over these same fakes, so a test can change an answer here and
    // have the controller ask again.
    test::FakeMeetingServices services;
};

TEST_F(SettingsViewTest, TheGroupsComeInOrderWithMeetingNotesOnlyWithAnEngineAndHideLast)
{
    openSettings();
    EXPECT_EQ(sectionTitles(),
              (QStringList{"Previous installation", "Focus", "Music", "Completion", "Appearance and Accessibility",
                           "Quick Capture Shortcut"}));
    // A null section is how the page tells that it has no meeting notes, so callers have to test
    // for it before they use the group.
    EXPECT_EQ(settings().meetingNotesSection(), nullptr);
    auto* hide = find<WindowButton>("settingsHideLirvaButton");
    EXPECT_EQ(hide->text(), "Hide Lirva");
    EXPECT_EQ(hide->accessibleDescription(),
              "Hides app windows and the panel while keeping the current timer running");
    // Both positions are taken in the scrolled content and not in the viewport, so the comparison
    // holds wherever the page is scrolled. The button belongs to no section, which is why its
    // place is checked apart from the titles.
    EXPECT_GT(hide->mapTo(settings().widget(), QPoint()).y(),
              settings().sections().back()->mapTo(settings().widget(), QPoint()).y());
}

TEST_F(SettingsViewTest, WithAnEngineMeetingNotesFollowsMusic)
{
    // The engine has to be set before openSettings(), which builds the page; the only difference
    // from the test above is the one title between Music and Completion.
    useMeetingEngine();
    openSettings();
    EXPECT_EQ(sectionTitles(), (QStringList{"Previous installation", "Focus", "Music", "Meeting Notes", "Completion",
                                            "Appearance and Accessibility", "Quick Capture Shortcut"}));
    EXPECT_EQ(settings().meetingNotesSection()->objectName(), "meetingNotesSettingsSection");
    EXPECT_TRUE(find("meetingNotesEnableToggle")->isVisible());
}

TEST_F(SettingsViewTest, AMeetingNotesRequestFromAnotherPageScrollsTheGroupToTheTopAndIsServed)
{
    useMeetingEngine();
    makeController();
    controller->meetings().preferences().setEnabled(true);
    openSettings();
    content().setSelectedDestination(MainWindowDestination::focus);

    requestMeetingNotesSettings(*controller);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    // The request is a counter on the controller, and zero means served. It is back at zero as
    // soon as the call returns, while the scrolling may still be under way, so the position is
    // judged only after the page rests.
    EXPECT_EQ(controller->meetingNotesSettingsRequest(), 0);
    EXPECT_EQ(restingPlace(), "group on top, keyboard on its first control");

    // Again while the page shows.
    settings().verticalScrollBar()->setValue(0);
    // The group must be away from the top first, or the second request would seem to work without
    // moving anything.
    ASSERT_GT(meetingNotesTop(), 0);
    // Setting the counter directly leaves the destination alone, so this covers a page that is
    // already on display and has to react to the counter itself.
    controller->setMeetingNotesSettingsRequest(1);
    EXPECT_EQ(controller->meetingNotesSettingsRequest(), 0);
    EXPECT_EQ(restingPlace(), "group on top, keyboard on its first control");
}

TEST_F(SettingsViewTest, WithoutAnEngineARequestScrollsNothingAndIsStillServed)
{
    openSettings();
    content().setSelectedDestination(MainWindowDestination::focus);
    requestMeetingNotesSettings(*controller);
    // Scrolling for a request may come after the call, so events are run before the position is
    // read; otherwise a late scroll would go unnoticed.
    test::spin(10);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    EXPECT_EQ(controller->meetingNotesSettingsRequest(), 0);
    EXPECT_EQ(settings().verticalScrollBar()->value(), 0);
}

TEST_F(SettingsViewTest, CustomTakesTheFirstCandidateThatIsNoPreset)
{
    // One row holds the presets, the default before the choice, and the default expected after
    // "Custom" is chosen.
    struct Case {
        QList<qint64> presets;
        qint64 defaultMinutes;
        qint64 afterCustom;
    };
    // In the first row 30 is no preset and is taken. In the second 30 and 35 are both presets, so
    // 40 is the first one free. In the last, 42 is no preset to begin with, so choosing "Custom"
    // leaves it as it is.
    const Case cases[] = {
        {{25, 50, 90}, 50, 30},
        {{30, 35, 90}, 35, 40},
        // Already custom: nothing is written.
        {{25, 50, 90}, 42, 42},
    };
    makeController();
    openSettings();
    for (const Case& row : cases) {
        // The page is already open, so each row also checks that the picker rebuilds its entries
        // and follows the new default. The presets go in first, because whether the default counts
        // as custom depends on them.
        controller->preferences().setFocusPresetMinutes(row.presets);
        controller->setDefaultFocusMinutes(row.defaultMinutes);
        const bool isPreset = row.presets.contains(row.defaultMinutes);
        EXPECT_EQ(picker()->currentText(), isPreset ? QStringLiteral("%1 minutes").arg(row.defaultMinutes) : "Custom");
        EXPECT_EQ(customStepperShown(), !isPreset);

        choose(QStringLiteral("Custom"));
        EXPECT_EQ(controller->preferences().defaultFocusMinutes(), row.afterCustom);
        EXPECT_EQ(picker()->currentText(), "Custom");
        EXPECT_TRUE(customStepperShown());
        EXPECT_EQ(find<QLabel>("settingsDefaultCustomMinutesLabel")->text(),
                  QStringLiteral("Default custom duration: %1 minutes").arg(row.afterCustom));
    }
    // The last row left the presets at 25, 50 and 90, so this entry exists. Choosing a preset
    // writes it as the default and takes the custom stepper away.
    choose(QStringLiteral("90 minutes"));
    EXPECT_EQ(controller->preferences().defaultFocusMinutes(), 90);
    EXPECT_FALSE(customStepperShown());
}

TEST_F(SettingsViewTest, SteppingTheCustomDefaultOntoAPresetSelectsItAndEveryStepperStopsAtItsBounds)
{
    makeController();
    // 49 is one below the preset 50, so the custom stepper shows now and a single step lands on a
    // preset.
    controller->setDefaultFocusMinutes(49);
    openSettings();
    auto* custom = find<QSpinBox>("settingsDefaultCustomMinutesStepper");
    ASSERT_TRUE(custom->isVisible());
    // The step makes 49 into 50, which is in the preset list, so the picker leaves "Custom" by
    // itself and the stepper that was just used disappears.
    custom->stepUp();
    EXPECT_EQ(controller->preferences().defaultFocusMinutes(), 50);
    EXPECT_EQ(picker()->currentText(), "50 minutes");
    EXPECT_FALSE(customStepperShown());

    for (const char* name : {"settingsDefaultCustomMinutesStepper", "settingsFocusPreset1Stepper",
                             "settingsFocusPreset2Stepper", "settingsFocusPreset3Stepper"}) {
        auto* stepper = find<QSpinBox>(name);
        EXPECT_EQ(stepper->minimum(), 1) << name;
        EXPECT_EQ(stepper->maximum(), 1440) << name;
        EXPECT_EQ(stepper->singleStep(), 1) << name;
    }
    auto* third = find<QSpinBox>("settingsFocusPreset3Stepper");
    // A step beyond either end must stay there and not wrap round: 1440 stays 1440 and 1 stays 1.
    // The stored value is read, so the limit is seen to hold in the preferences as well as in the
    // widget.
    third->setValue(1440);
    third->stepUp();
    EXPECT_EQ(controller->preferences().focusPresetMinutes().at(2), 1440);
    third->setValue(1);
    third->stepDown();
    EXPECT_EQ(controller->preferences().focusPresetMinutes().at(2), 1);
}

TEST_F(SettingsViewTest, APresetSteppedOntoAnotherIsDroppedAndTheListRefilled)
{
    makeController();
    controller->preferences().setFocusPresetMinutes({25, 50, 90});
    controller->setDefaultFocusMinutes(50);
    openSettings();
    EXPECT_EQ(find<QSpinBox>("settingsFocusPreset3Stepper")->accessibleName(), "Preset 3");

    auto* first = find<QSpinBox>("settingsFocusPreset1Stepper");
    // Moving to 49 gives 49, 50, 90. The step up then gives 50, 50, 90; the repeated 50 is
    // dropped, the rest closes up to 50, 90, and 25 fills the free third place.
    first->setValue(49);
    first->stepUp();
    EXPECT_EQ(chipValues(), (QList<qint64>{50, 90, 25}));
    EXPECT_EQ(controller->preferences().focusPresetMinutes(), (QList<qint64>{50, 90, 25}));
    // The default stays on a preset.
    EXPECT_NE(picker()->currentText(), "Custom");
}

TEST_F(SettingsViewTest, TheCompletionStatusShowsEachStateAndTheWayOutOnlyWhileDenied)
{
    makeController();
    openSettings();
    // The fake stands in for the desktop's settings programs: it says which panes can be opened
    // and records those that were. Only the notifications pane is installed here, which the way
    // out depends on.
    auto desktopSettings = std::make_shared<test::FakeDesktopSettings>();
    desktopSettings->installed = {DesktopSettingsPane::notifications};
    find<SettingsCompletionSection>("settingsCompletionSection")->setDesktopSettings(desktopSettings);
    auto* status = find<SettingsStatusRow>("settingsCompletionNotificationStatus");
    auto* toggle = find<SettingsSwitch>("settingsCompletionNotificationToggle");
    EXPECT_EQ(status->text(), "Completion notifications are off.");
    EXPECT_FALSE(find("settingsOpenNotificationSettingsButton")->isVisible());

    const std::pair<CompletionNotificationState, const char*> answers[] = {
        {CompletionNotificationState::notDetermined, "Permission will be requested when notifications are enabled."},
        {CompletionNotificationState::enabled, "A quiet notification will appear when a focus session completes."},
        {CompletionNotificationState::denied, "Notifications are turned off in the desktop's settings."},
        {CompletionNotificationState::unavailable, "Notification settings are temporarily unavailable."},
    };
    // Each round starts and ends with the switch off, so the click that follows turns it on and
    // asks for permission afresh. The answer is set before the click, as that is what the request
    // will be given.
    for (const auto& [answer, text] : answers) {
        notifier->authorization = answer;
        // The answer comes one turn of the event loop later.
        toggle->click();
        // The switch is on before the answer is known, and the row is busy in the meantime. These
        // checks must come before events are run, or the interim text would be gone.
        EXPECT_TRUE(toggle->isOn());
        EXPECT_EQ(status->text(), "Checking notification permission…");
        EXPECT_TRUE(status->isBusy());
        ASSERT_TRUE(test::waitUntil([&] { return controller->completionNotificationState() == answer; }));
        EXPECT_EQ(status->text(), text);
        EXPECT_FALSE(status->isBusy());
        // Only a denial can be changed in the desktop's own settings, so the button shows for that
        // state and stays hidden for the three others, even though the program is installed.
        EXPECT_EQ(find("settingsOpenNotificationSettingsButton")->isVisible(),
                  answer == CompletionNotificationState::denied);
        if (answer == CompletionNotificationState::denied) {
            test::click(find<WindowButton>("settingsOpenNotificationSettingsButton"));
            // The list is compared whole, so the click must have opened exactly one pane. The
            // denied state comes up once in the table, which is why no clearing is needed.
            EXPECT_EQ(desktopSettings->opened, std::vector{DesktopSettingsPane::notifications});
        }
        test::click(toggle);
        EXPECT_FALSE(toggle->isOn());
        EXPECT_EQ(status->text(), "Completion notifications are off.");
    }
}

TEST_F(SettingsViewTest, WithoutANotificationSettingsProgramTheDeniedStatusOffersNoButton)
{
    makeController();
    openSettings();
    find<SettingsCompletionSection>("settingsCompletionSection")
        ->setDesktopSettings(std::make_shared<test::FakeDesktopSettings>());
    // This fake has no pane installed, so a denial is explained in words while the button that
    // would lead nowhere stays hidden.
    notifier->authorization = CompletionNotificationState::denied;
    find<SettingsSwitch>("settingsCompletionNotificationToggle")->click();
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->completionNotificationState() == CompletionNotificationState::denied; }));
    EXPECT_EQ(find<SettingsStatusRow>("settingsCompletionNotificationStatus")->text(),
              "Notifications are turned off in the desktop's settings.");
    EXPECT_FALSE(find("settingsOpenNotificationSettingsButton")->isVisible());
}

TEST_F(SettingsViewTest, TheAnimationSwitchStoresAtOnceAndRedrawsTheNotch)
{
    makeController();
    // The panels are made by start(), so it has to run before the test looks at the last panel.
    controller->start();
    openSettings();
    auto* toggle = find<SettingsSwitch>("settingsAnimationsToggle");
    EXPECT_TRUE(toggle->isOn());
    ASSERT_FALSE(panels.empty());
    // Only growth is asked for below, not an exact number, so the test does not depend on how many
    // times the panel was drawn before or is redrawn for one change.
    const std::size_t presented = panels.back()->presented.size();
    test::click(toggle);
    EXPECT_FALSE(toggle->isOn());
    // Written through to the file.
    const DefaultsStore stored(folders.preferencesFile());
    // A second store opened on the same file sees only what has been written to disk, so a value
    // kept in memory alone would not pass.
    EXPECT_EQ(stored.object(QStringLiteral("animationsEnabled")), QVariant(false));
    EXPECT_GT(panels.back()->presented.size(), presented);
}

TEST_F(SettingsViewTest, HideLirvaHidesTheWindowAndThePanelAndKeepsTheSessionRunning)
{
    makeController();
    controller->start();
    openSettings();
    controller->startFocus(now);
    ASSERT_EQ(controller->focusTimer().state(), TimerState::running);
    std::vector<bool>& hiddenCalls = panels.back()->hiddenCalls;
    // Showing the panel may already have recorded calls, so they are dropped; the comparison below
    // then covers the click alone and demands a single call with true.
    hiddenCalls.clear();
    test::click(find<WindowButton>("settingsHideLirvaButton"));
    EXPECT_TRUE(controller->isLirvaHidden());
    EXPECT_EQ(workspace->hides, 1);
    EXPECT_EQ(hiddenCalls, std::vector<bool>{true});
    // Hiding must not pause or end the session, so the timer is compared with its state before the
    // click.
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);
}

TEST_F(SettingsViewTest, AShortcutHeldByAnotherClientCanBeRetriedOnceItIsFree)
{
    // Grabbing a key needs a real X server, so the test starts one of its own and is skipped, not
    // failed, where none can run.
    test::XvfbServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no X server: " << server.errorString().toStdString();
    }
    auto other = std::make_unique<X11HotKeyGrab>(server.displayName());
    // Both calls report success as 0. This grab is a separate client that holds the shortcut, so
    // the application's own registration on the same display has to fail.
    ASSERT_EQ(other->installHandler([] {}), 0);
    ASSERT_EQ(other->registerHotKey(), 0);

    // Set before makeController(), so the controller's backend connects to the test's server and
    // competes there with the grab above.
    makeHotKeyBackend = [&server] { return std::make_unique<X11HotKeyGrab>(server.displayName()); };
    makeController();
    openSettings();
    auto* status = find<SettingsStatusRow>("settingsShortcutStatus");
    EXPECT_EQ(status->text(), "Checking the Quick Capture shortcut…");
    EXPECT_TRUE(status->isBusy());
    // The controller is not started in this test, so the status stays at checking until the
    // registration is run here and its outcome handed over.
    controller->setShortcutStatus(controller->shortcutController().registerShortcut());

    EXPECT_EQ(status->text(), "Quick Capture could not be enabled. Use Capture Thought from the tray menu instead.");
    EXPECT_FALSE(status->isBusy());
    EXPECT_EQ(find<QLabel>("settingsShortcutNote")->text(),
              "The shortcut needs an X11 session and works only while no other program holds Ctrl+Alt+Super+C.");
    EXPECT_TRUE(find("settingsShortcutNote")->isVisible());
    auto* retry = find<WindowButton>("settingsRetryShortcutButton");
    EXPECT_EQ(retry->text(), "Retry Shortcut");
    ASSERT_TRUE(retry->isVisible());

    // Still held: the same answer again.
    test::click(retry);
    // A failed retry must leave the button in place, as it is the only way to try again on this
    // page without changing anything else.
    EXPECT_TRUE(controller->shortcutStatus().isUnavailable());
    EXPECT_TRUE(retry->isVisible());

    // Once the other client lets go, the same button succeeds, and the note and the button both go
    // away with the problem they were about.
    other->unregisterHotKey();
    test::click(retry);
    EXPECT_EQ(status->text(), "Quick Capture is available with Ctrl+Alt+Super+C.");
    EXPECT_FALSE(find("settingsShortcutNote")->isVisible());
    EXPECT_FALSE(retry->isVisible());
}

}  // namespace

namespace {

/// Turns the wheel one notch down over the middle of `control`. Qt passes
/// a wheel event from the window system up to the parents until one takes
/// it, and only for events from the window system: the loop does the same.
void turnWheelDown(QWidget* control)
{
    // The point is fixed on the screen, and each receiver gets it in its own coordinates, as a
    // parent sees the pointer elsewhere than its child does.
    const QPoint global = control->mapToGlobal(control->rect().center());
    for (QWidget* receiver = control; receiver; receiver = receiver->parentWidget()) {
        const QPointF local = receiver->mapFromGlobal(global);
        // Qt counts 120 units for one notch of a usual wheel, and a negative vertical value turns
        // it towards the user, which scrolls down.
        QWheelEvent wheel(local, QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // An event starts out accepted, so it is marked ignored first; only a receiver that really
        // takes it then ends the climb. The climb also ends at the window, so the event does not
        // leave for a parent window.
        wheel.ignore();
        QApplication::sendEvent(receiver, &wheel);
        if (wheel.isAccepted() || receiver->isWindow()) {
            break;
        }
    }
    QApplication::processEvents();
}

TEST_F(SettingsViewTest, TheWheelOverAStepperOrPickerScrollsThePageUntilTheControlHasTheFocus)
{
    makeController();
    controller->preferences().setFocusPresetMinutes({25, 50, 90});
    controller->setDefaultFocusMinutes(25);
    openSettings();
    // The window is made low enough for the page to overflow; without something to scroll, the
    // checks below could not tell a scrolled page from an ignored wheel.
    content().window()->resize(760, 420);
    QApplication::processEvents();
    QScrollBar* scroll = settings().verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);

    for (const char* name : {"settingsFocusPreset1Stepper", "settingsDefaultDurationPicker"}) {
        QWidget* control = find(name);
        scroll->setValue(0);
        settings().ensureWidgetVisible(control);
        // Taken after the control was brought into view, so that only the wheel can account for
        // the difference checked next.
        const int top = scroll->value();
        turnWheelDown(control);
        EXPECT_GT(scroll->value(), top) << name;
        // A stepper that took the notch would go from 25 to 24, and a picker from 25 to another
        // entry. Neither may happen while the control lacks the focus, and the wheel must not give
        // it the focus either.
        EXPECT_EQ(controller->preferences().focusPresetMinutes(), (QList<qint64>{25, 50, 90})) << name;
        EXPECT_EQ(controller->preferences().defaultFocusMinutes(), 25) << name;
        EXPECT_FALSE(control->hasFocus()) << name;
    }

    // Once the keyboard is on it, the wheel steps the value.
    auto* preset = find<QSpinBox>("settingsFocusPreset1Stepper");
    settings().ensureWidgetVisible(preset);
    preset->setFocus(Qt::TabFocusReason);
    const int top = settings().verticalScrollBar()->value();
    turnWheelDown(preset);
    // With the focus on the stepper the notch is its own: 25 becomes 24, and since it accepts the
    // event, the climb ends there and the page stays put.
    EXPECT_EQ(controller->preferences().focusPresetMinutes().at(0), 24);
    EXPECT_EQ(settings().verticalScrollBar()->value(), top);
}

TEST_F(SettingsViewTest, AssistiveTechnologyDrivesTheSwitchStepperAndPickerLikeThePointer)
{
    makeController();
    controller->preferences().setFocusPresetMinutes({25, 50, 90});
    controller->setDefaultFocusMinutes(25);
    openSettings();
    // A new store is opened for each reading, so every call sees the file as it is at that moment
    // and not an earlier copy.
    const auto stored = [this](const char* key) {
        return DefaultsStore(folders.preferencesFile()).object(QString::fromLatin1(key));
    };

    // The switch: a toggle and a press each apply the setting and write it.
    auto* toggle = find<SettingsSwitch>("settingsAnimationsToggle");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(element && element->actionInterface());
    EXPECT_EQ(element->role(), QAccessible::CheckBox);
    EXPECT_EQ(element->text(QAccessible::Name), "Animate panel transitions");
    EXPECT_TRUE(element->state().checked);
    // The expected value flips with each action: toggling turns the setting off, pressing turns it
    // on again. Each time the preference, the file, the widget and the accessible state must
    // agree.
    bool expected = true;
    for (const QString& action : {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        ASSERT_TRUE(element->actionInterface()->actionNames().contains(action));
        element->actionInterface()->doAction(action);
        expected = !expected;
        EXPECT_EQ(controller->preferences().animationsEnabled(), expected) << action.toStdString();
        EXPECT_EQ(stored("animationsEnabled"), QVariant(expected)) << action.toStdString();
        EXPECT_EQ(toggle->isOn(), expected);
        EXPECT_EQ(element->state().checked, expected);
    }

    // The stepper: a value set through its value interface.
    QAccessibleInterface* stepper =
        QAccessible::queryAccessibleInterface(find<QSpinBox>("settingsFocusPreset2Stepper"));
    ASSERT_TRUE(stepper && stepper->valueInterface());
    EXPECT_EQ(stepper->text(QAccessible::Name), "Preset 2");
    // The presets become 25, 55, 90, and the picker's entries change with them, which the keyboard
    // choice further down relies on.
    stepper->valueInterface()->setCurrentValue(55);
    EXPECT_EQ(controller->preferences().focusPresetMinutes(), (QList<qint64>{25, 55, 90}));
    EXPECT_EQ(stored("focusPresetMinutes").toList().value(1).toLongLong(), 55);

    // The picker: named by its label, its choice as its value; a press opens
    // the list and the choice made there is applied.
    QAccessibleInterface* chooser = QAccessible::queryAccessibleInterface(picker());
    ASSERT_TRUE(chooser && chooser->actionInterface());
    EXPECT_EQ(chooser->role(), QAccessible::ComboBox);
    EXPECT_EQ(chooser->text(QAccessible::Name), "Default duration");
    EXPECT_EQ(chooser->text(QAccessible::Value), "25 minutes");
    const auto labels = chooser->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Default duration");
    chooser->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(picker()->view()->isVisible());
    EXPECT_TRUE(chooser->state().expanded);
    // The list opens on "25 minutes", so one step down reaches the second preset. That is 55 by
    // now and no longer 50, so the result also proves that the list was refreshed.
    QTest::keyClick(picker()->view(), Qt::Key_Down);
    QTest::keyClick(picker()->view(), Qt::Key_Return);
    EXPECT_EQ(controller->preferences().defaultFocusMinutes(), 55);
    EXPECT_EQ(stored("defaultFocusMinutes").toLongLong(), 55);
    EXPECT_EQ(chooser->text(QAccessible::Value), "55 minutes");
}

TEST_F(SettingsViewTest, ThePickersTellTheirChoiceInTheirDescriptionTextAndList)
{
    makeController();
    controller->preferences().setFocusPresetMinutes({25, 50, 90});
    controller->setDefaultFocusMinutes(25);
    openSettings();
    // Each row changes its setting through the controller and not through the picker, so the
    // accessible texts are seen to follow a change that came from elsewhere.
    const struct {
        const char* identifier;
        QString name;
        QString choice;
        QString newChoice;
        std::function<void()> choose;
    } pickers[] = {
        {"settingsDefaultDurationPicker", "Default duration", "25 minutes", "90 minutes",
         [this] { controller->setDefaultFocusMinutes(90); }},
        {"settingsPreferredMediaSourcePicker", "Preferred media source", "Music player", "YouTube Music",
         [this] { controller->media().setPreferred(MediaSourceID::youtubeMusic); }},
    };
    const auto choiceText = [](QAccessibleInterface* element) {
        QAccessibleTextInterface* text = element->textInterface();
        return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text)");
    };
    // The entries of the closed list that read as selected.
    const auto selectedEntries = [](QAccessibleInterface* element) {
        // The first accessible child of a combo box is its list, which can be read without opening
        // it. All the selected entries are joined, so a list with the old and the new choice both
        // selected fails the comparison.
        QStringList selected;
        QAccessibleInterface* list = element->child(0);
        for (int index = 0; list && index < list->childCount(); ++index) {
            if (list->child(index)->state().selected) {
                selected << list->child(index)->text(QAccessible::Name);
            }
        }
        return selected.join(u'|').toStdString();
    };
    for (const auto& picker : pickers) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(find(picker.identifier));
        ASSERT_TRUE(element) << picker.identifier;
        EXPECT_EQ(element->text(QAccessible::Name), picker.name);
        EXPECT_EQ(element->text(QAccessible::Value), picker.choice);
        EXPECT_EQ(element->text(QAccessible::Description), picker.choice);
        EXPECT_EQ(choiceText(element), picker.choice);
        EXPECT_EQ(selectedEntries(element), picker.choice.toStdString());

        picker.choose();
        QApplication::processEvents();
        EXPECT_EQ(element->text(QAccessible::Description), picker.newChoice);
        EXPECT_EQ(choiceText(element), picker.newChoice);
        EXPECT_EQ(selectedEntries(element), picker.newChoice.toStdString());
    }
}

TEST_F(SettingsViewTest, AnIncreaseOrDecreaseActionMovesAStepperByOneStep)
{
    makeController();
    // The third preset starts at the upper limit to test an increase there, and the default of 33
    // is no preset, so the custom stepper is in use.
    controller->preferences().setFocusPresetMinutes({30, 50, AppPreferences::maximumFocusMinutes});
    controller->setDefaultFocusMinutes(33);
    openSettings();
    const auto presets = [this] { return controller->preferences().focusPresetMinutes(); };
    const auto defaultMinutes = [this] { return QList<qint64>{controller->preferences().defaultFocusMinutes()}; };
    // The rows depend on their order, since each one works on what the earlier ones left. The
    // first two return to their start values; the third ends at 1439, which is why the last check
    // of this test expects 1439 and not 1440.
    const struct {
        const char* identifier;
        std::function<QList<qint64>()> stored;
        QList<qint64> increased;
        QList<qint64> decreased;
    } steppers[] = {
        {"settingsFocusPreset1Stepper", presets, {31, 50, 1440}, {30, 50, 1440}},
        {"settingsFocusPreset2Stepper", presets, {30, 51, 1440}, {30, 50, 1440}},
        // At the top of its range an increase keeps it there.
        {"settingsFocusPreset3Stepper", presets, {30, 50, 1440}, {30, 50, 1439}},
        {"settingsDefaultCustomMinutesStepper", defaultMinutes, {34}, {33}},
    };
    for (const auto& stepper : steppers) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(find(stepper.identifier));
        ASSERT_TRUE(element && element->actionInterface() && element->valueInterface()) << stepper.identifier;
        EXPECT_EQ(element->role(), QAccessible::SpinBox);
        EXPECT_EQ(element->valueInterface()->minimumStepSize().toInt(), 1) << stepper.identifier;
        QAccessibleActionInterface* actions = element->actionInterface();
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));
        actions->doAction(QAccessibleActionInterface::increaseAction());
        EXPECT_EQ(stepper.stored(), stepper.increased) << stepper.identifier;
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        EXPECT_EQ(stepper.stored(), stepper.decreased) << stepper.identifier;
        // The typed number stays readable and editable as text.
        QAccessibleTextInterface* text = element->textInterface();
        ASSERT_TRUE(text && element->editableTextInterface()) << stepper.identifier;
        // The text has to parse as a plain number equal to the value, so a unit or other words
        // shown inside the field would break this.
        EXPECT_EQ(text->text(0, text->characterCount()).toLongLong(), element->valueInterface()->currentValue())
            << stepper.identifier;
    }

    // Text typed through assistive technology counts like typed text.
    QAccessibleInterface* preset = QAccessible::queryAccessibleInterface(find("settingsFocusPreset2Stepper"));
    // The whole text is replaced in one go, from position 0 for its full length, so "50" turns
    // into "42" with no digit of the old number left.
    preset->editableTextInterface()->replaceText(0, preset->textInterface()->characterCount(), QStringLiteral("42"));
    EXPECT_EQ(presets(), (QList<qint64>{30, 42, 1439}));
}

TEST_F(SettingsViewTest, NoTwoControlsReadAlikeAndNoDescriptionRepeatsItsName)
{
    useMeetingEngine();
    makeController();
    controller->meetings().preferences().setEnabled(true);
    // With no audio server, both the microphone and the system audio offer a button to check
    // again. These two are the ones likely to read alike, so the test waits until both show before
    // it compares names.
    services.captureAuthorization->status = CaptureAuthorizationStatus::noAudioServer;
    services.permissions->systemAudio = MeetingPermissionState::noAudioServer;
    openSettings();
    controller->meetings().refreshPermissions();
    ASSERT_TRUE(test::waitUntil([this] {
        return find("meetingNotesCheckMicrophoneAgainButton")->isVisible()
               && find("meetingNotesCheckSystemAudioAgainButton")->isVisible();
    }));
    QWidget* page = content().page(MainWindowDestination::settings);
    EXPECT_EQ(test::indistinctControls(page), "");
    EXPECT_EQ(test::echoedDescriptions(page), "");
}

TEST_F(SettingsViewTest, OnlyTheControlWithTheKeyboardSaysItHasIt)
{
    makeController();
    openSettings();
    // Without an active window no control would have the focus, and there would be no claim to
    // compare.
    ASSERT_TRUE(test::waitUntil([this] { return window->window()->isActiveWindow(); }));
    QWidget* page = content().page(MainWindowDestination::settings);
    const auto claimOf = [](QWidget* widget) {
        return test::accessibleTree::describe(QAccessible::queryAccessibleInterface(widget)).toStdString();
    };
    // The last sidebar row comes just before the page in the tab order, so the walk over the page
    // starts from it.
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();
    const QList<QWidget*> stops = test::tabStops(lastRow, page);
    ASSERT_FALSE(stops.isEmpty());
    for (QWidget* stop : stops) {
        stop->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // The claim is compared with the widget that really has the focus, not with the stop
        // itself, so a stop that passes the focus on to another widget is judged by that one.
        EXPECT_EQ(test::focusClaims(page), claimOf(QApplication::focusWidget())) << claimOf(stop);
    }

    // A picker's list, opened and closed from the keyboard, claims nothing
    // once closed, and the row chosen in it is the choice.
    for (const char* identifier : {"settingsDefaultDurationPicker", "settingsPreferredMediaSourcePicker"}) {
        auto* box = find<QComboBox>(identifier);
        box->setFocus(Qt::TabFocusReason);
        const int before = box->currentIndex();
        box->showPopup();
        ASSERT_TRUE(test::waitUntil([box] { return box->view()->isVisible(); })) << identifier;
        // The key must lead to another row: from the first of three entries it goes down, from the
        // last it goes up, as a step down there would change nothing and the check on the index
        // would fail.
        QTest::keyClick(box->view(), before + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(box->view(), Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([box] { return !box->view()->isVisible(); })) << identifier;
        QApplication::processEvents();
        EXPECT_NE(box->currentIndex(), before) << identifier;
        // The offscreen platform gives the window back nothing by itself.
        window->window()->activateWindow();
        ASSERT_TRUE(test::waitUntil([box] { return box->hasFocus(); })) << identifier;
        EXPECT_EQ(test::focusClaims(page), claimOf(box)) << identifier;
    }
}

TEST_F(SettingsViewTest, TabStartsAtThePagesFirstControlAndFollowsTheScreenAndSectionsAreHeadings)
{
    // A build that names its extension, so every switch on the page works.
    YouTubeMusicConfiguration configuration;
    configuration.extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    // The controller is replaced before makeController(), which builds the application around it.
    // With the extension named, the YouTube Music switch is usable and therefore takes its place
    // among the tab stops.
    youtubeMusic = std::make_shared<YouTubeMusicController>(
        defaults, 0, std::make_shared<InMemoryBridgeTokenStore>(), configuration);
    makeController();
    openSettings();
    QWidget* page = content().page(MainWindowDestination::settings);
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();
    const QStringList names = test::stopNames(test::tabStops(lastRow, page));
    // Controls that are hidden in this state, such as the custom duration stepper and the retry
    // button, are missing from the list, so a control that shows when it should not would fail
    // here too.
    EXPECT_EQ(names.join(" | ").toStdString(),
              "Import previous Lirva data\u2026 | Default duration | Preset 1 | Preset 2 | Preset 3 | "
              "Enable Music player controls | Enable YouTube Music controls | Preferred media source | "
              "Notify when a focus session completes | Animate panel transitions | Hide Lirva");

    for (SettingsSection* section : settings().sections()) {
        QList<QString> headings;
        for (QLabel* label : section->findChildren<QLabel*>()) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(label);
            if (element->role() == QAccessible::Heading) {
                headings << element->text(QAccessible::Name);
            }
        }
        // Comparing the whole list demands exactly one heading in each section and that it carries
        // the section's title; a second label with that role would be a failure.
        EXPECT_EQ(headings, QList<QString>{section->title()});
    }
}

}  // namespace

namespace {

/// The row of its group's card that holds `control`, in the viewport of
/// `area`; the control itself outside any group.
QRect rowOf(QAbstractScrollArea* area, QWidget* control, SettingsSection** group = nullptr)
{
    // The climb goes from the control up to the nearest section and ends with null for a control
    // outside any group, like the button that hides Lirva.
    QWidget* ancestor = control->parentWidget();
    while (ancestor && !qobject_cast<SettingsSection*>(ancestor)) {
        ancestor = ancestor->parentWidget();
    }
    auto* section = static_cast<SettingsSection*>(ancestor);
    // The caller's pointer is set before any return, so it is null for a control without a group
    // and callers can tell the two cases apart.
    if (group) {
        *group = section;
    }
    const QRect own(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
    if (!section) {
        return own;
    }
    QWidget* card = section->card();
    // Layout items give their geometry relative to the card, so the control is mapped there for
    // the search, and the row found is mapped back into the viewport. If no item holds the whole
    // control, its own rectangle is the answer.
    const QRect inCard(control->mapTo(card, QPoint(0, 0)), control->size());
    for (int index = 0; index < card->layout()->count(); ++index) {
        const QRect row = card->layout()->itemAt(index)->geometry();
        if (row.contains(inCard)) {
            return QRect(card->mapTo(area->viewport(), row.topLeft()), row.size());
        }
    }
    return own;
}

}  // namespace

TEST_F(SettingsViewTest, TheKeyboardBringsEachControlIntoViewWithItsWholeRowAndItsGroupsTitle)
{
    makeController();
    openSettingsToScroll();
    QScrollBar* bar = settings().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QWidget* viewport = settings().viewport();
    // What of the control with the keyboard fails to show, once the page
    // has settled: its row, or its group's title where both fit.
    const auto hidden = [&](QWidget* control) {
        restingScroll();
        SettingsSection* group = nullptr;
        const QRect row = rowOf(&settings(), control, &group);
        QStringList missing;
        if (!viewport->rect().contains(row)) {
            missing << QStringLiteral("its row (%1..%2)").arg(row.top()).arg(row.bottom());
        }
        if (group) {
            const QRect title(group->titleLabel()->mapTo(viewport, QPoint(0, 0)), group->titleLabel()->size());
            // The title is asked for only where it fits together with the row. In a viewport 400
            // high, a title at -90..-70 and a row at 300..339 span 430, so the row alone has to
            // show.
            if (title.united(row).height() <= viewport->height() && !viewport->rect().contains(title)) {
                missing << QStringLiteral("the title \"%1\" (%2..%3)").arg(group->title()).arg(title.top()).arg(title.bottom());
            }
        }
        return missing.isEmpty() ? std::string()
                                 : (test::stopNames({control}).front() + QStringLiteral(" hides ")
                                    + missing.join(QStringLiteral(" and ")) + QStringLiteral(" in a viewport of %1")
                                                                                  .arg(viewport->height()))
                                       .toStdString();
    };

    // Tab from the sidebar onto the page scrolled to its end, then on
    // through every control.
    bar->setValue(bar->maximum());
    // The page stands at its end while the keyboard is still in the sidebar, so the first Tab has
    // to bring the page all the way back up to its first control.
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();
    lastRow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(lastRow, Qt::Key_Tab);
    QWidget* focused = window->window()->focusWidget();
    ASSERT_TRUE(settings().isAncestorOf(focused));
    EXPECT_EQ(test::stopNames({focused}).front(), "Import previous Lirva data\u2026");
    QList<QWidget*> visited;
    // The walk ends when the focus leaves the page. The list of visited controls also ends it if
    // the focus comes round again or stays where it is, which would otherwise loop for ever.
    while (focused && settings().isAncestorOf(focused) && !visited.contains(focused)) {
        visited << focused;
        EXPECT_EQ(hidden(focused), "");
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = window->window()->focusWidget();
    }
    // A lower bound on the stops, so that a walk which broke off early cannot pass with only a few
    // controls looked at.
    EXPECT_GE(visited.size(), 8);

    // Back with Shift+Tab from the top of the page.
    bar->setValue(0);
    QWidget* firstRow = content().sidebarItem(MainWindowDestination::focus);
    firstRow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(firstRow, Qt::Key_Backtab, Qt::ShiftModifier);
    focused = window->window()->focusWidget();
    // Shift+Tab from the first sidebar row wraps round to the end of the window's tab order, which
    // is the last control of the page.
    EXPECT_EQ(focused, settings().hideButton());
    for (int step = 0; step < 4 && focused && settings().isAncestorOf(focused); ++step) {
        EXPECT_EQ(hidden(focused), "");
        QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
        focused = window->window()->focusWidget();
    }

    // Assistive technology moving the keyboard onto controls far away.
    for (const char* name : {"settingsDefaultDurationPicker", "settingsHideLirvaButton", "settingsFocusPreset3Stepper"}) {
        QWidget* control = find(name);
        // The page is first moved to the end far from the control: the hide button is at the
        // bottom, so it starts from the top, and the other two start from the bottom. This way
        // each one needs a real scroll.
        bar->setValue(control == settings().hideButton() ? 0 : bar->maximum());
        QApplication::processEvents();
        QAccessible::queryAccessibleInterface(control)->actionInterface()->doAction(
            QAccessibleActionInterface::setFocusAction());
        ASSERT_TRUE(control->hasFocus()) << name;
        EXPECT_EQ(hidden(control), "") << name;
    }
}

TEST_F(SettingsViewTest, AMeetingNotesRequestRestsWithTheGroupOnTopAndTheKeyboardInIt)
{
    useMeetingEngine();
    makeController();
    makeWindow();
    showWindow();
    window->window()->resize(720, 560);
    ASSERT_TRUE(test::waitUntil([this] { return window->window()->isActiveWindow(); }));
    // The Meetings page is opened before the button is looked up, so every use starts from that
    // page and finds the button on display.
    const auto openSettingsButton = [this] {
        content().setSelectedDestination(MainWindowDestination::meetings);
        QApplication::processEvents();
        return test::find<WindowButton>(content().page(MainWindowDestination::meetings), "meetingsOpenSettingsButton");
    };
    struct Case {
        const char* name;
        std::function<void()> ask;
    };
    // Each entry is a different way for the request to arrive. They differ in where the keyboard
    // was and in what else moves it, and all have to end in the same resting place.
    const std::vector<Case> cases{
        {"Open Settings on the Meetings page, from the keyboard",
         [&] {
             WindowButton* button = openSettingsButton();
             button->setFocus(Qt::TabFocusReason);
             ASSERT_TRUE(test::waitUntil([&] { return button->hasFocus(); }));
             QTest::keyClick(button, Qt::Key_Space);
         }},
        {"Open Settings on the Meetings page, by the pointer",
         [&] { QTest::mouseClick(openSettingsButton(), Qt::LeftButton); }},
        {"a request from the panel while the Focus page shows",
         [&] {
             content().setSelectedDestination(MainWindowDestination::focus);
             QApplication::processEvents();
             requestMeetingNotesSettings(*controller);
         }},
        {"a request while the page shows with the keyboard on its first control",
         [&] {
             content().setSelectedDestination(MainWindowDestination::settings);
             QApplication::processEvents();
             QWidget* lastRow = content().findChildren<SidebarItem*>().back();
             lastRow->setFocus(Qt::TabFocusReason);
             QTest::keyClick(lastRow, Qt::Key_Tab);
             ASSERT_TRUE(settings().isAncestorOf(window->window()->focusWidget()));
             // The scroll caused by the Tab has to be over before the request is made, so that the
             // two are not mixed up in the result.
             restingScroll();
             requestMeetingNotesSettings(*controller);
         }},
        {"a request while another window has the keyboard",
         [&] {
             content().setSelectedDestination(MainWindowDestination::focus);
             QWidget other;
             other.show();
             other.activateWindow();
             ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
             // The request arrives while the main window is inactive, so the focus can only be
             // remembered by the window; it must turn up on the group's first control once the
             // window is active again.
             requestMeetingNotesSettings(*controller);
             other.close();
             comeBack();
         }},
    };
    for (const Case& c : cases) {
        c.ask();
        EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings) << c.name;
        EXPECT_EQ(controller->meetingNotesSettingsRequest(), 0) << c.name;
        EXPECT_EQ(restingPlace(), "group on top, keyboard on its first control") << c.name;
        // The keyboard handed back by the window moves nothing.
        visitAnotherWindow();
        EXPECT_EQ(restingPlace(), "group on top, keyboard on its first control") << c.name << ", window back";
        // Leaving for another page makes the next case begin away from Settings, so its request
        // cannot pass on what this one left behind.
        content().setSelectedDestination(MainWindowDestination::inbox);
        QApplication::processEvents();
    }
}

TEST_F(SettingsViewTest, TheKeyboardHandedBackLeavesThePageWhereTheReaderScrolledIt)
{
    useMeetingEngine();
    makeController();
    openSettingsToScroll();
    QScrollBar* bar = settings().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();

    struct Case {
        const char* name;
        /// Puts the keyboard on a control and scrolls the page; returns the
        /// control.
        std::function<QWidget*()> arrange;
        /// Takes the keyboard away and gives it back.
        std::function<void()> away;
    };
    // Tab puts the keyboard on the page's first control, and four notches then move the page away
    // from where that control would have placed it. A page that scrolled back to its control on
    // regaining the keyboard would thus be noticed.
    const auto tabAndWheel = [&]() -> QWidget* {
        bar->setValue(0);
        lastRow->setFocus(Qt::TabFocusReason);
        QTest::keyClick(lastRow, Qt::Key_Tab);
        QWidget* control = window->window()->focusWidget();
        restingScroll();
        for (int notch = 0; notch < 4; ++notch) {
            turnWheelDown(settings().viewport());
        }
        return control;
    };
    const std::vector<Case> cases{
        {"another window", tabAndWheel, [&] { visitAnotherWindow(); }},
        {"a dialog of the window",
         tabAndWheel,
         [&] {
             QDialog dialog(window->window());
             WindowStyle::styleDialog(&dialog, window->window());
             auto* field = new QLineEdit(&dialog);
             // open() returns at once, unlike exec(), so the test can go on, focus the field and
             // dismiss the dialog itself.
             dialog.open();
             field->setFocus();
             dialog.activateWindow();
             ASSERT_TRUE(test::waitUntil([&] { return dialog.isActiveWindow(); }));
             dialog.reject();
             comeBack();
         }},
        {"the recording consent, cancelled after a click on the switch cut by the page's edge",
         [&]() -> QWidget* {
             tabAndWheel();
             // The click gives the keyboard to the switch, whose lower edge
             // lies 4 points below the viewport, and moves nothing.
             auto* toggle = find<SettingsSwitch>("meetingNotesEnableToggle");
             // This puts the switch's lower edge 4 points past the viewport. With the switch at
             // 700, 24 high, in a viewport of 500, the bar goes to 220 and the edge lies at 724 -
             // 220 = 504.
             bar->setValue(toggle->mapTo(settings().widget(), QPoint(0, 0)).y() - settings().viewport()->height()
                           + toggle->height() - 4);
             QApplication::processEvents();
             return toggle;
         },
         [&] {
             auto* toggle = find<SettingsSwitch>("meetingNotesEnableToggle");
             // The click lands 3 points below the switch's upper edge, in the part that shows,
             // since the lower edge is cut off.
             QTest::mouseClick(toggle, Qt::LeftButton, Qt::NoModifier, QPoint(toggle->width() / 2, 3));
             auto* meetingNotes = find<MeetingNotesSettingsView>("meetingNotesSettingsView");
             QDialog* sheet = meetingNotes->consentSheet();
             ASSERT_NE(sheet, nullptr);
             sheet->activateWindow();
             ASSERT_TRUE(test::waitUntil([&] { return sheet->isActiveWindow(); }));
             sheet->reject();
             comeBack();
         }},
    };
    for (const Case& c : cases) {
        QWidget* control = c.arrange();
        ASSERT_NE(control, nullptr) << c.name;
        // The position is noted after the arrangement has come to rest, so only taking the
        // keyboard away and giving it back lies between the two readings.
        const int scrolled = restingScroll();
        c.away();
        EXPECT_TRUE(test::waitUntil([&] { return control->hasFocus(); })) << c.name;
        EXPECT_EQ(restingScroll(), scrolled) << c.name;
    }
    // Cancelling the consent must leave meeting notes off, although the switch was clicked.
    EXPECT_FALSE(controller->meetings().preferences().isEnabled());
}

TEST_F(SettingsViewTest, AScreenReadersMoveWhileAnotherWindowIsActiveIsServedOnceAndTheClickBringingLirvaBackLands)
{
    makeController();
    openSettingsToScroll();
    QScrollBar* bar = settings().verticalScrollBar();
    QWidget* viewport = settings().viewport();
    auto* preset = find<QSpinBox>("settingsFocusPreset1Stepper");
    auto* animations = find<SettingsSwitch>("settingsAnimationsToggle");
    QLabel* note = nullptr;
    // The note is found by the start of its text, so rewording that label means changing this
    // search and the same one further down.
    for (QLabel* label : settings().findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("The desktop's animation setting"))) {
            note = label;
        }
    }
    ASSERT_NE(note, nullptr);

    struct Case {
        const char* name;
        /// What the click that brings Lirva back lands on.
        QWidget* target;
    };
    for (const Case& c : {Case{"a text", note}, Case{"a switch", animations}}) {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); })) << c.name;
        bar->setValue(bar->maximum());
        restingScroll();
        // The stepper has to be out of sight first, or showing it would need no scroll and prove
        // nothing.
        ASSERT_FALSE(showsWhole(preset)) << c.name;

        // A screen reader moves the window's keyboard onto "Preset 1", out
        // of sight: the page shows it.
        QAccessible::queryAccessibleInterface(preset)->actionInterface()->doAction(
            QAccessibleActionInterface::setFocusAction());
        // The main window is inactive here, so hasFocus() would be false; what the window
        // remembers as its focus is checked in its place.
        ASSERT_EQ(window->window()->focusWidget(), preset) << c.name;
        restingScroll();
        EXPECT_TRUE(showsWhole(preset)) << c.name;

        // The wheel takes the page down; a click on what shows there brings
        // Lirva back and lands on it.
        for (int notch = 0; notch < 12 && bar->value() < bar->maximum(); ++notch) {
            turnWheelDown(viewport);
        }
        const int scrolled = restingScroll();
        ASSERT_TRUE(showsWhole(c.target)) << c.name;
        // The point is noted before the window comes back. Finding the same widget there
        // afterwards shows that nothing slid away under the pointer between aiming and clicking.
        const QPoint point = c.target->mapTo(viewport, c.target->rect().center());
        other.close();
        comeBack();
        EXPECT_EQ(restingScroll(), scrolled) << c.name;
        EXPECT_EQ(viewport->childAt(point), c.target) << c.name;
        const bool animated = controller->preferences().animationsEnabled();
        QTest::mouseClick(c.target, Qt::LeftButton);
        EXPECT_EQ(restingScroll(), scrolled) << c.name;
        // A click on the switch flips the setting once and a click on the text leaves it alone. A
        // click used up by the window's return, or one counted twice, would leave the switch at
        // its old value.
        EXPECT_EQ(controller->preferences().animationsEnabled(), c.target == animations ? !animated : animated)
            << c.name;
    }
}

TEST_F(SettingsViewTest, TheMeetingNotesGroupStaysOnTopWhileAGroupAboveChangesHeightAfterTheRequest)
{
    useMeetingEngine();
    makeController();
    openSettingsToScroll();
    requestMeetingNotesSettings(*controller);
    ASSERT_EQ(restingPlace(), "group on top, keyboard on its first control");

    // The Focus group above gains its custom duration row, then loses it.
    auto* customRow = find<QSpinBox>("settingsDefaultCustomMinutesStepper");
    for (const qint64 minutes : {37, 25}) {
        // The distance from the viewport plus the scroll value is the group's place in the
        // content, which does not depend on scrolling and so changes only when something above
        // changes its height.
        const int before = meetingNotesTop() + settings().verticalScrollBar()->value();
        controller->setDefaultFocusMinutes(minutes);
        EXPECT_EQ(restingPlace(), "group on top, keyboard on its first control") << minutes;
        // This guards the test itself: if the group above kept its height, staying on top would be
        // no achievement. The change to 37 adds the custom row and the change to 25 removes it.
        EXPECT_NE(meetingNotesTop() + settings().verticalScrollBar()->value(), before)
            << minutes << ": the group above kept its height";
        EXPECT_EQ(customRow->isVisibleTo(&settings()), minutes == 37);
    }

    // Once the reader has scrolled, a change above moves the page no more.
    turnWheelDown(settings().viewport());
    // The loop left the default at 25, so setting 37 adds the row above once more. After the
    // reader's own scroll the bar must keep its value, even though the group itself moves down.
    const int scrolled = restingScroll();
    controller->setDefaultFocusMinutes(37);
    EXPECT_EQ(restingScroll(), scrolled);
}

TEST_F(SettingsViewTest, TheKeyboardBringsASwitchInWithTheTextUnderItThatExplainsIt)
{
    makeController();
    openSettingsToScroll();
    QScrollBar* bar = settings().verticalScrollBar();
    QWidget* viewport = settings().viewport();
    const QList<QWidget*> stops =
        test::tabStops(content().findChildren<SidebarItem*>().back(), content().page(MainWindowDestination::settings));
    QLabel* animationNote = nullptr;
    for (QLabel* label : settings().findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("The desktop's animation setting"))) {
            animationNote = label;
        }
    }
    ASSERT_NE(animationNote, nullptr);
    // What of the control, its row, the text that explains it and its
    // group's title fails to show once the page has settled.
    const auto cut = [&](QWidget* control, QWidget* caption) {
        restingScroll();
        SettingsSection* group = nullptr;
        const QRect row = rowOf(&settings(), control, &group);
        const auto inView = [viewport](const QWidget* widget) {
            return QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        };
        QStringList missing;
        // Four parts are checked apart, and each one cut off is named with its position. The group
        // is used without a test for null, so only controls inside a section may be passed in.
        for (const auto& [name, part] : {std::pair{"the control", inView(control)}, std::pair{"its row", row},
                                         std::pair{"the text", inView(caption)},
                                         std::pair{"the title", inView(group->titleLabel())}}) {
            if (!viewport->rect().contains(part)) {
                missing << QStringLiteral("%1 (%2..%3)").arg(QLatin1String(name)).arg(part.top()).arg(part.bottom());
            }
        }
        return missing.join(QStringLiteral(", ")).toStdString();
    };

    const struct {
        const char* control;
        QWidget* caption;
    } cases[] = {{"settingsCompletionNotificationToggle", find("settingsCompletionNotificationStatus")},
                 {"settingsAnimationsToggle", animationNote}};
    for (const auto& c : cases) {
        QWidget* control = find(c.control);
        const qsizetype at = stops.indexOf(control);
        // The control needs a neighbour on both sides for the Tab and Shift+Tab steps; an index of
        // -1, for a control that is no stop, fails here as well.
        ASSERT_GT(at, 0) << c.control;
        ASSERT_LT(at, stops.size() - 1) << c.control;

        // Tab from the control before it, which the page shows first.
        bar->setValue(0);
        // The page first settles on the neighbour, so the scroll judged afterwards is the one made
        // by the single key press and not a leftover of this focus change.
        stops[at - 1]->setFocus(Qt::TabFocusReason);
        restingScroll();
        QTest::keyClick(stops[at - 1], Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus()) << c.control;
        EXPECT_EQ(cut(control, c.caption), "") << c.control << ", by Tab";

        // Shift+Tab from the control after it.
        bar->setValue(bar->maximum());
        stops[at + 1]->setFocus(Qt::TabFocusReason);
        restingScroll();
        QTest::keyClick(stops[at + 1], Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(control->hasFocus()) << c.control;
        EXPECT_EQ(cut(control, c.caption), "") << c.control << ", by Shift+Tab";

        // A screen reader moving the keyboard there from the page's top.
        stops.front()->setFocus(Qt::TabFocusReason);
        // The focus goes to the first stop before the page is scrolled to the top, so the request
        // below is a true change of focus and starts far from the control.
        bar->setValue(0);
        restingScroll();
        QAccessible::queryAccessibleInterface(control)->actionInterface()->doAction(
            QAccessibleActionInterface::setFocusAction());
        ASSERT_TRUE(control->hasFocus()) << c.control;
        EXPECT_EQ(cut(control, c.caption), "") << c.control << ", by assistive technology";
    }
}

TEST_F(SettingsViewTest, AClickOnAHalfHiddenControlGivesItTheKeyboardWhereItIsAndTabGoesOnFromIt)
{
    useMeetingEngine();
    makeController();
    controller->meetings().preferences().setEnabled(true);
    openSettingsToScroll();
    QScrollBar* bar = settings().verticalScrollBar();
    QWidget* viewport = settings().viewport();
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();
    const QList<QWidget*> stops = test::tabStops(lastRow, content().page(MainWindowDestination::settings));

    for (const char* name : {"meetingNotesCallAppus.zoom.xosToggle", "meetingNotesAutoStopToggle"}) {
        auto* control = find<QAbstractButton>(name);
        const qsizetype at = stops.indexOf(control);
        ASSERT_GE(at, 0) << name;
        ASSERT_LT(at, stops.size() - 1) << name;
        const bool checked = control->isChecked();
        // The keyboard came onto the page by Tab, so the window draws rings;
        // the page is scrolled until the control is half hidden under its
        // lower edge.
        lastRow->setFocus(Qt::TabFocusReason);
        QTest::keyClick(lastRow, Qt::Key_Tab);
        // Half of the control ends up below the edge. At 900 in the content, 24 high, in a
        // viewport of 500, the bar goes to 412, and the control then spans 488 to 512.
        bar->setValue(control->mapTo(settings().widget(), QPoint(0, 0)).y() - viewport->height()
                      + control->height() / 2);
        const int placed = restingScroll();
        const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
        // Confirms that the control is partly in view: fully shown, it would give no reason to
        // scroll, and fully hidden, it could not be clicked.
        ASSERT_TRUE(viewport->rect().intersects(shown) && !viewport->rect().contains(shown)) << name;

        // The click is 2 points below the upper edge, which is the half that shows.
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(control->width() / 4, 2));
        EXPECT_NE(control->isChecked(), checked) << name;
        EXPECT_TRUE(control->hasFocus()) << name;
        // The ring belongs to the keyboard. It was on after the Tab, so the click has to turn it
        // off although the control now has the focus.
        EXPECT_FALSE(WindowStyle::showsFocusRing(control)) << name;
        EXPECT_EQ(restingScroll(), placed) << name << ": a click needs no scroll";

        // Tab goes on from the control clicked, down the page.
        QTest::keyClick(control, Qt::Key_Tab);
        // The tab order must continue from the control clicked and not from where the keyboard was
        // before. As the next stop lies further down, the page may only stay or move down.
        EXPECT_EQ(window->window()->focusWidget(), stops[at + 1]) << name;
        EXPECT_GE(restingScroll(), placed) << name;
    }
}

TEST_F(SettingsViewTest, GoingDownByTabTheTextUnderAControlKeepsRoomBelowItAndItsCardShowsToItsEnd)
{
    makeController();
    openSettingsToScroll();
    QScrollBar* bar = settings().verticalScrollBar();
    QWidget* viewport = settings().viewport();
    const QStringList explained{QStringLiteral("settingsPreferredMediaSourcePicker"),
                                QStringLiteral("settingsCompletionNotificationToggle"),
                                QStringLiteral("settingsAnimationsToggle")};
    // What is cut below the control once the page has settled: the room
    // under the lowest text of its card, 6 points as under a control, or
    // the card's end.
    const auto cutBelow = [&](QWidget* control) {
        restingScroll();
        SettingsSection* group = nullptr;
        rowOf(&settings(), control, &group);
        QWidget* card = group->card();
        int textBottom = 0;
        for (QLabel* text : card->findChildren<QLabel*>()) {
            // Hidden texts are left out, since their old or unset position says nothing about what
            // the reader sees.
            if (text->isVisible()) {
                textBottom = std::max(textBottom, text->mapTo(viewport, QPoint(0, text->height())).y());
            }
        }
        const int cardBottom = card->mapTo(viewport, QPoint(0, card->height())).y();
        QStringList cut;
        // In a viewport of 500 a text ending at 496 leaves 4 points and is reported, while one
        // ending at 494 leaves exactly 6 and passes.
        if (viewport->height() - textBottom < 6) {
            cut << QStringLiteral("the text ends %1 above the edge").arg(viewport->height() - textBottom);
        }
        if (cardBottom > viewport->height()) {
            cut << QStringLiteral("the card ends %1 below the edge").arg(cardBottom - viewport->height());
        }
        return cut.join(QStringLiteral(", ")).toStdString();
    };

    // Tab from the sidebar onto the page at its top, then down through
    // every control.
    bar->setValue(0);
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();
    lastRow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(lastRow, Qt::Key_Tab);
    QWidget* focused = window->window()->focusWidget();
    QStringList reached;
    // The walk ends when the focus leaves the page; the limit of 40 steps stops it should the
    // focus never leave.
    for (int step = 0; step < 40 && focused && settings().isAncestorOf(focused); ++step) {
        restingScroll();
        if (explained.contains(focused->objectName())) {
            reached << focused->objectName();
            EXPECT_EQ(cutBelow(focused), "") << focused->objectName().toStdString();
        }
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = window->window()->focusWidget();
    }
    // Comparing the lists proves that all the explained controls were really reached, once each
    // and in this order, so none of the checks above was silently left out.
    EXPECT_EQ(reached, explained);
}

TEST_F(SettingsViewTest, EachNewRequestOfAScreenReaderShowsTheControlWithTheKeyboardAndTheWindowsReturnMovesNothing)
{
    makeController();
    openSettingsToScroll();
    QScrollBar* bar = settings().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // The same action a screen reader uses to move the keyboard. It serves both as a way to arrive
    // at a control and as the repeated request.
    const auto request = [](QWidget* control) {
        QAccessible::queryAccessibleInterface(control)->actionInterface()->doAction(
            QAccessibleActionInterface::setFocusAction());
    };

    struct Case {
        const char* name;
        const char* control;
        /// Puts the keyboard on the control.
        std::function<void(QWidget*)> arrive;
    };
    const std::vector<Case> cases{
        {"a stepper reached by Tab", "settingsFocusPreset1Stepper",
         [](QWidget* control) { control->setFocus(Qt::TabFocusReason); }},
        {"a switch clicked", "settingsAnimationsToggle",
         [this](QWidget* control) {
             // The switch is brought into view first, because a click on a spot outside the
             // viewport would not reach it.
             settings().ensureWidgetVisible(control);
             QTest::mouseClick(control, Qt::LeftButton);
         }},
        {"a picker a screen reader put the keyboard on", "settingsDefaultDurationPicker", request},
        {"a button a screen reader put the keyboard on", "settingsHideLirvaButton", request},
    };
    for (const Case& c : cases) {
        QWidget* control = find(c.control);
        c.arrive(control);
        restingScroll();
        ASSERT_TRUE(control->hasFocus()) << c.name;
        ASSERT_TRUE(showsWhole(control)) << c.name;
        // Tells which end of the page is far from the control. With a maximum of 800, a control at
        // 150 counts as near the top, so the page is moved to 800 to hide it; one at 700 is hidden
        // by moving to 0.
        const bool nearTheTop = control->mapTo(settings().widget(), QPoint(0, 0)).y() < bar->maximum() / 2;
        // The control keeps the focus throughout, so setFocus() on it causes no focus change, and
        // the page has to react to the request itself. The second round shows that this works more
        // than once.
        for (int round = 1; round <= 2; ++round) {
            // The reader scrolls it out of sight; the screen reader asks for
            // the keyboard on it again.
            bar->setValue(nearTheTop ? bar->maximum() : 0);
            restingScroll();
            ASSERT_FALSE(showsWhole(control)) << c.name << ", round " << round;
            request(control);
            restingScroll();
            EXPECT_TRUE(control->hasFocus()) << c.name << ", round " << round;
            EXPECT_TRUE(showsWhole(control)) << c.name << ", round " << round;
        }

        // The window's return only hands the control its keyboard back.
        bar->setValue(nearTheTop ? bar->maximum() : 0);
        // The control is out of sight and still has the focus, as before a request, but this time
        // only the window comes back, and the page must stay where the reader left it.
        const int scrolled = restingScroll();
        visitAnotherWindow();
        EXPECT_TRUE(test::waitUntil([&] { return control->hasFocus(); })) << c.name;
        EXPECT_EQ(restingScroll(), scrolled) << c.name;
    }
}
