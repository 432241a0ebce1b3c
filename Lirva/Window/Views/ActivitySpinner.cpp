/*
 * Draws a faint full ring with a stronger arc over it, and turns the arc by a timer that the show
 * event starts and the hide event stops.
 */
#include "Window/Views/ActivitySpinner.hpp"

#include "Window/Views/WindowStyle.hpp"

#include <QPainter>

namespace lirva {

ActivitySpinner::ActivitySpinner(QWidget* parent, int side)
    : QWidget(parent)
    , m_side(side)
{
    setFixedSize(side, side);
    setAccessibleName(QString());
    setProperty("accessibilityHidden", true);
    m_turn.setInterval(50);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms is a full turn in 12 steps, or 600 ms; 330 wraps to 0.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = WindowStyle::color(palette(), TextRole::secondary);
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor track = color;
    track.setAlphaF(track.alphaF() * 0.3f);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt takes sixteenths of a degree, counterclockwise, so the negated start turns the 100-degree
    // arc clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}

}  // namespace lirva
