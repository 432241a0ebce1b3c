/*
 * Feeds both music sources into the coordinator and lets whichever snapshot it makes active decide
 * artwork, name, errors and where commands go. A state change leads to sync(), which updates the
 * coordinator first and the artwork loader second, and then to a refresh of the notch. The queries
 * keep no state of their own: they read the active snapshot afresh on each call, so they follow
 * the last update of the coordinator.
 */
#include "App/MediaIntegration.hpp"

#include "Media/AppleMusicController.hpp"
#include "Media/MediaArtworkKey.hpp"
#include "Media/MediaArtworkLoader.hpp"
#include "Media/MediaCoordinator.hpp"
#include "Media/YouTubeMusicController.hpp"

#include <QPointer>

namespace lirva {
namespace {

std::chrono::system_clock::time_point toTimePoint(const QDateTime& date)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
}

}  // namespace

MediaIntegration::MediaIntegration(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
}

void MediaIntegration::sync()
{
    const auto now = toTimePoint(m_collaborators.now());
    AppleMusicController& appleMusic = m_collaborators.appleMusic;
    MediaCoordinator& media = m_collaborators.media;
    // Must come before active() is read below, since this update may change which snapshot is
    // active. Apple Music's snapshot and the coordinator share one `now`, so both work from the
    // same moment.
    media.update(appleMusic.state().mediaSnapshot(now), m_collaborators.youtubeMusic.snapshot(), now);
    const std::optional<MediaSnapshot>& active = media.active();
    const std::optional<MediaArtworkKey> key = active ? MediaArtworkKey::from(*active) : std::nullopt;
    const std::optional<std::string> url = active ? active->artworkURL : std::nullopt;
    // Apple Music's artwork travels as bytes, and only while it is active.
    // Only the bytes of the active track: a new track is reported before its
    // artwork is read, and the previous track's bytes must not pass for it.
    const auto& artworkTrackID = appleMusic.artworkTrackID();
    const bool artworkIsActiveTrack = active && active->source == MediaSourceID::appleMusic && artworkTrackID
                                      && active->trackID == artworkTrackID->toStdString();
    const std::optional<QByteArray> data = artworkIsActiveTrack ? appleMusic.artworkData() : std::nullopt;
    // Called even when nothing is active; key, URL and bytes are then all empty, so the loader is
    // told that as well.
    m_collaborators.artworkLoader.update(key, url, data, toTimePoint(m_collaborators.now()));
}

void MediaIntegration::perform(MediaCommand command, const std::optional<MediaSnapshot>& displayed)
{
    const MediaCoordinator& media = m_collaborators.media;
    if (!media.active() || isShowingRequestActivity() || !media.active()->capabilities.contains(command)
        || !displayed) {
        return;
    }
    // A button drawn for one session must not steer another. If the notch still shows session A
    // while the coordinator has moved to session B of the same source, the press is dropped.
    const std::optional<MediaSnapshot>& active = media.active();
    if (!active || active->source != displayed->source || active->sessionID != displayed->sessionID) {
        return;
    }
    // Copies: the command may change the active snapshot `displayed` refers to.
    const MediaSourceID source = displayed->source;
    const std::string sessionID = displayed->sessionID;
    switch (source) {
    case MediaSourceID::youtubeMusic:
        m_collaborators.youtubeMusic.send(command, sessionID);
        break;
    case MediaSourceID::appleMusic:
        m_collaborators.appleMusic.perform(command);
        // The argument false leaves out an immediate read of the player; only the poll loop is
        // brought in line before the notch is refreshed.
        m_collaborators.updateAppleMusicPolling(false);
        m_collaborators.refreshNotchPresentation();
        break;
    }
}

QImage MediaIntegration::artworkImage() const
{
    const std::optional<MediaSnapshot>& active = m_collaborators.media.active();
    const std::optional<MediaArtworkKey> activeKey = active ? MediaArtworkKey::from(*active) : std::nullopt;
    // An image loaded for an earlier track or source is never shown beside a newer snapshot.
    const MediaArtworkLoader& loader = m_collaborators.artworkLoader;
    return activeKey == loader.key() ? loader.image() : QImage();
}

QString MediaIntegration::sourceName() const
{
    const std::optional<MediaSnapshot>& active = m_collaborators.media.active();
    if (active && active->source == MediaSourceID::appleMusic) {
        // The local player is whichever one runs: it goes by its own name.
        return m_collaborators.appleMusic.playerName();
    }
    return active ? QString::fromUtf8(displayName(active->source)) : QStringLiteral("Music");
}

std::optional<QString> MediaIntegration::commandError() const
{
    const std::optional<MediaSnapshot>& active = m_collaborators.media.active();
    if (active && active->source == MediaSourceID::youtubeMusic) {
        return m_collaborators.youtubeMusic.commandError();
    }
    return std::nullopt;
}

bool MediaIntegration::isShowingRequestActivity() const
{
    const std::optional<MediaSnapshot>& active = m_collaborators.media.active();
    if (active && active->source == MediaSourceID::youtubeMusic) {
        return m_collaborators.youtubeMusic.isShowingRequestActivity();
    }
    return m_collaborators.appleMusic.isShowingRequestActivity();
}

void MediaIntegration::handleYouTubeMusicStateChange()
{
    // The sync goes first so the refresh works from the coordinator's new active snapshot.
    sync();
    m_collaborators.refreshNotchPresentation();
}

void MediaIntegration::handleAppleMusicStateChange()
{
    // Queued, so the caller finishes its own state change before this reads the state. Each call
    // queues a pass of its own; several changes in one turn are not merged. Polling is brought in
    // line before the sync, and the notch comes last because it depends on what the sync made
    // active.
    QPointer<MediaIntegration> weak(this);
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (!weak) {
                return;
            }
            weak->m_collaborators.updateAppleMusicPolling(false);
            weak->sync();
            weak->m_collaborators.refreshNotchPresentation();
        },
        Qt::QueuedConnection);
}

}  // namespace lirva
