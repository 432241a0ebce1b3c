/*
 * Lays out a question, a message and a right-aligned row of buttons, and turns the button pressed
 * into the dialog's result: 1 (Accepted) for the action, 0 (Rejected) for the way back and 2 for
 * the preferred choice. The constructor gives Return and the keyboard focus to the way back.
 * addPreferredChoice hands both to a third button at the end of the same row.
 */
#include "Window/Views/ConfirmationDialog.hpp"

#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lirva {

ConfirmationDialog::ConfirmationDialog(const QString& question, const QString& message, const QString& actionTitle,
                                       const QString& cancelTitle, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmationDialog"));
    setAccessibleName(question);
    WindowStyle::styleDialog(this, parent);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(0);
    // Holds the dialog at the size its layout asks for, so it grows by itself when a third button
    // is added. Labels of 372 and side margins of 24 each make it 420 wide, unless the buttons
    // need more.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_question = new QLabel(question, this);
    m_question->setObjectName(QStringLiteral("confirmationQuestion"));
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_question->setFixedWidth(contentWidth);
    WindowStyle::apply(m_question, TextStyle::title3, QFont::DemiBold);
    layout->addWidget(m_question);
    layout->addSpacing(8);

    m_message = new QLabel(message, this);
    m_message->setObjectName(QStringLiteral("confirmationMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFixedWidth(contentWidth);
    WindowStyle::apply(m_message, TextStyle::callout, TextRole::secondary);
    layout->addWidget(m_message);
    layout->addSpacing(22);

    auto* buttons = new QHBoxLayout();
    m_buttons = buttons;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_action = new WindowButton(actionTitle, WindowButton::Kind::bordered, this);
    m_action->setObjectName(QStringLiteral("confirmationActionButton"));
    m_action->setAccessibleName(actionTitle);
    m_action->setTextRole(TextRole::destructive);
    // A push button in a QDialog is auto-default, so focus alone would let Return press the
    // destructive action.
    m_action->setAutoDefault(false);
    connect(m_action, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_action);
    m_cancel = new WindowButton(cancelTitle, WindowButton::Kind::prominent, this);
    m_cancel->setObjectName(QStringLiteral("confirmationCancelButton"));
    m_cancel->setAccessibleName(cancelTitle);
    m_cancel->setDefault(true);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    m_cancel->setFocus(Qt::OtherFocusReason);
}

WindowButton* ConfirmationDialog::addPreferredChoice(const QString& title)
{
    // There is one preferred button at most: a second call returns it and ignores the new title.
    if (m_preferred) {
        return m_preferred;
    }
    // Both flags go, or the way back would take Return again whenever it had the focus.
    m_cancel->setDefault(false);
    m_cancel->setAutoDefault(false);
    m_cancel->setKind(WindowButton::Kind::bordered);
    m_preferred = new WindowButton(title, WindowButton::Kind::prominent, this);
    m_preferred->setObjectName(QStringLiteral("confirmationPreferredButton"));
    m_preferred->setAccessibleName(title);
    m_preferred->setDefault(true);
    // Ends with 2, for which QDialog emits finished but neither accepted nor rejected, so a caller
    // has to look at the result.
    connect(m_preferred, &QAbstractButton::clicked, this, [this] { done(preferredResult); });
    m_buttons->addWidget(m_preferred);
    setTabOrder(m_cancel, m_preferred);
    m_preferred->setFocus(Qt::OtherFocusReason);
    return m_preferred;
}

}  // namespace lirva
