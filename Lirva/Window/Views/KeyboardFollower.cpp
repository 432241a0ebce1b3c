#include "Window/Views/KeyboardFollower.hpp"

#include "Window/Views/WindowStyle.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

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
    WindowStyle::scrollIntoView(m_area, now);
    // A page just made may not have its final layout yet: once it has,
    // the control is brought into view again if it still has the
    // keyboard, unless the page scrolled itself in the meantime.
    QScrollBar* bar = m_area->verticalScrollBar();
    const int placed = bar->value();
    QTimer::singleShot(0, this, [this, bar, placed, pass = ++m_pass, control = QPointer<QWidget>(now)] {
        const int value = bar->value();
        const bool scrolledByPage = value != placed && value != std::clamp(placed, bar->minimum(), bar->maximum());
        if (pass == m_pass && control && control->hasFocus() && m_area->viewport()->isAncestorOf(control)
            && !scrolledByPage) {
            WindowStyle::scrollIntoView(m_area, control);
        }
    });
}

}  // namespace lirva
