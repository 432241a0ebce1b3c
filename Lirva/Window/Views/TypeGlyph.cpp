/*
 * Paints an inbox item's symbol on a rounded tile, both chosen from its type and completion. The
 * choices are static functions of their arguments, so they can be asked for without a widget.
 * setItem() stores the state and publishes the symbol name as a property, and paintEvent() derives
 * symbol and colours again from the same functions, picking up the current palette.
 */
#include "Window/Views/TypeGlyph.hpp"

#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SymbolImage.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QPainter>
#include <QPainterPath>

namespace lirva {
namespace {

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

bool isPlain(std::optional<InboxItemType> type)
{
    return !type || *type == InboxItemType::todo;
}

}  // namespace

TypeGlyph::TypeGlyph(std::optional<InboxItemType> type, bool isCompleted, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(28, 28);
    setItem(type, isCompleted);
}

void TypeGlyph::setItem(std::optional<InboxItemType> type, bool isCompleted)
{
    m_type = type;
    m_isCompleted = isCompleted;
    setProperty("symbolName", symbolName(type, isCompleted));
    update();
}

QString TypeGlyph::symbolName(std::optional<InboxItemType> type, bool isCompleted)
{
    if (isCompleted) {
        return QStringLiteral("checkmark.circle.fill");
    }
    if (isPlain(type)) {
        return QStringLiteral("circle");
    }
    return *type == InboxItemType::idea ? QStringLiteral("lightbulb.fill") : QStringLiteral("doc.text.fill");
}

QColor TypeGlyph::symbolColor(std::optional<InboxItemType> type, bool isCompleted, const QPalette& palette)
{
    const auto appearance = ColorPalette::appearance(palette);
    if (isCompleted) {
        return ColorPalette::windowAccent(appearance);
    }
    if (isPlain(type)) {
        return WindowStyle::color(palette, TextRole::secondary);
    }
    return *type == InboxItemType::idea ? ColorPalette::systemYellow(appearance) : ColorPalette::systemPurple(appearance);
}

QColor TypeGlyph::tileColor(std::optional<InboxItemType> type, bool isCompleted, const QPalette& palette)
{
    if (isPlain(type)) {
        return Qt::transparent;
    }
    const auto appearance = ColorPalette::appearance(palette);
    if (isCompleted) {
        return withOpacity(ColorPalette::windowAccent(appearance), 0.12);
    }
    return withOpacity(*type == InboxItemType::idea ? ColorPalette::systemYellow(appearance)
                                                    : ColorPalette::systemPurple(appearance),
                       0.12);
}

void TypeGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, 28, 28);
    const QColor fill = tileColor(m_type, m_isCompleted, palette());
    if (fill.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(tile, 8, 8);
        painter.fillPath(shape, fill);
    }
    // An inset of 5 on each side leaves an 18-point square for the symbol.
    SymbolImage::paint(painter, tile.adjusted(5, 5, -5, -5), symbolName(m_type, m_isCompleted),
                       symbolColor(m_type, m_isCompleted, palette()));
}

}  // namespace lirva
