#pragma once

#include <QWidget>

#include <functional>

namespace lirva {

class NotchHostingView;

/// The notch's window: frameless, above other windows, kept out of the task
/// bar. It takes the keyboard only while `allowsKey` is set; Escape and the
/// cancel command run `onCancel`.
class NotchPanel : public QWidget {
    Q_OBJECT

public:
    NotchPanel();

    bool allowsKey() const { return m_allowsKey; }
    void setAllowsKey(bool allows);

    /// Floating cards cast a shadow; surfaces attached to a notch do not.
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool hasShadow);

    /// The content, which fills the panel.
    void setHostingView(NotchHostingView* view);
    NotchHostingView* hostingView() const { return m_hostingView; }

    /// Shows the panel in front and gives it the keyboard, whichever
    /// application had it.
    void takeKeyboard();
    /// Gives the keyboard up, if the panel has it, and stays in front.
    void resignKeyboard();

    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFocusPolicy();

    bool m_allowsKey = false;
    bool m_hasShadow = false;
    NotchHostingView* m_hostingView = nullptr;
};

}  // namespace lirva
