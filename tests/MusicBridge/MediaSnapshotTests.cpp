#include "MediaSnapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lirva;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

namespace {

const Clock::time_point observed = Clock::time_point(std::chrono::seconds(1'700'000'000));

MediaSnapshot snapshot(MediaPlaybackState state, std::optional<double> duration, std::optional<double> position)
{
    return MediaSnapshot{
        .source = MediaSourceID::youtubeMusic,
        .sessionID = "tab-1",
        .playbackState = state,
        .title = "Song",
        .artist = "Artist",
        .album = "Album",
        .durationSeconds = duration,
        .positionSeconds = position,
        .trackID = "track-1",
        .artworkURL = std::nullopt,
        .capabilities = {MediaCommand::playPause},
        .observedAt = observed,
    };
}

}  // namespace

TEST(MediaSnapshotTests, RawValuesAndDisplayNamesRoundTrip)
{
    EXPECT_EQ(rawValue(MediaSourceID::appleMusic), "appleMusic");
    EXPECT_EQ(rawValue(MediaSourceID::youtubeMusic), "youtubeMusic");
    EXPECT_EQ(displayName(MediaSourceID::appleMusic), "Apple Music");
    EXPECT_EQ(displayName(MediaSourceID::youtubeMusic), "YouTube Music");

    for (MediaSourceID source : allMediaSourceIDs) {
        EXPECT_EQ(mediaSourceIDFromRawValue(rawValue(source)), source);
    }
    for (MediaPlaybackState state : allMediaPlaybackStates) {
        EXPECT_EQ(mediaPlaybackStateFromRawValue(rawValue(state)), state);
    }
    for (MediaCommand command : allMediaCommands) {
        EXPECT_EQ(mediaCommandFromRawValue(rawValue(command)), command);
    }
    EXPECT_EQ(rawValue(MediaPlaybackState::buffering), "buffering");
    EXPECT_EQ(rawValue(MediaCommand::playPause), "playPause");
    EXPECT_EQ(allMediaCommands, (std::array{MediaCommand::previous, MediaCommand::playPause, MediaCommand::next}));
}

TEST(MediaSnapshotTests, UnknownRawValuesGiveNothing)
{
    EXPECT_FALSE(mediaSourceIDFromRawValue("Apple Music"));
    EXPECT_FALSE(mediaSourceIDFromRawValue(""));
    EXPECT_FALSE(mediaPlaybackStateFromRawValue("Playing"));
    EXPECT_FALSE(mediaCommandFromRawValue("playpause"));
}

struct ProgressCase {
    const char* name;
    MediaPlaybackState state;
    std::optional<double> duration;
    std::optional<double> position;
    std::chrono::milliseconds sinceObserved;
    std::optional<double> expected;
};

void PrintTo(const ProgressCase& row, std::ostream* out)
{
    *out << row.name;
}

class MediaSnapshotProgressTests : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(MediaSnapshotProgressTests, Progress)
{
    const ProgressCase& row = GetParam();
    const auto progress = snapshot(row.state, row.duration, row.position).progress(observed + row.sinceObserved);
    ASSERT_EQ(progress.has_value(), row.expected.has_value());
    if (row.expected) {
        EXPECT_DOUBLE_EQ(*progress, *row.expected);
    }
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaSnapshotProgressTests,
    ::testing::Values(
        ProgressCase{"ZeroDuration", MediaPlaybackState::paused, 0.0, 10.0, 0s, std::nullopt},
        ProgressCase{"NegativeDuration", MediaPlaybackState::paused, -5.0, 10.0, 0s, std::nullopt},
        ProgressCase{"NoDuration", MediaPlaybackState::paused, std::nullopt, 10.0, 0s, std::nullopt},
        ProgressCase{"NoPosition", MediaPlaybackState::playing, 100.0, std::nullopt, 0s, std::nullopt},
        ProgressCase{"PausedHoldsPosition", MediaPlaybackState::paused, 100.0, 50.0, 30s, 0.5},
        ProgressCase{"BufferingHoldsPosition", MediaPlaybackState::buffering, 100.0, 50.0, 30s, 0.5},
        ProgressCase{"PlayingAdvances", MediaPlaybackState::playing, 100.0, 50.0, 10s, 0.6},
        ProgressCase{"PlayingNeverRunsBackwards", MediaPlaybackState::playing, 100.0, 50.0, -10s, 0.5},
        ProgressCase{"PlayingPastTheEnd", MediaPlaybackState::playing, 100.0, 95.0, 60s, 1.0},
        ProgressCase{"NegativePosition", MediaPlaybackState::paused, 100.0, -3.0, 0s, 0.0},
        ProgressCase{"NotANumberPosition", MediaPlaybackState::paused, 100.0, notANumber, 0s, std::nullopt},
        ProgressCase{"NotANumberDuration", MediaPlaybackState::paused, notANumber, 10.0, 0s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MediaSnapshotTests, PlayingProgressFromTheDistantPastDoesNotOverflow)
{
    auto ancient = snapshot(MediaPlaybackState::playing, 100.0, 0.0);
    ancient.observedAt = Clock::time_point::min();
    EXPECT_EQ(ancient.progress(Clock::time_point::max()), 1.0);
}

TEST(MediaSnapshotTests, EqualityComparesEveryField)
{
    const auto base = snapshot(MediaPlaybackState::playing, 100.0, 5.0);
    EXPECT_EQ(base, base);

    auto later = base;
    later.observedAt += 1ns;
    EXPECT_NE(base, later);

    auto reordered = base;
    reordered.capabilities = {MediaCommand::next, MediaCommand::playPause};
    auto sameSet = base;
    sameSet.capabilities = {MediaCommand::playPause, MediaCommand::next, MediaCommand::next};
    EXPECT_EQ(reordered, sameSet);

    const auto noNumber = snapshot(MediaPlaybackState::paused, notANumber, 5.0);
    EXPECT_NE(noNumber, noNumber);

    auto noTrack = base;
    noTrack.trackID.reset();
    EXPECT_NE(base, noTrack);
}
