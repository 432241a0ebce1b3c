#include "Media/MediaCoordinator.hpp"

#include "MediaArbitration.hpp"

namespace lirva {
namespace {

const QString preferredKey = QStringLiteral("preferredMediaSource");

}  // namespace

MediaCoordinator::MediaCoordinator(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    if (auto raw = m_defaults->string(preferredKey)) {
        m_preferred = mediaSourceIDFromRawValue(raw->toStdString()).value_or(MediaSourceID::appleMusic);
    }
}

void MediaCoordinator::setPreferred(MediaSourceID source)
{
    m_defaults->set(preferredKey, QString::fromUtf8(std::string(rawValue(source)).c_str()));
    if (source != m_preferred) {
        m_preferred = source;
        emit preferredChanged();
    }
}

void MediaCoordinator::record(Source& source, const std::optional<MediaSnapshot>& snapshot,
                              std::chrono::system_clock::time_point now)
{
    const bool appearedOrVanished = source.snapshot.has_value() != snapshot.has_value();
    const bool stateChanged =
        source.snapshot && snapshot && source.snapshot->playbackState != snapshot->playbackState;
    if (appearedOrVanished || stateChanged) {
        source.transition = now;
    }
    source.snapshot = snapshot;
}

void MediaCoordinator::update(const std::optional<MediaSnapshot>& appleMusic,
                              const std::optional<MediaSnapshot>& youtubeMusic,
                              std::chrono::system_clock::time_point now)
{
    record(m_appleMusic, appleMusic, now);
    record(m_youtubeMusic, youtubeMusic, now);
    auto active = MediaArbitration::activeSnapshot(m_appleMusic.snapshot, m_youtubeMusic.snapshot,
                                                   m_appleMusic.transition, m_youtubeMusic.transition,
                                                   m_preferred == MediaSourceID::youtubeMusic);
    if (active != m_active) {
        m_active = std::move(active);
        emit activeChanged();
    }
}

}  // namespace lirva
