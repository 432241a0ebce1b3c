#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace lirva {

class AppController;
class WindowButton;

/// The home tab of the expanded notch: the meeting card, start or view focus,
/// capture, review inbox, the hot key's hint and, while no music source is
/// switched on, a way to set one up.
class ExpandedIdleView : public QWidget {
    Q_OBJECT

public:
    explicit ExpandedIdleView(AppController& appController, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<AppController> m_appController;
    WindowButton* m_focusButton = nullptr;
    WindowButton* m_captureButton = nullptr;
    QLabel* m_shortcutLabel = nullptr;
    WindowButton* m_musicSetupButton = nullptr;
};

}  // namespace lirva
