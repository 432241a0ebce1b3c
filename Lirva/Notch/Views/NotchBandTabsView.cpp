/*
 * Lays out one row of fixed-width tab buttons on either side of a camera notch. The constructor
 * does all the work: it derives a button height from the band, places the leading tabs so that
 * they end just before the notch and the trailing tabs from just after it, then fixes the widget's
 * size to both wings plus the centre.
 */
#include "Notch/Views/NotchBandTabsView.hpp"

#include "Notch/Views/ExpandedTabButton.hpp"

#include <algorithm>

namespace lirva {

qreal NotchBandTabsView::buttonHeight(qreal bandHeight)
{
    // Six less than the band, kept within 20 to 32: a band of 32 gives 26, one of 24 gives 20 and
    // one of 50 gives 32.
    return std::min<qreal>(std::max<qreal>(bandHeight - 6, 20), 32);
}

NotchBandTabsView::NotchBandTabsView(AppController& appController, const std::vector<ExpandedNotchTab>& leadingTabs,
                                     const std::vector<ExpandedNotchTab>& trailingTabs, qreal leftWingWidth,
                                     qreal reservedCenterWidth, qreal rightWingWidth, qreal bandHeight,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notchBandTabs"));
    const qreal height = buttonHeight(bandHeight);
    const qreal width = 36;
    const qreal top = (bandHeight - height) / 2;
    // Leading tabs end 4 points before the camera, trailing tabs start 4
    // points after it.
    const qreal leadingWidth = leadingTabs.empty() ? 0 : leadingTabs.size() * width + (leadingTabs.size() - 1) * 2;
    // Three leading tabs take 3 * 36 + 2 * 2 = 112, so a left wing of 150 starts them at 34 and
    // the last ends at 146.
    qreal x = leftWingWidth - 4 - leadingWidth;
    for (ExpandedNotchTab tab : leadingTabs) {
        auto* button = new ExpandedTabButton(appController, tab, width, height, this);
        button->move(qRound(x), qRound(top));
        x += width + 2;
    }
    x = leftWingWidth + reservedCenterWidth + 4;
    for (ExpandedNotchTab tab : trailingTabs) {
        auto* button = new ExpandedTabButton(appController, tab, width, height, this);
        button->move(qRound(x), qRound(top));
        x += width + 2;
    }
    setFixedSize(qRound(leftWingWidth + reservedCenterWidth + rightWingWidth), qRound(bandHeight));
}

}  // namespace lirva
