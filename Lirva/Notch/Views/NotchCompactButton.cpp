/*
 * Provides a click surface that takes its size from the layout inside it and leaves the drawing to
 * the widgets it holds. Those widgets are made transparent to the mouse with makeFace, so that
 * their clicks reach the button.
 */
#include "Notch/Views/NotchCompactButton.hpp"

#include "App/AppController.hpp"
#include "Window/Views/AccessibleControl.hpp"

#include <QHBoxLayout>
#include <QPointer>

namespace lirva {

NotchCompactButton::NotchCompactButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // The strip says what it shows ("Playing", a countdown) as its value.
    AccessibleControl::describe(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NotchCompactButton::makeFace(QWidget* label)
{
    // Without this the label would be the mouse target instead of the button under it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NotchCompactButton::expandNotchOnClick(AppController& appController)
{
    const QPointer<AppController> weak(&appController);
    connect(this, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->expandNotch(true);
        }
    });
}

QHBoxLayout* NotchCompactButton::makeStripRow(int spacing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(spacing);
    return row;
}

QString NotchCompactButton::accessibilityValue() const
{
    return AccessibleControl::value(this);
}

void NotchCompactButton::setAccessibilityValue(const QString& value)
{
    AccessibleControl::setValue(this, value);
}

QSize NotchCompactButton::sizeHint() const
{
    // Without a layout the hint is an invalid size, which Qt reads as no preference.
    return layout() ? layout()->sizeHint() : QSize();
}

QSize NotchCompactButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

// QAbstractButton leaves paintEvent pure virtual, so even a button that draws nothing has to
// define it.
void NotchCompactButton::paintEvent(QPaintEvent*)
{
    // The face is drawn by the widgets inside.
}

}  // namespace lirva
