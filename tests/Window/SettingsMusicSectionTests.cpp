// The Music group of the Settings page, driven on the real page by
// identifier: the Apple Music card in each state with its actions, the
// YouTube Music card with its switch, help, pairing code and actions (also
// while a saved pairing waits for approval), the preferred source, and the
// last failed command under the tie-break note. YouTube Music runs its real
// bridge on 127.0.0.1 with an extension played by the test.

#include "Window/Views/SettingsMusicSection.hpp"

#include "../Media/ScriptedExtension.hpp"
#include "../MusicBridge/InMemoryBridgeTokenStore.hpp"
#include "Media/Views/MusicServiceCard.hpp"
#include "Window/Views/ActivitySpinner.hpp"
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/SettingsView.hpp"
#include "Window/Views/WindowButton.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>

using namespace lirva;

namespace {

using Json = nlohmann::json;

// Drives the Settings page through real clicks, then compares the status texts, visible buttons
// and switch states with what the controller reports. Each test plays the outside world through
// shared fakes: `musicClient` answers for the player, `tokens` or an `ApprovalTokenStore` for the
// keyring, and `defaults` holds the saved settings. `openSettings` builds and starts the
// controller and then shows the window, so anything that must hold at launch, including a call to
// `useYouTubeMusic`, has to be set up before it. Changes the page makes at once are checked
// directly after the click; results that arrive through the event loop, a socket or another thread
// are awaited with `test::waitUntil`.
const QString extensionID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
// Parentheses are needed here: braces would pick the character-list constructor instead of making
// `tokenLength` copies of 'T'. The store and the scripted extension both use this value, so the
// token sent in `client.hello` matches the saved one.
const std::string savedToken(BridgeAuthentication::tokenLength, 'T');

/// A saved pairing that the store hands out only after the user approved it,
/// and the approval waits until the test lets it finish.
class ApprovalTokenStore final : public BridgeTokenStoring {
public:
    // Refuses until `readTokenAskingUser` has run to its end. Calling `approve` alone does not
    // open this path, because `m_approved` is set by the waiting read and not by the answer.
    tl::expected<std::optional<std::string>, BridgeAuthenticationError> readToken() override
    {
        const std::lock_guard guard(m_mutex);
        if (!m_approved) {
            return tl::make_unexpected(BridgeAuthenticationError::authorizationRequired);
        }
        return savedToken;
    }

    // Blocks its caller until `approve` is called. It therefore has to run on another thread than
    // the test, which would otherwise never reach its `approve` call.
    tl::expected<std::optional<std::string>, BridgeAuthenticationError> readTokenAskingUser() override
    {
        // Waits before taking the lock: a thread blocked here while holding `m_mutex` would also
        // stall each `readToken` until the user answers.
        m_decision.wait();
        const std::lock_guard guard(m_mutex);
        m_approved = true;
        return savedToken;
    }

    // Reports success and drops the value, so saving or clearing a token changes nothing in later
    // reads.
    tl::expected<void, BridgeAuthenticationError> saveToken(const std::optional<std::string>&) override { return {}; }

    /// The user answers the prompt.
    void approve()
    {
        // The approval test calls this twice, once itself and once through its scope guard. A
        // second `set_value` on the same promise would throw, so `call_once` lets only the first
        // call through.
        std::call_once(m_answered, [this] { m_answer.set_value(); });
    }

private:
    // Guards `m_approved`, which the waiting read sets on one thread while `readToken` may look at
    // it from another.
    std::mutex m_mutex;
    bool m_approved = false;
    std::promise<void> m_answer;
    // Must stay declared after `m_answer`, since members are initialised in declaration order and
    // this one takes its future from that promise. A shared future can be waited on repeatedly and
    // stays ready once answered, so a later approval returns at once.
    std::shared_future<void> m_decision = m_answer.get_future().share();
    std::once_flag m_answered;
};

class SettingsMusicSectionTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// YouTube Music over `store`, on a free port, with this test's clock.
    void useYouTubeMusic(std::shared_ptr<BridgeTokenStoring> store, const QString& identifier = extensionID)
    {
        YouTubeMusicConfiguration configuration;
        configuration.extensionID = identifier;
        // Captures the fixture and reads `now` on each call, so a test that changes `now` moves
        // the controller's time with it. The fixture has to outlive the calls.
        configuration.now = [this] { return now; };
        // Port 0 lets the system pick a port, which keeps parallel runs from colliding. The number
        // is known only once the bridge listens; tests read it from `listeningPort()`.
        youtubeMusic = std::make_shared<YouTubeMusicController>(defaults, 0, std::move(store), configuration);
    }

