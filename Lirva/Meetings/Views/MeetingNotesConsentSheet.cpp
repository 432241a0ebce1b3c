/*
 * Builds the consent dialog's content once, in the constructor: a heading, two paragraphs and a
 * row with two buttons. The sheet stores nothing itself; each button ends in QDialog's reject or
 * accept, so whoever opens it learns the answer from the dialog's signals and records the consent
 * there.
 */
#include "Meetings/Views/MeetingNotesConsentSheet.hpp"

#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lirva {

MeetingNotesConsentSheet::MeetingNotesConsentSheet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("meetingNotesConsentSheet"));
    setAccessibleName(QStringLiteral("Before you record a call"));
    WindowStyle::styleDialog(this, parent);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    // The fixed sheet width makes word wrap turn longer text into more height. Labels are children
    // of the sheet and are deleted with it.
    auto addText = [this, layout](const QString& text, TextStyle style, QFont::Weight weight, TextRole role) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        WindowStyle::apply(label, style, weight, role);
        layout->addWidget(label);
        return label;
    };
    addText(QStringLiteral("Before you record a call"), TextStyle::title3, QFont::DemiBold, TextRole::primary);
    addText(QStringLiteral("Recording other people may require their consent, depending on where you and they are. "
                           "It's your responsibility to tell participants you're recording."),
            TextStyle::body, QFont::Normal, TextRole::primary);
    addText(QStringLiteral("Audio is processed on this computer and deleted right after transcription. "
                           "Lirva never joins or posts in the call."),
            TextStyle::body, QFont::Normal, TextRole::secondary);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new WindowButton(QStringLiteral("Cancel"), WindowButton::Kind::bordered, this);
    m_cancel->setObjectName(QStringLiteral("meetingNotesConsentCancelButton"));
    // Push buttons in a dialog are auto-default, so a focused Cancel would take Return for itself.
    // With this off, Return still goes to the default button while Cancel has focus, and Space
    // presses Cancel. Escape also rejects, through QDialog.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_continue = new WindowButton(QStringLiteral("Continue"), WindowButton::Kind::prominent, this);
    m_continue->setObjectName(QStringLiteral("meetingNotesConsentContinueButton"));
    // Return chooses "Continue".
    m_continue->setDefault(true);
    connect(m_continue, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_continue);
    layout->addLayout(buttons);
}

}  // namespace lirva
