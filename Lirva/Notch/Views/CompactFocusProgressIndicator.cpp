#include "Notch/Views/CompactFocusProgressIndicator.hpp"

#include "Notch/Views/AccessibilityHidden.hpp"
#include "Window/Views/ColorPalette.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lirva {

CompactFocusProgressIndicator::CompactFocusProgressIndicator(qreal size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    hideFromAccessibility(this);
}

qreal CompactFocusProgressIndicator::lineWidth(qreal size)
{
    return size < 16 ? 1.5 : 2;
}

void CompactFocusProgressIndicator::setState(TimerState state)
{
    if (state != m_state) {
        m_state = state;
        update();
    }
}

void CompactFocusProgressIndicator::setProgress(double progress)
{
    const double kept = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (kept != m_progress) {
        m_progress = kept;
        update();
    }
}

QColor CompactFocusProgressIndicator::arcColor() const
{
    return m_state == TimerState::paused ? ColorPalette::pausedOrange(ColorPalette::Appearance::dark)
                                         : ColorPalette::focusAccent();
}

void CompactFocusProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = lineWidth(m_size);
    // The stroke stays inside the frame: the circle runs through the middle
    // of the line.
    const QRectF frame((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    const QRectF circle = frame.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ColorPalette::trackOverlay(), line));
    painter.drawEllipse(circle);
    if (!drawsArc()) {
        return;
    }
    QPen arc(arcColor(), line);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    if (m_progress >= 1) {
        painter.drawEllipse(circle);
        return;
    }
    // From the top (90°), anticlockwise by the share still to run: the same
    // arc as one that runs clockwise from there and ends at the top.
    painter.drawArc(circle, 90 * 16, qRound(m_progress * 360 * 16));
}

}  // namespace lirva
