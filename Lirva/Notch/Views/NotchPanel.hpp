#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace lirva {

class NotchHostingView;
class X11CompositingManager;

/// The notch's window: frameless, above other windows, kept out of the task
/// bar. It takes the keyboard only while `allowsKey` is set; Escape and the
/// cancel command run `onCancel`; Return and Enter press the focused button.
///
/// Its window is translucent. On an X11 screen that no compositing manager
/// composites, where the clear parts would show black, it is shaped to the
/// surface's outline instead, and follows the manager starting and stopping.
class NotchPanel : public QWidget {
    Q_OBJECT

public:
    NotchPanel();
    ~NotchPanel() override;

    bool allowsKey() const { return m_allowsKey; }
    void setAllowsKey(bool allows);

    /// Floating cards cast a shadow; surfaces attached to a notch do not.
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool hasShadow);

    /// The content, which fills the panel.
    void setHostingView(NotchHostingView* view);
    NotchHostingView* hostingView() const { return m_hostingView; }

    /// Whether the window is cut to the surface's outline rather than drawn
    /// translucent.
    bool isShapedToOutline() const { return m_shapedToOutline; }
    void setShapedToOutline(bool shaped);

    /// Shows the panel in front and gives it the keyboard, whichever
    /// application had it.
    void takeKeyboard();
    /// Gives the keyboard up, if the panel has it, and stays in front.
    void resignKeyboard();
    /// Whether the panel holds the keyboard it took: from `takeKeyboard`, once
    /// the window is active, until `resignKeyboard` or another window taking
    /// it. A window the platform activates by itself (as some do on every
    /// show) does not count.
    bool holdsKeyboard() const { return m_holdsKeyboard; }
    /// From `takeKeyboard` until `resignKeyboard` or another window taking
    /// the keyboard: the panel has it, or will once the window system has
    /// activated it.
    bool wantsKeyboard() const { return m_wantsKeyboard; }
    /// Whether the panel holds the keyboard for someone working it from the
    /// keyboard: it took the keyboard for a key, an accessibility action or
    /// a command from outside the panel, or a key was pressed in it since.
    /// A click in the panel hands it back to the pointer until the next key.
    bool isWorkedFromKeyboard() const { return m_isWorkedFromKeyboard; }

    std::function<void()> onCancel;

signals:
    void holdsKeyboardChanged(bool holds);
    void workedFromKeyboardChanged(bool worked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyFocusPolicy();
    void updateHoldsKeyboard();
    /// A button of the pointer went down or up in the panel: until the event
    /// has been handled, taking the keyboard is for the pointer.
    void notePointerInput();
    void noteKeyInput();
    /// Presses the focused button, as Space does; false without one.
    bool pressFocusedButton();

    bool m_allowsKey = false;
    bool m_hasShadow = false;
    bool m_shapedToOutline = false;
    /// Between `takeKeyboard` and the keyboard going elsewhere.
    bool m_wantsKeyboard = false;
    bool m_holdsKeyboard = false;
    /// Keys, not the pointer, work the panel: what `isWorkedFromKeyboard`
    /// says while the panel holds the keyboard.
    bool m_keysInUse = false;
    bool m_isWorkedFromKeyboard = false;
    /// While a pointer button's event in the panel is being handled.
    bool m_handlingPointerInput = false;
    NotchHostingView* m_hostingView = nullptr;
    /// Set on X11 only.
    std::unique_ptr<X11CompositingManager> m_compositingManager;
    quint64 m_watchedWindow = 0;
};

}  // namespace lirva
