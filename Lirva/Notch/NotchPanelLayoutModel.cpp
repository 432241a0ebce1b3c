/*
 * Stores the panel's geometry and tells observers about real changes only. Every setter goes
 * through assign(), which compares, stores and reports, and the setter emits its signal after the
 * store, so a slot that reads the getter sees the new value.
 */
#include "Notch/NotchPanelLayoutModel.hpp"

namespace lirva {
namespace {

/// Stores `value` and reports whether observers must be told. Lengths
/// compare by value, so NaN never equals the stored value.
template <class T>
bool assign(T& field, const T& value)
{
    // Lengths are compared exactly, without a tolerance, so even a tiny difference signals. The
    // early return also ends loops in which a slot sets the same value again.
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

}  // namespace

NotchPanelLayoutModel::NotchPanelLayoutModel(QObject* parent)
    : QObject(parent)
{
}

void NotchPanelLayoutModel::setBandHeight(qreal value)
{
    if (assign(m_bandHeight, value)) {
        emit bandHeightChanged();
    }
}

void NotchPanelLayoutModel::setLeftWingWidth(qreal value)
{
    if (assign(m_leftWingWidth, value)) {
        emit leftWingWidthChanged();
    }
}

void NotchPanelLayoutModel::setReservedCenterWidth(qreal value)
{
    if (assign(m_reservedCenterWidth, value)) {
        emit reservedCenterWidthChanged();
    }
}

void NotchPanelLayoutModel::setRightWingWidth(qreal value)
{
    if (assign(m_rightWingWidth, value)) {
        emit rightWingWidthChanged();
    }
}

void NotchPanelLayoutModel::setUsesNotchWings(bool value)
{
    if (assign(m_usesNotchWings, value)) {
        emit usesNotchWingsChanged();
    }
}

void NotchPanelLayoutModel::setTabPlacement(const std::optional<NotchTabPlacement>& value)
{
    // Two empty placements are equal, so going from one layout without tabs to another stays
    // silent.
    if (assign(m_tabPlacement, value)) {
        emit tabPlacementChanged();
    }
}

void NotchPanelLayoutModel::setRenderStyle(const NotchSurfaceRenderStyle& value)
{
    if (assign(m_renderStyle, value)) {
        emit renderStyleChanged();
    }
}

void NotchPanelLayoutModel::setFlareRadius(qreal value)
{
    if (assign(m_flareRadius, value)) {
        emit flareRadiusChanged();
    }
}

}  // namespace lirva
