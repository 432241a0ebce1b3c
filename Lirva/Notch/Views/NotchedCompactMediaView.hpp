#pragma once

#include "Notch/Views/NotchedCompactRow.hpp"

#include <QPointer>

namespace lirva {

class AppController;
class CompactMediaPlaybackIndicator;
class MediaArtworkTile;

/// The notch at rest while music is the thing to show, around a camera
/// notch: the artwork in the wing left of it, the level meter in the wing
/// right of it, nothing over the notch itself. Each wing is a button that
/// expands the notch to its tabs; the centre takes no clicks.
class NotchedCompactMediaView : public NotchedCompactRow {
    Q_OBJECT

public:
    NotchedCompactMediaView(AppController& appController, qreal leftWingWidth, qreal reservedCenterWidth,
                            qreal rightWingWidth, QWidget* parent = nullptr);

private:
    void refresh();
    void refreshMotion();

    QPointer<AppController> m_appController;
    MediaArtworkTile* m_artwork = nullptr;
    CompactMediaPlaybackIndicator* m_indicator = nullptr;
};

}  // namespace lirva
