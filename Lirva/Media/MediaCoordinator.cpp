/*
 * Keeps the two sources' snapshots and decides when the active one must be chosen again. An update
 * dates the sides that moved, stores both snapshots and then runs the arbitration over the stored
 * fields; a new preference runs it too. The preference is read from the settings at construction
 * and written back when set.
 */
#include "Media/MediaCoordinator.hpp"

#include "App/ObservedValue.hpp"
#include "MediaArbitration.hpp"

namespace lirva {
namespace {

std::optional<MediaPlaybackState> playbackState(const std::optional<MediaSnapshot>& snapshot)
{
    return snapshot ? std::optional(snapshot->playbackState) : std::nullopt;
}

std::optional<std::string> sessionID(const std::optional<MediaSnapshot>& snapshot)
{
    return snapshot ? std::optional(snapshot->sessionID) : std::nullopt;
}

}  // namespace

MediaCoordinator::MediaCoordinator(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    const QString youtubeMusic = QString::fromUtf8(rawValue(MediaSourceID::youtubeMusic));
    // Anything else stored there, or nothing, leaves the member's default, Apple Music.
    if (m_defaults->string(preferredSourceKey) == youtubeMusic) {
        m_preferred = MediaSourceID::youtubeMusic;
    }
}

void MediaCoordinator::setPreferred(MediaSourceID source)
{
    if (source != m_preferred) {
        m_preferred = source;
        emit preferredChanged();
        refreshActive();
    }
    m_defaults->set(preferredSourceKey, QString::fromUtf8(rawValue(source)));
}

void MediaCoordinator::update(const std::optional<MediaSnapshot>& apple, const std::optional<MediaSnapshot>& youtube,
                              TimePoint now)
{
    // A missing snapshot has no state, so appearing and vanishing count as moves, while a new
    // title in the same state does not.
    const bool appleMoved = playbackState(m_apple) != playbackState(apple);
    const bool youtubeMoved =
        playbackState(m_youtube) != playbackState(youtube) || sessionID(m_youtube) != sessionID(youtube);
    if (appleMoved) {
        setObserved(this, m_appleTransition, now, &MediaCoordinator::appleTransitionChanged);
    }
    if (youtubeMoved) {
        setObserved(this, m_youtubeTransition, now, &MediaCoordinator::youtubeTransitionChanged);
    }
    setObserved(this, m_apple, apple, &MediaCoordinator::appleChanged);
    setObserved(this, m_youtube, youtube, &MediaCoordinator::youtubeChanged);
    // Comes last because the arbitration reads the members; run earlier, it would weigh new dates
    // against old snapshots. If both sides pause in one update, both carry the same date and the
    // preference decides an exact tie.
    refreshActive();
}

void MediaCoordinator::refreshActive()
{
    auto active = MediaArbitration::activeSnapshot(m_apple, m_youtube, m_appleTransition, m_youtubeTransition,
                                                   m_preferred == MediaSourceID::youtubeMusic);
    setObserved(this, m_active, std::move(active), &MediaCoordinator::activeChanged);
}

}  // namespace lirva
