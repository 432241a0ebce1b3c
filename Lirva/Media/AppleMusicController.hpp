#pragma once

#include "Media/AppleMusicClient.hpp"
#include "Media/AppleMusicPresentationState.hpp"
#include "Media/AppleMusicPreferenceStoring.hpp"
#include "MediaSnapshot.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lirva {

/// Apple Music's now-playing state and commands, read from the player
/// through its client.
class AppleMusicController : public QObject {
    Q_OBJECT

public:
    AppleMusicController(std::shared_ptr<AppleMusicClient> client, AppleMusicPreferenceStoring& preferences,
                         QObject* parent = nullptr);

    const AppleMusicPresentationState& state() const { return m_state; }
    AppleMusicClient& client() { return *m_client; }
    const AppleMusicClient& client() const { return *m_client; }
    AppleMusicPreferenceStoring& preferences() { return m_preferences; }
    bool isEnabled() const { return m_preferences.isAppleMusicEnabled(); }
    bool isRequestInFlight() const { return m_requestInFlight; }

    std::function<void()> onStateChange;
    std::function<void()> onSnapshotChange;

    void refresh(bool userInitiated);
    void disable();
    void handleMusicTerminated();

signals:
    void stateChanged();

private:
    void setState(const AppleMusicPresentationState& state);

    std::shared_ptr<AppleMusicClient> m_client;
    AppleMusicPreferenceStoring& m_preferences;
    AppleMusicPresentationState m_state;
    bool m_requestInFlight = false;
    /// Answers to requests made before the last invalidation are dropped.
    quint64 m_requestGeneration = 0;
};

}  // namespace lirva
