/*
 * Lays out two clickable wings with an empty, click-through centre between them. The constructor
 * creates the three widgets and ties both wings to the notch's expansion, but sets no widths;
 * those come from setWingWidths.
 */
#include "Notch/Views/NotchedCompactRow.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/AccessibilityHidden.hpp"
#include "Notch/Views/NotchCompactButton.hpp"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace lirva {
namespace {

int wholePoints(qreal width)
{
    // Rounds to the nearest whole number, halves away from zero, so 74.5 gives 75; a negative
    // width becomes 0.
    return std::max(0, static_cast<int>(std::lround(width)));
}

}  // namespace

NotchedCompactRow::NotchedCompactRow(AppController& appController, const QString& centerName, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_leftWing = new NotchCompactButton(this);
    m_leftWing->expandNotchOnClick(appController);
    row->addWidget(m_leftWing);

    // Over the notch: nothing, and no clicks.
    m_center = new QWidget(this);
    m_center->setObjectName(centerName);
    m_center->setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(m_center);
    row->addWidget(m_center);

    m_rightWing = new NotchCompactButton(this);
    m_rightWing->expandNotchOnClick(appController);
    row->addWidget(m_rightWing);
}

void NotchedCompactRow::setWingWidths(qreal leftWingWidth, qreal reservedCenterWidth, qreal rightWingWidth)
{
    // Each part is rounded by itself, so 74.5, 185 and 74.5 make a row of 335, not 334.
    m_leftWing->setFixedWidth(wholePoints(leftWingWidth));
    m_center->setFixedWidth(wholePoints(reservedCenterWidth));
    m_rightWing->setFixedWidth(wholePoints(rightWingWidth));
}

}  // namespace lirva
