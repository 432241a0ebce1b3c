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
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsCompletionSection.hpp"
#include "Window/Views/SettingsSection.hpp"
#include "Window/Views/SettingsStatusRow.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/WindowButton.hpp"
#include "WindowFixture.hpp"
#include "XvfbServer.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace lirva;

namespace {

class SettingsViewTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// The controller gets a meeting controller over fake services.
    void useMeetingEngine()
    {
        makeMeetings = test::meetingsOverFakeServices(*this, services);
    }

    /// Shows the window on the Settings page.
    void openSettings()
    {
        makeWindow();
        showWindow();
        content().setSelectedDestination(MainWindowDestination::settings);
        QApplication::processEvents();
    }

    SettingsView& settings() const
    {
        return *static_cast<MainWindowSettingsPage*>(content().page(MainWindowDestination::settings))->settingsView();
    }
    template <class T = QWidget>
    T* find(const char* name) const
    {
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
    bool customStepperShown() const { return find<QSpinBox>("settingsDefaultCustomMinutesStepper")->isVisible(); }
    QComboBox* picker() const { return find<QComboBox>("settingsDefaultDurationPicker"); }
    void choose(const QString& text) const
    {
        const int index = picker()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker()->setCurrentIndex(index);
        emit picker()->activated(index);
        QApplication::processEvents();
    }
    QList<qint64> chipValues() const
    {
        QList<qint64> values;
        for (const char* name : {"settingsFocusPreset1Stepper", "settingsFocusPreset2Stepper", "settingsFocusPreset3Stepper"}) {
            values << find<QSpinBox>(name)->value();
        }
        return values;
    }
    /// Where the meeting-notes group stands in the scrolled page.
    int meetingNotesTop() const
    {
        return settings().meetingNotesSection()->mapTo(settings().viewport(), QPoint(0, 0)).y();
    }

    test::FakeMeetingServices services;
};

TEST_F(SettingsViewTest, TheGroupsComeInOrderWithMeetingNotesOnlyWithAnEngineAndHideLast)
{
    openSettings();
    EXPECT_EQ(sectionTitles(),
              (QStringList{"Previous installation", "Focus", "Music", "Completion", "Appearance and Accessibility",
                           "Quick Capture Shortcut"}));
    EXPECT_EQ(settings().meetingNotesSection(), nullptr);
    auto* hide = find<WindowButton>("settingsHideLirvaButton");
    EXPECT_EQ(hide->text(), "Hide Lirva");
    EXPECT_EQ(hide->accessibleDescription(),
              "Hides app windows and the panel while keeping the current timer running");
    EXPECT_GT(hide->mapTo(settings().widget(), QPoint()).y(),
              settings().sections().back()->mapTo(settings().widget(), QPoint()).y());
}

TEST_F(SettingsViewTest, WithAnEngineMeetingNotesFollowsMusic)
{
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
    EXPECT_EQ(controller->meetingNotesSettingsRequest(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return meetingNotesTop() == 0; })) << meetingNotesTop();

    // Again while the page shows.
    settings().verticalScrollBar()->setValue(0);
    ASSERT_GT(meetingNotesTop(), 0);
    controller->setMeetingNotesSettingsRequest(1);
    EXPECT_EQ(controller->meetingNotesSettingsRequest(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return meetingNotesTop() == 0; }));
}

TEST_F(SettingsViewTest, WithoutAnEngineARequestScrollsNothingAndIsStillServed)
{
    openSettings();
    content().setSelectedDestination(MainWindowDestination::focus);
    requestMeetingNotesSettings(*controller);
    test::spin(10);
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::settings);
    EXPECT_EQ(controller->meetingNotesSettingsRequest(), 0);
    EXPECT_EQ(settings().verticalScrollBar()->value(), 0);
}

