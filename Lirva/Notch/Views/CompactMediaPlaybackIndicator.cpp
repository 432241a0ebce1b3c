/*
 * Draws four bars whose heights follow a sine of the clock, and asks the shared ticker for frames
 * only while it is playing, animated and visible. The setters and the show and hide events all go
 * through updateTicking(), which starts or cancels the frames. No animation position is stored:
 * each paint computes the heights from the current time, so a late frame still draws the right
 * ones.
 */
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"

#include "Notch/Views/AccessibilityHidden.hpp"
#include "Notch/Views/MotionFrameTicker.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace lirva {

CompactMediaPlaybackIndicator::CompactMediaPlaybackIndicator(QWidget* parent)
    : CompactMediaPlaybackIndicator(false, false, parent)
{
}

CompactMediaPlaybackIndicator::CompactMediaPlaybackIndicator(bool isPlaying, bool animates, QWidget* parent)
    : QWidget(parent)
    , m_isPlaying(isPlaying)
    , m_animates(animates)
    , m_clock(&CompactMediaPlaybackIndicator::secondsSinceReferenceDate)
{
    setFixedSize(side, side);
    hideFromAccessibility(this);
}

bool CompactMediaPlaybackIndicator::isTicking() const
{
    return MotionFrameTicker::shared().isPending(this);
}

void CompactMediaPlaybackIndicator::requestFrame()
{
    MotionFrameTicker::shared().request(this, minimumFrameInterval, [this] {
        update();
        // Each frame asks for the next one, so the chain runs on until updateTicking() cancels it.
        requestFrame();
    });
}

qreal CompactMediaPlaybackIndicator::barHeight(double phase, double phaseOffset)
{
    // The sine is shifted from -1..1 to 0..1 and then scaled to 4..12. At phase 0 the four offsets
    // give heights of about 8, 12, 7 and 4.3, the uneven shape of the resting glyph.
    return (std::sin(6 * phase + phaseOffset) + 1) / 2 * 8 + 4;
}

double CompactMediaPlaybackIndicator::secondsSinceReferenceDate()
{
    // 1 January 2001, 00:00 UTC.
    constexpr qint64 referenceDate = 978307200000;
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch() - referenceDate) / 1000.0;
}

void CompactMediaPlaybackIndicator::setPlaying(bool playing)
{
    if (playing != m_isPlaying) {
        m_isPlaying = playing;
        updateTicking();
        update();
    }
}

void CompactMediaPlaybackIndicator::setAnimates(bool animates)
{
    if (animates != m_animates) {
        m_animates = animates;
        updateTicking();
        update();
    }
}

void CompactMediaPlaybackIndicator::setClock(Clock clock)
{
    m_clock = std::move(clock);
    update();
}

double CompactMediaPlaybackIndicator::phase() const
{
    return isMoving() ? m_clock() : 0;
}

std::array<qreal, 4> CompactMediaPlaybackIndicator::barHeights() const
{
    const double now = phase();
    std::array<qreal, 4> heights{};
    for (std::size_t i = 0; i < phaseOffsets.size(); ++i) {
        heights[i] = barHeight(now, phaseOffsets[i]);
    }
    return heights;
}

QColor CompactMediaPlaybackIndicator::barColor() const
{
    return m_isPlaying ? ColorPalette::mediaAccent() : WindowStyle::color(palette(), TextRole::secondary);
}

void CompactMediaPlaybackIndicator::updateTicking()
{
    if (isMoving() && isVisible()) {
        // A frame already pending carries the chain on, so a second request is not made.
        if (!isTicking()) {
            requestFrame();
        }
    } else {
        MotionFrameTicker::shared().cancel(this);
    }
}

void CompactMediaPlaybackIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::array<qreal, 4> heights = barHeights();
    // Four bars of 2 and three gaps of 1.5 make 12.5, which leaves 1.75 on either side of the
    // 16-point square.
    const qreal rowWidth = heights.size() * barWidth + (heights.size() - 1) * barSpacing;
    qreal x = (width() - rowWidth) / 2;
    QPainterPath bars;
    for (const qreal height : heights) {
        bars.addRoundedRect(QRectF(x, (this->height() - height) / 2, barWidth, height), barWidth / 2, barWidth / 2);
        x += barWidth + barSpacing;
    }
    painter.fillPath(bars, barColor());
}

void CompactMediaPlaybackIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt marks the widget visible before it sends this event, so isVisible() already holds the new
    // state here.
    updateTicking();
}

void CompactMediaPlaybackIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

}  // namespace lirva
