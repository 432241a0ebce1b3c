#pragma once

#include <QPointer>
#include <QWidget>

namespace lirva {

class AppController;
class CompactMediaPlaybackIndicator;
class MediaArtworkTile;
class NotchCompactButton;

/// The notch at rest while music is the thing to show, around a camera
/// notch: the artwork in the wing left of it, the level meter in the wing
/// right of it, nothing over the notch itself. Each wing is a button that
/// expands the notch to its tabs; the centre takes no clicks.
class NotchedCompactMediaView : public QWidget {
    Q_OBJECT

public:
    NotchedCompactMediaView(AppController& appController, qreal leftWingWidth, qreal reservedCenterWidth,
                            qreal rightWingWidth, QWidget* parent = nullptr);

    /// Takes the wing widths of a new layout.
    void setWingWidths(qreal leftWingWidth, qreal reservedCenterWidth, qreal rightWingWidth);

private:
    void refresh();
    void refreshMotion();

    QPointer<AppController> m_appController;
    NotchCompactButton* m_leftWing = nullptr;
    MediaArtworkTile* m_artwork = nullptr;
    QWidget* m_center = nullptr;
    NotchCompactButton* m_rightWing = nullptr;
    CompactMediaPlaybackIndicator* m_indicator = nullptr;
};

}  // namespace lirva
