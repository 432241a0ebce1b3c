// The application controller's media members: syncing both sources into the
// coordinator and the artwork loader, routing transport commands, and what
// the notch's media views read.

#include "App/AppController.hpp"

#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"
#include "ControllerFixture.hpp"
#include "ScriptedExtension.hpp"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;
using test::ScriptedExtension;
using test::waitUntil;
using Json = nlohmann::json;

namespace {

// Thirty-two letters from a to p, the form of a Chrome extension ID. The run of sixteen stands
// here twice.
const QString extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
// The same string goes into the token store and into the hello, so the extension is already paired
// and no test has to go through a pairing. Its length comes from the constant, so it follows a
// change there.
const std::string savedToken(BridgeAuthentication::tokenLength, 'T');
const std::string cover = "https://lh3.googleusercontent.com/cover=w544";

// Encodes a 16 by 16 square of one colour in memory. PNG loses nothing, so a test can compare a
// decoded pixel with the colour it passed in.
QByteArray png(const QColor& colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A local player that also hands over its track's artwork.
class PlayerWithArtwork : public test::FakeAppleMusicClient {
public:
    void fetchArtwork(const AppleMusicSnapshot&, std::function<void(AppleMusicArtworkResult)> completion) override
    {
        // Answers from the event loop instead of inside the call, so the caller has returned by
        // then. With m_answers as the timer's context, an answer still waiting is dropped when
        // this client is destroyed.
        QTimer::singleShot(0, &m_answers, [completion] { completion(std::optional<QByteArray>(png(Qt::red))); });
    }

private:
    QObject m_answers;
};

// The hello names all three commands, while the session in the YouTube Music test lists playPause
// alone. The next refused there is therefore not one the hello left out.
Json hello()
{
    return {{"minVersion", 1},
            {"maxVersion", 2},
            {"browser", "chrome"},
            {"connectorVersion", "1.4.0"},
            {"instanceId", "instance-1"},
            {"token", savedToken},
            {"capabilities", Json::array({"previous", "playPause", "next"})}};
}

// Each test sets its switches, clients and answers first, then calls make(), then start(). A
// client put in place after make() would come too late for the controller built there.
class AppControllerMediaTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    void make()
    {
        controller = makeController();
        controller->configure(store->mainContext());
    }

    /// Apple Music's player plays a track, and it is the active source.
    void playAppleMusic()
    {
        // The switch and the answer are both in place before the start, so the first reading
        // already finds a playing track.
        defaults->set("appleMusicEnabled", true);
        client().answer = AppleMusicSnapshot{AppleMusicPlaybackState::playing, QStringLiteral("Song"),
                                             QStringLiteral("Artist"), QStringLiteral("Album"),
                                             QStringLiteral("4F2A"), 10.0, 200.0, {}, {}};
        make();
        controller->start();
        ASSERT_TRUE(waitUntil([&] { return controller->media().active().has_value(); }));
    }

    /// The bridge on a free port with a paired extension that plays `session`.
    std::unique_ptr<ScriptedExtension> playYouTubeMusic(const Json& session)
    {
        defaults->set("youtubeMusicEnabled", true);
        auto tokens = std::make_shared<InMemoryBridgeTokenStore>();
        tokens->token = savedToken;
        YouTubeMusicConfiguration configuration;
        configuration.extensionID = extensionID;
        configuration.now = [this] { return now; };
        // Port 0 lets the system pick a free port, so the number is known only once the bridge
        // listens. The fixture's member is replaced before make() builds the controller.
        youtubeMusic = std::make_shared<YouTubeMusicController>(defaults, 0, tokens, configuration);
        make();
        controller->start();
        // The checks here are EXPECT because GoogleTest's ASSERT macros work only in functions
        // that return void, and this one returns the extension.
        EXPECT_TRUE(waitUntil([&] { return controller->youtubeMusic().listeningPort().has_value(); }));
        auto extension = std::make_unique<ScriptedExtension>(*controller->youtubeMusic().listeningPort());
        extension->send("client.hello", hello());
        EXPECT_TRUE(extension->receive("server.hello"));
        // Both replies are taken off in order before the session is sent, so a later receive in a
        // test does not meet them first.
        EXPECT_TRUE(extension->receive("server.resync"));
        extension->send("client.sessionUpsert", session);
        EXPECT_TRUE(waitUntil([&] { return controller->media().active().has_value(); }));
        // The test owns the connection and keeps it, to read commands from it and to answer them.
        return extension;
    }

    // The first pointer decides and the second is dereferenced, so a test that sets
    // appleMusicClient must set artworkClient with it.
    test::FakeAppleMusicClient& client() { return appleMusicClient ? *artworkClient : *musicClient; }

    // Declared before the controller and so destroyed after it, since the controller is configured
    // with this store's context.
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;
    std::shared_ptr<PlayerWithArtwork> artworkClient;
};

TEST_F(AppControllerMediaTest, WithNothingActiveTheSourceIsMusicAndCommandsGoNowhere)
{
    make();
    controller->syncMedia();
    EXPECT_FALSE(controller->media().active());
    EXPECT_EQ(controller->mediaSourceName(), QStringLiteral("Music"));
    EXPECT_FALSE(controller->mediaCommandError());
    EXPECT_FALSE(controller->isShowingMediaRequestActivity());
    EXPECT_TRUE(controller->mediaArtworkImage().isNull());

    MediaSnapshot remembered;
    remembered.source = MediaSourceID::appleMusic;
    remembered.sessionID = "appleMusic";
    // The remembered snapshot offers next, so a missing capability is not what stops the command.
    // What is missing is an active session.
    remembered.capabilities = {MediaCommand::next};
    controller->performMediaCommand(MediaCommand::next, remembered);
    EXPECT_TRUE(musicClient->commands.empty());
}

TEST_F(AppControllerMediaTest, AnAppleMusicCommandGoesOutOnlyForTheShownSessionWhileNothingRuns)
{
    playAppleMusic();
    EXPECT_EQ(controller->mediaSourceName(), QStringLiteral("Music player")) << "a player that gave no name of its own";
    const MediaSnapshot shown = *controller->media().active();

    MediaSnapshot otherSource = shown;
    otherSource.source = MediaSourceID::youtubeMusic;
    MediaSnapshot otherSession = shown;
    otherSession.sessionID = "tab-1";
    // Each stale value differs from the shown snapshot in one way: another source, another
    // session, or no snapshot at all. The capabilities stay as they were, so the mismatch alone
    // explains the refusal.
    for (const auto& stale : {std::optional(otherSource), std::optional(otherSession),
                              std::optional<MediaSnapshot>()}) {
        controller->performMediaCommand(MediaCommand::next, stale);
    }
    EXPECT_TRUE(musicClient->commands.empty());

    controller->performMediaCommand(MediaCommand::next, shown);
    ASSERT_EQ(musicClient->commands, std::vector{MediaCommand::next});
    EXPECT_TRUE(controller->isShowingMediaRequestActivity());
    controller->performMediaCommand(MediaCommand::playPause, shown);
    EXPECT_EQ(musicClient->commands.size(), 1u) << "refused while the source is busy";

    // The command and whatever follows it must end before the source takes another one.
    ASSERT_TRUE(waitUntil([&] { return !controller->isShowingMediaRequestActivity(); }));
    controller->performMediaCommand(MediaCommand::playPause, controller->media().active());
    // One playPause, not two: the one refused while busy was dropped and did not wait its turn.
    EXPECT_EQ(musicClient->commands, (std::vector{MediaCommand::next, MediaCommand::playPause}));
    EXPECT_FALSE(controller->mediaCommandError()) << "Apple Music reports no text here";
}

TEST_F(AppControllerMediaTest, AYouTubeMusicCommandNeedsTheCapabilityAndTheSession)
{
    auto extension = playYouTubeMusic({{"sessionId", "tab-1"},
                                       {"sequence", 1},
                                       {"state", "playing"},
                                       {"title", "Song"},
                                       {"artist", "Artist"},
                                       {"album", "Album"},
                                       {"artworkURL", cover},
                                       {"capabilities", Json::array({"playPause"})}});
    EXPECT_EQ(controller->mediaSourceName(), QStringLiteral("YouTube Music"));
    const MediaSnapshot shown = *controller->media().active();

    // Its artwork is downloaded by address; no bytes come from Apple Music.
    ASSERT_EQ(artworkTransport->requests.size(), 1u);
    EXPECT_EQ(artworkTransport->requests[0].address, cover);

    // Right session, but it lists playPause alone. The command after it has the capability and
    // names tab-2, so each refusal has its own reason, and one wait below covers both.
    controller->performMediaCommand(MediaCommand::next, shown);
    MediaSnapshot otherSession = shown;
    otherSession.sessionID = "tab-2";
    controller->performMediaCommand(MediaCommand::playPause, otherSession);
    EXPECT_FALSE(extension->receive(200ms)) << "no command for a missing capability or another session";

    controller->performMediaCommand(MediaCommand::playPause, shown);
    const auto command = extension->receive("server.command");
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["action"], "playPause");
    EXPECT_EQ((*command)["sessionId"], "tab-1");
    EXPECT_TRUE(controller->isShowingMediaRequestActivity());
    controller->performMediaCommand(MediaCommand::playPause, shown);
    EXPECT_FALSE(extension->receive(200ms)) << "refused while the source is busy";

