#pragma once

#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/WindowButton.hpp"

#include <QPointer>

namespace lirva {

class AppController;

/// Ends a running or paused session early, after asking.
class EndFocusButton : public WindowButton {
    Q_OBJECT

public:
    explicit EndFocusButton(AppController& appController, QWidget* parent = nullptr);
    ~EndFocusButton() override;

    static QString confirmationTitle() { return QStringLiteral("End this focus session?"); }
    static QString confirmationMessage()
    {
        return QStringLiteral("The remaining time will be discarded. Your duration will be kept for the next session.");
    }

    /// True while the confirmation is shown.
    bool isConfirming() const { return m_isConfirming; }
    /// The confirmation while it is shown.
    ConfirmationDialog* confirmation() const { return m_confirmation; }

signals:
    void confirmingChanged();

private:
    void confirm();
    void setConfirming(bool confirming);

    AppController& m_appController;
    bool m_isConfirming = false;
    QPointer<ConfirmationDialog> m_confirmation;
};

}  // namespace lirva