    /// Shows the window on the Settings page.
    void openSettings()
    {
        // Fills in the default only when the test has not made its own controller, so a special
        // store or identifier chosen earlier is kept.
        if (!youtubeMusic) {
            useYouTubeMusic(tokens);
        }
        makeController();
        controller->start();
        makeWindow();
        showWindow();
        content().setSelectedDestination(MainWindowDestination::settings);
        // Lets pending show and layout events run, because `buttons` orders by position and needs
        // the widgets in place.
        QApplication::processEvents();
    }

    SettingsView& settings() const
    {
        // The cast is unchecked and relies on the settings destination holding a
        // `MainWindowSettingsPage`. Call this only after `openSettings`, which creates the window.
        return *static_cast<MainWindowSettingsPage*>(content().page(MainWindowDestination::settings))->settingsView();
    }
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return test::find<T>(&settings(), QString::fromLatin1(name));
    }
    // `isVisibleTo` asks whether the widget or a parent below the page has been hidden. A card
    // scrolled out of view still counts as shown, and a button inside a hidden row does not.
    bool shown(const char* name) const { return find(name)->isVisibleTo(&settings()); }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }

    /// The titles of the buttons a card shows, from the leading edge.
    QStringList buttons(const char* actions) const
    {
        QList<QAbstractButton*> visible;
        for (QAbstractButton* button : find(actions)->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(&settings())) {
                visible << button;
            }
        }
        // `findChildren` follows the object tree and not the screen, so the buttons are sorted by
        // their left edge. `x()` is relative to the parent, which makes this fit for the buttons
        // of one row.
        std::sort(visible.begin(), visible.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        QStringList titles;
        for (QAbstractButton* button : visible) {
            titles << button->text();
        }
        return titles;
    }

    // The test keeps its own share of the store, so it can count reads or make them fail after the
    // controller has been built on it.
    std::shared_ptr<InMemoryBridgeTokenStore> tokens = std::make_shared<InMemoryBridgeTokenStore>();
};

