#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace lirva {

class AppController;
class ConfirmationDialog;
class Meeting;
class WindowButton;

/// The notes of a finished meeting: the user's edited notes, else the
/// generated notes, else the jots, else a placeholder line; and an editor
/// that stores the user's own Markdown in their place. The only piece of the
/// detail that writes the record; it saves through the meeting controller.
class NotesSection : public QWidget {
    Q_OBJECT

public:
    NotesSection(AppController& appController, std::shared_ptr<Meeting> meeting, QWidget* parent = nullptr);

    bool isEditing() const { return m_isEditing; }
    /// The editor's text.
    QString draft() const;

    /// The text the editor opens with: the edited notes (an empty text
    /// included), else the generated notes as Markdown, else the jots under
    /// "## My Notes", else nothing.
    static QString currentMarkdown(const Meeting& meeting);

    /// Reads the record again; the editor and its text stay as they are.
    void refresh();

    /// "Edit" opens the editor on the current notes; "Cancel" closes it
    /// without storing anything.
    void toggleEditing();
    /// Stores the editor's text as typed. The editor closes once the save
    /// went through; after a failed save it stays open with the text.
    void saveEditedNotes();
    /// Drops the edited notes, so the generated notes show again.
    void revertToGenerated();

    /// The editor is open on a text other than the notes it would open with.
    bool hasUnsavedChanges() const;
    /// Every way out of the detail but the editor's own buttons comes here
    /// first, so that typed notes are never dropped unasked. With unsaved
    /// changes it asks whether to save them, discard them or keep editing,
    /// and returns true: `leave` runs once they are saved or discarded, and
    /// not at all when the user keeps editing or the save fails. A later
    /// call while the question shows replaces the way out it waits to take.
    /// Without unsaved changes it returns false and runs nothing.
    bool asksBeforeLeaving(std::function<void()> leave);
    /// The question while it is shown.
    ConfirmationDialog* leaveConfirmation() const;

private:
    void setEditing(bool editing);
    void rebuildReadingView();

    AppController& m_appController;
    std::shared_ptr<Meeting> m_meeting;
    bool m_isEditing = false;
    QPointer<ConfirmationDialog> m_leaveConfirmation;
    std::function<void()> m_pendingLeave;

    WindowButton* m_editButton = nullptr;
    QWidget* m_editor = nullptr;
    QPlainTextEdit* m_editorText = nullptr;
    WindowButton* m_saveButton = nullptr;
    WindowButton* m_revertButton = nullptr;
    QWidget* m_reading = nullptr;
    QVBoxLayout* m_readingLayout = nullptr;
    /// What the reading view was last built from: edited notes, notes, jots.
    bool m_hasReadingView = false;
    std::optional<QString> m_shownEdited;
    std::optional<QByteArray> m_shownNotes;
    QByteArray m_shownJots;
};

}  // namespace lirva
