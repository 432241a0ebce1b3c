/*
 * Checks the small value types behind the notch panel and the model that a layout is written to.
 * The type tests pin the raw strings, the split into compact and expanded presentations, and
 * equality by contents. The model test builds on that equality, because a setter that receives an
 * equal value must stay silent. Signal spies do the counting, so neither a window nor a screen is
 * involved.
 */
#include "Notch/NotchPanelLayoutModel.hpp"
#include "Notch/NotchPresentation.hpp"

#include <QSignalSpy>

#include <cmath>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

TEST(NotchTypesTest, TabsReadFromTheirRawStringsOnly)
{
    EXPECT_EQ(expandedNotchTabFromRawValue("home"), ExpandedNotchTab::home);
    EXPECT_EQ(expandedNotchTabFromRawValue("focus"), ExpandedNotchTab::focus);
    EXPECT_EQ(expandedNotchTabFromRawValue("media"), ExpandedNotchTab::media);
    // The lookup is case-sensitive, and an unknown string gives an empty optional instead of
    // falling back to some default tab.
    EXPECT_FALSE(expandedNotchTabFromRawValue("Home").has_value());
    EXPECT_FALSE(expandedNotchTabFromRawValue("").has_value());
    EXPECT_EQ(allExpandedNotchTabs, (std::array{ExpandedNotchTab::home, ExpandedNotchTab::focus, ExpandedNotchTab::media}));
}

TEST(NotchTypesTest, TheLastFourPresentationsAreTheExpandedOnes)
{
    // Counting over the whole list pins the size of both groups, so a presentation that changes
    // group fails here even when none of the single checks below names it.
    int expanded = 0;
    int compact = 0;
    for (NotchPresentation presentation : allNotchPresentations) {
        expanded += isExpanded(presentation) ? 1 : 0;
        compact += isCompact(presentation) ? 1 : 0;
    }
    EXPECT_EQ(expanded, 4);
    EXPECT_EQ(compact, 3);
    EXPECT_TRUE(isExpanded(NotchPresentation::callPrompt));
    EXPECT_FALSE(isExpanded(NotchPresentation::compactMedia));
    EXPECT_FALSE(isCompact(NotchPresentation::idleTarget));
}

TEST(NotchTypesTest, PlacementsAndStylesCompareByTheirContents)
{
    using Tab = ExpandedNotchTab;
    // Both sides hold the same three tabs in the same order; where the reserved center splits them
    // is enough to make them differ.
    EXPECT_NE(NotchTabPlacement::aroundReservedCenter({Tab::home}, {Tab::focus, Tab::media}),
              NotchTabPlacement::aroundReservedCenter({Tab::home, Tab::focus}, {Tab::media}));
    EXPECT_EQ(NotchTabPlacement::aroundReservedCenter({Tab::home}, {Tab::media}),
              NotchTabPlacement::aroundReservedCenter({Tab::home}, {Tab::media}));
    EXPECT_EQ(NotchTabPlacement::belowTopBand(), NotchTabPlacement::belowTopBand());
    EXPECT_EQ(NotchSurfaceRenderStyle::floatingCard(), NotchSurfaceRenderStyle::floatingCard());
    EXPECT_NE(NotchSurfaceRenderStyle::attachedNotch(8), NotchSurfaceRenderStyle::attachedNotch(10));
    // An attached notch whose radius is 0 still differs from a floating card: the kind of style
    // counts, not just the number.
    EXPECT_NE(NotchSurfaceRenderStyle::attachedNotch(0), NotchSurfaceRenderStyle::floatingCard());
}

TEST(NotchPanelLayoutModelTest, StartsEmptyAndNotifiesOnlyOnChange)
{
    NotchPanelLayoutModel model;
    EXPECT_EQ(model.bandHeight(), 0);
    EXPECT_EQ(model.leftWingWidth(), 0);
    EXPECT_EQ(model.reservedCenterWidth(), 0);
    EXPECT_EQ(model.rightWingWidth(), 0);
    EXPECT_FALSE(model.usesNotchWings());
    EXPECT_FALSE(model.tabPlacement().has_value());
    EXPECT_TRUE(model.renderStyle().isFloatingCard());
    EXPECT_EQ(model.flareRadius(), 0);

    QSignalSpy band(&model, &NotchPanelLayoutModel::bandHeightChanged);
    QSignalSpy placement(&model, &NotchPanelLayoutModel::tabPlacementChanged);
    QSignalSpy style(&model, &NotchPanelLayoutModel::renderStyleChanged);
    // Five calls give three signals: 0 equals the starting value, the first 37 is a change, the
    // second is not, and both NaN calls notify because NaN never compares equal to itself.
    model.setBandHeight(0);
    model.setBandHeight(37);
    model.setBandHeight(37);
    model.setBandHeight(std::nan(""));
    model.setBandHeight(std::nan(""));
    EXPECT_EQ(band.count(), 3);

    model.setTabPlacement(NotchTabPlacement::belowTopBand());
    model.setTabPlacement(NotchTabPlacement::belowTopBand());
    EXPECT_EQ(placement.count(), 1);
    model.setRenderStyle(NotchSurfaceRenderStyle::attachedNotch(8));
    model.setRenderStyle(NotchSurfaceRenderStyle::attachedNotch(8));
    EXPECT_EQ(style.count(), 1);
}

}  // namespace
