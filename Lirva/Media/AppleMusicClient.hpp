#pragma once

#include "Media/AppleMusicPresentationState.hpp"
#include "Session/SystemEventsObserving.hpp"

#include <functional>

namespace lirva {

/// The local music player as Apple Music automation sees it.
class AppleMusicClient {
public:
    virtual ~AppleMusicClient() = default;
    /// True while the music application runs.
    virtual bool isRunning() const = 0;
    /// Calls `launched` / `terminated` on the main thread when the music
    /// application starts or quits, for as long as the token is kept.
    virtual ObserverToken observeLaunches(std::function<void()> launched, std::function<void()> terminated) = 0;
    /// Reads what the player plays; `completion` runs later on the main thread.
    virtual void requestNowPlaying(std::function<void(AppleMusicPresentationState)> completion) = 0;
};

/// The client used until the player bridge exists: no player is ever found.
class AbsentAppleMusicClient : public AppleMusicClient {
public:
    bool isRunning() const override { return false; }
    ObserverToken observeLaunches(std::function<void()>, std::function<void()>) override
    {
        return std::make_shared<int>(0);
    }
    void requestNowPlaying(std::function<void(AppleMusicPresentationState)> completion) override
    {
        completion(AppleMusicPresentationState::of(AppleMusicPresentationState::Kind::notRunning));
    }
};

}  // namespace lirva
