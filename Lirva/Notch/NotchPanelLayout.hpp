#pragma once

#include "Notch/NotchPresentation.hpp"
#include "Notch/NotchScreenMetrics.hpp"
#include "Notch/NotchTabPlacement.hpp"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace lirva {

class NotchPanelLayoutModel;

/// How the panel meets the top of its screen: wrapped around a camera notch,
/// hanging from the top edge in the menu bar's band (no notch and no top
/// safe area), or floating below the visible frame (a top safe area but no
/// usable notch).
enum class NotchSurfaceAttachmentStyle { physicalNotch, virtualTopEdge, detached };

/// Where the notch surface stands for one presentation on one screen, and how
/// its top band is divided around the camera notch. All rectangles are in
/// screen coordinates (points, origin lower left, y up) and aligned to the
/// screen's device pixels; the wing frames are relative to `frame`'s lower-left
/// corner.
struct NotchPanelLayout {
    QRectF frame;
    /// Flare of the top corners of a notch-attached surface; 0 for cards. The
    /// panel's window is `frame` widened by this much on both sides.
    qreal flareRadius = 0;
    /// Height of the top band above the content; 0 without a separate band.
    qreal topInset = 0;
    std::optional<QRectF> leftWingFrame;
    std::optional<QRectF> reservedCenterFrame;
    std::optional<QRectF> rightWingFrame;
    NotchSurfaceAttachmentStyle attachmentStyle = NotchSurfaceAttachmentStyle::virtualTopEdge;
    std::optional<NotchTabPlacement> tabPlacement;

    bool operator==(const NotchPanelLayout&) const = default;

    /// The panel window's frame: `frame` widened by the flare on both sides.
    QRectF windowFrame() const;
    bool hasAllWings() const { return leftWingFrame && reservedCenterFrame && rightWingFrame; }
    /// Writes the layout into the model the notch views draw from; each
    /// field only when it changed.
    void applyTo(NotchPanelLayoutModel& model) const;

    static NotchSurfaceAttachmentStyle attachmentStyleFor(const NotchScreenMetrics& metrics);

    /// Each edge rounded to the nearest device pixel (halves away from zero).
    static QRectF pixelAligned(const QRectF& rect, qreal scale);
    /// Left and bottom edges rounded up, right and top down: never larger.
    static QRectF pixelAlignedInward(const QRectF& rect, qreal scale);

    /// The layout for `presentation` with the content size and compact wing
    /// width the application asks for; none for the idle presentation on a
    /// screen with a top safe area, where the panel rests off screen.
    static std::optional<NotchPanelLayout> layout(const NotchScreenMetrics& metrics, NotchPresentation presentation,
                                                  QSizeF contentSize, qreal wingWidth);

    /// A surface of the requested size hanging from the notch.
    static NotchPanelLayout notchedSurfaceLayout(const NotchScreenMetrics& metrics, const PhysicalNotchGeometry& notch,
                                                 QSizeF requestedSize);
    /// A strip as high as the top band: the notch with a wing on each side.
    static NotchPanelLayout notchedCompactLayout(const NotchScreenMetrics& metrics, const PhysicalNotchGeometry& notch,
                                                 qreal leftWingWidth, qreal rightWingWidth);
    /// The expanded tabs: the band with wings of up to 125 points, content below.
    static NotchPanelLayout notchedTabsLayout(const NotchScreenMetrics& metrics, const PhysicalNotchGeometry& notch,
                                              qreal contentHeight);
    /// A card just below the visible frame, centred on it.
    static NotchPanelLayout detachedLayout(const NotchScreenMetrics& metrics, NotchPresentation presentation,
                                           QSizeF requestedSize);
    /// A strip or card hanging from the top edge of a screen without a notch.
    static NotchPanelLayout virtualTopEdgeLayout(const NotchScreenMetrics& metrics, NotchPresentation presentation,
                                                 QSizeF requestedSize);

    /// How the home, focus and media buttons share two wings of these widths.
    static NotchTabPlacement tabPlacementFor(qreal leftWing, qreal rightWing);

    // Where the pointer is watched while the notch rests.
    static QRectF idleTargetFrame(const NotchScreenMetrics& metrics);
    static std::vector<QRectF> hoverTargetFrames(const NotchScreenMetrics& metrics);
    static std::optional<QRectF> belowNotchStrip(const NotchScreenMetrics& metrics);
    /// The left and right wings of `layout` in screen coordinates.
    static std::vector<QRectF> wingTrackingFrames(const NotchPanelLayout& layout);
    /// Where a panel grows from and shrinks into: the notch, or the idle strip.
    static QRectF restingFrame(const NotchScreenMetrics& metrics);

    /// The content size used when the application cannot be asked.
    static QSizeF defaultContentSize(NotchPresentation presentation);
    /// The compact wing width used when the application cannot be asked;
    /// `clockTextWidth` is the wing text width of "00:00".
    static qreal defaultWingWidth(NotchPresentation presentation, qreal clockTextWidth);
};

}  // namespace lirva
