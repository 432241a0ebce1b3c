#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace lirva {

class AppController;
class ElidedLabel;
class WindowButton;

/// The focus tab while a session runs or is paused: its name and state, the
/// countdown, Pause or Resume (also Space), Capture, "+5 min", and
/// "End Session", which first asks in place whether to end the session.
/// While the question shows, the notch stays open with the pointer outside.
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
    void togglePrimary();

    QPointer<AppController> m_appController;
    bool m_isConfirmingEnd = false;
    ElidedLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_countdown = nullptr;
    QWidget* m_controls = nullptr;
    WindowButton* m_endButton = nullptr;
    QWidget* m_confirmation = nullptr;
    WindowButton* m_primaryButton = nullptr;
};

}  // namespace lirva
