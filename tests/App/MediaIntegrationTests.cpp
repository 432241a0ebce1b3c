// The media integration: what it asks of the poll loop and the notch, and
// what it answers while no source is active.

#include "App/MediaIntegration.hpp"

#include "App/AppPreferences.hpp"
#include "Media/AppleMusicController.hpp"
#include "Media/MediaArtworkLoader.hpp"
#include "Media/MediaCoordinator.hpp"
#include "Media/TransientBridgeTokenStore.hpp"
#include "Media/YouTubeMusicController.hpp"

#include "ControllerFixture.hpp"

#include <QStringList>

#include <gtest/gtest.h>

using namespace lirva;
using test::waitUntil;

namespace {

class MediaIntegrationTest : public ::testing::Test {
protected:
    MediaIntegrationTest()
    {
        preferences.setAppleMusicEnabled(true);
        client->answer = AppleMusicSnapshot{AppleMusicPlaybackState::playing, QStringLiteral("Song"),
                                            QStringLiteral("Artist"), QStringLiteral("Album"),
                                            QStringLiteral("4F2A"), 10.0, 200.0, {}, {}};
    }

    /// Apple Music has read its playing track.
    void readAppleMusic()
    {
        appleMusic.refresh(false);
        ASSERT_TRUE(waitUntil([&] { return appleMusic.state().hasSnapshot(); }));
        ASSERT_TRUE(waitUntil([&] { return !appleMusic.isRequestInFlight(); }));
    }

    test::TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
    AppPreferences preferences{defaults};
    std::shared_ptr<test::FakeAppleMusicClient> client = std::make_shared<test::FakeAppleMusicClient>();
    AppleMusicController appleMusic{client, preferences};
    YouTubeMusicController youtubeMusic{defaults, 0, std::make_shared<TransientBridgeTokenStore>(), {}};
    MediaCoordinator media{defaults};
    MediaArtworkLoader artworkLoader{std::make_shared<test::FakeArtworkTransport>()};
    /// What the integration asked of the others, in order.
    QStringList calls;
    std::string asked() const { return calls.join(", ").toStdString(); }
    MediaIntegration integration{MediaIntegration::Collaborators{
        .media = media,
        .artworkLoader = artworkLoader,
        .appleMusic = appleMusic,
        .youtubeMusic = youtubeMusic,
        .now = [] { return QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC); },
        .updateAppleMusicPolling =
            [this](bool refreshNow) { calls << QStringLiteral("poll(%1)").arg(refreshNow ? "now" : "later"); },
        .refreshNotchPresentation =
            [this] { calls << (media.active() ? QStringLiteral("notch with media") : QStringLiteral("notch")); },
    }};
};

TEST_F(MediaIntegrationTest, AnAppleMusicChangeIsTakenUpOnALaterTurnPollingFirst)
{
    readAppleMusic();
    integration.handleAppleMusicStateChange();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(media.active());

    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    // The sync lies between the two: the notch already sees the track.
    EXPECT_EQ(asked(), "poll(later), notch with media");
    ASSERT_TRUE(media.active());
    EXPECT_EQ(media.active()->source, MediaSourceID::appleMusic);

    // YouTube Music's changes are taken up at once.
    calls.clear();
    integration.handleYouTubeMusicStateChange();
    EXPECT_EQ(asked(), "notch with media");
}

TEST_F(MediaIntegrationTest, OnlyACommandThatGoesOutToAppleMusicIsFollowedUp)
{
    readAppleMusic();
    integration.sync();
    const MediaSnapshot shown = *media.active();

    MediaSnapshot otherSource = shown;
    otherSource.source = MediaSourceID::youtubeMusic;
    integration.perform(MediaCommand::next, otherSource);
    integration.perform(MediaCommand::next, std::nullopt);
    EXPECT_TRUE(client->commands.empty());
    EXPECT_TRUE(calls.isEmpty());

    integration.perform(MediaCommand::next, shown);
    EXPECT_EQ(client->commands, std::vector{MediaCommand::next});
    EXPECT_EQ(asked(), "poll(later), notch with media");
}

TEST_F(MediaIntegrationTest, WithNothingActiveAppleMusicSpeaksForTheSources)
{
    EXPECT_EQ(integration.sourceName(), QStringLiteral("Music"));
    EXPECT_FALSE(integration.commandError());
    EXPECT_TRUE(integration.artworkImage().isNull());

    // A reading the user asked for shows its indicator before any track is known.
    appleMusic.refresh(true);
    ASSERT_TRUE(appleMusic.isShowingRequestActivity());
    EXPECT_FALSE(media.active());
    EXPECT_TRUE(integration.isShowingRequestActivity());
    ASSERT_TRUE(waitUntil([&] { return !appleMusic.isShowingRequestActivity(); }));
    EXPECT_FALSE(integration.isShowingRequestActivity());

    // Once synced, the player goes by its own name.
    client->name = QStringLiteral("Rhythmbox");
    readAppleMusic();
    integration.sync();
    EXPECT_EQ(integration.sourceName(), QStringLiteral("Rhythmbox"));
}

}  // namespace
