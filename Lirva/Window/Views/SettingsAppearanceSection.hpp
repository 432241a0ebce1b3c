#pragma once

#include "Window/Views/SettingsSection.hpp"

namespace lirva {

class AppController;
class SettingsSwitch;

/// The "Appearance and Accessibility" group of the Settings page: whether
/// the notch animates its changes.
class SettingsAppearanceSection : public SettingsSection {
    Q_OBJECT

public:
    explicit SettingsAppearanceSection(AppController& appController, QWidget* parent = nullptr);

private:
    AppController& m_appController;
    SettingsSwitch* m_toggle;
};

}  // namespace lirva
