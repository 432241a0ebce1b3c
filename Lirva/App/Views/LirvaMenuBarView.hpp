#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

class QAction;

namespace lirva {

class AppController;

/// The tray icon's menu: reaches every feature without the notch panel. Its
/// titles follow the focus timer, the inbox and the meeting recording.
class LirvaMenuBarView : public QMenu {
    Q_OBJECT

public:
    explicit LirvaMenuBarView(AppController& appController, QWidget* parent = nullptr);

    /// Brings every title, enabled state and visibility up to date.
    void refresh();

    /// Becomes the menu of `statusItem`: a right click opens it through the
    /// tray, and a left click opens it too, at the pointer, as a menu-bar
    /// item does.
    void attach(QSystemTrayIcon* statusItem);

    QAction* showAction() const { return m_show; }
    QAction* focusAction() const { return m_focus; }
    QAction* captureAction() const { return m_capture; }
    QAction* inboxAction() const { return m_inbox; }
    QAction* meetingAction() const { return m_meeting; }
    QAction* meetingsAction() const { return m_meetings; }
    QAction* settingsAction() const { return m_settings; }
    QAction* hideAction() const { return m_hide; }
    QAction* quitAction() const { return m_quit; }

private:
    void performFocusAction();
    void performMeetingAction();

    AppController& m_appController;
    QAction* m_show;
    QAction* m_focus;
    QAction* m_capture;
    QAction* m_inbox;
    QAction* m_meetingsSeparatorAbove;
    QAction* m_meeting;
    QAction* m_meetings;
    QAction* m_meetingsSeparatorBelow;
    QAction* m_settings;
    QAction* m_hide;
    QAction* m_quit;
};

}  // namespace lirva
