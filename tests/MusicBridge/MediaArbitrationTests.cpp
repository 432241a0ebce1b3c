#include "MediaArbitration.hpp"

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

namespace {

const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1'700'000'000));

MediaSnapshot snapshot(MediaSourceID source, MediaPlaybackState state)
{
    MediaSnapshot result;
    result.source = source;
    result.sessionID = source == MediaSourceID::appleMusic ? "appleMusic" : "tab-7";
    result.playbackState = state;
    return result;
}

MediaSnapshot apple(MediaPlaybackState state)
{
    return snapshot(MediaSourceID::appleMusic, state);
}

MediaSnapshot youtube(MediaPlaybackState state)
{
    return snapshot(MediaSourceID::youtubeMusic, state);
}

std::optional<MediaSourceID> winner(const std::optional<MediaSnapshot>& first,
                                    const std::optional<MediaSnapshot>& second, Clock::time_point firstTransition,
                                    Clock::time_point secondTransition, bool preferSecond)
{
    const auto active =
        MediaArbitration::activeSnapshot(first, second, firstTransition, secondTransition, preferSecond);
    return active ? std::optional(active->source) : std::nullopt;
}

}  // namespace

TEST(MediaArbitrationTests, NothingToChooseFromGivesNothing)
{
    EXPECT_EQ(winner(std::nullopt, std::nullopt, t0, t0, true), std::nullopt);
}

TEST(MediaArbitrationTests, ALoneSnapshotWinsWhateverItsState)
{
    for (MediaPlaybackState state : {MediaPlaybackState::stopped, MediaPlaybackState::unavailable}) {
        EXPECT_EQ(winner(apple(state), std::nullopt, t0, t0 + 5s, true), MediaSourceID::appleMusic);
        EXPECT_EQ(winner(std::nullopt, youtube(state), t0 + 5s, t0, false), MediaSourceID::youtubeMusic);
    }
}

TEST(MediaArbitrationTests, TheOnlyPlayingOneWinsEvenWithAnOlderTransition)
{
    EXPECT_EQ(winner(apple(MediaPlaybackState::playing), youtube(MediaPlaybackState::paused), t0, t0 + 60s, true),
              MediaSourceID::appleMusic);
    // Buffering is not playing.
    EXPECT_EQ(winner(apple(MediaPlaybackState::buffering), youtube(MediaPlaybackState::playing), t0 + 60s, t0, false),
              MediaSourceID::youtubeMusic);
}

TEST(MediaArbitrationTests, TheMoreRecentTransitionWinsWhateverThePreference)
{
    for (bool preferSecond : {false, true}) {
        EXPECT_EQ(winner(apple(MediaPlaybackState::paused), youtube(MediaPlaybackState::paused), t0 + 1ms, t0,
                         preferSecond),
                  MediaSourceID::appleMusic);
        EXPECT_EQ(winner(apple(MediaPlaybackState::playing), youtube(MediaPlaybackState::playing), t0, t0 + 1ms,
                         preferSecond),
                  MediaSourceID::youtubeMusic);
    }
}

TEST(MediaArbitrationTests, AnExactTieGoesToThePreferredSource)
{
    EXPECT_EQ(winner(apple(MediaPlaybackState::paused), youtube(MediaPlaybackState::paused), t0, t0, true),
              MediaSourceID::youtubeMusic);
    EXPECT_EQ(winner(apple(MediaPlaybackState::paused), youtube(MediaPlaybackState::paused), t0, t0, false),
              MediaSourceID::appleMusic);
}

TEST(MediaArbitrationTests, GivesBackTheWinningSnapshotUnchanged)
{
    auto first = apple(MediaPlaybackState::playing);
    first.title = "Kept";
    first.positionSeconds = 12;
    EXPECT_EQ(MediaArbitration::activeSnapshot(first, youtube(MediaPlaybackState::paused), t0, t0, true), first);
}
