#include "Window/Views/TabularDigitsLabel.hpp"

#include <QPainter>
#include <QtMath>

namespace lirva {

TabularDigitsLabel::TabularDigitsLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

qreal TabularDigitsLabel::advance(QChar character) const
{
    const QFontMetricsF metrics(font());
    if (character.isDigit()) {
        qreal widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit) {
            widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
        }
        return widest;
    }
    return metrics.horizontalAdvance(character);
}

QSize TabularDigitsLabel::sizeHint() const
{
    qreal width = 0;
    for (const QChar character : text()) {
        width += advance(character);
    }
    const QFontMetricsF metrics(font());
    return QSize(qCeil(width) + 2, qCeil(metrics.ascent() + metrics.descent()));
}

void TabularDigitsLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QFontMetricsF metrics(font());
    const QSize hint = sizeHint();
    qreal x = 1;
    if (alignment() & Qt::AlignHCenter) {
        x = (width() - hint.width()) / 2.0 + 1;
    } else if (alignment() & Qt::AlignRight) {
        x = width() - hint.width() + 1;
    }
    const qreal baseline = (height() - hint.height()) / 2.0 + metrics.ascent();
    for (const QChar character : text()) {
        const qreal cell = advance(character);
        const qreal glyph = metrics.horizontalAdvance(character);
        painter.drawText(QPointF(x + (cell - glyph) / 2, baseline), QString(character));
        x += cell;
    }
}

}  // namespace lirva
