#pragma once

#include "MediaSnapshot.hpp"
#include "Notch/Views/NotchCompactButton.hpp"

#include <QPointer>

#include <optional>

namespace lirva {

class AppController;
class CompactMediaPlaybackIndicator;
class MediaArtworkTile;
class MusicMarqueeTitle;

/// The notch at rest while music is the thing to show, as one strip: the
/// artwork, the scrolling title and the level meter. A click anywhere
/// expands the notch to its tabs and gives the panel the keyboard.
class CompactMediaView : public NotchCompactButton {
    Q_OBJECT

public:
    explicit CompactMediaView(AppController& appController, QWidget* parent = nullptr);

    // What the media surfaces show of the active snapshot (none: no source).
    /// "play.rectangle.fill" for YouTube Music, else "music.note".
    static QString fallbackSymbol(const std::optional<MediaSnapshot>& active);
    /// The track's title, or "Music".
    static QString title(const std::optional<MediaSnapshot>& active);
    /// Only a playing track counts; paused, buffering and stopped do not.
    static bool isPlaying(const std::optional<MediaSnapshot>& active);
    /// "Playing" or "Paused".
    static QString stateText(bool playing);
    /// "Expand " followed by the source's name and " controls".
    static QString expandLabel(const QString& sourceName);
    /// The artwork's side in a strip `height` high: 8 less, at least 1, at most 24.
    static qreal tileSize(qreal height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshMotion();

    QPointer<AppController> m_appController;
    MediaArtworkTile* m_artwork = nullptr;
    MusicMarqueeTitle* m_title = nullptr;
    CompactMediaPlaybackIndicator* m_indicator = nullptr;
};

}  // namespace lirva
