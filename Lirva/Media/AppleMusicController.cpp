/*
 * Keeps a presentable state of the music player in step with asynchronous requests to it. Requests
 * run one at a time: `beginRequest` hands out a number, the client is called, and the completion
 * counts only while that number is still current. A reading then passes through
 * `applyMetadataResult` to `apply`, which stores the state and notifies. Raising the number
 * retires whatever is under way, as switching off and the player's quitting do. Artwork runs
 * beside this on a counter of its own, and a skip to another track opens a timed transition in
 * which "nothing playing" is held back.
 */
#include "Media/AppleMusicController.hpp"

#include "App/ObservedValue.hpp"
#include "Media/MprisMusicClient.hpp"

#include <QPointer>

namespace lirva {

namespace {

using Kind = AppleMusicPresentationState::Kind;

/// Two readings name different tracks: they come from different players, or
/// have different identifiers (one absent and one present included) or, with
/// the same identifier, different titles.
bool tracksDiffer(const AppleMusicSnapshot& lhs, const AppleMusicSnapshot& rhs)
{
    if (lhs.player != rhs.player || lhs.persistentID != rhs.persistentID) {
        return true;
    }
    // Two files in mpv can both be "/0" from the same player, and then the title alone tells them
    // apart. Position and artwork address are left out, so progress within a track is no new
    // track.
    return lhs.title != rhs.title;
}

}  // namespace

AppleMusicController::AppleMusicController(std::shared_ptr<AppleMusicControlling> client,
                                           AppleMusicPreferenceStoring& preferences, AppleMusicTiming timing,
                                           QObject* parent)
    : QObject(parent)
    , m_client(client ? std::move(client) : std::make_shared<MprisMusicClient>())
    , m_preferences(preferences)
    , m_timing(timing)
{
    // No request is made here: with the player running, the state is `unavailable` until a first
    // `refresh` brings a reading.
    if (!m_preferences.isAppleMusicEnabled()) {
        m_state = AppleMusicPresentationState::of(Kind::notEnabled);
    } else {
        m_state = AppleMusicPresentationState::of(m_client->isRunning() ? Kind::unavailable : Kind::notRunning);
    }
}

// MARK: - Requests

std::int64_t AppleMusicController::beginRequest(bool showsActivity)
{
    m_isRequestInFlight = true;
    // A state held back by a transition keeps the activity showing, even when this request is a
    // silent one.
    setShowingRequestActivity(showsActivity || m_transitionFallback.has_value());
    return ++m_requestID;
}

void AppleMusicController::endRequest(bool showedActivity)
{
    m_isRequestInFlight = false;
    // A silent request leaves the activity alone, and a held state keeps it on until the
    // transition settles.
    if (showedActivity && !m_transitionFallback) {
        setShowingRequestActivity(false);
    }
}

void AppleMusicController::refresh(bool userInitiated)
{
    // A refresh during another request is dropped, not queued.
    if (!isEnabled() || m_isRequestInFlight) {
        return;
    }
    if (!m_client->isRunning()) {
        apply(AppleMusicPresentationState::of(Kind::notRunning));
        return;
    }
    const std::int64_t request = beginRequest(userInitiated);
    // The player may have quit since the check above. If the number has moved on as well, whoever
    // raised it has already cleaned up.
    if (m_client->isRunning()) {
        QPointer<AppleMusicController> weak(this);
        m_client->fetchSnapshot([weak, request, userInitiated](const AppleMusicSnapshotResult& result) {
            // Say this is request 5 and `disable` raises the number to 6: the late answer to 5
            // stops here and cannot bring the old state back.
            if (!weak || weak->m_requestID != request) {
                return;
            }
            weak->endRequest(userInitiated);
            weak->applyMetadataResult(result);
        });
    } else if (m_requestID == request) {
        endRequest(userInitiated);
        apply(AppleMusicPresentationState::of(Kind::notRunning));
    }
}

void AppleMusicController::perform(MediaCommand command)
{
    // The activity flag also blocks commands while a transition holds a state back, when no
    // request need be in flight.
    if (!isEnabled() || m_isRequestInFlight || m_isShowingRequestActivity) {
        return;
    }
    if (!m_client->isRunning()) {
        apply(AppleMusicPresentationState::of(Kind::notRunning));
        return;
    }
    const std::int64_t request = beginRequest(true);
    // Other commands are not expected to change the track, so an empty reading after them is
    // applied at once.
    if ((command == MediaCommand::previous || command == MediaCommand::next) && m_state.kind == Kind::ready) {
        startTrackTransition();
    }
    if (!m_client->isRunning()) {
        if (m_requestID == request) {
            cancelTrackTransition();
            endRequest(true);
            apply(AppleMusicPresentationState::of(Kind::notRunning));
        }
        return;
    }
    // The command is meant for the track on screen: it goes to that track's
    // player even when the client would read another one now.
    const QString player = m_state.snapshot ? m_state.snapshot->player : QString();
    QPointer<AppleMusicController> weak(this);
    m_client->send(command, player, [weak, request](const AppleMusicCommandResult& result) {
        if (!weak || weak->m_requestID != request) {
            return;
        }
        if (!result) {
            // The transition has to end first: with it pending, `apply` would hold an
            // `unavailable` failure back instead of showing it.
            weak->cancelTrackTransition();
            weak->endRequest(true);
            weak->apply(AppleMusicPresentationState::forFailure(result.error()));
            return;
        }
        weak->readAfterCommand(request);
    });
}

void AppleMusicController::readAfterCommand(std::int64_t request)
{
    // The reading belongs to the command's request: no new number.
    if (!m_client->isRunning()) {
        apply(AppleMusicPresentationState::of(Kind::notRunning));
        endRequest(true);
        return;
    }
    QPointer<AppleMusicController> weak(this);
    m_client->fetchSnapshot([weak, request](const AppleMusicSnapshotResult& result) {
        if (!weak || weak->m_requestID != request) {
            return;
        }
        // Applied before the request ends, so a state held back by the transition is already in
        // place when `endRequest` looks for it, and the activity does not flicker off and on.
        weak->applyMetadataResult(result);
        weak->endRequest(true);
    });
}

void AppleMusicController::applyMetadataResult(const AppleMusicSnapshotResult& result)
{
    const QString playerName = m_client->playerName();
    if (!result) {
        const auto failed = AppleMusicPresentationState::forFailure(result.error());
        // The not-running state is applied without a player name.
        apply(failed.kind == Kind::notRunning ? failed : failed.named(playerName));
        return;
    }
    AppleMusicSnapshot snapshot = *result;
    // Trimming comes before the title test below, so a title of blanks counts as no track.
    snapshot.title = snapshot.title.trimmed();
    snapshot.artist = snapshot.artist.trimmed();
    snapshot.album = snapshot.album.trimmed();

    // Stopped and unknown readings return before `refreshArtwork`: the artwork last read stays,
    // and the same track coming back does not fetch it again.
    switch (snapshot.playbackState) {
    case AppleMusicPlaybackState::stopped:
        apply(AppleMusicPresentationState::of(Kind::noTrack).named(playerName));
        return;
    case AppleMusicPlaybackState::unknown:
        apply(AppleMusicPresentationState::of(Kind::unavailable).named(playerName));
        return;
    case AppleMusicPlaybackState::playing:
    case AppleMusicPlaybackState::paused:
        break;
    }
    apply((snapshot.title.isEmpty() ? AppleMusicPresentationState::of(Kind::noTrack)
                                    : AppleMusicPresentationState::ready(snapshot))
              .named(playerName));
    // The artwork follows the reading's identifier even without a title.
    refreshArtwork(snapshot);
}

// MARK: - State

void AppleMusicController::apply(const AppleMusicPresentationState& newState)
{
    // During a transition from a track, "nothing" is held back: the player
    // reports it for a moment between two tracks.
    if (m_trackTransitionTask.isPending() && m_state.kind == Kind::ready
        && (newState.kind == Kind::noTrack || newState.kind == Kind::unavailable)) {
        // After a skip from track A, an empty reading lands here and A stays on screen. If B is
        // read in time, it replaces A and the held state is dropped; otherwise the timer applies
        // it. A later empty reading overwrites an earlier one.
        m_transitionFallback = newState;
        setShowingRequestActivity(true);
        return;
    }
    if (newState.kind == Kind::ready) {
        if (m_state.kind == Kind::ready && m_state.snapshot && newState.snapshot
            && tracksDiffer(*m_state.snapshot, *newState.snapshot)) {
            cancelTrackTransition();
        }
        // The same track keeps its transition running.
        m_transitionFallback.reset();
        // With a request still in flight, `endRequest` is left to switch the activity off.
        if (!m_isRequestInFlight) {
            setShowingRequestActivity(false);
        }
    } else {
        // A state that is neither held nor a track, such as `notRunning`, ends the wait for the
        // next track.
        cancelTrackTransition();
    }
    if (newState == m_state) {
        return;
    }
    const AppleMusicPresentationState old = m_state;
    m_state = newState;
    emit stateChanged();
    notifySnapshotChange();
    // `stateChanged` goes out for any difference, this callback just for those that
    // `isPresentationEqual` counts.
    if (!old.isPresentationEqual(m_state) && onStateChange) {
        const auto callback = onStateChange;
        callback();
    }
}

void AppleMusicController::notifySnapshotChange()
{
    if (onSnapshotChange) {
        // Called through a copy, so a callback that replaces or clears `onSnapshotChange` does not
        // destroy the function that is running. `apply` does the same with `onStateChange`.
        const auto callback = onSnapshotChange;
        callback();
    }
}

// MARK: - Track transition

void AppleMusicController::startTrackTransition()
{
    // A second skip starts the full wait again and forgets the state held for the first.
    cancelTrackTransition();
    m_trackTransitionTask.start(m_timing.trackTransition, [this] {
        // The task dies with this controller, so `this` is still here.
        const std::optional<AppleMusicPresentationState> held = std::move(m_transitionFallback);
        // A moved-from optional still counts as holding a value, so it is emptied explicitly.
        m_transitionFallback.reset();
        // Cancelled before `apply`, which would hold the state back again if it found the task
        // pending.
        cancelTrackTransition();
        if (held) {
            apply(*held);
        }
    });
}

void AppleMusicController::cancelTrackTransition()
{
    m_trackTransitionTask.cancel();
    m_transitionFallback.reset();
    if (!m_isRequestInFlight) {
        setShowingRequestActivity(false);
    }
}

// MARK: - Artwork

void AppleMusicController::refreshArtwork(const AppleMusicSnapshot& snapshot)
{
    // The artwork follows the player and the artwork address as well as the
    // track: an address that comes late, or changes, is read again.
    const std::optional<QString> artworkID = appleMusicArtworkID(snapshot);
    // Repeated readings of one track end here, so its artwork is requested once.
    if (artworkID == m_artworkTrackID) {
        return;
    }
    m_artworkTrackID = artworkID;
    // The old picture goes at once and does not stand beside the new track while the fetch runs.
    setArtworkData(std::nullopt);
    // Raised even when the new reading has no identifier; otherwise a fetch for the previous track
    // could still deliver its picture.
    const std::int64_t request = ++m_artworkRequestID;
    if (!m_artworkTrackID) {
        return;
    }
    if (!m_client->isRunning()) {
        notifySnapshotChange();
        return;
    }
    QPointer<AppleMusicController> weak(this);
    m_client->fetchArtwork(snapshot, [weak, request](const AppleMusicArtworkResult& result) {
        if (!weak || weak->m_artworkRequestID != request) {
            return;
        }
        // A failed fetch leaves the track without artwork until another track is seen.
        weak->setArtworkData(result ? *result : std::nullopt);
        weak->notifySnapshotChange();
    });
}

// MARK: - Switching off and quitting

void AppleMusicController::disable()
{
    cancelTrackTransition();
    // Retires the running request before listeners hear of the new state.
    ++m_requestID;
    m_preferences.setAppleMusicEnabled(false);
    apply(AppleMusicPresentationState::of(Kind::notEnabled));
    ++m_artworkRequestID;
    // Forgetting the identifier lets the same track fetch its artwork again once the controller is
    // switched back on.
    m_artworkTrackID.reset();
    setArtworkData(std::nullopt);
    // The retired request's completion returns before `endRequest`, so the flags are cleared here;
    // left set, they would block later refreshes and commands.
    m_isRequestInFlight = false;
    setShowingRequestActivity(false);
}

void AppleMusicController::handleMusicTerminated()
{
    // Quitting ends the request and the transition but, unlike `disable`, keeps the artwork and
    // its identifier.
    cancelTrackTransition();
    ++m_requestID;
    m_isRequestInFlight = false;
    setShowingRequestActivity(false);
    apply(AppleMusicPresentationState::of(isEnabled() ? Kind::notRunning : Kind::notEnabled));
}

void AppleMusicController::handleMusicLaunched()
{
    // A request begun before the launch is given up, which frees the next `refresh` to start; none
    // is started here. With nothing in flight, a pending transition is left to run.
    if (!m_isRequestInFlight) {
        return;
    }
    cancelTrackTransition();
    ++m_requestID;
    m_isRequestInFlight = false;
    setShowingRequestActivity(false);
}

// MARK: - Observable fields

void AppleMusicController::setShowingRequestActivity(bool value)
{
    setObserved(this, m_isShowingRequestActivity, value, &AppleMusicController::requestActivityChanged);
}

void AppleMusicController::setArtworkData(const std::optional<QByteArray>& value)
{
    setObserved(this, m_artworkData, value, &AppleMusicController::artworkDataChanged);
}

}  // namespace lirva
