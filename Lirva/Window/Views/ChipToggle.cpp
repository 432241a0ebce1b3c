/*
 * Paints a checkable button whose checked state is set by its owner: a click runs the stored
 * callback and leaves the state alone, because nextCheckState is overridden to do nothing. The
 * owner shows a new choice by calling setSelected, which sets the check state and repaints.
 * Painting combines that state with hover, focus and enabled state.
 */
#include "Window/Views/ChipToggle.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QPainter>
#include <QPainterPath>

namespace lirva {

ChipToggle::ChipToggle(const QString& title, bool isSelected, const QString& identifier, std::function<void()> action,
                       QWidget* parent)
    : QAbstractButton(parent)
    , m_action(std::move(action))
{
    setText(title);
    setObjectName(identifier);
    setAccessibleName(title);
    setCheckable(true);
    AccessibleControl::describe(this, QAccessible::RadioButton);
    setChecked(isSelected);
    WindowStyle::makeTabStop(this);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves; the hover fill is chosen only inside
    // paintEvent.
    setAttribute(Qt::WA_Hover);
    setFont(WindowStyle::font(TextStyle::caption, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a chip without an action ignores the click.
        // The member is read at click time, so setAction needs no new connection.
        if (m_action) {
            m_action();
        }
    });
}

void ChipToggle::setTitle(const QString& title)
{
    if (title == text()) {
        return;
    }
    setText(title);
    setAccessibleName(title);
    // The width follows the title and the size policy is fixed, so the layout has to ask for
    // sizeHint again.
    updateGeometry();
}

void ChipToggle::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

QSize ChipToggle::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + 20, chipHeight);
}

void ChipToggle::paintBackground(QPainter& painter, const QRectF& rect, const QPalette& palette, bool selected,
                                 bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1-pixel outline wholly inside the rectangle.
    const QRectF frame = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    if (selected) {
        painter.fillPath(shape, ColorPalette::windowSelection(palette));
    } else if (hovered) {
        painter.fillPath(shape, ColorPalette::primary(palette, 0.04));
    }
    painter.setPen(QPen(ColorPalette::primary(palette, 0.14), 1));
    painter.drawPath(shape);
    painter.restore();
}

void ChipToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette colors = WindowStyle::enabledColors(this);
    if (!isEnabled()) {
        // Dims everything drawn from here on: background, focus ring and title.
        painter.setOpacity(WindowStyle::disabledOpacity);
    }
    paintBackground(painter, QRectF(rect()), colors, isSelected(), underMouse() && isEnabled());
    if (WindowStyle::showsFocusRing(this)) {
        WindowStyle::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 7, ColorPalette::appearance(colors));
    }
    painter.setFont(font());
    painter.setPen(WindowStyle::color(colors, isSelected() ? TextRole::primary : TextRole::secondary));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

}  // namespace lirva
