#pragma once

#include <QtGlobal>

namespace lirva {

/// How the notch surface is drawn: hanging from the top edge around a camera
/// notch with flared top corners, or as a free-standing card.
class NotchSurfaceRenderStyle {
public:
    static NotchSurfaceRenderStyle attachedNotch(qreal flareRadius) { return NotchSurfaceRenderStyle(true, flareRadius); }
    static NotchSurfaceRenderStyle floatingCard() { return NotchSurfaceRenderStyle(false, 0); }

    bool isAttachedNotch() const { return m_attached; }
    bool isFloatingCard() const { return !m_attached; }
    /// The flare of an attached surface; 0 for a floating card.
    qreal flareRadius() const { return m_flareRadius; }

    bool operator==(const NotchSurfaceRenderStyle& other) const
    {
        return m_attached == other.m_attached && (!m_attached || m_flareRadius == other.m_flareRadius);
    }

private:
    NotchSurfaceRenderStyle(bool attached, qreal flareRadius)
        : m_attached(attached)
        , m_flareRadius(flareRadius)
    {
    }

    bool m_attached = false;
    qreal m_flareRadius = 0;
};

}  // namespace lirva
