/*
 * Asks before it ends a focus session. A click opens a window-modal question, and accepting it
 * calls endFocus on the controller; any other answer leaves the session alone. m_confirmation
 * holds the one open question, while m_isConfirming drives the signal that tells listeners whether
 * it is shown.
 */
#include "Focus/Views/EndFocusButton.hpp"

#include "App/AppController.hpp"

#include "Window/Views/ConfirmationDialog.hpp"

namespace lirva {

EndFocusButton::EndFocusButton(AppController& appController, QWidget* parent)
    : WindowButton(QStringLiteral("End Session"), Kind::plain, parent)
    , m_appController(appController)
{
    setObjectName(QStringLiteral("endFocusSessionButton"));
    setAccessibleName(QStringLiteral("End Session"));
    setTextStyle(TextStyle::caption, QFont::Medium);
    setTextRole(TextRole::secondary);
    connect(this, &QAbstractButton::clicked, this, &EndFocusButton::confirm);
}

EndFocusButton::~EndFocusButton()
{
    // The question goes with the controls it belongs to.
    if (m_confirmation) {
        // Rejecting emits finished. With the connection cut first, its handler cannot run on a
        // button that is being destroyed.
        m_confirmation->disconnect(this);
        m_confirmation->reject();
    }
}

void EndFocusButton::confirm()
{
    // A second request brings the open question forward instead of stacking another.
    if (m_confirmation) {
        m_confirmation->raise();
        return;
    }
    auto* dialog = new ConfirmationDialog(confirmationTitle(), confirmationMessage(), QStringLiteral("End Session"),
                                          QStringLiteral("Keep Focusing"), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_confirmation = dialog;

    AppController* controller = &m_appController;
    connect(dialog, &QDialog::finished, this, [this, controller](int result) {
        m_confirmation = nullptr;
        setConfirming(false);
        // Ending replaces the running controls, and this button with them.
        if (result == QDialog::Accepted) {
            controller->endFocus();
        }
    });
    setConfirming(true);
    // open() returns at once; the answer arrives later through finished.
    dialog->open();
}

void EndFocusButton::setConfirming(bool confirming)
{
    if (m_isConfirming == confirming) {
        return;
    }
    m_isConfirming = confirming;
    emit confirmingChanged();
}

}  // namespace lirva
