#include "Notch/Views/NotchCompactButton.hpp"

#include <QLayout>

namespace lirva {

NotchCompactButton::NotchCompactButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NotchCompactButton::makeFace(QWidget* label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString NotchCompactButton::accessibilityValue() const
{
    return property("accessibilityValue").toString();
}

void NotchCompactButton::setAccessibilityValue(const QString& value)
{
    setProperty("accessibilityValue", value);
}

QSize NotchCompactButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize();
}

QSize NotchCompactButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

void NotchCompactButton::paintEvent(QPaintEvent*)
{
    // The face is drawn by the widgets inside.
}

}  // namespace lirva
