#pragma once

#include "Defaults/DefaultsStore.hpp"
#include "MediaSnapshot.hpp"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace lirva {

/// Both sources' latest snapshots, when each side last became present,
/// vanished or changed its playback state, and the user's preferred source.
/// The active snapshot, chosen by `MediaArbitration`, is the one the notch
/// shows and controls. Lives on the main thread.
class MediaCoordinator : public QObject {
    Q_OBJECT

public:
    using TimePoint = std::chrono::system_clock::time_point;

    /// The setting that holds the preferred source's raw value.
    static inline const QString preferredSourceKey = QStringLiteral("preferredMediaSource");

    /// The preferred source is YouTube Music when `defaults` holds exactly
    /// "youtubeMusic" under `preferredSourceKey`, else Apple Music.
    explicit MediaCoordinator(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);

    const std::optional<MediaSnapshot>& apple() const { return m_apple; }
    const std::optional<MediaSnapshot>& youtube() const { return m_youtube; }
    /// The distant past until the Apple side first appears.
    TimePoint appleTransition() const { return m_appleTransition; }
    /// The distant past until the YouTube side first appears.
    TimePoint youtubeTransition() const { return m_youtubeTransition; }
    MediaSourceID preferred() const { return m_preferred; }
    /// The source that wins an exact tie. Notifies only on a change, and
    /// writes the setting on every assignment.
    void setPreferred(MediaSourceID source);

    /// The arbitration's choice among the two sides, with the preferred
    /// source taking an exact tie. Follows every change of the five fields.
    const std::optional<MediaSnapshot>& active() const { return m_active; }

    /// Takes both sources' current snapshots. A side's date moves to `now`
    /// when it appears, vanishes or changes its playback state, and for
    /// YouTube Music also when its session changes; both sides are compared
    /// before either is stored, so two sides that change together tie.
    void update(const std::optional<MediaSnapshot>& apple, const std::optional<MediaSnapshot>& youtube, TimePoint now);

signals:
    void appleChanged();
    void youtubeChanged();
    void appleTransitionChanged();
    void youtubeTransitionChanged();
    void preferredChanged();
    void activeChanged();

private:
    void refreshActive();

    std::shared_ptr<DefaultsStore> m_defaults;
    std::optional<MediaSnapshot> m_apple;
    std::optional<MediaSnapshot> m_youtube;
    TimePoint m_appleTransition = TimePoint::min();
    TimePoint m_youtubeTransition = TimePoint::min();
    MediaSourceID m_preferred = MediaSourceID::appleMusic;
    std::optional<MediaSnapshot> m_active;
};

}  // namespace lirva
