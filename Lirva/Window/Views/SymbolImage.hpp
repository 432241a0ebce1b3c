#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace lirva {

/// The window's symbols, drawn from vector outlines in one colour. Each is
/// known by the system-symbol name the views use ("timer", "tray",
/// "checkmark.circle.fill", …).
class SymbolImage {
public:
    static bool exists(const QString& name);

    /// Draws the symbol into `rect`, keeping its square shape.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

    /// An icon that draws the symbol at any size; dimmed when disabled.
    static QIcon icon(const QString& name, const QColor& color);

    /// The symbol at `side` points for a screen of `devicePixelRatio`.
    static QPixmap pixmap(const QString& name, int side, const QColor& color, qreal devicePixelRatio = 1.0);
};

}  // namespace lirva
