// The level meter beside a compact surface: its still bars, its colour, when
// it moves and that assistive technologies pass over it.

#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"

#include "Notch/Views/AccessibilityHidden.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAccessible>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace lirva;

namespace {

using Indicator = CompactMediaPlaybackIndicator;

// The three pairs are those in which playing, motion or both are missing; the fourth is the only
// one that moves.
TEST(CompactMediaPlaybackIndicatorTest, StillBarsAndTheirColour)
{
    // These are the heights at phase 0. The first bar gives (sin 0 + 1) / 2 * 8 + 4 = 8, the
    // middle of its range.
    const std::array<qreal, 4> still{8, 11.967, 6.978, 4.297};
    for (const auto& [playing, animates] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}}) {
        Indicator indicator(playing, animates);
        // A clock far from zero shows that a still meter ignores it: the phase must remain 0.
        indicator.setClock([] { return 1234.5; });
        EXPECT_FALSE(indicator.isMoving());
        EXPECT_EQ(indicator.phase(), 0);
        const auto heights = indicator.barHeights();
        for (std::size_t i = 0; i < heights.size(); ++i) {
            EXPECT_NEAR(heights[i], still[i], 0.005) << playing << animates << " bar " << i;
        }
        // The colour depends on playing alone, so a meter that plays without motion still has the
        // accent.
        const QColor expected =
            playing ? ColorPalette::mediaAccent() : WindowStyle::color(indicator.palette(), TextRole::secondary);
        EXPECT_EQ(indicator.barColor(), expected) << playing;
        EXPECT_EQ(indicator.size(), QSize(16, 16));
    }
}

TEST(CompactMediaPlaybackIndicatorTest, BarsStayBetweenFourAndTwelvePointsAndRepeat)
{
    // The phase is multiplied by 6 inside the sine, so the bars repeat after 2π / 6, about 1.05
    // seconds. The loop up to 3 passes through nearly three such periods.
    const double period = 2 * std::numbers::pi / 6;
    for (double phase = 0; phase < 3; phase += 0.01) {
        for (const double offset : Indicator::phaseOffsets) {
            const qreal height = Indicator::barHeight(phase, offset);
            EXPECT_GE(height, 4);
            EXPECT_LE(height, 12);
            EXPECT_NEAR(Indicator::barHeight(phase + period, offset), height, 1e-9);
        }
    }
    // Playing with motion allowed, the bars follow the clock.
    Indicator indicator(true, true);
    indicator.setClock([] { return 0.25; });
    EXPECT_EQ(indicator.phase(), 0.25);
    // At 0.25 seconds the first bar's angle is 0.25 * 6 = 1.5. Its sine is about 0.997, which
    // makes the bar about 11.99 high, just under the limit of 12.
    EXPECT_NEAR(indicator.barHeights()[0], (std::sin(1.5) + 1) / 2 * 8 + 4, 1e-9);
}

// The timer needs three things at once: playing, motion allowed and being shown. Each is missing
// in turn while the other two hold, and the timer must start again once it returns.
TEST(CompactMediaPlaybackIndicatorTest, RunsATimerOnlyWhileMovingAndShown)
{
    Indicator indicator(false, true);
    indicator.show();
    EXPECT_FALSE(indicator.isTicking()) << "paused";
    indicator.setPlaying(true);
    EXPECT_TRUE(indicator.isTicking());
    indicator.setAnimates(false);
    EXPECT_FALSE(indicator.isTicking()) << "motion not allowed";
    indicator.setAnimates(true);
    EXPECT_TRUE(indicator.isTicking());
    indicator.hide();
    EXPECT_FALSE(indicator.isTicking());
    indicator.show();
    EXPECT_TRUE(indicator.isTicking());
}

TEST(CompactMediaPlaybackIndicatorTest, IsHiddenFromAssistiveTechnologies)
{
    Indicator indicator(true, false);
    indicator.show();
    EXPECT_TRUE(isHiddenFromAccessibility(&indicator));
    // Qt still provides an accessible element for the widget. Being passed over means that this
    // element reports itself invisible and has no name, not that it is absent.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&indicator);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_TRUE(element->text(QAccessible::Name).isEmpty());
}

}  // namespace
