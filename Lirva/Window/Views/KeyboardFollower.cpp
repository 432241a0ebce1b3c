#include "Window/Views/KeyboardFollower.hpp"

#include "Window/Views/WindowStyle.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace lirva {
namespace {

/// Why the keyboard last moved: Qt tells the reason only to the widget
/// that takes the keyboard, in its focus-in event, just before it reports
/// the move to everyone through QApplication::focusChanged.
class FocusReasonWatch : public QObject {
public:
    static Qt::FocusReason reasonFor(const QWidget* widget)
    {
        static QPointer<FocusReasonWatch> watch;
        if (!watch) {
            watch = new FocusReasonWatch(qApp);
            qApp->installEventFilter(watch);
        }
        return widget == watch->m_widget ? watch->m_reason : Qt::OtherFocusReason;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The style hears of the focus too, after the widget.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            m_widget = watched;
            m_reason = static_cast<QFocusEvent*>(event)->reason();
        }
        return false;
    }

private:
    using QObject::QObject;

    QPointer<QObject> m_widget;
    Qt::FocusReason m_reason = Qt::OtherFocusReason;
};

}  // namespace

KeyboardFollower::KeyboardFollower(QAbstractScrollArea* area)
    : QObject(area)
    , m_area(area)
{
    // Watched from the start, so that the reason of the first move is
    // known.
    FocusReasonWatch::reasonFor(nullptr);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { keyboardMoved(old, now); });
    // A move in an inactive window sends no focus event: Qt tells only the
    // window, which the area has once it is shown.
    m_area->installEventFilter(this);
    watchWindow();
}

void KeyboardFollower::keyboardRequestedAgain(QWidget* control)
{
    // The innermost area first: an area around it then brings in the place
    // where the control shows.
    for (QWidget* ancestor = control->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        for (QObject* child : ancestor->children()) {
            auto* follower = dynamic_cast<KeyboardFollower*>(child);
            if (follower && follower->m_area->viewport()->isAncestorOf(control)) {
                follower->follow(control);
            }
        }
    }
}

bool KeyboardFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Show) {
        watchWindow();
    }
    return false;
}

void KeyboardFollower::watchWindow()
{
    QWindow* window = m_area->window()->windowHandle();
    if (window == m_window) {
        return;
    }
    disconnect(m_windowConnection);
    m_window = window;
    if (window) {
        m_windowConnection =
            connect(window, &QWindow::focusObjectChanged, this, [this](QObject* now) { windowKeyboardMoved(now); });
    }
}

void KeyboardFollower::keyboardMoved(QWidget* old, QWidget* now)
{
    if (!now || !m_area->viewport()->isAncestorOf(now)) {
        return;
    }
    const Qt::FocusReason reason = FocusReasonWatch::reasonFor(now);
    const bool sameControl = now == m_lastControl;
    m_lastControl = now;
    const bool fromOutsideWindow = !old || old->window() != now->window();
    const bool handedBack = sameControl
        && (fromOutsideWindow || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason);
    if (handedBack || reason == Qt::MouseFocusReason) {
        ++m_pass;
        return;
    }
    follow(now);
}

void KeyboardFollower::windowKeyboardMoved(QObject* now)
{
    // In the active window the application's keyboard moves too, and
    // `keyboardMoved` hears why.
    auto* control = qobject_cast<QWidget*>(now);
    if (!control || control->isActiveWindow() || !m_area->viewport()->isAncestorOf(control)) {
        return;
    }
    // Served now; when the window comes back, the control only gets the
    // keyboard back.
    m_lastControl = control;
    // A click in the inactive window needs no scroll either: the pointer is
    // on the control, and a page moved under it would take the release
    // elsewhere.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        ++m_pass;
        return;
    }
    follow(control);
}

void KeyboardFollower::follow(QWidget* control)
{
    WindowStyle::scrollIntoView(m_area, control);
    // A page just made may not have its final layout yet: once it has,
    // the control is brought into view again if it still holds the
    // window's keyboard, unless the page scrolled itself in the meantime.
    QScrollBar* bar = m_area->verticalScrollBar();
    const int placed = bar->value();
    QTimer::singleShot(0, this, [this, bar, placed, pass = ++m_pass, target = QPointer<QWidget>(control)] {
        const int value = bar->value();
        const bool scrolledByPage = value != placed && value != std::clamp(placed, bar->minimum(), bar->maximum());
        if (pass == m_pass && target && target->window()->focusWidget() == target
            && m_area->viewport()->isAncestorOf(target) && !scrolledByPage) {
            WindowStyle::scrollIntoView(m_area, target);
        }
    });
}

}  // namespace lirva
