#pragma once

#include <QObject>

#include <memory>

class QAction;
class QSystemTrayIcon;

namespace lirva {

class AppController;
class LirvaMenuBarView;

/// The application's one scene: the tray icon (standing in for the menu-bar
/// extra) with its menu, and the "Settings…" command.
class LirvaApp : public QObject {
    Q_OBJECT

public:
    /// The program's entry: runs the application and returns its exit status.
    static int main(int argc, char** argv);

    explicit LirvaApp(QObject* parent = nullptr);
    ~LirvaApp() override;

    /// The "Settings…" command (Ctrl+comma): collapse the notch, ask the main
    /// window for its Settings page, and bring it forward.
    static void openSettings(AppController& controller);

    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QAction* settingsAction() const { return m_settingsAction; }

private:
    QSystemTrayIcon* m_statusItem = nullptr;
    std::unique_ptr<LirvaMenuBarView> m_menu;
    QAction* m_settingsAction = nullptr;
};

/// The one process-wide controller, created on first use with every
/// collaborator left to its default and the desktop's own services.
AppController& sharedAppController();

}  // namespace lirva
