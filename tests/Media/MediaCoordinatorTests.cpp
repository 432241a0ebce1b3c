// The media coordinator: the preferred source and its setting, the
// transition dates of both sides and the active snapshot they give.

#include "Media/MediaCoordinator.hpp"

#include "TemporaryXdgFolders.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

using TimePoint = MediaCoordinator::TimePoint;

// Feeds a MediaCoordinator hand-built snapshots with explicit dates and checks which side becomes
// active. A call to update takes the Apple Music side, the YouTube Music side and a date, with
// nullopt for a side that is absent. The coordinator keeps one transition date per side, and the
// active snapshot follows from the playback states, then those dates, then the preferred source.
// Coordinators made within one test share a DefaultsStore, so a preference stored by one is what
// the next one starts with.
MediaSnapshot snapshot(MediaSourceID source, MediaPlaybackState state, std::string sessionID = {},
                       std::string title = "Song")
{
    MediaSnapshot media;
    media.source = source;
    // Without a session ID the raw source name stands in, so repeated snapshots of one side count
    // as the same session and only the intended field differs.
    media.sessionID = sessionID.empty() ? std::string(rawValue(source)) : std::move(sessionID);
    media.playbackState = state;
    media.title = std::move(title);
    media.capabilities = {MediaCommand::previous, MediaCommand::playPause, MediaCommand::next};
    return media;
}

MediaSnapshot apple(MediaPlaybackState state, std::string title = "Song")
{
    return snapshot(MediaSourceID::appleMusic, state, {}, std::move(title));
}

// The session ID is a parameter here because a change of session alone moves the YouTube Music
// date; the title stays "Song".
MediaSnapshot youtube(MediaPlaybackState state, std::string sessionID = "tab-1")
{
    return snapshot(MediaSourceID::youtubeMusic, state, std::move(sessionID));
}

class MediaCoordinatorTest : public ::testing::Test {
protected:
    std::unique_ptr<MediaCoordinator> make() { return std::make_unique<MediaCoordinator>(defaults); }
    /// The setting as a fresh read of the file gives it.
    std::optional<QString> storedPreference() const
    {
        // A second store on the same file bypasses whatever the shared one may hold, so the checks
        // pass only if setPreferred has reached the file by the time it returns.
        return DefaultsStore(folders.preferencesFile()).string(MediaCoordinator::preferredSourceKey);
    }

    // Must stay above the store: members are initialised in the order of declaration, and the
    // store's initialiser asks this one for the file path.
    test::TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
    // Fixed dates keep the outcome independent of the real clock; the tests compare transition
    // dates with exactly these values.
    const TimePoint yesterday = TimePoint(1765000000s);
    const TimePoint today = yesterday + 24h;
};

