#pragma once

#include "Meetings/MeetingNotesContent.hpp"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace lirva {

class ActionItemsSection;
class AppController;
class ConfirmationDialog;
class Meeting;
class MeetingStateBadge;
class NotesSection;
class TranscriptSection;
class WindowButton;

/// One meeting on the Meetings page, shown in place of the list: a back
/// control, the title, state and actions, then the block its state calls for
/// (the recording card, the progress card, or the notes, action items and
/// transcript). It follows the record and the meeting controller as they
/// change, and calls one controller operation per control.
class MeetingDetailView : public QWidget {
    Q_OBJECT

public:
    /// How long "Copied" shows after a copy.
    static constexpr std::chrono::milliseconds defaultConfirmationDuration{1500};

    MeetingDetailView(AppController& appController, std::shared_ptr<Meeting> meeting,
                      std::function<void()> onBack, QWidget* parent = nullptr);
    ~MeetingDetailView() override;

    const std::shared_ptr<Meeting>& meeting() const { return m_meeting; }
    /// "Back to meetings list", the first control: where the keyboard lands.
    WindowButton* backButton() const { return m_backButton; }

    /// The items the action-item section lists: those read back from the
    /// edited notes when there are any (even none), else the generated ones.
    static std::vector<MeetingActionItem> actionItems(const Meeting& meeting);

    bool didCopyMarkdown() const { return m_didCopyMarkdown; }
    /// How long "Copied" and "Added" show.
    void setConfirmationDuration(std::chrono::milliseconds duration);

    /// The delete confirmation while it is shown.
    ConfirmationDialog* deleteConfirmation() const;
    bool isConfirmingDelete() const { return deleteConfirmation() != nullptr; }

    /// The sections; none until the meeting first needs them.
    NotesSection* notesSection() const { return m_notes; }
    ActionItemsSection* actionItemsSection() const { return m_actionItems; }
    TranscriptSection* transcriptSection() const { return m_transcript; }

    void copyAsMarkdown();
    /// Asks before deleting the meeting.
    void confirmDelete();

    /// Reads the record and the controller again.
    void refresh();

    /// Before the detail is left: asks about notes typed and not saved (see
    /// NotesSection::asksBeforeLeaving); false when nothing needs asking.
    bool asksBeforeLeaving(std::function<void()> leave);

private:
    QWidget* makeHeader();
    QWidget* makeRecordingCard();
    QWidget* makeProcessingCard();
    void makeSections();
    void updateTitle();
    void updateErrorMessage();
    void setDidCopyMarkdown(bool copied);

    AppController& m_appController;
    std::shared_ptr<Meeting> m_meeting;
    std::function<void()> m_onBack;
    bool m_didCopyMarkdown = false;
    std::chrono::milliseconds m_confirmationDuration = defaultConfirmationDuration;
    QPointer<ConfirmationDialog> m_deleteConfirmation;

    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_column = nullptr;
    WindowButton* m_backButton = nullptr;
    QLineEdit* m_titleField = nullptr;
    MeetingStateBadge* m_badge = nullptr;
    QLabel* m_failureReason = nullptr;
    WindowButton* m_copyButton = nullptr;
    WindowButton* m_notesButton = nullptr;
    WindowButton* m_deleteButton = nullptr;
    QLabel* m_errorMessage = nullptr;
    QWidget* m_recordingCard = nullptr;
    QLabel* m_recordingNotice = nullptr;
    QWidget* m_processingCard = nullptr;
    QLabel* m_processingText = nullptr;
    QWidget* m_sections = nullptr;
    NotesSection* m_notes = nullptr;
    ActionItemsSection* m_actionItems = nullptr;
    TranscriptSection* m_transcript = nullptr;
    /// What the transcript was last drawn from.
    bool m_hasShownTranscript = false;
    QByteArray m_shownSegments;
    QByteArray m_shownJots;
};

}  // namespace lirva
