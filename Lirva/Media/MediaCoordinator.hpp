#pragma once

#include "Defaults/DefaultsStore.hpp"
#include "MediaSnapshot.hpp"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace lirva {

/// Both sources' latest snapshots and the preferred source; the active
/// snapshot is the one the notch shows.
class MediaCoordinator : public QObject {
    Q_OBJECT

public:
    explicit MediaCoordinator(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);

    const std::optional<MediaSnapshot>& active() const { return m_active; }
    MediaSourceID preferred() const { return m_preferred; }
    void setPreferred(MediaSourceID source);

    /// Takes both sources' current snapshots, noting when each appeared,
    /// vanished or changed its playback state, and picks the active one.
    void update(const std::optional<MediaSnapshot>& appleMusic, const std::optional<MediaSnapshot>& youtubeMusic,
                std::chrono::system_clock::time_point now);

signals:
    void activeChanged();
    void preferredChanged();

private:
    struct Source {
        std::optional<MediaSnapshot> snapshot;
        std::chrono::system_clock::time_point transition{};
    };
    static void record(Source& source, const std::optional<MediaSnapshot>& snapshot,
                       std::chrono::system_clock::time_point now);

    std::shared_ptr<DefaultsStore> m_defaults;
    Source m_appleMusic;
    Source m_youtubeMusic;
    std::optional<MediaSnapshot> m_active;
    MediaSourceID m_preferred = MediaSourceID::appleMusic;
};

}  // namespace lirva