TEST_F(SettingsMusicSectionTest, TheAppleMusicCardShowsEachStateWithItsActions)
{
    using Failure = AppleMusicAutomationFailure;
    const AppleMusicSnapshot playing{AppleMusicPlaybackState::playing, QStringLiteral("Song"), {}, {}, {}, 1.0, 100.0, {}, {}};
    // Serves both "not running" and "no track": the answer is the same and only `running` differs,
    // so those rows show that the card tells a closed player from an idle one.
    const AppleMusicSnapshot stopped{AppleMusicPlaybackState::stopped, {}, {}, {}, {}, {}, {}, {}, {}};
    const struct {
        const char* name;
        bool running;
        AppleMusicSnapshotResult answer;
        const char* status;
        QStringList buttons;
    } rows[] = {
        {"denied", true, tl::unexpected(Failure::permissionDenied()),
         "The session bus does not let Lirva control the music player.", {"Refresh"}},
        {"not running", false, stopped,
         "Start a music player that supports MPRIS, such as Rhythmbox or mpv, to show playback controls.", {"Refresh"}},
        {"no track", true, stopped, "The music player is open, but no playable track is selected.", {"Refresh"}},
        {"unavailable", true, tl::unexpected(Failure::requestError(QStringLiteral("bus"))),
         "The music player isn't answering right now. Try refreshing.", {"Refresh"}},
        {"ready", true, playing, "Music player controls are ready.", {"Refresh"}},
    };
    openSettings();
    auto* toggle = find<SettingsSwitch>("settingsAppleMusicToggle");
    EXPECT_EQ(toggle->accessibleName(), "Enable Music player controls");
    EXPECT_EQ(text("settingsAppleMusicStatus"), "Music player controls are off.");
    EXPECT_FALSE(shown("settingsAppleMusicActions")) << "no buttons while off";

    // The rows share one window and one controller. Each starts from off and ends at off, so a
    // status or button left over from the row before would be caught.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The fake gets its state before the click, so the first request made by turning the
        // controls on already meets this row's answer.
        musicClient->running = row.running;
        musicClient->answer = row.answer;
        test::click(toggle);
        ASSERT_TRUE(controller->preferences().isAppleMusicEnabled());
        EXPECT_TRUE(toggle->isOn());
        // The preference and the switch change with the click, but the status depends on the
        // player's answer, which arrives on a later turn of the event loop.
        ASSERT_TRUE(test::waitUntil([&] { return text("settingsAppleMusicStatus") == row.status; }))
            << text("settingsAppleMusicStatus").toStdString();
        EXPECT_EQ(buttons("settingsAppleMusicActions"), row.buttons);

        // The same click turns the controls off again. No wait follows, so the card has to drop
        // its status and buttons at once, whatever the player last answered.
        test::click(toggle);
        EXPECT_FALSE(controller->preferences().isAppleMusicEnabled());
        EXPECT_FALSE(toggle->isOn());
        EXPECT_EQ(text("settingsAppleMusicStatus"), "Music player controls are off.");
        EXPECT_FALSE(shown("settingsAppleMusicActions"));
    }
}

TEST_F(SettingsMusicSectionTest, ARefreshInFlightShowsLoadingAndDisablesRefresh)
{
    // Saved as on before the page opens, so the controller asks the player from the start and no
    // click on the switch is needed.
    defaults->set("appleMusicEnabled", true);
    musicClient->answer = tl::unexpected(AppleMusicAutomationFailure::permissionDenied());
    openSettings();
    // A poll that comes due meanwhile keeps the state as it is while it
    // asks: Refresh is pressed once no request is on its way.
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->appleMusic().state().kind == AppleMusicPresentationState::Kind::permissionDenied
               && !controller->appleMusic().isRequestInFlight();
    }));

    auto* refresh = find<WindowButton>("settingsAppleMusicRefreshButton");
    MusicServiceCard* card = find<SettingsMusicSection>("settingsMusicSection")->appleMusicCard();
    // Requests made at launch and by polling are already counted, so the check below compares with
    // this number and not with zero.
    const int requests = musicClient->requests;
    // The player answers on a later turn of the event loop: until then the
    // request is in flight.
    refresh->click();
    // These checks run before the event loop turns again. A wait placed between them and the click
    // would let the answer in and end the loading state.
    EXPECT_EQ(musicClient->requests, requests + 1);
    EXPECT_EQ(text("settingsAppleMusicStatus"), "Loading music player\u2026");
    EXPECT_TRUE(card->spinner()->isVisible());
    EXPECT_TRUE(refresh->isVisible());
    EXPECT_FALSE(refresh->isEnabled());

    ASSERT_TRUE(test::waitUntil([&] { return refresh->isEnabled(); }));
    EXPECT_EQ(text("settingsAppleMusicStatus"), "The session bus does not let Lirva control the music player.");
    EXPECT_FALSE(card->spinner()->isVisible());
}

