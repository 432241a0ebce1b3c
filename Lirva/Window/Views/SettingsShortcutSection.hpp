#pragma once

#include "App/GlobalShortcut.hpp"
#include "Window/Views/SettingsSection.hpp"

class QLabel;

namespace lirva {

class AppController;
class SettingsStatusRow;
class WindowButton;

/// The "Quick Capture Shortcut" group of the Settings page: whether the
/// global hot key is registered and, when it could not be, a retry.
class SettingsShortcutSection : public SettingsSection {
    Q_OBJECT

public:
    explicit SettingsShortcutSection(AppController& appController, QWidget* parent = nullptr);

    static QString statusText(const GlobalShortcutStatus& status);
    /// Registers the hot key again and publishes the outcome.
    void retryShortcut();

private:
    void refresh();

    AppController& m_appController;
    SettingsStatusRow* m_status;
    QLabel* m_note;
    WindowButton* m_retry;
};

}  // namespace lirva
