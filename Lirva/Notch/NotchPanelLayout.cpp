/*
 * Turns a screen's measurements, a presentation and a requested size into a NotchPanelLayout.
 * layout() picks a builder by the kind of screen: a notch first, then a top safe area, then the
 * plain top edge. The builder limits the surface's width to the space there is, hangs it from a
 * top edge and rounds it to device pixels, and applyTo() hands the result to the model. The
 * pointer areas come from the same metrics. Nothing is kept between calls; y grows upwards, so a
 * rectangle's y is its bottom edge.
 */
#include "Notch/NotchPanelLayout.hpp"

#include "Notch/NotchPanelLayoutModel.hpp"

#include <algorithm>
#include <cmath>

namespace lirva {
namespace {

// Products such as 600.00000000001 are the same device pixel as 600.
constexpr qreal pixelTolerance = 1e-7;

// A zero or negative scale counts as 1, because the rounding helpers below divide by the scale.
qreal effectiveScale(qreal scale) { return scale > 0 ? scale : 1; }

qreal roundedToPixel(qreal value, qreal scale) { return std::round(value * scale) / scale; }
// Without the tolerance a product of 600.00000000001 would go up to 601 and move the edge by a
// whole device pixel.
qreal roundedUpToPixel(qreal value, qreal scale) { return std::ceil(value * scale - pixelTolerance) / scale; }
// The tolerance works the other way here: 599.99999999999 stays at 600 instead of dropping to 599.
qreal roundedDownToPixel(qreal value, qreal scale) { return std::floor(value * scale + pixelTolerance) / scale; }

QRectF fromEdges(qreal left, qreal bottom, qreal right, qreal top)
{
    // Rounding inward can make the edges cross: at scale 1, 10.2 to 10.8 becomes 11 to 10. The
    // size is then 0 rather than -1.
    return QRectF(left, bottom, std::max<qreal>(right - left, 0), std::max<qreal>(top - bottom, 0));
}

/// A rectangle of the given size whose top edge is at `top`.
QRectF hangingFrom(qreal left, qreal top, qreal width, qreal height)
{
    // The second argument is the bottom edge, so the height is subtracted from the top.
    return QRectF(left, top - height, width, height);
}

/// The strip over the notch with a wing on each side, aligned inward.
QRectF wingStrip(const PhysicalNotchGeometry& notch, qreal leftWing, qreal rightWing, qreal scale)
{
    const QRectF& band = notch.topBand;
    return NotchPanelLayout::pixelAlignedInward(
        QRectF(minX(notch.notchRect) - leftWing, minY(band), leftWing + notch.notchRect.width() + rightWing,
               band.height()),
        scale);
}

/// Left wing, reserved centre and right wing of a notched frame, relative to it.
void setWings(NotchPanelLayout& layout, const PhysicalNotchGeometry& notch, qreal stripHeight, qreal scale)
{
    // Needs layout.frame to be set and aligned already, since the edges are measured from its left
    // side. The notch is rounded outward, so no wing reaches under it: at scale 2, a notch from
    // 656.25 to 855.75 reserves 656 to 856.
    const qreal s = effectiveScale(scale);
    const qreal left = roundedDownToPixel(minX(notch.notchRect), s) - minX(layout.frame);
    const qreal right = roundedUpToPixel(maxX(notch.notchRect), s) - minX(layout.frame);
    layout.leftWingFrame = QRectF(0, 0, left, stripHeight);
    layout.reservedCenterFrame = QRectF(left, 0, right - left, stripHeight);
    layout.rightWingFrame = QRectF(right, 0, layout.frame.width() - right, stripHeight);
}

int tabsHeldBy(qreal wingWidth)
{
    // A tab needs 38 points; the wing keeps 8 + 4 of padding and lends 2.
    const qreal usable = wingWidth - 8 - 4 + 2;
    // A wing of 125 gives 119 usable points and holds three tabs, 90 gives 84 and holds two, 48
    // gives 42 and holds one. Below 48 there is room for none, and the early 0 keeps a very narrow
    // wing from giving a negative count.
    return usable < 38 ? 0 : static_cast<int>(std::floor(usable / 38));
}

}  // namespace

QRectF NotchPanelLayout::windowFrame() const
{
    // Only the sides move, so the window keeps the frame's top, bottom and height. A frame 300
    // wide with a flare of 12 needs a window 324 wide.
    return frame.adjusted(-flareRadius, 0, flareRadius, 0);
}

// The setters run one after another and each may signal at once, so a slot connected directly to
// an early signal still reads the old values of the fields set later. Missing wing frames are
// written as width 0, which clears what a former notched layout left in the model.
void NotchPanelLayout::applyTo(NotchPanelLayoutModel& model) const
{
    model.setBandHeight(topInset);
    model.setLeftWingWidth(leftWingFrame ? leftWingFrame->width() : 0);
    model.setReservedCenterWidth(reservedCenterFrame ? reservedCenterFrame->width() : 0);
    model.setRightWingWidth(rightWingFrame ? rightWingFrame->width() : 0);
    model.setUsesNotchWings(hasAllWings());
    model.setTabPlacement(tabPlacement);
    model.setRenderStyle(attachmentStyle == NotchSurfaceAttachmentStyle::physicalNotch
                             ? NotchSurfaceRenderStyle::attachedNotch(flareRadius)
                             : NotchSurfaceRenderStyle::floatingCard());
    model.setFlareRadius(flareRadius);
}

NotchSurfaceAttachmentStyle NotchPanelLayout::attachmentStyleFor(const NotchScreenMetrics& metrics)
{
    // The notch is tested before the safe area, in the same order as in layout(), so both agree on
    // the style of a screen.
    if (metrics.physicalNotch) {
        return NotchSurfaceAttachmentStyle::physicalNotch;
    }
    return metrics.safeAreaTop > 0 ? NotchSurfaceAttachmentStyle::detached : NotchSurfaceAttachmentStyle::virtualTopEdge;
}

QRectF NotchPanelLayout::pixelAligned(const QRectF& rect, qreal scale)
{
    // Rounds the edges, not the size, so that rectangles sharing an edge still share it
    // afterwards. The width can therefore change by a pixel: at scale 1, 0.4 to 2.6 becomes 0 to
    // 3.
    const qreal s = effectiveScale(scale);
    return fromEdges(roundedToPixel(minX(rect), s), roundedToPixel(minY(rect), s), roundedToPixel(maxX(rect), s),
                     roundedToPixel(maxY(rect), s));
}

QRectF NotchPanelLayout::pixelAlignedInward(const QRectF& rect, qreal scale)
{
    const qreal s = effectiveScale(scale);
    return fromEdges(roundedUpToPixel(minX(rect), s), roundedUpToPixel(minY(rect), s),
                     roundedDownToPixel(maxX(rect), s), roundedDownToPixel(maxY(rect), s));
}

// On a notched screen the compact presentations use only the wing width, the tabs only the content
// height, and the remaining surfaces the whole content size. Without a notch the wing width is not
// used at all. Callers must be ready for an empty result when the presentation is idleTarget.
std::optional<NotchPanelLayout> NotchPanelLayout::layout(const NotchScreenMetrics& metrics,
                                                         NotchPresentation presentation, QSizeF contentSize,
                                                         qreal wingWidth)
{
    if (const auto& notch = metrics.physicalNotch) {
        switch (presentation) {
        case NotchPresentation::idleTarget:
            return std::nullopt;
        case NotchPresentation::compactRecording:
        case NotchPresentation::compactFocus:
        case NotchPresentation::compactMedia:
            return notchedCompactLayout(metrics, *notch, wingWidth, wingWidth);
        case NotchPresentation::expandedTabs:
            return notchedTabsLayout(metrics, *notch, contentSize.height());
        case NotchPresentation::callPrompt:
        case NotchPresentation::expandedCapture:
        case NotchPresentation::captureSaved:
            return notchedSurfaceLayout(metrics, *notch, contentSize);
        }
    }
    if (metrics.safeAreaTop > 0) {
        if (presentation == NotchPresentation::idleTarget) {
            return std::nullopt;
        }
        return detachedLayout(metrics, presentation, contentSize);
    }
    return virtualTopEdgeLayout(metrics, presentation, contentSize);
}

NotchPanelLayout NotchPanelLayout::notchedSurfaceLayout(const NotchScreenMetrics& metrics,
                                                        const PhysicalNotchGeometry& notch, QSizeF requestedSize)
{
    const QRectF& screen = metrics.frame;
    // At least 16 points wider than the notch on each side, but the screen's limit wins if the two
    // conflict. With a notch 200 wide, a request of 100 becomes 232.
    const qreal width = std::min(std::max<qreal>(screen.width() - 24, 0),
                                 std::max(requestedSize.width(), notch.notchRect.width() + 32));
    qreal left = midX(notch.notchRect) - width / 2;
    // The margin of 12 equals the flare radius set below, so the widened window also fits on the
    // screen. As the width leaves 24 points free, the second limit cannot undo the first.
    left = std::max(left, minX(screen) + 12);
    left = std::min(left, maxX(screen) - width - 12);
    // The band is added on top of the requested height: 76 points under a band of 32 make a frame
    // 108 high, with the 32 reported as topInset.
    const qreal height = requestedSize.height() + notch.topBand.height();

    NotchPanelLayout layout;
    layout.frame = pixelAligned(hangingFrom(left, maxY(screen), width, height), metrics.backingScale);
    layout.flareRadius = 12;
    layout.topInset = notch.topBand.height();
    layout.attachmentStyle = NotchSurfaceAttachmentStyle::physicalNotch;
    return layout;
}

NotchPanelLayout NotchPanelLayout::notchedCompactLayout(const NotchScreenMetrics& metrics,
                                                        const PhysicalNotchGeometry& notch, qreal leftWingWidth,
                                                        qreal rightWingWidth)
{
    // Each wing leaves 8 points of its area free, which is the room the flare of 8 takes in
    // windowFrame(). An area under 8 points wide gives a wing of 0, never a negative one.
    const qreal leftWing = std::min(leftWingWidth, std::max<qreal>(notch.leftArea.width() - 8, 0));
    const qreal rightWing = std::min(rightWingWidth, std::max<qreal>(notch.rightArea.width() - 8, 0));
    const QRectF strip = wingStrip(notch, leftWing, rightWing, metrics.backingScale);

    NotchPanelLayout layout;
    layout.frame = pixelAligned(hangingFrom(minX(strip), maxY(metrics.frame), strip.width(), notch.topBand.height()),
                                metrics.backingScale);
    setWings(layout, notch, strip.height(), metrics.backingScale);
    layout.flareRadius = 8;
    // The strip is the band itself with no content below it, so there is no separate inset.
    layout.topInset = 0;
    layout.attachmentStyle = NotchSurfaceAttachmentStyle::physicalNotch;
    return layout;
}

NotchPanelLayout NotchPanelLayout::notchedTabsLayout(const NotchScreenMetrics& metrics,
                                                     const PhysicalNotchGeometry& notch, qreal contentHeight)
{
    // The 12 points held back match the flare radius. An area of 100 gives a wing of 88; from 137
    // upwards the wing stays at 125.
    const qreal leftWing = std::clamp<qreal>(notch.leftArea.width() - 12, 0, 125);
    const qreal rightWing = std::clamp<qreal>(notch.rightArea.width() - 12, 0, 125);
    const QRectF strip = wingStrip(notch, leftWing, rightWing, metrics.backingScale);
    const qreal height = contentHeight + notch.topBand.height();

    NotchPanelLayout layout;
    layout.frame =
        pixelAligned(hangingFrom(minX(strip), maxY(metrics.frame), strip.width(), height), metrics.backingScale);
    setWings(layout, notch, strip.height(), metrics.backingScale);
    // Must follow setWings(), which fills the two optionals read here. The aligned widths are used
    // because rounding may take away the last fraction a tab needs.
    layout.tabPlacement = tabPlacementFor(layout.leftWingFrame->width(), layout.rightWingFrame->width());
    layout.flareRadius = 12;
    layout.topInset = notch.topBand.height();
    layout.attachmentStyle = NotchSurfaceAttachmentStyle::physicalNotch;
    return layout;
}

NotchPanelLayout NotchPanelLayout::detachedLayout(const NotchScreenMetrics& metrics, NotchPresentation,
                                                  QSizeF requestedSize)
{
    // Works within the visible frame, not the whole screen: the card's top lies 8 points under the
    // visible top. The width is limited first, so both edge limits can hold together. Wings, flare
    // and inset keep their defaults, and the height is taken as requested.
    const QRectF& visible = metrics.visibleFrame;
    const qreal width = std::min(visible.width(), requestedSize.width());
    qreal left = midX(visible) - width / 2;
    left = std::max(left, minX(visible));
    left = std::min(left, maxX(visible) - width);

    NotchPanelLayout layout;
    layout.frame = pixelAligned(hangingFrom(left, maxY(visible) - 8, width, requestedSize.height()),
                                metrics.backingScale);
    layout.attachmentStyle = NotchSurfaceAttachmentStyle::detached;
    return layout;
}

NotchPanelLayout NotchPanelLayout::virtualTopEdgeLayout(const NotchScreenMetrics& metrics,
                                                        NotchPresentation presentation, QSizeF requestedSize)
{
    const QRectF& screen = metrics.frame;
    const qreal freeAtTop = maxY(screen) - maxY(metrics.visibleFrame);
    // When the visible frame reaches the top of the screen, the menu bar's height stands in for
    // the free space.
    const qreal band = freeAtTop > 0 ? freeAtTop : metrics.menuBarHeight;
    // Centres a strip of at least 18 points in the band, with at most 4 points above and below. A
    // band of 24 gives an inset of 3 and a strip of 18; a band of 37 gives 4 and 29. A band of 18
    // or less has no inset, and the strip is never lower than 1 point.
    const qreal inset = std::clamp<qreal>((band - 18) / 2, 0, 4);
    const qreal stripHeight = std::max<qreal>(band - 2 * inset, 1);

    qreal width = 0;
    // The cards keep this gap and the requested height; the idle and compact strips replace both
    // to fit the band.
    qreal gap = 4;
    qreal height = requestedSize.height();
    switch (presentation) {
    case NotchPresentation::idleTarget:
        width = 240;
        gap = inset;
        height = stripHeight;
        break;
    case NotchPresentation::compactRecording:
    case NotchPresentation::compactFocus:
    case NotchPresentation::compactMedia:
        width = std::min<qreal>(240, requestedSize.width());
        gap = inset;
        height = stripHeight;
        break;
    case NotchPresentation::callPrompt:
    case NotchPresentation::expandedCapture:
    case NotchPresentation::captureSaved:
        width = std::min<qreal>(280, requestedSize.width());
        break;
    case NotchPresentation::expandedTabs:
        width = std::min<qreal>(320, requestedSize.width());
        break;
    }
    width = std::min(width, screen.width());
    qreal left = midX(screen) - width / 2;
    left = std::max(left, minX(screen));
    left = std::min(left, maxX(screen) - width);

    NotchPanelLayout layout;
    layout.frame = pixelAligned(hangingFrom(left, maxY(screen) - gap, width, height), metrics.backingScale);
    layout.attachmentStyle = NotchSurfaceAttachmentStyle::virtualTopEdge;
    return layout;
}

// Fills the left wing first, in button order, and asks the right wing to take all the rest. Left
// 90 and right 48 give two tabs and one; with right 47 the last tab does not fit, so all three go
// below the band instead of being split further.
NotchTabPlacement NotchPanelLayout::tabPlacementFor(qreal leftWing, qreal rightWing)
{
    const auto leadingCount =
        static_cast<std::size_t>(std::min<int>(tabsHeldBy(leftWing), static_cast<int>(allExpandedNotchTabs.size())));
    std::vector<ExpandedNotchTab> leading(allExpandedNotchTabs.begin(), allExpandedNotchTabs.begin() + leadingCount);
    std::vector<ExpandedNotchTab> trailing(allExpandedNotchTabs.begin() + leadingCount, allExpandedNotchTabs.end());
    if (static_cast<std::size_t>(tabsHeldBy(rightWing)) >= trailing.size()) {
        return NotchTabPlacement::aroundReservedCenter(std::move(leading), std::move(trailing));
    }
    return NotchTabPlacement::belowTopBand();
}

// Calls hoverTargetFrames() only with a notch, while that function calls back only without one.
// Keep the two conditions opposite, or they would call each other endlessly.
QRectF NotchPanelLayout::idleTargetFrame(const NotchScreenMetrics& metrics)
{
    if (metrics.physicalNotch) {
        // A null rectangle adds nothing to a union, so the first frame is taken as it is. The
        // union also spans the notch between the side strips.
        QRectF united;
        for (const QRectF& frame : hoverTargetFrames(metrics)) {
            united = united.united(frame);
        }
        return united.isNull() ? metrics.physicalNotch->notchRect : united;
    }
    const QRectF& base = metrics.safeAreaTop > 0 ? metrics.visibleFrame : metrics.frame;
    const qreal width = std::min<qreal>(base.width(), 96);
    return pixelAligned(hangingFrom(midX(base) - width / 2, maxY(base), width, 6), metrics.backingScale);
}

std::vector<QRectF> NotchPanelLayout::hoverTargetFrames(const NotchScreenMetrics& metrics)
{
    if (!metrics.physicalNotch) {
        return {idleTargetFrame(metrics)};
    }
    const PhysicalNotchGeometry& notch = *metrics.physicalNotch;
    const QRectF& band = notch.topBand;
    // A side area narrower than 12 points gives a narrower strip; an empty one still adds a
    // rectangle of width 0, so the left strip stays first and the right one second.
    const qreal leftWidth = std::min<qreal>(12, notch.leftArea.width());
    const qreal rightWidth = std::min<qreal>(12, notch.rightArea.width());
    std::vector<QRectF> frames{
        pixelAlignedInward(QRectF(minX(notch.notchRect) - leftWidth, minY(band), leftWidth, band.height()),
                           metrics.backingScale),
        pixelAlignedInward(QRectF(maxX(notch.notchRect), minY(band), rightWidth, band.height()), metrics.backingScale),
    };
    if (auto below = belowNotchStrip(metrics)) {
        frames.push_back(*below);
    }
    return frames;
}

std::optional<QRectF> NotchPanelLayout::belowNotchStrip(const NotchScreenMetrics& metrics)
{
    if (!metrics.physicalNotch) {
        return std::nullopt;
    }
    const PhysicalNotchGeometry& notch = *metrics.physicalNotch;
    const qreal room = std::max<qreal>(minY(notch.topBand) - minY(metrics.frame), 0);
    const qreal height = std::min<qreal>(room, 20);
    // Written as a negation so that a not-a-number height is turned away too, as well as a band
    // that leaves no room below it.
    if (!(height > 0)) {
        return std::nullopt;
    }
    return pixelAlignedInward(
        QRectF(minX(notch.notchRect), minY(notch.topBand) - height, notch.notchRect.width(), height),
        metrics.backingScale);
}

std::vector<QRectF> NotchPanelLayout::wingTrackingFrames(const NotchPanelLayout& layout)
{
    std::vector<QRectF> frames;
    // Layouts without wings give an empty list.
    for (const auto& wing : {layout.leftWingFrame, layout.rightWingFrame}) {
        if (wing) {
            frames.push_back(wing->translated(minX(layout.frame), minY(layout.frame)));
        }
    }
    return frames;
}

QRectF NotchPanelLayout::restingFrame(const NotchScreenMetrics& metrics)
{
    if (metrics.physicalNotch) {
        // Only the notch itself, without the side and lower strips that idleTargetFrame() adds for
        // the pointer.
        return pixelAlignedInward(metrics.physicalNotch->notchRect, metrics.backingScale);
    }
    return idleTargetFrame(metrics);
}

QSizeF NotchPanelLayout::defaultContentSize(NotchPresentation presentation)
{
    switch (presentation) {
    case NotchPresentation::expandedTabs:
        return QSizeF(400, 250);
    case NotchPresentation::callPrompt:
    case NotchPresentation::expandedCapture:
    case NotchPresentation::captureSaved:
        return QSizeF(300, 76);
    case NotchPresentation::idleTarget:
    case NotchPresentation::compactRecording:
    case NotchPresentation::compactFocus:
    case NotchPresentation::compactMedia:
        break;
    }
    // On a plain top edge a compact strip narrows this to 240 and takes its height from the band;
    // the full 300 by 40 is for a detached card.
    return QSizeF(300, 40);
}

// layout() reads the wing width only for compact presentations on a notched screen. A clock text
// of 34 gives 48 for a recording and 34 for focus, where 32 is the least.
qreal NotchPanelLayout::defaultWingWidth(NotchPresentation presentation, qreal clockTextWidth)
{
    switch (presentation) {
    case NotchPresentation::compactRecording:
        return clockTextWidth + 8 + 6;
    case NotchPresentation::compactFocus:
        return std::max<qreal>(clockTextWidth, 32);
    case NotchPresentation::compactMedia:
        return 40;
    default:
        return 125;
    }
}

}  // namespace lirva