TEST_F(SettingsViewTest, CustomTakesTheFirstCandidateThatIsNoPreset)
{
    struct Case {
        QList<qint64> presets;
        qint64 defaultMinutes;
        qint64 afterCustom;
    };
    const Case cases[] = {
        {{25, 50, 90}, 50, 30},
        {{30, 35, 90}, 35, 40},
        // Already custom: nothing is written.
        {{25, 50, 90}, 42, 42},
    };
    makeController();
    openSettings();
    for (const Case& row : cases) {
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
    choose(QStringLiteral("90 minutes"));
    EXPECT_EQ(controller->preferences().defaultFocusMinutes(), 90);
    EXPECT_FALSE(customStepperShown());
}

TEST_F(SettingsViewTest, SteppingTheCustomDefaultOntoAPresetSelectsItAndEveryStepperStopsAtItsBounds)
{
    makeController();
    controller->setDefaultFocusMinutes(49);
    openSettings();
    auto* custom = find<QSpinBox>("settingsDefaultCustomMinutesStepper");
    ASSERT_TRUE(custom->isVisible());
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
    for (const auto& [answer, text] : answers) {
        notifier->authorization = answer;
        // The answer comes one turn of the event loop later.
        toggle->click();
        EXPECT_TRUE(toggle->isOn());
        EXPECT_EQ(status->text(), "Checking notification permission…");
        EXPECT_TRUE(status->isBusy());
        ASSERT_TRUE(test::waitUntil([&] { return controller->completionNotificationState() == answer; }));
        EXPECT_EQ(status->text(), text);
        EXPECT_FALSE(status->isBusy());
        EXPECT_EQ(find("settingsOpenNotificationSettingsButton")->isVisible(),
                  answer == CompletionNotificationState::denied);
        if (answer == CompletionNotificationState::denied) {
            test::click(find<WindowButton>("settingsOpenNotificationSettingsButton"));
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
    controller->start();
    openSettings();
    auto* toggle = find<SettingsSwitch>("settingsAnimationsToggle");
    EXPECT_TRUE(toggle->isOn());
    ASSERT_FALSE(panels.empty());
    const std::size_t presented = panels.back()->presented.size();
    test::click(toggle);
    EXPECT_FALSE(toggle->isOn());
    // Written through to the file.
    const DefaultsStore stored(folders.preferencesFile());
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
    hiddenCalls.clear();
    test::click(find<WindowButton>("settingsHideLirvaButton"));
    EXPECT_TRUE(controller->isLirvaHidden());
    EXPECT_EQ(workspace->hides, 1);
    EXPECT_EQ(hiddenCalls, std::vector<bool>{true});
    EXPECT_EQ(controller->focusTimer().state(), TimerState::running);
}

TEST_F(SettingsViewTest, AShortcutHeldByAnotherClientCanBeRetriedOnceItIsFree)
{
    test::XvfbServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no X server: " << server.errorString().toStdString();
    }
    auto other = std::make_unique<X11HotKeyGrab>(server.displayName());
    ASSERT_EQ(other->installHandler([] {}), 0);
    ASSERT_EQ(other->registerHotKey(), 0);

    makeHotKeyBackend = [&server] { return std::make_unique<X11HotKeyGrab>(server.displayName()); };
    makeController();
    openSettings();
    auto* status = find<SettingsStatusRow>("settingsShortcutStatus");
    EXPECT_EQ(status->text(), "Checking the Quick Capture shortcut…");
    EXPECT_TRUE(status->isBusy());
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
    EXPECT_TRUE(controller->shortcutStatus().isUnavailable());
    EXPECT_TRUE(retry->isVisible());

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
    const QPoint global = control->mapToGlobal(control->rect().center());
    for (QWidget* receiver = control; receiver; receiver = receiver->parentWidget()) {
        const QPointF local = receiver->mapFromGlobal(global);
        QWheelEvent wheel(local, QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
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
    content().window()->resize(760, 420);
    QApplication::processEvents();
    QScrollBar* scroll = settings().verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);

    for (const char* name : {"settingsFocusPreset1Stepper", "settingsDefaultDurationPicker"}) {
        QWidget* control = find(name);
        scroll->setValue(0);
        settings().ensureWidgetVisible(control);
        const int top = scroll->value();
        turnWheelDown(control);
        EXPECT_GT(scroll->value(), top) << name;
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
    EXPECT_EQ(controller->preferences().focusPresetMinutes().at(0), 24);
    EXPECT_EQ(settings().verticalScrollBar()->value(), top);
}

TEST_F(SettingsViewTest, AssistiveTechnologyDrivesTheSwitchStepperAndPickerLikeThePointer)
{
    makeController();
    controller->preferences().setFocusPresetMinutes({25, 50, 90});
    controller->setDefaultFocusMinutes(25);
    openSettings();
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
    controller->preferences().setFocusPresetMinutes({30, 50, AppPreferences::maximumFocusMinutes});
    controller->setDefaultFocusMinutes(33);
    openSettings();
    const auto presets = [this] { return controller->preferences().focusPresetMinutes(); };
    const auto defaultMinutes = [this] { return QList<qint64>{controller->preferences().defaultFocusMinutes()}; };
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
        EXPECT_EQ(text->text(0, text->characterCount()).toLongLong(), element->valueInterface()->currentValue())
            << stepper.identifier;
    }

    // Text typed through assistive technology counts like typed text.
    QAccessibleInterface* preset = QAccessible::queryAccessibleInterface(find("settingsFocusPreset2Stepper"));
    preset->editableTextInterface()->replaceText(0, preset->textInterface()->characterCount(), QStringLiteral("42"));
    EXPECT_EQ(presets(), (QList<qint64>{30, 42, 1439}));
}

TEST_F(SettingsViewTest, NoTwoControlsReadAlikeAndNoDescriptionRepeatsItsName)
{
    useMeetingEngine();
    makeController();
    controller->meetings().preferences().setEnabled(true);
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
    ASSERT_TRUE(test::waitUntil([this] { return window->window()->isActiveWindow(); }));
    QWidget* page = content().page(MainWindowDestination::settings);
    const auto claimOf = [](QWidget* widget) {
        return test::accessibleTree::describe(QAccessible::queryAccessibleInterface(widget)).toStdString();
    };
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();
    const QList<QWidget*> stops = test::tabStops(lastRow, page);
    ASSERT_FALSE(stops.isEmpty());
    for (QWidget* stop : stops) {
        stop->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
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
    youtubeMusic = std::make_shared<YouTubeMusicController>(
        defaults, 0, std::make_shared<InMemoryBridgeTokenStore>(), configuration);
    makeController();
    openSettings();
    QWidget* page = content().page(MainWindowDestination::settings);
    QWidget* lastRow = content().findChildren<SidebarItem*>().back();
    const QStringList names = test::stopNames(test::tabStops(lastRow, page));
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
        EXPECT_EQ(headings, QList<QString>{section->title()});
    }
}

}  // namespace
