/*
 * Lays text out character by character, giving digits and hyphens one shared cell width and other
 * characters their own advance. Measuring, drawing, eliding and finding offsets all rest on the
 * same advance(), so a selection or a size hint agrees with what is drawn. The label takes its
 * text, font, alignment and selection from QLabel but paints them itself through these functions.
 */
#include "Window/Views/TabularDigitsLabel.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace lirva {
namespace tabularDigits {
namespace {

bool takesDigitCell(QChar character)
{
    return character.isDigit() || character == QLatin1Char('-');
}

// The widest of 0 to 9 is measured in the given font, so the cell follows any change of font or
// size.
qreal advance(const QFontMetricsF& metrics, QChar character)
{
    if (takesDigitCell(character)) {
        qreal widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit) {
            widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
        }
        return widest;
    }
    return metrics.horizontalAdvance(character);
}

QList<QGlyphRun> glyphsBetweenDigits(const QFont& font, QChar character)
{
    // Shaped between two digits, a sign takes the form it has in a time,
    // whatever its neighbours in this text.
    QTextLayout layout(QStringLiteral("0") + character + QStringLiteral("0"), font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Only the middle character's glyphs are returned, but their positions still count the leading
    // zero; draw() takes that offset off.
    return layout.glyphRuns(1, 1);
}

}  // namespace

qreal width(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    qreal total = 0;
    for (const QChar character : text) {
        total += advance(metrics, character);
    }
    return total;
}

qreal lineHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

// The width of the characters before `index`: in "12:30", index 3 gives two digit cells and the
// colon. An index outside the text is clamped to its ends.
qreal offset(const QFont& font, const QString& text, int index)
{
    return width(font, text.left(std::clamp<int>(index, 0, static_cast<int>(text.size()))));
}

void draw(QPainter& painter, const QFont& font, const QPointF& topLeft, const QString& text)
{
    const QFontMetricsF metrics(font);
    qreal x = topLeft.x();
    for (const QChar character : text) {
        const qreal cell = advance(metrics, character);
        // The glyph's own advance, centred in its cell; the layout puts the
        // baseline at the font's ascent from its top.
        const qreal glyphAdvance = metrics.horizontalAdvance(character);
        for (const QGlyphRun& run : glyphsBetweenDigits(font, character)) {
            const qreal start = run.positions().isEmpty() ? run.boundingRect().left() : run.positions().front().x();
            // Subtracting `start` undoes the leading zero's shift. With a cell of 10 and a "1" of
            // advance 6, the glyph begins 2 to the right of x.
            painter.drawGlyphRun(QPointF(x - start + (cell - glyphAdvance) / 2, topLeft.y()), run);
        }
        x += cell;
    }
}

QString elided(const QFont& font, const QString& text, qreal available)
{
    if (width(font, text) <= available) {
        return text;
    }
    const QString ellipsis(QChar(0x2026));
    // Tries the longest start first, so the first fit keeps the most text. At 0 only the ellipsis
    // is tried; the counter must be signed to end below that.
    for (auto kept = text.size() - 1; kept >= 0; --kept) {
        const QString candidate = text.left(kept) + ellipsis;
        if (width(font, candidate) <= available) {
            return candidate;
        }
    }
    return {};
}

}  // namespace tabularDigits

TabularDigitsLabel::TabularDigitsLabel(QWidget* parent)
    : QLabel(parent)
{
    // Characters are drawn exactly as text() returns them, so markup must not be interpreted.
    setTextFormat(Qt::PlainText);
}

QSize TabularDigitsLabel::sizeHint() const
{
    // The 2 extra pixels leave one on either side of the text, which is why painting starts at x =
    // 1.
    return QSize(qCeil(tabularDigits::width(font(), text())) + 2, qCeil(tabularDigits::lineHeight(font())));
}

void TabularDigitsLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::WindowText));
    const QSize hint = sizeHint();
    qreal x = 1;
    if (alignment() & Qt::AlignHCenter) {
        x = (width() - hint.width()) / 2.0 + 1;
    } else if (alignment() & Qt::AlignRight) {
        // In a label 100 wide with a hint of 42, right-aligned text starts at 59, centred text at
        // 30.
        x = width() - hint.width() + 1;
    }
    const QPointF topLeft(x, (height() - hint.height()) / 2.0);
    tabularDigits::draw(painter, font(), topLeft, text());

    // A selection is drawn over the cells of the selected characters.
    if (hasSelectedText() && selectionStart() >= 0) {
        const int start = selectionStart();
        const qreal left = x + tabularDigits::offset(font(), text(), start);
        const qreal right =
            x + tabularDigits::offset(font(), text(), start + static_cast<int>(selectedText().size()));
        const QRectF selection(left, topLeft.y(), right - left, hint.height());
        painter.fillRect(selection, palette().color(group, QPalette::Highlight));
        // The whole text is drawn a second time in the highlight colour, clipped to the selection,
        // so the glyphs stay exactly where the first pass put them.
        painter.setClipRect(selection);
        painter.setPen(palette().color(group, QPalette::HighlightedText));
        tabularDigits::draw(painter, font(), topLeft, text());
    }
}

}  // namespace lirva
