#pragma once

#include <QDialog>

class QLabel;

namespace lirva {

class WindowButton;

/// Asks before an action that cannot be undone: the question as its title
/// line, the message below it, the action drawn as destructive and the way
/// back as the default button (Return and Escape both choose it). It
/// accepts when the action is chosen and rejects otherwise.
class ConfirmationDialog : public QDialog {
    Q_OBJECT

public:
    ConfirmationDialog(const QString& question, const QString& message, const QString& actionTitle,
                       const QString& cancelTitle, QWidget* parent = nullptr);

    QLabel* questionLabel() const { return m_question; }
    QLabel* messageLabel() const { return m_message; }
    WindowButton* actionButton() const { return m_action; }
    WindowButton* cancelButton() const { return m_cancel; }

    /// The width the message wraps at.
    static constexpr int contentWidth = 372;

private:
    QLabel* m_question;
    QLabel* m_message;
    WindowButton* m_action;
    WindowButton* m_cancel;
};

}  // namespace lirva
