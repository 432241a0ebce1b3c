#pragma once

#include "App/FocusCompletionNotifying.hpp"
#include "DesktopSettings/DesktopSettingsOpening.hpp"
#include "Window/Views/SettingsSection.hpp"

#include <memory>

namespace lirva {

class AppController;
class SettingsStatusRow;
class SettingsSwitch;
class WindowButton;

/// The "Completion" group of the Settings page: the switch of the
/// focus-completion notification, the permission's state and, while
/// notifications are denied, the way to the desktop's notification settings
/// where it has a program that shows them.
class SettingsCompletionSection : public SettingsSection {
    Q_OBJECT

public:
    explicit SettingsCompletionSection(AppController& appController, QWidget* parent = nullptr);

    /// The status line's text for a permission state.
    static QString statusText(CompletionNotificationState state);
    /// What opens the desktop's notification settings (by default its
    /// settings program, when one is installed).
    void setDesktopSettings(std::shared_ptr<DesktopSettingsOpening> desktopSettings);

private:
    void refresh();

    AppController& m_appController;
    SettingsSwitch* m_toggle;
    SettingsStatusRow* m_status;
    WindowButton* m_openSettings;
    std::shared_ptr<DesktopSettingsOpening> m_desktopSettings;
};

}  // namespace lirva
