#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QLabel;

namespace lirva {

class AppController;
class WindowButton;

/// Which text field of the focus setup holds the keyboard.
enum class FocusSetupField { sessionName, customMinutes };

/// The focus tab's form while no session runs: a name, a preset or custom
/// length, and Start. The focus timer holds all of it.
class FocusSetupView : public QWidget {
    Q_OBJECT

public:
    explicit FocusSetupView(AppController& appController, QWidget* parent = nullptr);
    ~FocusSetupView() override;

    std::optional<FocusSetupField> focusedField() const { return m_focusedField; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildPills();
    void focusChanged();

    QPointer<AppController> m_appController;
    QLineEdit* m_nameField = nullptr;
    QWidget* m_pills = nullptr;
    QWidget* m_stepper = nullptr;
    QLineEdit* m_minutesField = nullptr;
    WindowButton* m_startButton = nullptr;
    std::optional<FocusSetupField> m_focusedField;
};

}  // namespace lirva
