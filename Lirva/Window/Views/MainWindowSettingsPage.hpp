#pragma once

#include <QWidget>

namespace lirva {

class AppController;
class SettingsView;

/// The Settings page of the main window: its header over the settings.
class MainWindowSettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit MainWindowSettingsPage(AppController& appController, QWidget* parent = nullptr);

    SettingsView* settingsView() const { return m_settings; }

private:
    SettingsView* m_settings;
};

}  // namespace lirva
