/*
 * Measures and paints a single line of text that shrinks before it is cut off. scale() compares
 * the unscaled text width with the room between the paddings, displayedText() elides by that
 * factor, and paintEvent() draws the result through a scaled painter. Measuring, eliding and
 * drawing all go through the tabularDigits functions, so they agree on the width of a digit.
 */
#include "Notch/Views/CompactWingText.hpp"

#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lirva {

QFont compactWingFont()
{
    return WindowStyle::font(TextStyle::caption, QFont::DemiBold);
}

// A text 31.2 wide gives 32 + 6 + 10 = 48. A label that wide has 32 between its paddings, so the
// text is drawn at full size.
qreal compactWingTextWidth(const QString& text)
{
    return std::ceil(tabularDigits::width(compactWingFont(), text)) + CompactWingText::trailingPadding
           + CompactWingText::leadingPadding;
}

CompactWingText::CompactWingText(QWidget* parent)
    : QWidget(parent)
{
    setFont(compactWingFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal CompactWingText::fittingScale(qreal textWidth, qreal availableWidth)
{
    // The second test also keeps a zero width out of the division below when the available width
    // is negative.
    if (textWidth <= availableWidth || textWidth <= 0) {
        return 1;
    }
    // A text 100 wide is drawn at 0.9 in a width of 90; in a width of 80 the ratio 0.8 is raised
    // to 0.85, and displayedText() has to elide. The result is never 0, so callers may divide by
    // it.
    return std::max(minimumScale, std::max<qreal>(availableWidth, 0) / textWidth);
}

void CompactWingText::setText(const QString& text)
{
    // The same text again costs neither a layout pass nor a repaint; a new one needs both, since
    // the size hint depends on it.
    if (text != m_text) {
        m_text = text;
        updateGeometry();
        update();
    }
}

void CompactWingText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void CompactWingText::setColor(const QColor& color)
{
    m_color = color;
    update();
}

qreal CompactWingText::availableWidth() const
{
    return width() - leadingPadding - trailingPadding;
}

qreal CompactWingText::scale() const
{
    return fittingScale(tabularDigits::width(font(), m_text), availableWidth());
}

QString CompactWingText::displayedText() const
{
    // Elided in the unscaled font, over the width the scaled text may take.
    const qreal width = std::max<qreal>(availableWidth(), 0) / scale();
    return tabularDigits::elided(font(), m_text, width);
}

QSize CompactWingText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(tabularDigits::width(font(), m_text) + leadingPadding + trailingPadding)),
                 static_cast<int>(std::ceil(metrics.height())));
}

QSize CompactWingText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the label below its text, which is when the
    // shrinking sets in.
    return QSize(0, sizeHint().height());
}

void CompactWingText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    // A shrunk text is the same text drawn smaller, by exactly the factor.
    const qreal factor = scale();
    const qreal available = std::max<qreal>(availableWidth(), 0) / factor;
    // The origin moves before the scaling, so the padding keeps its full size and later
    // coordinates are in unscaled text units. That is why the available width was divided by the
    // factor.
    painter.translate(leadingPadding, height() / 2.0);
    painter.scale(factor, factor);
    const QString shown = displayedText();
    const qreal textWidth = tabularDigits::width(font(), shown);
    // Stays 0 for left alignment, which starts the text right at the leading padding.
    qreal x = 0;
    if (m_alignment & Qt::AlignRight) {
        x = available - textWidth;
    } else if (m_alignment & Qt::AlignHCenter) {
        x = (available - textWidth) / 2;
    }
    tabularDigits::draw(painter, font(), QPointF(x, -tabularDigits::lineHeight(font()) / 2), shown);
}

}  // namespace lirva
