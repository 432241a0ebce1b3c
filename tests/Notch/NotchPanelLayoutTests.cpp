/*
 * Pins the panel's geometry as exact rectangles. Described screens are first measured into
 * metrics, and the layout functions then turn metrics, a presentation and a requested size into
 * frames. Rectangles are in points with y growing upward, so the y of a QRectF is its lower edge
 * and y plus height its upper one. The cases follow the three ways a surface can stand: around a
 * physical notch, hanging from the top edge, or detached below the visible frame. The last test
 * writes finished layouts into the model and reads them back.
 */
#include "Notch/NotchPanelLayout.hpp"
#include "Notch/NotchPanelLayoutModel.hpp"

#include <gtest/gtest.h>

#include <ostream>

using namespace lirva;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QRectF, which these macros open when Qt is built with one. Failed comparisons then print the
// four numbers.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF& rect, std::ostream* out)
{
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
QT_END_NAMESPACE

namespace {

using Tabs = std::vector<ExpandedNotchTab>;
constexpr auto home = ExpandedNotchTab::home;
constexpr auto focus = ExpandedNotchTab::focus;
constexpr auto media = ExpandedNotchTab::media;

/// The worked example: scale 2, frame 1512 × 982, visible top 945, safe-area
/// top 32, areas of `areaWidth` beside a notch centred at 756.
NotchScreen notchedScreen(qreal areaWidth = 660, qreal notchWidth = 192)
{
    // With the defaults the notch starts at 756 - 96 = 660, so the left area spans 0 to 660 and
    // the right one starts at 852. A smaller `areaWidth` moves the outer ends inward and leaves
    // the notch where it is.
    NotchScreen screen;
    screen.displayID = 1;
    screen.frame = QRectF(0, 0, 1512, 982);
    screen.visibleFrame = QRectF(0, 0, 1512, 945);
    screen.safeAreaTopInset = 32;
    const qreal notchLeft = 756 - notchWidth / 2;
    screen.auxiliaryTopLeftArea = QRectF(notchLeft - areaWidth, 950, areaWidth, 32);
    screen.auxiliaryTopRightArea = QRectF(notchLeft + notchWidth, 950, areaWidth, 32);
    screen.backingScaleFactor = 2;
    return screen;
}

/// 1920 × 1080 without a notch; the menu bar leaves `visibleTop` visible.
NotchScreen plainScreen(qreal scale = 1, qreal visibleTop = 1055, qreal statusBar = 0)
{
    // The band above the visible frame is 1080 - 1055 = 25 points by default. `statusBar` matters
    // to the cases in which `visibleTop` reaches the full 1080 and leaves no band to measure.
    NotchScreen screen;
    screen.displayID = 2;
    screen.frame = QRectF(0, 0, 1920, 1080);
    screen.visibleFrame = QRectF(0, 0, 1920, visibleTop);
    screen.backingScaleFactor = scale;
    screen.statusBarThickness = statusBar;
    return screen;
}

NotchScreenMetrics measure(const NotchScreen& screen) { return NotchScreenMetrics::measure(screen); }

TEST(NotchGeometryTest, TheWorkedExampleHasItsBandAndNotch)
{
    const NotchScreenMetrics metrics = measure(notchedScreen());
    ASSERT_TRUE(metrics.physicalNotch);
    // The band reaches from the visible top to the frame's top, 982 - 945 = 37. The notch takes
    // that full height, although the areas beside it are just 32 tall.
    EXPECT_EQ(metrics.physicalNotch->topBand, QRectF(0, 945, 1512, 37));
    EXPECT_EQ(metrics.physicalNotch->notchRect, QRectF(660, 945, 192, 37));
    EXPECT_EQ(metrics.physicalNotch->leftArea, QRectF(0, 950, 660, 32));
    EXPECT_EQ(metrics.physicalNotch->rightArea, QRectF(852, 950, 660, 32));
    EXPECT_EQ(metrics.menuBarHeight, 37);
    EXPECT_EQ(metrics.displayID, 1u);
    EXPECT_EQ(NotchPanelLayout::attachmentStyleFor(metrics), NotchSurfaceAttachmentStyle::physicalNotch);
}

TEST(NotchGeometryTest, TheWorkedExampleLaysOutEachPresentation)
{
    const NotchScreenMetrics metrics = measure(notchedScreen());
    const PhysicalNotchGeometry& notch = *metrics.physicalNotch;

    // The frame spans both wings and the notch: 60 + 192 + 60 = 312, starting at 660 - 60 = 600.
    // Wing frames are relative to that frame, while the tracking frames further down are in screen
    // coordinates and leave the notch out.
    const NotchPanelLayout compact = NotchPanelLayout::notchedCompactLayout(metrics, notch, 60, 60);
    EXPECT_EQ(compact.frame, QRectF(600, 945, 312, 37));
    EXPECT_EQ(compact.leftWingFrame, QRectF(0, 0, 60, 37));
    EXPECT_EQ(compact.reservedCenterFrame, QRectF(60, 0, 192, 37));
    EXPECT_EQ(compact.rightWingFrame, QRectF(252, 0, 60, 37));
    EXPECT_EQ(compact.flareRadius, 8);
    EXPECT_EQ(compact.topInset, 0);
    EXPECT_FALSE(compact.tabPlacement);
    // The window is wider than the layout's frame by the flare radius on each side: 600 - 8 = 592
    // and 312 + 16 = 328.
    EXPECT_EQ(compact.windowFrame(), QRectF(592, 945, 328, 37));
    EXPECT_EQ(NotchPanelLayout::wingTrackingFrames(compact),
              (std::vector{QRectF(600, 945, 60, 37), QRectF(852, 945, 60, 37)}));

    const auto saved = NotchPanelLayout::layout(metrics, NotchPresentation::captureSaved, QSizeF(300, 76), 125);
    ASSERT_TRUE(saved);
    // The content hangs below the band, so the height is 76 + 37 = 113 and the lower edge 982 -
    // 113 = 869. The width of 300 is centred on the notch: 756 - 150 = 606.
    EXPECT_EQ(saved->frame, QRectF(606, 869, 300, 113));
    EXPECT_EQ(saved->flareRadius, 12);
    EXPECT_EQ(saved->topInset, 37);
    EXPECT_FALSE(saved->leftWingFrame);
    EXPECT_EQ(saved->attachmentStyle, NotchSurfaceAttachmentStyle::physicalNotch);

    const auto tabs = NotchPanelLayout::layout(metrics, NotchPresentation::expandedTabs, QSizeF(400, 250), 125);
    ASSERT_TRUE(tabs);
    // The requested width of 400 has no say here. Wings and notch set it: 125 + 192 + 125 = 442,
    // which starts at 756 - 221 = 535.
    EXPECT_EQ(tabs->frame, QRectF(535, 695, 442, 287));
    EXPECT_EQ(tabs->leftWingFrame->width(), 125);
    EXPECT_EQ(tabs->rightWingFrame->width(), 125);
    EXPECT_EQ(tabs->tabPlacement, NotchTabPlacement::aroundReservedCenter({home, focus, media}, {}));

    EXPECT_FALSE(NotchPanelLayout::layout(metrics, NotchPresentation::idleTarget, QSizeF(300, 40), 125))
        << "the idle notch rests off screen";
}

TEST(NotchGeometryTest, TheWorkedExampleRestsOnThreeStripsAroundTheNotch)
{
    const NotchScreenMetrics metrics = measure(notchedScreen());
    // The strips surround the notch without covering it: 12 points on each side and 20 below.
    // Their bounding box is the idle target, 12 + 192 + 12 = 216 wide and 37 + 20 = 57 tall.
    EXPECT_EQ(NotchPanelLayout::hoverTargetFrames(metrics),
              (std::vector{QRectF(648, 945, 12, 37), QRectF(852, 945, 12, 37), QRectF(660, 925, 192, 20)}));
    EXPECT_EQ(NotchPanelLayout::belowNotchStrip(metrics), QRectF(660, 925, 192, 20));
    EXPECT_EQ(NotchPanelLayout::idleTargetFrame(metrics), QRectF(648, 925, 216, 57));
    EXPECT_EQ(NotchPanelLayout::restingFrame(metrics), QRectF(660, 945, 192, 37));
}

TEST(NotchGeometryTest, TheAreaWidthsDecideWhereTheTabsGo)
{
    struct Case {
        qreal areaWidth;
        qreal wing;
        std::optional<NotchTabPlacement> placement;
    };
    // A wing is its area less 12 points, at most 125: 72 gives 60, 100 gives 88 and 660 is capped.
    // Two wings of 60 hold one tab each, which is too few for three, so the tabs move below the
    // band.
    const Case cases[] = {
        {72, 60, NotchTabPlacement::belowTopBand()},
        {100, 88, NotchTabPlacement::aroundReservedCenter({home, focus}, {media})},
        {660, 125, NotchTabPlacement::aroundReservedCenter({home, focus, media}, {})},
    };
    for (const Case& c : cases) {
        const NotchScreenMetrics metrics = measure(notchedScreen(c.areaWidth));
        ASSERT_TRUE(metrics.physicalNotch) << c.areaWidth;
        const NotchPanelLayout tabs = NotchPanelLayout::notchedTabsLayout(metrics, *metrics.physicalNotch, 250);
        EXPECT_EQ(tabs.leftWingFrame->width(), c.wing) << c.areaWidth;
        EXPECT_EQ(tabs.rightWingFrame->width(), c.wing) << c.areaWidth;
        EXPECT_EQ(tabs.tabPlacement, c.placement) << c.areaWidth;
    }
}

TEST(NotchGeometryTest, TabsAreDealtByWhatEachWingHolds)
{
    struct Case {
        qreal left;
        qreal right;
        NotchTabPlacement placement;
    };
    // After 10 points are taken off, each 38 points hold one tab. 86 holds two because 76 / 38 =
    // 2, and 85 holds just one. The left wing is filled first in tab order, and unless both wings
    // together hold all three, none goes beside the notch.
    const Case cases[] = {
        // 47 points hold none: 47 - 10 is under 38; 48 hold one.
        {47, 200, NotchTabPlacement::aroundReservedCenter({}, {home, focus, media})},
        {48, 86, NotchTabPlacement::aroundReservedCenter({home}, {focus, media})},
        {48, 85, NotchTabPlacement::belowTopBand()},
        {0, 0, NotchTabPlacement::belowTopBand()},
        {500, 0, NotchTabPlacement::aroundReservedCenter({home, focus, media}, {})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotchPanelLayout::tabPlacementFor(c.left, c.right), c.placement) << c.left << " " << c.right;
    }
}

TEST(NotchGeometryTest, NarrowOrTouchingAreasGiveNoNotch)
{
    NotchScreen narrow = notchedScreen();
    // 71 points is one short of the smallest area that counts. In the next screen the right area
    // starts at 660, where the left one ends, so the gap between them has no width.
    narrow.auxiliaryTopLeftArea = QRectF(589, 950, 71, 32);
    NotchScreen touching = notchedScreen();
    touching.auxiliaryTopRightArea = QRectF(660, 950, 660, 32);
    NotchScreen oneArea = notchedScreen();
    oneArea.auxiliaryTopRightArea.reset();
    NotchScreen noSafeArea = notchedScreen();
    noSafeArea.safeAreaTopInset = 0;

    for (const NotchScreen& screen : {narrow, touching, oneArea}) {
        const NotchScreenMetrics metrics = measure(screen);
        EXPECT_FALSE(metrics.physicalNotch);
        EXPECT_EQ(NotchPanelLayout::attachmentStyleFor(metrics), NotchSurfaceAttachmentStyle::detached);
        const auto layout = NotchPanelLayout::layout(metrics, NotchPresentation::captureSaved, QSizeF(300, 76), 125);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->attachmentStyle, NotchSurfaceAttachmentStyle::detached);
        EXPECT_EQ(layout->frame, QRectF(606, 861, 300, 76)) << "8 points below the visible frame";
    }
    // Both areas are good here, but without a safe-area inset they are not taken for a notch. The
    // inset also picks the fallback: screens that have one get a detached surface, this one hangs
    // from the top edge.
    EXPECT_FALSE(measure(noSafeArea).physicalNotch);
    EXPECT_EQ(NotchPanelLayout::attachmentStyleFor(measure(noSafeArea)), NotchSurfaceAttachmentStyle::virtualTopEdge);

    // 72 points are enough.
    EXPECT_TRUE(measure(notchedScreen(72)).physicalNotch);
}

TEST(NotchGeometryTest, WithoutANotchTheIdleStripHangsInTheMenuBar)
{
    struct Case {
        qreal scale;
        QRectF idle;
    };
    // Band 25, inset 3.5: the bottom edge 1058.5 rounds away from zero at scale 1.
    for (const Case& c : {Case{1, QRectF(840, 1059, 240, 18)}, Case{2, QRectF(840, 1058.5, 240, 18)}}) {
        const NotchScreenMetrics metrics = measure(plainScreen(c.scale));
        EXPECT_EQ(NotchPanelLayout::attachmentStyleFor(metrics), NotchSurfaceAttachmentStyle::virtualTopEdge);
        const auto idle = NotchPanelLayout::layout(metrics, NotchPresentation::idleTarget, QSizeF(300, 40), 125);
        ASSERT_TRUE(idle);
        EXPECT_EQ(idle->frame, c.idle) << c.scale;
        EXPECT_EQ(idle->flareRadius, 0);
        EXPECT_FALSE(idle->leftWingFrame);
    }
    const NotchScreenMetrics metrics = measure(plainScreen());
    const auto prompt = NotchPanelLayout::layout(metrics, NotchPresentation::callPrompt, QSizeF(300, 76), 125);
    // Without a notch, the presentation and not the request sets the width: 280 for the prompt and
    // 320 for the tabs, each at the requested height. The upper edge stays 4 points below the
    // screen's top: 1000 + 76 = 1076.
    EXPECT_EQ(prompt->frame, QRectF(820, 1000, 280, 76));
    const auto tabs = NotchPanelLayout::layout(metrics, NotchPresentation::expandedTabs, QSizeF(400, 250), 125);
    EXPECT_EQ(tabs->frame, QRectF(800, 826, 320, 250));
    EXPECT_FALSE(tabs->tabPlacement);
    // A compact presentation takes the idle strip's frame, whatever content size and wing width
    // are passed.
    const auto compact = NotchPanelLayout::layout(metrics, NotchPresentation::compactFocus, QSizeF(300, 40), 51);
    EXPECT_EQ(compact->frame, QRectF(840, 1059, 240, 18));
}

TEST(NotchGeometryTest, TheBandSetsTheInsetOfTheIdleStrip)
{
    struct Case {
        qreal visibleTop;
        qreal statusBar;
        QRectF idle;
    };
    // The inset is half of what the band has beyond 18 points, kept between 0 and 4, and the strip
    // is the band less two insets. Band 30 would give 6, is held at 4 and leaves 22; band 24 gives
    // 3 and leaves 18. With no band at all, the strip is still one point tall.
    const Case cases[] = {
        {1062, 0, QRectF(840, 1062, 240, 18)},  // band 18: no inset
        {1066, 0, QRectF(840, 1066, 240, 14)},  // band 14: the strip is the band
        {1050, 0, QRectF(840, 1054, 240, 22)},  // band 30: inset 4 at most
        // The menu bar hidden: the status bar's thickness is the band.
        {1080, 24, QRectF(840, 1059, 240, 18)},
        {1080, 0, QRectF(840, 1079, 240, 1)},
    };
    for (const Case& c : cases) {
        const NotchScreenMetrics metrics = measure(plainScreen(1, c.visibleTop, c.statusBar));
        const auto idle = NotchPanelLayout::virtualTopEdgeLayout(metrics, NotchPresentation::idleTarget, QSizeF(300, 40));
        EXPECT_EQ(idle.frame, c.idle) << c.visibleTop << " " << c.statusBar;
    }
}

TEST(NotchGeometryTest, ARequestWiderThanTheScreenStartsAtItsLeftEdge)
{
    NotchScreen small = plainScreen();
    small.frame = QRectF(100, 0, 250, 600);
    small.visibleFrame = QRectF(100, 0, 250, 575);
    const auto prompt =
        NotchPanelLayout::virtualTopEdgeLayout(measure(small), NotchPresentation::callPrompt, QSizeF(300, 76));
    // The prompt's 280 points are cut to the screen's 250. The x must be the frame's own left
    // edge, 100, since this screen does not start at 0.
    EXPECT_EQ(prompt.frame, QRectF(100, 520, 250, 76));

    NotchScreen detached = small;
    detached.safeAreaTopInset = 30;
    detached.visibleFrame = QRectF(120, 0, 200, 570);
    const auto card = NotchPanelLayout::detachedLayout(measure(detached), NotchPresentation::captureSaved, QSizeF(300, 76));
    // A detached card is bounded by the visible frame and not by the screen: it is 200 wide,
    // starts at 120, and its top is 570 - 8 = 562.
    EXPECT_EQ(card.frame, QRectF(120, 486, 200, 76));
    EXPECT_EQ(card.attachmentStyle, NotchSurfaceAttachmentStyle::detached);
    EXPECT_EQ(NotchPanelLayout::idleTargetFrame(measure(detached)), QRectF(172, 564, 96, 6))
        << "a detached screen's idle strip sits at the top of its visible frame";
}

TEST(NotchGeometryTest, ASurfaceNearTheScreenEdgeKeepsTwelvePointsFree)
{
    // A notch close to the left edge: the surface is pushed right.
    NotchScreen screen = notchedScreen();
    // The gap runs from 80 to 272, so the notch is centred at 176, and a centred surface of 400
    // would start at -24.
    screen.auxiliaryTopLeftArea = QRectF(0, 950, 80, 32);
    screen.auxiliaryTopRightArea = QRectF(272, 950, 1240, 32);
    const NotchScreenMetrics metrics = measure(screen);
    ASSERT_TRUE(metrics.physicalNotch);
    const NotchPanelLayout layout =
        NotchPanelLayout::notchedSurfaceLayout(metrics, *metrics.physicalNotch, QSizeF(400, 76));
    EXPECT_EQ(layout.frame, QRectF(12, 869, 400, 113));

    // A request narrower than the notch gets the notch and 32 points.
    const NotchPanelLayout narrow =
        NotchPanelLayout::notchedSurfaceLayout(measure(notchedScreen()), *measure(notchedScreen()).physicalNotch,
                                               QSizeF(100, 40));
    EXPECT_EQ(narrow.frame, QRectF(644, 905, 224, 77));

    // Compact wings stop 8 points short of the areas' outer ends.
    const NotchPanelLayout compact =
        NotchPanelLayout::notchedCompactLayout(metrics, *metrics.physicalNotch, 125, 125);
    // Each compact wing asks for 125, but the left area has 80 points, of which 8 stay free. The
    // limit differs from that of the tabs layout, which leaves 12.
    EXPECT_EQ(compact.leftWingFrame->width(), 72);
    EXPECT_EQ(compact.frame.x(), 8);
}

TEST(NotchGeometryTest, AlignmentRoundsEdgesToDevicePixels)
{
    struct Case {
        QRectF rect;
        qreal scale;
        QRectF aligned;
        QRectF inward;
    };
    // `pixelAligned` rounds each edge, not the size, with halves going away from zero: at scale 1,
    // y from -3.5 to 1.5 becomes -4 to 2, so the height grows from 5 to 6. The inward variant
    // rounds the lower edges up and the upper ones down, and gives size 0 instead of a negative
    // one when they cross.
    const Case cases[] = {
        {QRectF(10.25, 20.25, 100.5, 10.5), 2, QRectF(10.5, 20.5, 100.5, 10.5), QRectF(10.5, 20.5, 100, 10)},
        {QRectF(10.5, -3.5, 5, 5), 1, QRectF(11, -4, 5, 6), QRectF(11, -3, 4, 4)},
        // A scale that is not positive counts as 1.
        {QRectF(0.4, 0.6, 1, 1), 0, QRectF(0, 1, 1, 1), QRectF(1, 1, 0, 0)},
        {QRectF(0.2, 0.2, 0.5, 0.5), 1, QRectF(0, 0, 1, 1), QRectF(1, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotchPanelLayout::pixelAligned(c.rect, c.scale), c.aligned);
        EXPECT_EQ(NotchPanelLayout::pixelAlignedInward(c.rect, c.scale), c.inward);
    }
}

TEST(NotchGeometryTest, TheDefaultsStandInForTheApplication)
{
    EXPECT_EQ(NotchPanelLayout::defaultContentSize(NotchPresentation::expandedTabs), QSizeF(400, 250));
    EXPECT_EQ(NotchPanelLayout::defaultContentSize(NotchPresentation::callPrompt), QSizeF(300, 76));
    EXPECT_EQ(NotchPanelLayout::defaultContentSize(NotchPresentation::compactMedia), QSizeF(300, 40));
    EXPECT_EQ(NotchPanelLayout::defaultWingWidth(NotchPresentation::compactRecording, 50), 64);
    // A narrow text still gets a focus wing of 32 points; a text above that keeps its own width.
    EXPECT_EQ(NotchPanelLayout::defaultWingWidth(NotchPresentation::compactFocus, 20), 32);
    EXPECT_EQ(NotchPanelLayout::defaultWingWidth(NotchPresentation::compactFocus, 50), 50);
    EXPECT_EQ(NotchPanelLayout::defaultWingWidth(NotchPresentation::compactMedia, 50), 40);
}

TEST(NotchGeometryTest, ApplyingALayoutWritesTheModel)
{
    const NotchScreenMetrics metrics = measure(notchedScreen());
    NotchPanelLayoutModel model;
    NotchPanelLayout::notchedTabsLayout(metrics, *metrics.physicalNotch, 250).applyTo(model);
    EXPECT_EQ(model.bandHeight(), 37);
    EXPECT_EQ(model.leftWingWidth(), 125);
    EXPECT_EQ(model.reservedCenterWidth(), 192);
    EXPECT_EQ(model.rightWingWidth(), 125);
    EXPECT_TRUE(model.usesNotchWings());
    EXPECT_TRUE(model.tabPlacement());
    EXPECT_EQ(model.renderStyle(), NotchSurfaceRenderStyle::attachedNotch(12));
    EXPECT_EQ(model.flareRadius(), 12);

    // The same model is used again on purpose: a layout without wings has to reset what the tabs
    // layout wrote, or the surface would keep the old wings and tab placement.
    NotchPanelLayout::virtualTopEdgeLayout(measure(plainScreen()), NotchPresentation::idleTarget, QSizeF())
        .applyTo(model);
    EXPECT_EQ(model.bandHeight(), 0);
    EXPECT_EQ(model.leftWingWidth(), 0);
    EXPECT_FALSE(model.usesNotchWings());
    EXPECT_FALSE(model.tabPlacement());
    EXPECT_EQ(model.renderStyle(), NotchSurfaceRenderStyle::floatingCard());
    EXPECT_EQ(model.flareRadius(), 0);
}

}  // namespace