TEST_F(SettingsMusicSectionTest, YouTubeMusicShowsHelpCodeAndActionsOnlyWhileOn)
{
    openSettings();
    auto* toggle = find<SettingsSwitch>("settingsYouTubeMusicToggle");
    EXPECT_EQ(toggle->accessibleName(), "Enable YouTube Music controls");
    EXPECT_FALSE(shown("settingsYouTubeMusicHelp"));
    EXPECT_FALSE(shown("settingsYouTubeMusicActions"));
    EXPECT_FALSE(shown("settingsYouTubeMusicPairingCode"));

    // Enabling reads the saved pairing once; a second call would read again.
    QSignalSpy enabled(&controller->youtubeMusic(), &YouTubeMusicController::enabledChanged);
    // Taken just before the click, because opening the page may already have read the store. Only
    // the read caused by the switch is to be counted.
    const int reads = tokens->readCount;
    test::click(toggle);
    EXPECT_EQ(tokens->readCount, reads + 1);
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_TRUE(controller->youtubeMusic().isEnabled());
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(shown("settingsYouTubeMusicHelp"));
    EXPECT_TRUE(text("settingsYouTubeMusicHelp")
                    .startsWith("Install the Lirva extension from the Chrome Web Store, then enter the code in its "
                                "popup. "));
    EXPECT_TRUE(
        text("settingsYouTubeMusicHelp").endsWith(" Works with Chrome tabs and the installed YouTube Music app."));
    // Authorize Saved Pairing is absent because this store has no saved pairing that waits for
    // approval.
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"), (QStringList{"Pair Extension", "Retry", "Forget"}));

    // With nothing saved, enabling opens a pairing: its code shows, spelled
    // out for assistive technology.
    ASSERT_TRUE(test::waitUntil([&] { return shown("settingsYouTubeMusicPairingCode"); }));
    const QString code = *controller->youtubeMusic().pairingCode();
    auto* label = find<QLabel>("settingsYouTubeMusicPairingCode");
    EXPECT_EQ(label->text(), code);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The digits are separated so that a screen reader says them one by one: 123456 is read from
    // "Pairing code 1 2 3 4 5 6", not as one large number.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pairing code \\d \\d \\d \\d \\d \\d$"))
                    .match(label->accessibleName())
                    .hasMatch())
        << label->accessibleName().toStdString();
    // Undoing the spelling has to give the code back: "Pairing code 1 2 3 4 5 6" loses its prefix
    // and spaces and becomes "123456". `accessibleName()` returns a copy, so the label itself is
    // not changed.
    EXPECT_EQ(label->accessibleName().remove(QStringLiteral("Pairing code ")).remove(QLatin1Char(' ')), code);
    EXPECT_EQ(text("settingsYouTubeMusicStatus"), "Enter this code in the extension within two minutes.");

    // Forget and Pair Extension start afresh: a new code shows.
    test::click(find<WindowButton>("settingsYouTubeMusicForgetButton"));
    // Pairing is asked for only once the bridge has a port to listen on.
    ASSERT_TRUE(test::waitUntil([&] { return controller->youtubeMusic().listeningPort().has_value(); }));
    test::click(find<WindowButton>("settingsYouTubeMusicPairButton"));
    ASSERT_TRUE(test::waitUntil([&] { return shown("settingsYouTubeMusicPairingCode"); }));
    // `label` was found before Forget, so this also shows that the card updates the same widget
    // with the current pairing's code.
    EXPECT_EQ(label->text(), *controller->youtubeMusic().pairingCode());

    test::click(toggle);
    EXPECT_FALSE(controller->youtubeMusic().isEnabled());
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(text("settingsYouTubeMusicStatus"), "YouTube Music controls are off.");
    EXPECT_FALSE(shown("settingsYouTubeMusicHelp"));
    EXPECT_FALSE(shown("settingsYouTubeMusicActions"));
    EXPECT_FALSE(shown("settingsYouTubeMusicPairingCode"));
}

