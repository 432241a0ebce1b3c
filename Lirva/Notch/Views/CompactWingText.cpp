#include "Notch/Views/CompactWingText.hpp"

#include <QApplication>
#include <QFontMetricsF>

#include <cmath>

namespace lirva {

QFont compactWingFont()
{
    QFont font = QApplication::font();
    // The caption style sits a little below the body text.
    const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    font.setPointSizeF(std::max<qreal>(body * 10.0 / 13.0, 7.5));
    font.setWeight(QFont::DemiBold);
    return font;
}

qreal compactWingTextWidth(const QString& text)
{
    const QFontMetricsF metrics(compactWingFont());
    return std::ceil(metrics.horizontalAdvance(text)) + 6 + 10;
}

}  // namespace lirva
