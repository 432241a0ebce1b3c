#pragma once

#include "MediaSnapshot.hpp"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace lirva {

class AppController;
class ElidedLabel;
class MediaArtworkTile;
class MediaPlaybackProgressView;
class MusicMarqueeTitle;

/// The media tab while a source is active: the artwork, the source's name,
/// the scrolling title, the artist and album, how far the track has got,
/// previous, play or pause and next, and why the last command failed. It
/// follows the controller as it changes; a transport button sends its
/// command with the snapshot that was on screen when it was drawn, so a
/// click that lands after the track or source changed is ignored.
class ExpandedMediaView : public QWidget {
    Q_OBJECT

public:
    explicit ExpandedMediaView(AppController& appController, QWidget* parent = nullptr);

    /// The snapshot the view shows and its buttons act on.
    const std::optional<MediaSnapshot>& drawnSnapshot() const { return m_drawn; }

private:
    void refresh();
    void refreshArtwork();
    void refreshMotion();

    QPointer<AppController> m_appController;
    std::optional<MediaSnapshot> m_drawn;
    MediaArtworkTile* m_artwork = nullptr;
    ElidedLabel* m_source = nullptr;
    MusicMarqueeTitle* m_title = nullptr;
    ElidedLabel* m_artist = nullptr;
    ElidedLabel* m_album = nullptr;
    QAbstractButton* m_previous = nullptr;
    QAbstractButton* m_playPause = nullptr;
    QAbstractButton* m_next = nullptr;
    QWidget* m_progressSlot = nullptr;
    MediaPlaybackProgressView* m_progress = nullptr;
    QLabel* m_commandError = nullptr;
};

}  // namespace lirva
