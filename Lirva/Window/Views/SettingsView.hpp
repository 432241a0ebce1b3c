#pragma once

#include <QPointer>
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

    /// Scrolls the meeting-notes group to the top and puts the keyboard on
    /// its first control, then sets the request back to 0. The group stays
    /// on top as the page settles, until the reader scrolls or moves the
    /// keyboard on.
    void scrollToMeetingNotesSettings();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollSectionToTop();
    void keepMeetingNotesOnTopWhileUntouched();
    void holdMeetingNotesOnTop();

    AppController& m_appController;
    QVBoxLayout* m_column;
    SettingsSection* m_meetingNotesSection = nullptr;
    /// Where the keyboard went when the meeting-notes group was asked for.
    QPointer<QWidget> m_meetingNotesLanding;
    /// The meeting-notes group was asked for and the reader has not moved
    /// the page or the keyboard since.
    bool m_holdsMeetingNotesOnTop = false;
    WindowButton* m_hideButton;
};

}  // namespace lirva
