/*
 * Paints a tool button entirely by hand, so neither the style's frame nor its menu arrow appears.
 * The constructor fixes the behaviour and size policy but attaches no menu; each paint then reads
 * the pressed, hover and focus state afresh and stores none of it.
 */
#include "Window/Views/SymbolMenuButton.hpp"

#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace lirva {

SymbolMenuButton::SymbolMenuButton(const QString& symbolName, const QString& accessibleName, QWidget* parent)
    : QToolButton(parent)
    , m_symbolName(symbolName)
{
    setAccessibleName(accessibleName);
    setProperty("symbolName", symbolName);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    WindowStyle::makeTabStop(this);
    // Makes Qt repaint when the pointer enters or leaves; the painting reads underMouse() and
    // would otherwise show a stale state.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown() || underMouse()) {
        QPainterPath shape;
        shape.addRoundedRect(frame, 6, 6);
        painter.fillPath(shape, ColorPalette::primary(palette(), isDown() ? 0.12 : 0.06));
    }
    // A faint fill alone would not tell the keyboard's place: the ring does.
    if (WindowStyle::showsFocusRing(this)) {
        WindowStyle::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 6, ColorPalette::appearance(palette()));
    }
    const QColor color = WindowStyle::color(palette(), underMouse() ? TextRole::primary : TextRole::secondary);
    const qreal side = 16;
    // The symbol is centred: in a 28 by 24 button the centre is (14, 12), so its 16-point square
    // starts at (6, 4).
    SymbolImage::paint(painter, QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                       m_symbolName, color);
}

}  // namespace lirva
