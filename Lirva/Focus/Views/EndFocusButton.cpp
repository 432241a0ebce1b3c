#include "Focus/Views/EndFocusButton.hpp"

#include "App/AppController.hpp"

#include <QMessageBox>
#include <QPushButton>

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

void EndFocusButton::confirm()
{
    if (m_confirmation) {
        m_confirmation->raise();
        return;
    }
    auto* dialog = new QMessageBox(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPalette(window()->palette());
    dialog->setWindowTitle(QStringLiteral("Lirva"));
    dialog->setIcon(QMessageBox::NoIcon);
    dialog->setText(confirmationTitle());
    dialog->setInformativeText(confirmationMessage());
    dialog->setWindowModality(Qt::WindowModal);
    QPushButton* end = dialog->addButton(QStringLiteral("End Session"), QMessageBox::DestructiveRole);
    QPushButton* keep = dialog->addButton(QStringLiteral("Keep Focusing"), QMessageBox::RejectRole);
    dialog->setDefaultButton(keep);
    dialog->setEscapeButton(keep);
    m_confirmation = dialog;

    QPointer<EndFocusButton> self(this);
    AppController* controller = &m_appController;
    connect(dialog, &QMessageBox::finished, dialog, [self, controller, dialog, end] {
        const bool ending = dialog->clickedButton() == end;
        if (self) {
            self->setConfirming(false);
        }
        // Ending replaces the running controls, and this button with them.
        if (ending) {
            controller->endFocus();
        }
    });
    // The question goes with the controls it belongs to.
    connect(this, &QObject::destroyed, dialog, &QDialog::reject);
    setConfirming(true);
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
