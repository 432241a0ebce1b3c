#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace lirva {

class AppController;
class SymbolView;
class WindowButton;

/// The offer to take notes for a call that was just detected: "Take notes?"
/// with Start while the microphone may be used, else "Microphone needed"
/// with Set Up, which opens the meeting-notes settings; and a close button
/// that declines, as Escape does. Each time it comes on screen it reads the
/// permissions again.
class CallPromptView : public QWidget {
    Q_OBJECT

public:
    explicit CallPromptView(AppController& appController, QWidget* parent = nullptr);

    /// The pending prompt's application name, or "Meeting" without one.
    static QString callName(AppController& appController);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<AppController> m_appController;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    WindowButton* m_start = nullptr;
    WindowButton* m_setUp = nullptr;
    WindowButton* m_dismiss = nullptr;
};

}  // namespace lirva
