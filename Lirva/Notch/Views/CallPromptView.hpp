#pragma once

#include <QWidget>

namespace lirva {

class AppController;

/// The offer to take notes for a call that was just detected.
class CallPromptView : public QWidget {
    Q_OBJECT

public:
    explicit CallPromptView(AppController& appController, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppController& m_appController;
};

}  // namespace lirva
