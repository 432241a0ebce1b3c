/*
 * Sorts a change between two notch presentations into a kind, then maps that kind to a duration, a
 * timing curve and a name. The easing curve is built from the same control points that are handed
 * out as floats, so both forms describe one motion.
 */
#include "Notch/PanelTransitionKind.hpp"

#include <QPointF>

namespace lirva {

PanelTransitionKind panelTransitionKind(NotchPresentation from, NotchPresentation to)
{
    // Tested first, so leaving the idle strip is an expansion even when the target is not an
    // expanded presentation.
    if (from == NotchPresentation::idleTarget && to != NotchPresentation::idleTarget) {
        return PanelTransitionKind::expand;
    }
    if (isExpanded(from)) {
        return isExpanded(to) ? PanelTransitionKind::withinClass : PanelTransitionKind::collapse;
    }
    return isExpanded(to) ? PanelTransitionKind::expand : PanelTransitionKind::withinClass;
}

std::chrono::milliseconds panelTransitionDuration(PanelTransitionKind kind)
{
    switch (kind) {
    case PanelTransitionKind::expand:
    case PanelTransitionKind::collapse:
        return std::chrono::milliseconds(240);
    case PanelTransitionKind::withinClass:
        // withinClass shares the return after the switch, which also gives the function a result
        // for a value outside the enum.
        break;
    }
    return std::chrono::milliseconds(180);
}

std::array<float, 4> panelTransitionControlPoints(PanelTransitionKind kind)
{
    if (kind == PanelTransitionKind::expand) {
        return {0.16f, 1.0f, 0.3f, 1.0f};
    }
    return {0.4f, 0.0f, 0.2f, 1.0f};
}

QEasingCurve panelTransitionEasingCurve(PanelTransitionKind kind)
{
    const auto points = panelTransitionControlPoints(kind);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Only the end point (1, 1) is passed, because QEasingCurve starts its first segment at (0,
    // 0).
    curve.addCubicBezierSegment(QPointF(points[0], points[1]), QPointF(points[2], points[3]), QPointF(1, 1));
    return curve;
}

QString panelTransitionKindName(PanelTransitionKind kind)
{
    switch (kind) {
    case PanelTransitionKind::expand:
        return QStringLiteral("expand");
    case PanelTransitionKind::collapse:
        return QStringLiteral("collapse");
    case PanelTransitionKind::withinClass:
        break;
    }
    return QStringLiteral("withinClass");
}

}  // namespace lirva