TEST_F(SettingsMusicSectionTest, ASavedPairingAwaitingApprovalOffersAuthorizeAndDisablesTheRowWhileItRuns)
{
    // Shared by the test, the controller and the guard below. The guard holds a null pointer, yet
    // a `shared_ptr` still runs its deleter then, so `approve` is called on scope exit even when
    // an ASSERT returns early.
    auto store = std::make_shared<ApprovalTokenStore>();
    // The read waits on the user: it must end, whatever the test finds.
    const std::shared_ptr<void> answers(nullptr, [store](void*) { store->approve(); });
    useYouTubeMusic(store);
    openSettings();
    test::click(find<SettingsSwitch>("settingsYouTubeMusicToggle"));
    // The ordinary read is refused with `authorizationRequired`, and the card turns that into an
    // offer instead of opening a prompt by itself.
    EXPECT_EQ(text("settingsYouTubeMusicStatus"),
              "Saved pairing needs keyring approval. Choose Authorize Saved Pairing, or pair again.");
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"),
              (QStringList{"Pair Extension", "Retry", "Authorize Saved Pairing", "Forget"}));

    test::click(find<WindowButton>("settingsYouTubeMusicAuthorizeButton"));
    // The authorizing state lasts as long as the store's read is blocked, so the checks that
    // follow cannot race with its end.
    ASSERT_TRUE(controller->youtubeMusic().isAuthorizingKeychain());
    EXPECT_EQ(text("settingsYouTubeMusicStatus"), "Approve Lirva’s pairing item in the keyring prompt.");
    // The whole row is disabled, so no pairing, retry or forget can start while the prompt is
    // still open.
    for (const char* name : {"settingsYouTubeMusicPairButton", "settingsYouTubeMusicRetryButton",
                             "settingsYouTubeMusicAuthorizeButton", "settingsYouTubeMusicForgetButton"}) {
        EXPECT_FALSE(find(name)->isEnabled()) << name;
    }

    store->approve();
    // The approved token comes back from the blocked read some time after `approve` returns, hence
    // the wait.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->youtubeMusic().isAuthorizingKeychain(); }));
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"), (QStringList{"Pair Extension", "Retry", "Forget"}));
    EXPECT_TRUE(find("settingsYouTubeMusicForgetButton")->isEnabled());
}

TEST_F(SettingsMusicSectionTest, OnAtLaunchWithoutAKeyringTheCardSaysSoAndOffersNoPairing)
{
    // With the setting saved as on, the launch itself runs into the missing keyring; the switch is
    // never clicked in this test.
    defaults->set(QStringLiteral("youtubeMusicEnabled"), true);
    tokens->readFailure = BridgeAuthenticationError::storeUnavailable;
    openSettings();
    EXPECT_EQ(text("settingsYouTubeMusicStatus"),
              "No keyring answers, so Lirva cannot keep the pairing. Start a keyring service such as GNOME "
              "Keyring, then choose Retry.");
    // Nothing to forget and nothing to unlock: Retry is the one way on.
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"), (QStringList{"Retry"}));
    EXPECT_FALSE(shown("settingsYouTubeMusicPairingCode"));

    // A keyring that answers again brings pairing and Forget back.
    tokens->readFailure.reset();
    test::click(find<WindowButton>("settingsYouTubeMusicRetryButton"));
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"), (QStringList{"Pair Extension", "Retry", "Forget"}));
}

TEST_F(SettingsMusicSectionTest, ForgetMeetingNoKeyringSaysNoneAnswersAndIsNoLongerOffered)
{
    // A token already in the store gives Forget something to remove, and turning the controls on
    // needs no approval.
    tokens->token = std::string(BridgeAuthentication::tokenLength, 'T');
    openSettings();
    test::click(find<SettingsSwitch>("settingsYouTubeMusicToggle"));
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"), (QStringList{"Pair Extension", "Retry", "Forget"}));

    // The keyring service has gone away since.
    tokens->saveFailure = BridgeAuthenticationError::storeUnavailable;
    // Forget has to write to the store to clear the token, so it meets `saveFailure` although
    // reading worked a moment before.
    test::click(find<WindowButton>("settingsYouTubeMusicForgetButton"));
    EXPECT_EQ(text("settingsYouTubeMusicStatus"),
              "No keyring answers, so Lirva cannot keep the pairing. Start a keyring service such as GNOME "
              "Keyring, then choose Retry.");
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"), (QStringList{"Retry"}));
}

