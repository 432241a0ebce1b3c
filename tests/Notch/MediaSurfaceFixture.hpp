#pragma once

// The media surfaces of the notch in the real panel: Apple Music through the
// fake player of `FocusSurfaceFixture`, YouTube Music through the real bridge
// with a paired extension played by the test.

#include "../Media/ScriptedExtension.hpp"
#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"
#include "FocusSurfaceFixture.hpp"

#include <nlohmann/json.hpp>

#include <chrono>

namespace lirva::test {

class MediaSurfaceFixture : public FocusSurfaceFixture {
public:
    using Json = nlohmann::json;

    /// A YouTube Music session as the extension reports it.
    static Json session(const char* state, const char* title, const char* artist = "Artist",
                        const char* album = "Album",
                        Json capabilities = Json::array({"previous", "playPause", "next"}))
    {
        return {{"sessionId", "tab-1"}, {"sequence", 1},         {"state", state},
                {"title", title},       {"artist", artist},      {"album", album},
                {"capabilities", std::move(capabilities)}};
    }

    /// Before `start`: YouTube Music is enabled with a saved pairing.
    void useYouTubeMusic()
    {
        f.base.defaults->set("youtubeMusicEnabled", true);
        auto tokens = std::make_shared<InMemoryBridgeTokenStore>();
        tokens->token = token();
        YouTubeMusicConfiguration configuration;
        configuration.extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
        configuration.now = [this] { return f.base.now; };
        f.base.youtubeMusic = std::make_shared<YouTubeMusicController>(f.base.defaults, 0, tokens, configuration);
    }

    /// After `start`: the paired extension connects and reports `reported`,
    /// which becomes the active snapshot.
    void connectExtension(const Json& reported)
    {
        YouTubeMusicController& youtube = controller->youtubeMusic();
        ASSERT_TRUE(waitUntil([&] { return youtube.listeningPort().has_value(); }));
        extension = std::make_unique<ScriptedExtension>(*youtube.listeningPort());
        extension->send("client.hello", {{"minVersion", 1},
                                         {"maxVersion", 2},
                                         {"browser", "chrome"},
                                         {"connectorVersion", "1.4.0"},
                                         {"instanceId", "instance-1"},
                                         {"token", token()},
                                         {"capabilities", Json::array({"previous", "playPause", "next"})}});
        ASSERT_TRUE(extension->receive("server.hello"));
        ASSERT_TRUE(extension->receive("server.resync"));
        report(reported);
    }

    /// The extension reports its session anew, changed in some way: the
    /// active snapshot changes to it.
    void report(Json reported)
    {
        reported["sequence"] = ++m_sequence;
        const std::optional<MediaSnapshot> before = controller->media().active();
        extension->send("client.sessionUpsert", reported);
        ASSERT_TRUE(waitUntil([&] {
            const auto& active = controller->media().active();
            return active && active != before && active->title == reported.value("title", "")
                   && std::string(rawValue(active->playbackState)) == reported.value("state", "");
        }));
    }

    /// Moves the YouTube Music controller's clock on by `seconds` and runs its checks.
    void passYouTubeMusicTime(int seconds)
    {
        f.base.now = f.base.now.addSecs(seconds);
        controller->youtubeMusic().tick(
            std::chrono::system_clock::time_point(std::chrono::milliseconds(f.base.now.toMSecsSinceEpoch())));
        QCoreApplication::processEvents();
    }

    static std::string token() { return std::string(BridgeAuthentication::tokenLength, 'T'); }

    std::unique_ptr<ScriptedExtension> extension;

private:
    int m_sequence = 0;
};

}  // namespace lirva::test
