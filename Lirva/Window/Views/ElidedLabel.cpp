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

QString ElidedLabel::leadingText(const QString& text)
{
    if (text.size() <= measuredLength) {
        return text;
    }
    qsizetype length = measuredLength;
    if (text.at(length - 1).isHighSurrogate()) {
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
    QString flat = leadingText(text());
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
            lines << metrics.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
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
    const int width = metrics.horizontalAdvance(leadingText(text())) + 2;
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
