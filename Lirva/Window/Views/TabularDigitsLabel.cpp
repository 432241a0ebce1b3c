#include "Window/Views/TabularDigitsLabel.hpp"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace lirva {

TabularDigitsLabel::TabularDigitsLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

bool TabularDigitsLabel::takesDigitCell(QChar character)
{
    // The dashes of "--:--" stand in for digits.
    return character.isDigit() || character == QLatin1Char('-');
}

qreal TabularDigitsLabel::advance(QChar character) const
{
    const QFontMetricsF metrics(font());
    if (takesDigitCell(character)) {
        qreal widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit) {
            widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
        }
        return widest;
    }
    return metrics.horizontalAdvance(character);
}

QList<QGlyphRun> TabularDigitsLabel::glyphsBetweenDigits(QChar character) const
{
    // Shaped between two digits, a sign takes the form it has in a time
    // (the colon raised to the digits' middle, say), whatever its neighbours
    // in this text, so "--:--" and "45:00" draw their signs alike.
    QTextLayout layout(QStringLiteral("0") + character + QStringLiteral("0"), font());
    layout.setCacheEnabled(true);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns(1, 1);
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
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QSize hint = sizeHint();
    qreal x = 1;
    if (alignment() & Qt::AlignHCenter) {
        x = (width() - hint.width()) / 2.0 + 1;
    } else if (alignment() & Qt::AlignRight) {
        x = width() - hint.width() + 1;
    }
    // The layout puts the baseline at the font's ascent from its top.
    const qreal top = (height() - hint.height()) / 2.0;
    for (const QChar character : text()) {
        const qreal cell = advance(character);
        for (const QGlyphRun& run : glyphsBetweenDigits(character)) {
            // The glyph's own advance, centred in its cell.
            const QRectF ink = run.boundingRect();
            const qreal start = run.positions().isEmpty() ? ink.left() : run.positions().front().x();
            const qreal glyphAdvance = QFontMetricsF(font()).horizontalAdvance(character);
            painter.drawGlyphRun(QPointF(x - start + (cell - glyphAdvance) / 2, top), run);
        }
        x += cell;
    }
}

}  // namespace lirva
