/*
 * Keeps a switch, a status line and a button in step with the completion-notification preference
 * and the permission state. A switch request goes to the app controller; the preference's and the
 * controller's change signals both lead to refresh(), which reads everything anew rather than
 * taking values from the signals. The button opens the desktop's settings through a replaceable
 * opener and shows only while the permission is denied and that opener can open the pane.
 */
#include "Window/Views/SettingsCompletionSection.hpp"

#include "App/AppController.hpp"
#include "DesktopSettings/DesktopSettingsLauncher.hpp"
#include "Window/Views/SettingsStatusRow.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

namespace lirva {

// Each named state returns its own text inside the switch; a value outside them falls through to
// an empty string. There is no default case, so a compiler that warns about unhandled enumerators
// can point out a new state.
QString SettingsCompletionSection::statusText(CompletionNotificationState state)
{
    switch (state) {
    case CompletionNotificationState::disabled:
        return QStringLiteral("Completion notifications are off.");
    case CompletionNotificationState::checking:
        return QStringLiteral("Checking notification permission…");
    case CompletionNotificationState::notDetermined:
        return QStringLiteral("Permission will be requested when notifications are enabled.");
    case CompletionNotificationState::enabled:
        return QStringLiteral("A quiet notification will appear when a focus session completes.");
    case CompletionNotificationState::denied:
        return QStringLiteral("Notifications are turned off in the desktop's settings.");
    case CompletionNotificationState::unavailable:
        return QStringLiteral("Notification settings are temporarily unavailable.");
    }
    return {};
}

SettingsCompletionSection::SettingsCompletionSection(AppController& appController, QWidget* parent)
    : SettingsSection(QStringLiteral("Completion"), parent)
    , m_appController(appController)
    , m_desktopSettings(std::make_shared<DesktopSettingsLauncher>())
{
    setObjectName(QStringLiteral("settingsCompletionSection"));
    m_toggle = new SettingsSwitch(QStringLiteral("Notify when a focus session completes"),
                                  QStringLiteral("settingsCompletionNotificationToggle"), this);
    connect(m_toggle, &SettingsSwitch::valueRequested, this,
            [this](bool on) { m_appController.setCompletionNotificationsEnabled(on); });
    addRow(m_toggle);

    m_status = new SettingsStatusRow(QStringLiteral("settingsCompletionNotificationStatus"), this);
    addRow(m_status);

    m_openSettings = new WindowButton(QStringLiteral("Open Notification Settings"), WindowButton::Kind::bordered, this);
    m_openSettings->setObjectName(QStringLiteral("settingsOpenNotificationSettingsButton"));
    m_openSettings->setControlSize(WindowButton::ControlSize::small);
    // The opener is looked up at the click, so one set later through setDesktopSettings() is the
    // one used.
    connect(m_openSettings, &QAbstractButton::clicked, this,
            [this] { m_desktopSettings->open(DesktopSettingsPane::notifications); });
    addRow(m_openSettings);
    // The status says what the switch and the button are about.
    WindowStyle::setScrollCaptions(m_toggle, {m_status});
    WindowStyle::setScrollCaptions(m_openSettings, {m_status});

    connect(&m_appController.preferences(), &AppPreferences::completionNotificationsEnabledChanged, this,
            &SettingsCompletionSection::refresh);
    connect(&m_appController, &AppController::completionNotificationStateChanged, this,
            &SettingsCompletionSection::refresh);
    // Last, because it writes to all three widgets; it also gives them their first values, before
    // any signal.
    refresh();
}

// Null is ignored, so m_desktopSettings can be used without a check. The refresh is needed because
// the new opener may answer canOpen() differently, which helps decide whether the button shows.
void SettingsCompletionSection::setDesktopSettings(std::shared_ptr<DesktopSettingsOpening> desktopSettings)
{
    if (desktopSettings) {
        m_desktopSettings = std::move(desktopSettings);
        refresh();
    }
}

void SettingsCompletionSection::refresh()
{
    m_toggle->setOn(m_appController.preferences().completionNotificationsEnabled());
    const CompletionNotificationState state = m_appController.completionNotificationState();
    m_status->setStatus(statusText(state), state == CompletionNotificationState::checking);
    // Only where the desktop has a notification settings program to open.
    m_openSettings->setVisible(state == CompletionNotificationState::denied
                               && m_desktopSettings->canOpen(DesktopSettingsPane::notifications));
}

}  // namespace lirva
