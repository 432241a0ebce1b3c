#include "Window/Views/ScrollWheelGuard.hpp"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace lirva {
namespace {

class WheelFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto* control = static_cast<QWidget*>(watched);
            if (!control->hasFocus()) {
                // Unhandled, the event goes on to the parents: the scroll
                // area under the control scrolls.
                event->ignore();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

namespace ScrollWheelGuard {

void install(QWidget* control)
{
    static WheelFilter* const filter = new WheelFilter;
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(filter);
}

}  // namespace ScrollWheelGuard

}  // namespace lirva