TEST_F(MediaCoordinatorTest, OnlyTheTextYouTubeMusicPrefersYouTubeMusic)
{
    struct Case {
        const char* name;
        QVariant stored;
        MediaSourceID expected;
    };
    // The match is exact, including upper and lower case, and a value that is not a text counts as
    // Apple Music, just like a missing one.
    const Case cases[] = {
        {"missing", QVariant(), MediaSourceID::appleMusic},
        {"appleMusic", QStringLiteral("appleMusic"), MediaSourceID::appleMusic},
        {"youtubeMusic", QStringLiteral("youtubeMusic"), MediaSourceID::youtubeMusic},
        {"another case", QStringLiteral("YouTubeMusic"), MediaSourceID::appleMusic},
        {"unknown", QStringLiteral("spotify"), MediaSourceID::appleMusic},
        {"not a text", QVariant(true), MediaSourceID::appleMusic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so a row either overwrites the key or removes it; an invalid
        // QVariant stands for the missing key.
        if (c.stored.isValid()) {
            defaults->set(MediaCoordinator::preferredSourceKey, c.stored);
        } else {
            defaults->remove(MediaCoordinator::preferredSourceKey);
        }
        // The coordinator is made only after the key is prepared, as the stored text is taken up
        // at construction.
        EXPECT_EQ(make()->preferred(), c.expected);
    }
}

TEST_F(MediaCoordinatorTest, AssigningWritesEveryTimeAndNotifiesOnlyOnAChange)
{
    // An unknown text makes the coordinator start with Apple Music. Assigning Apple Music is then
    // no change and sends no signal, yet the text in the file must go from "spotify" to
    // "appleMusic".
    defaults->set(MediaCoordinator::preferredSourceKey, QStringLiteral("spotify"));
    auto media = make();
    QSignalSpy changes(media.get(), &MediaCoordinator::preferredChanged);

    media->setPreferred(MediaSourceID::appleMusic);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(storedPreference(), QStringLiteral("appleMusic")) << "the same value is written again";

    media->setPreferred(MediaSourceID::youtubeMusic);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(storedPreference(), QStringLiteral("youtubeMusic"));

    // The key goes while the coordinator still prefers YouTube Music. The next assignment changes
    // nothing in the coordinator, so the count stays at 1, but the key must come back.
    defaults->remove(MediaCoordinator::preferredSourceKey);
    media->setPreferred(MediaSourceID::youtubeMusic);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(storedPreference(), QStringLiteral("youtubeMusic"));
}

TEST_F(MediaCoordinatorTest, TwoSidesAppearingInOneUpdateTieAndThePreferredOneWins)
{
    for (const MediaPlaybackState state : {MediaPlaybackState::playing, MediaPlaybackState::paused}) {
        for (const MediaSourceID preferred : allMediaSourceIDs) {
            SCOPED_TRACE(std::string(rawValue(state)) + ", preferring " + std::string(rawValue(preferred)));
            // A fresh coordinator starts with both sides absent, so the one update gives both the
            // same date. A reused one would carry dates over from the round before.
            auto media = make();
            media->setPreferred(preferred);
            media->update(apple(state), youtube(state), today);
            EXPECT_EQ(media->appleTransition(), media->youtubeTransition());
            ASSERT_TRUE(media->active());
            EXPECT_EQ(media->active()->source, preferred);
        }
    }
}

TEST_F(MediaCoordinatorTest, ThePreferenceDecidesATieAsSoonAsItChanges)
{
    auto media = make();
    media->update(apple(MediaPlaybackState::paused), youtube(MediaPlaybackState::paused), today);
    ASSERT_EQ(media->active()->source, MediaSourceID::appleMusic);
    // Attached after the first update, so the count covers only what setPreferred causes; no
    // further update is needed for the active side to switch.
    QSignalSpy activeChanges(media.get(), &MediaCoordinator::activeChanged);
    media->setPreferred(MediaSourceID::youtubeMusic);
    EXPECT_EQ(media->active()->source, MediaSourceID::youtubeMusic);
    EXPECT_EQ(activeChanges.count(), 1);
}

TEST_F(MediaCoordinatorTest, APausedLocalPlayerLosesToAPlayingYouTubeMusic)
{
    auto media = make();
    media->update(apple(MediaPlaybackState::paused), std::nullopt, yesterday);
    ASSERT_EQ(media->active()->source, MediaSourceID::appleMusic) << "a lone side is active whatever its state";

    // Apple Music is still paused and keeps yesterday's date, while YouTube Music appears and gets
    // today's. Playing wins although Apple Music is the preferred source by default.
    media->update(apple(MediaPlaybackState::paused), youtube(MediaPlaybackState::playing), today);
    EXPECT_EQ(media->active()->source, MediaSourceID::youtubeMusic);
    EXPECT_EQ(media->appleTransition(), yesterday);
    EXPECT_EQ(media->youtubeTransition(), today);
}

TEST_F(MediaCoordinatorTest, WhenBothPlayTheLaterDateWinsWhateverThePreference)
{
    auto media = make();
    media->update(apple(MediaPlaybackState::playing), std::nullopt, yesterday);
    // Apple Music has been playing since yesterday and YouTube Music appears today, so the later
    // date beats the default preference for Apple Music.
    media->update(apple(MediaPlaybackState::playing), youtube(MediaPlaybackState::playing), today);
    EXPECT_EQ(media->active()->source, MediaSourceID::youtubeMusic);

    // Apple Music pauses and plays again: its date is now the later one.
    media->update(apple(MediaPlaybackState::paused), youtube(MediaPlaybackState::playing), today + 1s);
    // Apple Music's date goes to today + 1s with the pause and to today + 2s here; YouTube Music
    // keeps today because neither its state nor its session changed.
    media->update(apple(MediaPlaybackState::playing), youtube(MediaPlaybackState::playing), today + 2s);
    EXPECT_EQ(media->active()->source, MediaSourceID::appleMusic);
}

TEST_F(MediaCoordinatorTest, WhatMovesEachSidesDate)
{
    auto media = make();
    media->update(apple(MediaPlaybackState::playing, "One"), youtube(MediaPlaybackState::playing, "tab-1"), yesterday);

    // A new Apple track with the same state, and the same YouTube session: no date moves.
    media->update(apple(MediaPlaybackState::playing, "Two"), youtube(MediaPlaybackState::playing, "tab-1"), today);
    // The new title shows that the snapshot itself was replaced even though its date stayed.
    EXPECT_EQ(media->apple()->title, "Two");
    EXPECT_EQ(media->appleTransition(), yesterday);
    EXPECT_EQ(media->youtubeTransition(), yesterday);

    // Another YouTube session with the same state moves the YouTube date.
    media->update(apple(MediaPlaybackState::playing, "Two"), youtube(MediaPlaybackState::playing, "tab-2"), today);
    EXPECT_EQ(media->youtubeTransition(), today);
    EXPECT_EQ(media->appleTransition(), yesterday);

    // Vanishing moves a date, and it never goes back.
    media->update(std::nullopt, youtube(MediaPlaybackState::playing, "tab-2"), today + 1s);
    EXPECT_EQ(media->appleTransition(), today + 1s);
    EXPECT_FALSE(media->apple());
    // The side that is left becomes active although its date, today, is earlier than the today +
    // 1s of the vanished one.
    EXPECT_EQ(media->active()->source, MediaSourceID::youtubeMusic);
}

}  // namespace
