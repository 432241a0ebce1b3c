#pragma once

#include "Notch/Views/NotchCompactButton.hpp"

#include <QPointer>

#include <optional>

class QLabel;

namespace lirva {

class AppController;
class CompactFocusProgressIndicator;
class CompactMediaPlaybackIndicator;
class ElidedLabel;

/// The notch at rest while a focus session runs or is paused, as one strip:
/// the countdown, the session's name, the progress ring and, while a media
/// source is active, the level meter. A click anywhere expands the notch to
/// its tabs and gives the panel the keyboard.
class CompactFocusView : public NotchCompactButton {
    Q_OBJECT

public:
    explicit CompactFocusView(AppController& appController, QWidget* parent = nullptr);

    /// Whether music plays, while a media source is active; none without one.
    static std::optional<bool> musicPlaying(AppController& appController);
    /// "Music playing" or "Music paused".
    static QString musicText(bool playing);
    /// The strip's accessibility value: the countdown followed by
    /// " remaining", the title, "Paused" while paused and the music's state
    /// while a source is active, joined with ", ".
    static QString accessibilityValue(const QString& countdown, const QString& title, bool paused,
                                      std::optional<bool> musicPlaying);

private:
    void refresh();
    void refreshMotion();

    QPointer<AppController> m_appController;
    QLabel* m_countdown = nullptr;
    ElidedLabel* m_title = nullptr;
    CompactFocusProgressIndicator* m_ring = nullptr;
    CompactMediaPlaybackIndicator* m_media = nullptr;
};

}  // namespace lirva
