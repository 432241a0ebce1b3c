#include "Media/AppleMusicController.hpp"

#include <QPointer>

namespace lirva {

AppleMusicController::AppleMusicController(std::shared_ptr<AppleMusicClient> client,
                                           AppleMusicPreferenceStoring& preferences, QObject* parent)
    : QObject(parent)
    , m_client(client ? std::move(client) : std::make_shared<AbsentAppleMusicClient>())
    , m_preferences(preferences)
    , m_state(AppleMusicPresentationState::of(preferences.isAppleMusicEnabled()
                                                  ? AppleMusicPresentationState::Kind::notRunning
                                                  : AppleMusicPresentationState::Kind::notEnabled))
{
}

void AppleMusicController::setState(const AppleMusicPresentationState& state)
{
    if (state == m_state) {
        return;
    }
    const bool snapshotChanged = state.snapshot != m_state.snapshot;
    m_state = state;
    emit stateChanged();
    if (onStateChange) {
        onStateChange();
    }
    if (snapshotChanged && onSnapshotChange) {
        onSnapshotChange();
    }
}

void AppleMusicController::refresh(bool)
{
    if (!isEnabled()) {
        return;
    }
    if (m_requestInFlight) {
        return;
    }
    if (!m_client->isRunning()) {
        setState(AppleMusicPresentationState::of(AppleMusicPresentationState::Kind::notRunning));
        return;
    }
    m_requestInFlight = true;
    const quint64 generation = m_requestGeneration;
    QPointer<AppleMusicController> weak(this);
    m_client->requestNowPlaying([weak, generation](AppleMusicPresentationState state) {
        if (!weak || generation != weak->m_requestGeneration) {
            return;
        }
        weak->m_requestInFlight = false;
        if (!weak->isEnabled()) {
            return;
        }
        weak->setState(state);
    });
}

void AppleMusicController::disable()
{
    ++m_requestGeneration;
    m_requestInFlight = false;
    m_preferences.setAppleMusicEnabled(false);
    setState(AppleMusicPresentationState::of(AppleMusicPresentationState::Kind::notEnabled));
}

void AppleMusicController::handleMusicTerminated()
{
    ++m_requestGeneration;
    m_requestInFlight = false;
    setState(AppleMusicPresentationState::of(isEnabled() ? AppleMusicPresentationState::Kind::notRunning
                                                         : AppleMusicPresentationState::Kind::notEnabled));
}

}  // namespace lirva
