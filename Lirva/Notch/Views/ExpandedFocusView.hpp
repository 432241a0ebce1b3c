#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace lirva {

class AppController;
class WindowButton;

/// The focus tab while a session runs or is paused: its title and state, the
/// countdown, pause or resume, capture, "+5 min" and ending the session with
/// a confirmation.
class ExpandedFocusView : public QWidget {
    Q_OBJECT

public:
    explicit ExpandedFocusView(AppController& appController, QWidget* parent = nullptr);

    bool isConfirmingEnd() const { return m_isConfirmingEnd; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void setConfirmingEnd(bool confirming);

    QPointer<AppController> m_appController;
    bool m_isConfirmingEnd = false;
    QLabel* m_title = nullptr;
    QLabel* m_stateWord = nullptr;
    QLabel* m_countdown = nullptr;
    QWidget* m_controls = nullptr;
    QWidget* m_endRow = nullptr;
    QWidget* m_confirmation = nullptr;
    WindowButton* m_primaryButton = nullptr;
};

}  // namespace lirva
