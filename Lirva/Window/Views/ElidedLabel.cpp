#include "Window/Views/ElidedLabel.hpp"

#include <QPainter>
#include <QTextLayout>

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
    updateGeometry();
    update();
}

QStringList ElidedLabel::visibleLines(int width) const
{
    QStringList lines;
    if (width <= 0) {
        return lines;
    }
    const QFontMetrics metrics(font());
    QString flat = text();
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
    const int width = metrics.horizontalAdvance(text()) + 2;
    return QSize(width, metrics.lineSpacing());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).lineSpacing());
}

int ElidedLabel::heightForWidth(int width) const
{
    const int lines = std::max<int>(1, visibleLines(width).size());
    return lines * QFontMetrics(font()).lineSpacing();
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
