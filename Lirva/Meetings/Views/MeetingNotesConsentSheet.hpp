#pragma once

#include <QDialog>

namespace lirva {

class WindowButton;

/// Asked once before meeting notes are first turned on: the reminder that
/// recording others may need their consent and how the audio is handled.
/// "Continue" accepts the sheet, "Cancel" rejects it.
class MeetingNotesConsentSheet : public QDialog {
    Q_OBJECT

public:
    explicit MeetingNotesConsentSheet(QWidget* parent = nullptr);

    WindowButton* cancelButton() const { return m_cancel; }
    WindowButton* continueButton() const { return m_continue; }

    static constexpr int sheetWidth = 380;

private:
    WindowButton* m_cancel;
    WindowButton* m_continue;
};

}  // namespace lirva
