/*
 * Chooses between two optional snapshots by a chain of tests, each reached only when the earlier
 * ones did not decide.
 */
#include "MediaArbitration.hpp"

namespace lirva::MediaArbitration {

std::optional<MediaSnapshot> activeSnapshot(const std::optional<MediaSnapshot>& first,
                                            const std::optional<MediaSnapshot>& second,
                                            std::chrono::system_clock::time_point firstTransition,
                                            std::chrono::system_clock::time_point secondTransition,
                                            bool preferSecond)
{
    // With both missing, this returns the empty second.
    if (!first) {
        return second;
    }
    if (!second) {
        return first;
    }
    const bool firstPlaying = first->playbackState == MediaPlaybackState::playing;
    const bool secondPlaying = second->playbackState == MediaPlaybackState::playing;
    // Two playing sources, or a paused one against a buffering one, are equal here and go on to
    // the transition times.
    if (firstPlaying != secondPlaying) {
        return firstPlaying ? first : second;
    }
    if (firstTransition == secondTransition) {
        return preferSecond ? second : first;
    }
    return firstTransition > secondTransition ? first : second;
}

}  // namespace lirva::MediaArbitration
