/*
 * Shows one line of text, still or moving, and decides in one place which of the two it is. A
 * change of title, font, size, motion setting or clock ends in refreshForm(), which picks the
 * form, restarts the loop if needed and asks for a frame. Each frame repaints and books the next
 * one until scheduleFrame() finds the title still or hidden. Painting works out the offset from
 * the clock, so late or missed frames cost smoothness but not position.
 */
#include "Notch/Views/MusicMarqueeTitle.hpp"

#include "Notch/Views/MotionFrameTicker.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lirva {

MusicMarqueeTitle::MusicMarqueeTitle(QWidget* parent)
    : MusicMarqueeTitle(QString(), false, parent)
{
}

MusicMarqueeTitle::MusicMarqueeTitle(const QString& title, bool animates, QWidget* parent)
    : QWidget(parent)
    , m_animates(animates)
    , m_clock([] { return std::chrono::steady_clock::now(); })
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTitle(title);
}

double MusicMarqueeTitle::cycleDuration(qreal textWidth)
{
    // The rest keeps this above zero even for an empty title, so it can serve as the divisor of
    // fmod. A title 248 wide takes 280 / 28 + 1.5 = 11.5 seconds.
    return (textWidth + gap) / speed + restSeconds;
}

qreal MusicMarqueeTitle::offset(double elapsedSeconds, qreal textWidth, qreal boxWidth)
{
    // Written as a negation so that a width that is not a number also gives 0. The one point of
    // slack matches scrolls() and must stay equal to it.
    if (!(textWidth > boxWidth + 1)) {
        return 0;
    }
    const double elapsed = std::isfinite(elapsedSeconds) && elapsedSeconds > 0 ? elapsedSeconds : 0;
    // For a title 248 wide, 13.5 seconds is 2 into the second cycle and 0.5 past its rest, which
    // gives an offset of 14. A negative value means the title still rests.
    const double t = std::fmod(elapsed, cycleDuration(textWidth)) - restSeconds;
    if (t < 0) {
        return 0;
    }
    // At the full title plus gap the second copy stands where the first began, so the jump back to
    // 0 is not seen.
    return std::min<qreal>(t * speed, textWidth + gap);
}

bool MusicMarqueeTitle::scrolls(qreal textWidth, qreal boxWidth, bool animates, bool reducesMotion)
{
    return animates && !reducesMotion && textWidth > boxWidth + 1;
}

void MusicMarqueeTitle::setTitle(const QString& title)
{
    // A null title passes through, so the call from the constructor measures and sets up the form
    // even for an empty title.
    if (title == m_title && !m_title.isNull()) {
        return;
    }
    m_title = title;
    setAccessibleName(title);
    // Must come before refreshForm(), which compares the new text width with the loop's.
    measure();
    updateGeometry();
    refreshForm();
}

void MusicMarqueeTitle::setAnimates(bool animates)
{
    if (animates != m_animates) {
        m_animates = animates;
        refreshForm();
    }
}

void MusicMarqueeTitle::setReducesMotion(bool reduces)
{
    if (reduces != m_reducesMotion) {
        m_reducesMotion = reduces;
        refreshForm();
    }
}

void MusicMarqueeTitle::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Times of two clocks cannot be compared; clearing this makes refreshForm() take a new start
    // from the new clock.
    m_scrolling = false;
    refreshForm();
}

void MusicMarqueeTitle::measure()
{
    m_textWidth = QFontMetricsF(font()).horizontalAdvance(m_title);
    dropLayout();
}

void MusicMarqueeTitle::dropLayout()
{
    m_displayedWidth = -1;
    m_displayedText.clear();
    m_tiles.clear();
    m_tilesLaidOut = 0;
}

void MusicMarqueeTitle::refreshForm()
{
    const bool scrolling = scrolls(m_textWidth, width(), m_animates, m_reducesMotion);
    // Reads m_scrolling before it is overwritten below. A change of height alone keeps the loop
    // running, while motion switched off and on again starts it afresh.
    const bool sameLoop = m_scrolling && m_loopTitle == m_title && m_loopTextWidth == m_textWidth
                          && m_loopBoxWidth == width();
    m_scrolling = scrolling;
    if (scrolling && !sameLoop) {
        m_startedAt = m_clock();
        m_loopTitle = m_title;
        m_loopTextWidth = m_textWidth;
        m_loopBoxWidth = width();
    }
    scheduleFrame();
    update();
}

double MusicMarqueeTitle::elapsedSeconds() const
{
    return std::chrono::duration<double>(m_clock() - m_startedAt).count();
}

qreal MusicMarqueeTitle::currentOffset() const
{
    return m_scrolling ? offset(elapsedSeconds(), m_textWidth, width()) : 0;
}

bool MusicMarqueeTitle::isTicking() const
{
    return MotionFrameTicker::shared().isPending(this);
}

