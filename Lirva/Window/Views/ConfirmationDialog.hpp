#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;

namespace lirva {

class WindowButton;

/// Asks before an action that cannot be undone: the question as its title
/// line, the message below it, the action drawn as destructive and the way
/// back as the default button (Return and Escape both choose it). It
/// accepts when the action is chosen and rejects otherwise.
///
/// A third choice that keeps what the user made (a save) may stand after
/// the way back: it is then the default button that Return chooses, while
/// Escape still goes back.
class ConfirmationDialog : public QDialog {
    Q_OBJECT

public:
    ConfirmationDialog(const QString& question, const QString& message, const QString& actionTitle,
                       const QString& cancelTitle, QWidget* parent = nullptr);

    QLabel* questionLabel() const { return m_question; }
    QLabel* messageLabel() const { return m_message; }
    WindowButton* actionButton() const { return m_action; }
    WindowButton* cancelButton() const { return m_cancel; }
    WindowButton* preferredButton() const { return m_preferred; }

    /// What the dialog finishes with when the preferred choice is made.
    static constexpr int preferredResult = 2;
    /// Adds the preferred choice after the way back, drawn prominent, as the
    /// default button and with the keyboard; the way back becomes bordered.
    WindowButton* addPreferredChoice(const QString& title);

    /// The width the message wraps at.
    static constexpr int contentWidth = 372;

private:
    QLabel* m_question;
    QLabel* m_message;
    WindowButton* m_action;
    WindowButton* m_cancel;
    WindowButton* m_preferred = nullptr;
    QHBoxLayout* m_buttons;
};

}  // namespace lirva
