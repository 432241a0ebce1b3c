#pragma once

#include "Notch/Views/NotchedCompactRow.hpp"

#include <QPointer>

#include <optional>

namespace lirva {

class AppController;
class CompactFocusProgressIndicator;
class CompactMediaPlaybackIndicator;
class CompactWingText;

/// The notch at rest while a focus session runs or is paused, around a
/// camera notch: the countdown in the wing left of it, the progress ring (and
/// the level meter while a media source is active) in the wing right of it,
/// and nothing over the notch itself. Each wing is a button that expands the
/// notch to its tabs and gives the panel the keyboard; the centre takes no
/// clicks.
class NotchedCompactFocusView : public NotchedCompactRow {
    Q_OBJECT

public:
    NotchedCompactFocusView(AppController& appController, qreal leftWingWidth, qreal reservedCenterWidth,
                            qreal rightWingWidth, QWidget* parent = nullptr);

    /// The right wing's accessibility value: "Paused" or "Focus", then the
    /// music's state while a media source is active.
    static QString rightWingValue(bool paused, std::optional<bool> musicPlaying);

private:
    void refresh();
    void refreshMotion();

    QPointer<AppController> m_appController;
    CompactWingText* m_countdown = nullptr;
    CompactFocusProgressIndicator* m_ring = nullptr;
    CompactMediaPlaybackIndicator* m_media = nullptr;
};

}  // namespace lirva