    // The result repeats the command's own requestId, which ties it to the request that keeps the
    // source busy. Its word "timeout" comes back inside the error text.
    extension->send("client.commandResult",
                    {{"requestId", command->value("requestId", "")}, {"sessionId", "tab-1"}, {"result", "timeout"}});
    ASSERT_TRUE(waitUntil([&] { return !controller->isShowingMediaRequestActivity(); }));
    EXPECT_EQ(controller->mediaCommandError(), QStringLiteral("Playback command failed (timeout)."));
}

TEST_F(AppControllerMediaTest, TheArtworkShowsOnlyBesideTheSnapshotItWasLoadedFor)
{
    // Both pointers are set before playAppleMusic(), which builds the controller and also picks
    // its client through client().
    artworkClient = std::make_shared<PlayerWithArtwork>();
    appleMusicClient = artworkClient;
    playAppleMusic();
    ASSERT_TRUE(waitUntil([&] { return !controller->mediaArtworkImage().isNull(); }));
    EXPECT_EQ(controller->mediaArtworkImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(artworkTransport->requests.empty()) << "Apple Music's artwork comes as bytes";

    // The loader serves another key: whatever it holds is not this snapshot's.
    MediaSnapshot other = *controller->media().active();
    other.trackID = "another track";
    // Puts a blue picture into the loader under a key made from another track, while the active
    // snapshot stays the same.
    controller->artworkLoader().update(MediaArtworkKey::from(other), std::nullopt, png(Qt::blue),
                                       std::chrono::system_clock::now());
    // Waits until the loader does hold a picture. Otherwise the null image below could simply mean
    // that nothing had loaded yet.
    ASSERT_TRUE(waitUntil([&] { return !controller->artworkLoader().image().isNull(); }));
    EXPECT_TRUE(controller->mediaArtworkImage().isNull());

    // Syncing hands the loader the active snapshot's key again. There is no wait before the check,
    // and red instead of blue shows that the picture was found by its key.
    controller->syncMedia();
    ASSERT_FALSE(controller->mediaArtworkImage().isNull()) << "back from the cache at once";
    EXPECT_EQ(controller->mediaArtworkImage().pixelColor(0, 0), QColor(Qt::red));
}

}  // namespace
