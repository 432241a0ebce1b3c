#pragma once

#include "App/WallClock.hpp"
#include "MediaCommand.hpp"
#include "MediaSnapshot.hpp"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lirva {

class AppleMusicController;
class MediaArtworkLoader;
class MediaCoordinator;
class YouTubeMusicController;

/// Joins the two music sources to what the notch shows: pushes both
/// sources' snapshots into the coordinator and points the artwork loader
/// at the active one, routes a transport button to the source of the
/// snapshot shown, and answers the notch's media views (artwork, source
/// name, command error, busy indicator).
///
/// Main thread only. Work it defers does nothing once it is gone.
class MediaIntegration : public QObject {
    Q_OBJECT

public:
    /// What the integration works with; every callback must be set.
    struct Collaborators {
        MediaCoordinator& media;
        MediaArtworkLoader& artworkLoader;
        AppleMusicController& appleMusic;
        YouTubeMusicController& youtubeMusic;
        WallClock now;
        /// Brings Apple Music's poll loop in line, reading it at once with true.
        std::function<void(bool refreshNow)> updateAppleMusicPolling;
        /// What the notch shows may have changed.
        std::function<void()> refreshNotchPresentation;
    };

    explicit MediaIntegration(Collaborators collaborators, QObject* parent = nullptr);

    /// Pushes both sources into the coordinator and points the artwork
    /// loader at the active snapshot.
    void sync();
    /// Routes a transport button to the source of `displayed`, the snapshot
    /// the caller shows. Does nothing when nothing is active, while the
    /// active source is busy, when the active snapshot does not offer
    /// `command`, or when `displayed` is missing or no longer the active
    /// source's session.
    void perform(MediaCommand command, const std::optional<MediaSnapshot>& displayed);
    /// The loaded artwork when it belongs to the active snapshot; null otherwise.
    QImage artworkImage() const;
    /// The active source's display name, or "Music" when nothing is active.
    QString sourceName() const;
    /// Why the last YouTube Music command failed, while YouTube Music is active.
    std::optional<QString> commandError() const;
    /// The active source's busy indicator; Apple Music's when nothing is active.
    bool isShowingRequestActivity() const;

    /// YouTube Music's state changed: sync, then the notch, at once.
    void handleYouTubeMusicStateChange();
    /// Apple Music's state changed: on a later turn of the event loop, the
    /// poll loop, a sync and the notch.
    void handleAppleMusicStateChange();

private:
    Collaborators m_collaborators;
};

}  // namespace lirva
