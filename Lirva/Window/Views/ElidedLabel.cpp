#include "Window/Views/ElidedLabel.hpp"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace lirva {

ElidedLabel::ElidedLabel(const QString& text, int maximumLines, QWidget* parent)
    : QLabel(text, parent)
    , m_maximumLines(std::max(1, maximumLines))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setMaximumLines(int lines)
{
    m_maximumLines = std::max(1, lines);
    m_measuredCount = 0;
    updateGeometry();
    update();
}

namespace {

/// Wider than any line of a label: a single-line label's width hint is
/// measured on at most this many characters.
constexpr qsizetype hintedLength = 512;

}  // namespace

QString ElidedLabel::leadingText(const QString& text, qsizetype length)
{
    if (text.size() <= length) {
        return text;
    }
    if (length > 0 && text.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return text.left(length) + QChar(0x2026);
}

QStringList ElidedLabel::visibleLines(int width) const
{
    QStringList lines;
    if (width <= 0) {
        return lines;
    }
    const QFontMetrics metrics(font());
    // Laying out shapes all the text it is given: give it what the lines can
    // hold, counting characters of a quarter of the average width, and more.
    const int narrowest = std::max(1, metrics.averageCharWidth() / 4);
    const qsizetype fitting = qsizetype(m_maximumLines) * (width / narrowest + 1) + 32;
    QString flat = leadingText(text(), std::min(fitting, measuredLength));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < m_maximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const bool last = lines.size() == m_maximumLines - 1;
        if (last) {
            // Eliding shapes all it is given too: the rest of the text up to
            // more than the line can hold, marked as going on when it does.
            const qsizetype start = line.textStart();
            const qsizetype overflowing = std::max<qsizetype>(2 * qsizetype(line.textLength()), width / narrowest) + 16;
            QString rest = flat.mid(start, overflowing);
            if (start + rest.size() < flat.size()) {
                rest += QChar(0x2026);
            }
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
        } else {
            lines << flat.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(leadingText(text(), hintedLength)) + 2;
    return QSize(width, metrics.lineSpacing());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).lineSpacing());
}

int ElidedLabel::heightForWidth(int width) const
{
    // QLabel::setText is not virtual and tells no one, so the text measured
    // is kept and compared.
    const QString measured = leadingText(text());
    if (measured != m_measuredText) {
        m_measuredCount = 0;
        m_measuredText = measured;
    }
    for (int index = 0; index < m_measuredCount; ++index) {
        if (m_measured[index].first == width) {
            return m_measured[index].second;
        }
    }
    const int lines = std::max<int>(1, visibleLines(width).size());
    const int height = lines * QFontMetrics(font()).lineSpacing();
    m_measuredCount = std::min<int>(m_measuredCount + 1, static_cast<int>(m_measured.size()));
    std::move_backward(m_measured.begin(), m_measured.begin() + m_measuredCount - 1, m_measured.begin() + m_measuredCount);
    m_measured[0] = {width, height};
    return height;
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_measuredCount = 0;
    }
    QLabel::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QFontMetrics metrics(font());
    const QStringList lines = visibleLines(width());
    const int total = static_cast<int>(lines.size()) * metrics.lineSpacing();
    int y = (alignment() & Qt::AlignTop) ? 0 : std::max(0, (height() - total) / 2);
    for (const QString& line : lines) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

}  // namespace lirva
