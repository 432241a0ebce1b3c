#pragma once

#include "Notch/NotchPresentation.hpp"

#include <QWidget>

#include <vector>

namespace lirva {

class AppController;

/// The tabs drawn in the top band beside a camera notch: the leading tabs to
/// its left, pushed towards the camera, and the trailing tabs to its right.
class NotchBandTabsView : public QWidget {
    Q_OBJECT

public:
    NotchBandTabsView(AppController& appController, const std::vector<ExpandedNotchTab>& leadingTabs,
                      const std::vector<ExpandedNotchTab>& trailingTabs, qreal leftWingWidth,
                      qreal reservedCenterWidth, qreal rightWingWidth, qreal bandHeight, QWidget* parent = nullptr);

    /// The height of a band button for a band `bandHeight` high.
    static qreal buttonHeight(qreal bandHeight);
};

}  // namespace lirva
