/*
 * Paints a check box by hand over QCheckBox, which still keeps the checked state and handles
 * clicks and keys. The size hint and the painting share the box side and the spacing, so a change
 * to the layout in one of them has to be made in the other as well.
 */
#include "Window/Views/SettingsCheckBox.hpp"

#include "Window/Views/AccessibleControl.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QPainter>
#include <QPainterPath>

namespace lirva {

SettingsCheckBox::SettingsCheckBox(const QString& title, const QString& identifier, QWidget* parent)
    : QCheckBox(title, parent)
{
    setObjectName(identifier);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    WindowStyle::makeTabStop(this);
    setFont(WindowStyle::font(TextStyle::body));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AccessibleControl::describe(this, QAccessible::CheckBox);
}

QColor SettingsCheckBox::outlineColor(const QPalette& palette)
{
    return ColorPalette::primary(palette, ColorPalette::appearance(palette) == ColorPalette::Appearance::dark ? 0.55
                                                                                                              : 0.5);
}

// Box, gap and title side by side, with 2 pixels to spare in width and 4 in height. A title 100
// wide in a font 17 high gives 16 + 8 + 100 + 2 = 126 by 17 + 4 = 21.
QSize SettingsCheckBox::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(boxSide + spacing + metrics.horizontalAdvance(text()) + 2,
                 std::max(metrics.height(), boxSide) + 4);
}

void SettingsCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = WindowStyle::enabledColors(this);
    const auto appearance = ColorPalette::appearance(colors);
    if (!isEnabled()) {
        // Set before anything is drawn, so it dims the box, the check, the focus ring and the
        // title alike.
        painter.setOpacity(WindowStyle::disabledOpacity);
    }

    const QRectF box(1.5, (height() - boxSide) / 2.0, boxSide - 1, boxSide - 1);
    QPainterPath shape;
    shape.addRoundedRect(box, 4.5, 4.5);
    if (isChecked()) {
        painter.fillPath(shape, ColorPalette::windowAccent(appearance));
        const QColor check = appearance == ColorPalette::Appearance::dark ? QColor(8, 28, 24) : QColor(255, 255, 255);
        SymbolImage::paint(painter, box.adjusted(3, 3, -3, -3), QStringLiteral("checkmark"), check);
    } else {
        painter.fillPath(shape, colors.color(QPalette::Base));
        painter.setPen(QPen(outlineColor(colors), 1.2));
        painter.drawPath(shape);
    }
    if (WindowStyle::showsFocusRing(this)) {
        WindowStyle::paintFocusRing(painter, box.adjusted(-2, -2, 2, 2), 6, appearance);
    }

    // Set again, as an unchecked box leaves the outline's pen on the painter.
    painter.setPen(ColorPalette::primary(colors));
    painter.setFont(font());
    painter.drawText(QRectF(boxSide + spacing, 0, width() - boxSide - spacing, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace lirva
