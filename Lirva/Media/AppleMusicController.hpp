#pragma once

#include "App/MainThreadTask.hpp"
#include "Media/AppleMusicClient.hpp"
#include "Media/AppleMusicPreferenceStoring.hpp"
#include "Media/AppleMusicPresentationState.hpp"
#include "MediaCommand.hpp"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lirva {

/// The waits of the Apple Music controller; tests shorten them.
struct AppleMusicTiming {
    /// After previous or next, how long the old track stays on screen while
    /// the player reports no track or cannot be read.
    std::chrono::nanoseconds trackTransition = std::chrono::seconds(3);
};

/// The observable model of the Apple Music source: turns the player's
/// answers into one presentation state, keeps the current track's artwork,
/// runs at most one request at a time and numbers its requests so that late
/// answers are dropped. After a skip it keeps the old track for a moment
/// (the track transition) rather than flashing "no track". Lives on the main
/// thread.
class AppleMusicController : public QObject {
    Q_OBJECT

public:
    /// No client reads the local player over MPRIS on the session bus.
    AppleMusicController(std::shared_ptr<AppleMusicControlling> client, AppleMusicPreferenceStoring& preferences,
                         AppleMusicTiming timing = {}, QObject* parent = nullptr);

    // Observable state.
    const AppleMusicPresentationState& state() const { return m_state; }
    /// The artwork `artworkTrackID` names; none while it is fetched, when the
    /// track has none or when the fetch failed.
    const std::optional<QByteArray>& artworkData() const { return m_artworkData; }
    /// A busy indicator shows and transport commands are refused.
    bool isShowingRequestActivity() const { return m_isShowingRequestActivity; }

    /// What the local player is called where no player's own name is known.
    static inline const QString neutralPlayerName = QStringLiteral("Music player");
    /// The local player's name for people: the name the player that was read
    /// last gives itself, else `neutralPlayerName`.
    QString playerName() const
    {
        return m_state.playerName.isEmpty() ? neutralPlayerName : m_state.playerName;
    }

    AppleMusicControlling& client() { return *m_client; }
    const AppleMusicControlling& client() const { return *m_client; }
    AppleMusicPreferenceStoring& preferences() { return m_preferences; }
    bool isEnabled() const { return m_preferences.isAppleMusicEnabled(); }
    bool isRequestInFlight() const { return m_isRequestInFlight; }
    bool isTrackTransitionRunning() const { return m_trackTransitionTask.isPending(); }
    const std::optional<QString>& artworkTrackID() const { return m_artworkTrackID; }

    /// Called when the presentation changes (not for a new position alone).
    std::function<void()> onStateChange;
    /// Called after every change of the state and every artwork answer for
    /// the current track.
    std::function<void()> onSnapshotChange;

    /// Reads the player once. Does nothing while disabled or while a request runs.
    void refresh(bool userInitiated);
    /// Sends one transport command and reads the player right after. Does
    /// nothing while disabled, while a request runs or while the busy
    /// indicator shows.
    void perform(MediaCommand command);
    /// Turns Apple Music off; any answer on its way is dropped.
    void disable();
    /// The music player quit.
    void handleMusicTerminated();
    /// A music player started, or another one took over: an answer still on
    /// its way from before is dropped, so the next refresh reads at once.
    void handleMusicLaunched();

signals:
    void stateChanged();
    void artworkDataChanged();
    void requestActivityChanged();

private:
    std::int64_t beginRequest(bool showsActivity);
    void endRequest(bool showedActivity);
    /// The only place the state changes.
    void apply(const AppleMusicPresentationState& newState);
    void applyMetadataResult(const AppleMusicSnapshotResult& result);
    void readAfterCommand(std::int64_t request);
    void startTrackTransition();
    void cancelTrackTransition();
    void refreshArtwork(const AppleMusicSnapshot& snapshot);
    void notifySnapshotChange();

    void setShowingRequestActivity(bool value);
    void setArtworkData(const std::optional<QByteArray>& value);

    std::shared_ptr<AppleMusicControlling> m_client;
    AppleMusicPreferenceStoring& m_preferences;
    AppleMusicTiming m_timing;

    AppleMusicPresentationState m_state;
    std::optional<QByteArray> m_artworkData;
    bool m_isShowingRequestActivity = false;

    bool m_isRequestInFlight = false;
    /// The current request; answers carrying another number are dropped.
    std::int64_t m_requestID = 0;
    /// What names the artwork `m_artworkData` holds or is being fetched
    /// (`appleMusicArtworkID` of the reading): the media snapshot's track
    /// identifier is the same text.
    std::optional<QString> m_artworkTrackID;
    std::int64_t m_artworkRequestID = 0;
    MainThreadTask m_trackTransitionTask;
    /// A state held back during a track transition.
    std::optional<AppleMusicPresentationState> m_transitionFallback;
};

}  // namespace lirva
