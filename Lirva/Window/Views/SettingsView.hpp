#pragma once

#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace lirva {

class AppController;
class SettingsSaveNotice;
class SettingsSection;
class WindowButton;

/// The Settings page's content: one scrolling column of titled groups, in
/// this order: Previous installation (while no import has finished, as read
/// when the page is made), Focus, Music, Meeting Notes (only where the meeting feature
/// exists), Completion, Appearance and Accessibility, Quick Capture
/// Shortcut, then the "Hide Lirva" button. It also serves the requests to
/// show the meeting-notes settings, each time it comes on screen and when a
/// request arrives while it is shown.
///
/// While the settings cannot be saved, the notice that says so stands below
/// the scrolled column, in sight however far the page is scrolled. The
/// scrolled part ends above it, so no control is ever hidden under it, and
/// neither its coming nor its going moves a control: the column stays where
/// it was scrolled to.
class SettingsView : public QScrollArea {
    Q_OBJECT

public:
    explicit SettingsView(AppController& appController, QWidget* parent = nullptr);

    /// The groups, top to bottom.
    QList<SettingsSection*> sections() const;
    /// The "Meeting Notes" group; none without the meeting feature.
    SettingsSection* meetingNotesSection() const { return m_meetingNotesSection; }
    WindowButton* hideButton() const { return m_hideButton; }
    SettingsSaveNotice* saveNotice() const { return m_saveNotice; }

    /// Scrolls the meeting-notes group to the top and puts the keyboard on
    /// its first control, then sets the request back to 0. The group stays
    /// on top as the page settles, until the reader scrolls or moves the
    /// keyboard on.
    void scrollToMeetingNotesSettings();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Gives the save notice its strip below the scrolled part, or takes it
    /// away, as the notice shows, hides or changes its height.
    void placeSaveNotice();
    /// The room wanted below the column's last control so that the column
    /// can stay where it is scrolled to with a scrolled part this tall.
    int roomToStayWith(int viewportHeight) const;
    /// Sets the room kept below the column's last control, and has the
    /// scroll range follow at once.
    void keepRoomBelow(int room);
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
    SettingsSaveNotice* m_saveNotice;
    /// The height of the strip the notice stands in; 0 while it is hidden.
    int m_noticeStrip = 0;
    /// Room kept below the column's last control, beyond its own margin,
    /// after the scrolled part grew: the column stays where it was, and the
    /// room goes as the reader scrolls up.
    int m_roomBelow = 0;
};

}  // namespace lirva
