#pragma once

#include "Notch/NotchSurfaceRenderStyle.hpp"

#include <QPainterPath>
#include <QRectF>

namespace lirva {

/// The outline of the notch surface: a card with four rounded corners when it
/// floats, or a body hanging from the top edge whose top corners flare out
/// into the menu bar when it is attached to a notch.
struct NotchSurfaceShape {
    qreal bottomRadius = 0;
    qreal topFlareRadius = 0;
    NotchSurfaceRenderStyle renderStyle = NotchSurfaceRenderStyle::floatingCard();
    qreal insetAmount = 0;

    /// A copy inset by `amount` more on every side.
    NotchSurfaceShape inset(qreal amount) const;
    QPainterPath path(const QRectF& rect) const;
};

}  // namespace lirva
