#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace lirva {

class AppController;
class SettingsSection;
class WindowButton;

/// The Settings page's content: one scrolling column of titled groups, in
/// this order: Previous installation (while no import has finished, as read
/// when the page is made), Focus, Music, Meeting Notes (only where the meeting feature
/// exists), Completion, Appearance and Accessibility, Quick Capture
/// Shortcut, then the "Hide Lirva" button. It also serves the requests to
/// show the meeting-notes settings, each time it comes on screen and when a
/// request arrives while it is shown.
class SettingsView : public QScrollArea {
    Q_OBJECT

public:
    explicit SettingsView(AppController& appController, QWidget* parent = nullptr);

    /// The groups, top to bottom.
    QList<SettingsSection*> sections() const;
    /// The "Meeting Notes" group; none without the meeting feature.
    SettingsSection* meetingNotesSection() const { return m_meetingNotesSection; }
    WindowButton* hideButton() const { return m_hideButton; }

    /// Scrolls the meeting-notes group to the top, then sets the request
    /// back to 0.
    void scrollToMeetingNotesSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scrollSectionToTop();

    AppController& m_appController;
    QVBoxLayout* m_column;
    SettingsSection* m_meetingNotesSection = nullptr;
    WindowButton* m_hideButton;
};

}  // namespace lirva
