// The media integration: what it asks of the poll loop and the notch, where
// each transport command goes, and what it answers while no source is active.

#include "App/MediaIntegration.hpp"

#include "App/AppPreferences.hpp"
#include "Media/AppleMusicController.hpp"
#include "Media/MediaArtworkLoader.hpp"
#include "Media/MediaCoordinator.hpp"
#include "Media/YouTubeMusicController.hpp"

#include "../Media/ScriptedExtension.hpp"
#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"
#include "ControllerFixture.hpp"

#include <QStringList>

#include <gtest/gtest.h>

using namespace lirva;
using test::ScriptedExtension;
using test::waitUntil;
using Json = nlohmann::json;

namespace {

// The identity of the scripted extension's origin, and its saved pairing.
const QString extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
const std::string savedToken(BridgeAuthentication::tokenLength, 'T');

/// The one moment the integration and the web source live at: the two
/// sources always appear together, and the web source's track never goes
/// stale.
QDateTime fixedNow()
{
    return QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
}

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

    /// YouTube Music's bridge listens, and the paired extension on it plays
    /// session "tab-1", which offers every transport command.
    std::unique_ptr<ScriptedExtension> playYouTubeMusic()
    {
        youtubeMusic.enable();
        EXPECT_TRUE(waitUntil([&] { return youtubeMusic.listeningPort().has_value(); }));
        if (!youtubeMusic.listeningPort()) {
            return nullptr;
        }
        auto extension = std::make_unique<ScriptedExtension>(*youtubeMusic.listeningPort());
        extension->send("client.hello", {{"minVersion", 1},
                                         {"maxVersion", 2},
                                         {"browser", "chrome"},
                                         {"connectorVersion", "1.4.0"},
                                         {"instanceId", "instance-1"},
                                         {"token", savedToken},
                                         {"capabilities", Json::array({"previous", "playPause", "next"})}});
        EXPECT_TRUE(extension->receive("server.hello"));
        EXPECT_TRUE(extension->receive("server.resync"));
        extension->send("client.sessionUpsert", {{"sessionId", "tab-1"},
                                                 {"sequence", 1},
                                                 {"state", "playing"},
                                                 {"title", "Web song"},
                                                 {"artist", "Artist"},
                                                 {"album", "Album"},
                                                 {"trackId", "track-1"},
                                                 {"capabilities", Json::array({"previous", "playPause", "next"})}});
        EXPECT_TRUE(waitUntil([&] { return youtubeMusic.snapshot().has_value(); }));
        return extension;
    }

    static YouTubeMusicConfiguration youtubeMusicConfiguration()
    {
        YouTubeMusicConfiguration configuration;
        configuration.extensionID = extensionID;
        configuration.now = fixedNow;
        return configuration;
    }

    static std::shared_ptr<InMemoryBridgeTokenStore> pairedTokens()
    {
        auto tokens = std::make_shared<InMemoryBridgeTokenStore>();
        tokens->token = savedToken;
        return tokens;
    }

    test::TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
    AppPreferences preferences{defaults};
    std::shared_ptr<test::FakeAppleMusicClient> client = std::make_shared<test::FakeAppleMusicClient>();
    AppleMusicController appleMusic{client, preferences};
    /// Not listening until a test enables it.
    YouTubeMusicController youtubeMusic{defaults, 0, pairedTokens(), youtubeMusicConfiguration()};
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
        .now = fixedNow,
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

TEST_F(MediaIntegrationTest, EveryTransportCommandGoesToTheActiveSourceAndNoOther)
{
    // Both sources play, and both appeared at the same moment: the
    // preferred one is the active one.
    readAppleMusic();
    auto extension = playYouTubeMusic();
    ASSERT_TRUE(extension);

    struct Case {
        MediaSourceID active;
        MediaCommand command;
    };
    const Case cases[] = {
        {MediaSourceID::youtubeMusic, MediaCommand::previous}, {MediaSourceID::youtubeMusic, MediaCommand::playPause},
        {MediaSourceID::youtubeMusic, MediaCommand::next},     {MediaSourceID::appleMusic, MediaCommand::previous},
        {MediaSourceID::appleMusic, MediaCommand::playPause},  {MediaSourceID::appleMusic, MediaCommand::next},
    };
    for (const Case& c : cases) {
        const std::string command(rawValue(c.command));
        SCOPED_TRACE(std::string(displayName(c.active)) + " active, " + command);
        media.setPreferred(c.active);
        integration.sync();
        ASSERT_TRUE(media.active() && media.active()->source == c.active);
        client->commands.clear();
        calls.clear();

        integration.perform(c.command, media.active());
        if (c.active == MediaSourceID::youtubeMusic) {
            const auto sent = extension->receive("server.command");
            ASSERT_TRUE(sent) << "the extension got no command";
            EXPECT_EQ(sent->value("action", ""), command);
            EXPECT_EQ(sent->value("sessionId", ""), "tab-1");
            EXPECT_TRUE(client->commands.empty()) << "the local player got it too";
            EXPECT_EQ(asked(), "") << "the local player's poll and the notch follow only its own commands";
            // The extension answers, so the next command is not held back.
            extension->send("client.commandResult", {{"requestId", sent->value("requestId", "")},
                                                     {"sessionId", "tab-1"},
                                                     {"result", "success"}});
            ASSERT_TRUE(waitUntil([&] { return !youtubeMusic.isShowingRequestActivity(); }));
        } else {
            EXPECT_EQ(client->commands, std::vector{c.command}) << "the local player got no command";
            // A command sent to the extension shows its wait at once.
            EXPECT_FALSE(youtubeMusic.isShowingRequestActivity()) << "the extension got it too";
            EXPECT_EQ(asked(), "poll(later), notch with media");
            ASSERT_TRUE(waitUntil([&] { return !appleMusic.isShowingRequestActivity(); }));
            ASSERT_TRUE(waitUntil([&] { return !appleMusic.isRequestInFlight(); }));
        }
    }
    EXPECT_FALSE(youtubeMusic.commandError());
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