TEST_F(SettingsMusicSectionTest, ALockedKeyringSaysToUnlockItAndOffersNoPairing)
{
    tokens->readFailure = BridgeAuthenticationError::storeLocked;
    openSettings();
    test::click(find<SettingsSwitch>("settingsYouTubeMusicToggle"));
    EXPECT_EQ(text("settingsYouTubeMusicStatus"),
              "The desktop\u2019s keyring is locked, so Lirva cannot keep the pairing. Unlock the keyring, then "
              "choose Retry.");
    // A locked keyring still offers Forget, whereas one that does not answer leaves Retry alone.
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"), (QStringList{"Retry", "Forget"}));
    EXPECT_FALSE(shown("settingsYouTubeMusicPairingCode"));

    // Once unlocked, Retry offers pairing again.
    tokens->readFailure.reset();
    test::click(find<WindowButton>("settingsYouTubeMusicRetryButton"));
    EXPECT_EQ(buttons("settingsYouTubeMusicActions"), (QStringList{"Pair Extension", "Retry", "Forget"}));
}

TEST_F(SettingsMusicSectionTest, ABuildWithoutTheExtensionIdentifierSaysSoAndCannotBeTurnedOn)
{
    // On in the settings, from a build that had the identifier.
    defaults->set("youtubeMusicEnabled", true);
    useYouTubeMusic(tokens, QString());
    openSettings();
    const QString noIdentity = QStringLiteral(
        "This build has no extension identifier, so YouTube Music stays off. Build Lirva with "
        "-\u2060DLIRVA_YOUTUBE_MUSIC_EXTENSION_ID set to the extension\u2019s identifier.");
    auto* toggle = find<SettingsSwitch>("settingsYouTubeMusicToggle");
    // Run three times: after opening, after a pointer click and after the accessibility actions,
    // so each attempt has to leave the whole card unchanged.
    const auto expectOff = [&] {
        EXPECT_EQ(text("settingsYouTubeMusicStatus"), noIdentity);
        EXPECT_FALSE(controller->youtubeMusic().isEnabled());
        EXPECT_FALSE(toggle->isOn());
        EXPECT_FALSE(toggle->isEnabled());
        EXPECT_FALSE(shown("settingsYouTubeMusicHelp")) << "no install-and-pair help for what cannot be paired";
        EXPECT_FALSE(shown("settingsYouTubeMusicActions"));
        EXPECT_FALSE(shown("settingsYouTubeMusicPairingCode"));
    };
    expectOff();

    // Neither the pointer nor an assistive technology turns it on.
    toggle->click();
    QApplication::processEvents();
    expectOff();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().disabled);
    // A disabled switch may expose no action interface at all, which is accepted; if it has one,
    // neither of its actions may turn the controls on.
    if (QAccessibleActionInterface* actions = element->actionInterface()) {
        actions->doAction(QAccessibleActionInterface::toggleAction());
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    expectOff();
    EXPECT_TRUE(defaults->boolean("youtubeMusicEnabled")) << "the setting is kept for a build that has it";
}

TEST_F(SettingsMusicSectionTest, ThePickerChoosesThePreferredSourceAndFollowsIt)
{
    openSettings();
    auto* picker = find<QComboBox>("settingsPreferredMediaSourcePicker");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(picker);
    EXPECT_EQ(element->text(QAccessible::Name), "Preferred media source");
    EXPECT_EQ(element->text(QAccessible::Value), "Music player");
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "Music player");
    EXPECT_EQ(picker->itemText(1), "YouTube Music");
    EXPECT_EQ(picker->currentText(), "Music player");

    // `setCurrentIndex` does not emit `activated`, which Qt keeps for a choice made by the user.
    // The next line emits it by hand to play that choice.
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    EXPECT_EQ(controller->media().preferred(), MediaSourceID::youtubeMusic);
    // A second store opened on the same file reads what is on disk, so this shows that the choice
    // was saved and not just held in memory.
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).object(QStringLiteral("preferredMediaSource")),
              QVariant(QStringLiteral("youtubeMusic")));

    // The other direction: a preference changed elsewhere has to reach the picker and the value
    // read by assistive technology.
    controller->media().setPreferred(MediaSourceID::appleMusic);
    EXPECT_EQ(picker->currentText(), "Music player");
    EXPECT_EQ(element->text(QAccessible::Value), "Music player");
}

