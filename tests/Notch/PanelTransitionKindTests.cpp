/*
 * Holds the rules for animating the notch panel to fixed tables. A pair of presentations gives a
 * transition kind, and the kind gives a duration, four Bezier control points and a Qt easing
 * curve. The first test covers the choice of kind, the second what follows from it, where the
 * curve has to agree with the control points.
 */
#include "Notch/PanelTransitionKind.hpp"

#include <QPointF>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

using P = NotchPresentation;

TEST(PanelTransitionKindTest, TheClassFollowsThePresentationsOnEitherSide)
{
    struct Case {
        P from;
        P to;
        PanelTransitionKind kind;
    };
    // Idle is not symmetric: leaving it for a compact presentation expands, while going back to it
    // from compactFocus stays within the class. From expandedTabs, returning to idle collapses.
    const Case cases[] = {
        {P::compactFocus, P::expandedTabs, PanelTransitionKind::expand},
        {P::expandedTabs, P::expandedCapture, PanelTransitionKind::withinClass},
        {P::captureSaved, P::compactFocus, PanelTransitionKind::collapse},
        // The first presentation after idle expands, also a compact one.
        {P::idleTarget, P::compactMedia, PanelTransitionKind::expand},
        {P::idleTarget, P::callPrompt, PanelTransitionKind::expand},
        {P::idleTarget, P::idleTarget, PanelTransitionKind::withinClass},
        {P::compactMedia, P::compactRecording, PanelTransitionKind::withinClass},
        {P::compactFocus, P::idleTarget, PanelTransitionKind::withinClass},
        {P::expandedTabs, P::idleTarget, PanelTransitionKind::collapse},
        {P::callPrompt, P::callPrompt, PanelTransitionKind::withinClass},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panelTransitionKind(c.from, c.to), c.kind)
            << notchPresentationName(c.from).toStdString() << " -> " << notchPresentationName(c.to).toStdString();
    }
}

TEST(PanelTransitionKindTest, EachClassHasItsDurationAndCurve)
{
    struct Case {
        PanelTransitionKind kind;
        int milliseconds;
        std::array<float, 4> points;
    };
    const Case cases[] = {
        {PanelTransitionKind::expand, 240, {0.16f, 1.0f, 0.3f, 1.0f}},
        {PanelTransitionKind::collapse, 240, {0.4f, 0.0f, 0.2f, 1.0f}},
        {PanelTransitionKind::withinClass, 180, {0.4f, 0.0f, 0.2f, 1.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panelTransitionDuration(c.kind).count(), c.milliseconds);
        EXPECT_EQ(panelTransitionControlPoints(c.kind), c.points);

        const QEasingCurve curve = panelTransitionEasingCurve(c.kind);
        EXPECT_EQ(curve.type(), QEasingCurve::BezierSpline);
        // toCubicSpline() lists three points per segment, two control points and the end, with the
        // start at (0, 0) left out. Three points therefore mean one segment, and the indexing
        // below needs them.
        const QList<QPointF> spline = curve.toCubicSpline();
        ASSERT_EQ(spline.size(), 3);
        EXPECT_NEAR(spline[0].x(), c.points[0], 1e-6);
        EXPECT_NEAR(spline[0].y(), c.points[1], 1e-6);
        EXPECT_NEAR(spline[1].x(), c.points[2], 1e-6);
        EXPECT_NEAR(spline[1].y(), c.points[3], 1e-6);
        EXPECT_EQ(spline[2], QPointF(1, 1));
        EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1.0);
    }
    // The expanding curve rushes out and settles; the others ease in.
    EXPECT_GT(panelTransitionEasingCurve(PanelTransitionKind::expand).valueForProgress(0.25), 0.7);
    // A quarter of the way through the time, the expanding curve has covered about 0.83 of the
    // distance and the collapsing one about 0.24.
    EXPECT_LT(panelTransitionEasingCurve(PanelTransitionKind::collapse).valueForProgress(0.25), 0.3);
}

}  // namespace
