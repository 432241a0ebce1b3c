/*
 * Decides when Apple Music is read and keeps the repeated reads going. The loop is a single
 * delayed call that re-arms itself after its read, and `update` is the way into it. The same
 * conditions are tested before the first wait, when a wait ends and after the read, so the loop
 * stops by itself once they no longer hold.
 */
#include "App/AppleMusicPollingController.hpp"

#include "App/AppPreferences.hpp"
#include "Media/AppleMusicController.hpp"

#include <QPointer>

namespace lirva {

AppleMusicPollingController::AppleMusicPollingController(Collaborators collaborators,
                                                         std::uint64_t intervalNanoseconds, QObject* parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
    , m_intervalNanoseconds(intervalNanoseconds)
{
}

bool AppleMusicPollingController::shouldObserve() const
{
    return m_collaborators.preferences.isAppleMusicEnabled() && m_collaborators.appleMusic.client().isRunning()
           && !m_collaborators.isCaptureOpen()
           && (!m_collaborators.isFocusActive() || m_collaborators.isMediaTabShown());
}

bool AppleMusicPollingController::shouldPoll() const
{
    // Every state goes on being read while a player is there: one that cannot
    // be read now may answer later, or give way to another player.
    return shouldObserve();
}

void AppleMusicPollingController::start()
{
    // Only lifts the block on the loop; a later `update` has to begin it.
    m_didStart = true;
}

void AppleMusicPollingController::update(bool refreshNow)
{
    if (!shouldObserve()) {
        m_pollingTask.cancel();
        return;
    }
    // A requested read doesn't wait for `start`; only the loop does.
    if (refreshNow) {
        m_collaborators.appleMusic.refresh(false);
    }
    if (!shouldPoll() || !m_didStart) {
        m_pollingTask.cancel();
        return;
    }
    // A pending wait is left alone, so frequent updates can't keep pushing the next read back.
    if (m_pollingTask.isPending()) {
        return;
    }
    schedulePoll();
}

void AppleMusicPollingController::stop()
{
    m_pollingTask.cancel();
}

void AppleMusicPollingController::schedulePoll()
{
    QPointer<AppleMusicPollingController> weak(this);
    m_pollingTask.start(std::chrono::nanoseconds(m_intervalNanoseconds), [weak] {
        if (!weak || !weak->shouldPoll()) {
            return;
        }
        weak->m_collaborators.appleMusic.refresh(false);
        // The read could lead to this object's destruction, a change in the conditions or a new
        // wait begun through `update`, so all three are checked again.
        if (weak && weak->shouldPoll() && !weak->m_pollingTask.isPending()) {
            weak->schedulePoll();
        }
    });
}

void AppleMusicPollingController::installWorkspaceObservers()
{
    // A second registration would handle each launch and quit twice.
    if (!m_workspaceObserverTokens.empty()) {
        return;
    }
    QPointer<AppleMusicPollingController> weak(this);
    m_workspaceObserverTokens.push_back(m_collaborators.appleMusic.client().observeLaunches(
        [weak] {
            if (weak) {
                weak->handleApplicationLaunched();
            }
        },
        [weak] {
            if (weak) {
                weak->handleApplicationTerminated();
            }
        }));
}

void AppleMusicPollingController::handleApplicationLaunched()
{
    m_collaborators.appleMusic.handleMusicLaunched();
    update(true);
    m_collaborators.refreshNotchPresentation();
}

void AppleMusicPollingController::handleApplicationTerminated()
{
    m_pollingTask.cancel();
    m_collaborators.appleMusic.handleMusicTerminated();
    m_collaborators.refreshNotchPresentation();
}

void AppleMusicPollingController::setAppleMusicEnabled(bool enabled)
{
    AppleMusicController& appleMusic = m_collaborators.appleMusic;
    if (enabled) {
        // The preference is written first because `update` tests it. That test reads the
        // collaborators' preferences, so both references must lead to the same setting for the
        // loop to begin.
        appleMusic.preferences().setAppleMusicEnabled(true);
        appleMusic.refresh(true);
        update(false);
    } else {
        m_pollingTask.cancel();
        appleMusic.disable();
    }
    m_collaborators.refreshNotchPresentation();
}

}  // namespace lirva
