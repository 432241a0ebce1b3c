/*
 * Shows one switch and a note, and keeps the switch in step with the stored animation preference.
 * A request from the switch is written to the preferences, and the notch presentation is refreshed
 * after it; the preference's change signal sets the switch, so a change made elsewhere shows here
 * too.
 */
#include "Window/Views/SettingsAppearanceSection.hpp"

#include "App/AppController.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>

namespace lirva {

SettingsAppearanceSection::SettingsAppearanceSection(AppController& appController, QWidget* parent)
    : SettingsSection(QStringLiteral("Appearance and Accessibility"), parent)
    , m_appController(appController)
{
    setObjectName(QStringLiteral("settingsAppearanceSection"));
    m_toggle = new SettingsSwitch(QStringLiteral("Animate panel transitions"), QStringLiteral("settingsAnimationsToggle"),
                                  this);
    connect(m_toggle, &SettingsSwitch::valueRequested, this, [this](bool on) {
        m_appController.preferences().setAnimationsEnabled(on);
        m_appController.refreshNotchPresentation();
    });
    addRow(m_toggle);

    auto* note =
        new QLabel(QStringLiteral("The desktop's animation setting always takes priority over this setting."), this);
    note->setWordWrap(true);
    WindowStyle::apply(note, TextStyle::caption, TextRole::secondary);
    addRow(note);
    WindowStyle::setScrollCaptions(m_toggle, {note});

    AppPreferences& preferences = m_appController.preferences();
    connect(&preferences, &AppPreferences::animationsEnabledChanged, this,
            [this] { m_toggle->setOn(m_appController.preferences().animationsEnabled()); });
    // The signal tells of changes only, so the value stored before this section existed is read
    // once here.
    m_toggle->setOn(preferences.animationsEnabled());
}

}  // namespace lirva
