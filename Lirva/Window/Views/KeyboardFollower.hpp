#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;
class QWindow;

namespace lirva {

/// Keeps the control that the keyboard moves to inside a scroll area in
/// view. A control that only gets the keyboard back leaves the page where
/// the reader left it: its window was activated again, or a dialog, a popup
/// or another window gave the keyboard back. A click needs no scroll: the
/// pointer is on the control. A move made while the window is inactive
/// (assistive technology puts the keyboard on a control of a window in the
/// background) is followed when it is made: the window's return later only
/// hands that control the keyboard back. Each request of assistive
/// technology for the keyboard is served, also one for the control that
/// holds it already, which moves nothing. Made by
/// WindowStyle::styleScrollArea, as a child of its area.
class KeyboardFollower : public QObject {
public:
    explicit KeyboardFollower(QAbstractScrollArea* area);

    /// Assistive technology asked for the keyboard on `control`, which
    /// holds it already: the areas it lies in bring it into view again.
    static void keyboardRequestedAgain(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The application's keyboard moved, in the active window.
    void keyboardMoved(QWidget* old, QWidget* now);
    /// The control that holds the keyboard of the area's window changed
    /// while that window is inactive.
    void windowKeyboardMoved(QObject* now);
    /// Scrolls `control` into view, now and once the layouts have settled.
    void follow(QWidget* control);
    /// Listens to the window the area is shown in, once it has one.
    void watchWindow();

    QAbstractScrollArea* m_area;
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_windowConnection;
    /// The control of the area that had the keyboard last.
    QPointer<QWidget> m_lastControl;
    /// Counts the keyboard's moves into the area: a later pass wins.
    quint64 m_pass = 0;
};

}  // namespace lirva