void MusicMarqueeTitle::scheduleFrame()
{
    if (!m_scrolling || !isVisible()) {
        MotionFrameTicker::shared().cancel(this);
        return;
    }
    // While the title rests nothing moves: the next frame is the one that
    // ends the rest.
    const double elapsed = std::max(elapsedSeconds(), 0.0);
    // At 0.5 into the cycle the wait is 1000 ms; at 1.49 about 10 ms remain, which is raised to
    // the 34 ms minimum.
    const double intoCycle = std::fmod(elapsed, cycleDuration(m_textWidth));
    auto wait = minimumFrameInterval;
    if (intoCycle < restSeconds) {
        const auto rest = std::chrono::milliseconds(static_cast<qint64>(std::ceil((restSeconds - intoCycle) * 1000)));
        wait = std::max(rest, minimumFrameInterval);
    }
    MotionFrameTicker::shared().request(this, wait, [this] {
        update();
        scheduleFrame();
    });
}

QString MusicMarqueeTitle::displayedText() const
{
    // Only the width is checked here, because title and font changes reset it to -1 through
    // dropLayout().
    if (m_displayedWidth != width()) {
        m_displayedText = QFontMetricsF(font()).elidedText(m_title, Qt::ElideRight, width());
        m_displayedWidth = width();
    }
    return m_displayedText;
}

const QPixmap& MusicMarqueeTitle::tile(int index)
{
    auto found = m_tiles.find(index);
    if (found != m_tiles.end()) {
        return found->second;
    }
    // Uses m_tileKey, so paintEvent() must have brought the key up to date before tiles are asked
    // for.
    const qreal ratio = m_tileKey.pixelRatio;
    QPixmap pixmap(QSize(tileWidth, height()) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is moved into the map.
        QPainter painter(&pixmap);
        painter.setFont(font());
        painter.setPen(QColor::fromRgba(m_tileKey.colour));
        const QFontMetricsF metrics(font());
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        // Draws the whole title shifted left and lets the pixmap cut it: tile 2 starts at -512 and
        // keeps points 512 to 768.
        painter.drawText(QPointF(-qreal(index) * tileWidth, baseline), m_title);
    }
    ++m_tilesLaidOut;
    return m_tiles.emplace(index, std::move(pixmap)).first->second;
}

void MusicMarqueeTitle::drawTiles(QPainter& painter, qreal x)
{
    const int count = static_cast<int>(std::ceil(m_textWidth / tileWidth));
    // With x at -300, a box of 200 and a title of 600, first and last are both 1, so one tile is
    // drawn. A copy wholly right of the box gets a last below first, and the loop does not run.
    const int first = std::max(0, static_cast<int>(std::floor(-x / tileWidth)));
    const int last = std::min(count - 1, static_cast<int>(std::floor((width() - x) / tileWidth)));
    for (int index = first; index <= last; ++index) {
        painter.drawPixmap(QPointF(x + qreal(index) * tileWidth, 0), tile(index));
    }
}

QSize MusicMarqueeTitle::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(m_textWidth)), static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

QSize MusicMarqueeTitle::minimumSizeHint() const
{
    // A width of 0 lets layouts make the box narrower than the title, which is when it scrolls or
    // is cut.
    return QSize(0, sizeHint().height());
}

void MusicMarqueeTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    if (m_scrolling) {
        const TileKey key{height(), devicePixelRatioF(), palette().color(foregroundRole()).rgba()};
        // A new height, pixel ratio or colour makes the tiles stale; font and title are not in the
        // key, as measure() drops the tiles for them.
        if (key != m_tileKey) {
            m_tiles.clear();
            m_tileKey = key;
        }
        // Read once, so both copies and the clean-up below agree on one moment.
        const qreal x = -currentOffset();
        drawTiles(painter, x);
        drawTiles(painter, x + m_textWidth + gap);
        // Only the tiles in view are kept.
        const auto inView = [&](int index) {
            const qreal left = qreal(index) * tileWidth;
            return (x + left < width() && x + left + tileWidth > 0)
                   || (x + m_textWidth + gap + left < width() && x + m_textWidth + gap + left + tileWidth > 0);
        };
        std::erase_if(m_tiles, [&](const auto& entry) { return !inView(entry.first); });
    } else {
        const QFontMetricsF metrics(font());
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(0, baseline), displayedText());
    }
}

void MusicMarqueeTitle::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshForm();
}

void MusicMarqueeTitle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The start time is left alone: a title shown again continues where the loop would be by now.
    scheduleFrame();
}

void MusicMarqueeTitle::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Cancels without asking isVisible(), which Qt keeps true for a minimised window although it
    // sends a hide event.
    MotionFrameTicker::shared().cancel(this);
}

void MusicMarqueeTitle::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure();
        updateGeometry();
        refreshForm();
    }
}

}  // namespace lirva
