/*
 * Holds the band, wing, tab and style values that NotchPanelLayout::applyTo() writes and passes
 * them on through Qt signals. Each value has its own getter, setter and signal, and no signal
 * marks the end of a whole update.
 */
#pragma once

#include "Notch/NotchSurfaceRenderStyle.hpp"
#include "Notch/NotchTabPlacement.hpp"

#include <QObject>

#include <optional>

namespace lirva {

/// The geometry the notch views draw from. Written by the panel controller
/// whenever it lays the panel out; each setter notifies only on a change
/// (a not-a-number length always counts as one).
class NotchPanelLayoutModel : public QObject {
    Q_OBJECT

public:
    explicit NotchPanelLayoutModel(QObject* parent = nullptr);

    qreal bandHeight() const { return m_bandHeight; }
    qreal leftWingWidth() const { return m_leftWingWidth; }
    qreal reservedCenterWidth() const { return m_reservedCenterWidth; }
    qreal rightWingWidth() const { return m_rightWingWidth; }
    bool usesNotchWings() const { return m_usesNotchWings; }
    // Returns a reference to the member, which shows later changes; copy it to keep an old value
    // for comparison.
    const std::optional<NotchTabPlacement>& tabPlacement() const { return m_tabPlacement; }
    const NotchSurfaceRenderStyle& renderStyle() const { return m_renderStyle; }
    qreal flareRadius() const { return m_flareRadius; }

    void setBandHeight(qreal value);
    void setLeftWingWidth(qreal value);
    void setReservedCenterWidth(qreal value);
    void setRightWingWidth(qreal value);
    void setUsesNotchWings(bool value);
    void setTabPlacement(const std::optional<NotchTabPlacement>& value);
    void setRenderStyle(const NotchSurfaceRenderStyle& value);
    void setFlareRadius(qreal value);

signals:
    // The signals carry no value, so a slot reads the matching getter.
    void bandHeightChanged();
    void leftWingWidthChanged();
    void reservedCenterWidthChanged();
    void rightWingWidthChanged();
    void usesNotchWingsChanged();
    void tabPlacementChanged();
    void renderStyleChanged();
    void flareRadiusChanged();

private:
    // The defaults describe a card without band, wings or flare, so applying such a layout first
    // emits nothing.
    qreal m_bandHeight = 0;
    qreal m_leftWingWidth = 0;
    qreal m_reservedCenterWidth = 0;
    qreal m_rightWingWidth = 0;
    bool m_usesNotchWings = false;
    // Empty unless the last layout applied was the expanded tabs on a notched screen.
    std::optional<NotchTabPlacement> m_tabPlacement;
    NotchSurfaceRenderStyle m_renderStyle = NotchSurfaceRenderStyle::floatingCard();
    qreal m_flareRadius = 0;
};

}  // namespace lirva
