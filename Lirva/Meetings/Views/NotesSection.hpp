#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace lirva {

class AppController;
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

private:
    void setEditing(bool editing);
    void rebuildReadingView();

    AppController& m_appController;
    std::shared_ptr<Meeting> m_meeting;
    bool m_isEditing = false;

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