TEST_F(SettingsMusicSectionTest, AFailedCommandShowsUnderTheTieBreakNoteUntilCleared)
{
    // A saved token and the setting already on let the extension connect with `savedToken`,
    // without going through a pairing code.
    tokens->token = savedToken;
    defaults->set("youtubeMusicEnabled", true);
    openSettings();
    YouTubeMusicController& youtube = controller->youtubeMusic();
    ASSERT_TRUE(test::waitUntil([&] { return youtube.listeningPort().has_value(); }));
    test::ScriptedExtension extension(*youtube.listeningPort());
    extension.send("client.hello", {{"minVersion", 1},
                                    {"maxVersion", 2},
                                    {"browser", "chrome"},
                                    {"connectorVersion", "1.4.0"},
                                    {"instanceId", "instance-1"},
                                    {"token", savedToken},
                                    {"capabilities", Json::array({"previous", "playPause", "next"})}});
    // Both replies are taken in this order before a session is reported, so the handshake is
    // complete when the first `client.sessionUpsert` goes out.
    ASSERT_TRUE(extension.receive("server.hello"));
    ASSERT_TRUE(extension.receive("server.resync"));
    extension.send("client.sessionUpsert", {{"sessionId", "tab-1"},
                                            {"sequence", 1},
                                            {"state", "playing"},
                                            {"title", "Song"},
                                            {"artist", "Artist"},
                                            {"album", "Album"},
                                            {"capabilities", Json::array({"previous", "playPause", "next"})}});
    // The session crosses a real socket, so its snapshot appears some time after the send.
    ASSERT_TRUE(test::waitUntil([&] { return youtube.snapshot().has_value(); }));

    auto* note = find<QLabel>("settingsPreferredMediaSourceNote");
    EXPECT_EQ(note->text(), "Playing sources take priority; the preference breaks an exact tie.");
    EXPECT_FALSE(shown("settingsYouTubeMusicCommandError"));

    // Plays the extension's side of one command. The result repeats the command's `requestId`,
    // which ties it to the request, and the wait lets the controller finish before the caller
    // looks at the page. An ASSERT in here leaves only the lambda, not the test.
    const auto answer = [&](const char* result) {
        const auto command = extension.receive("server.command");
        ASSERT_TRUE(command);
        extension.send("client.commandResult",
                       {{"requestId", command->value("requestId", "")}, {"sessionId", "tab-1"}, {"result", result}});
        ASSERT_TRUE(test::waitUntil([&] { return !youtube.isShowingRequestActivity(); }));
    };
    youtube.send(MediaCommand::playPause, "tab-1");
    answer("failed");
    EXPECT_TRUE(shown("settingsYouTubeMusicCommandError"));
    // The word in brackets is the result the extension sent, here "failed".
    EXPECT_EQ(text("settingsYouTubeMusicCommandError"), "Playback command failed (failed).");
    // `y()` grows downwards, so a greater value puts the error below the note.
    EXPECT_GT(find("settingsYouTubeMusicCommandError")->y(), note->y());

    youtube.send(MediaCommand::playPause, "tab-1");
    // Checked before the extension answers, so it is the sending that clears the error and not the
    // success that follows.
    EXPECT_FALSE(shown("settingsYouTubeMusicCommandError")) << "a new command clears the last error";
    answer("success");
    EXPECT_FALSE(shown("settingsYouTubeMusicCommandError"));
}

}  // namespace
