// The local music player over MPRIS: which player counts as the music
// application, how its properties read, how bus errors map to failures, and
// the client against test players on a private session bus (finding them,
// launches and quits, readings, commands, artwork, timeouts and errors).

#include "Media/MprisMusicClient.hpp"

#include "Media/MprisNowPlaying.hpp"
#include "MprisTestPlayer.hpp"
#include "PrivateSessionBus.hpp"

#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace lirva;
using namespace std::chrono_literals;
using test::MprisTestPlayer;

namespace {

// Pure functions are checked with tables of rows, each row carrying a name that a failed
// expectation prints. The client is then run through the MprisMusicClientTest fixture, which owns
// the bus, one player and the client. Its helpers start players, then the client, and turn the
// client's completion callbacks into values a test can inspect. Players and client talk over the
// bus, so their news arrives only while the event loop runs; a test therefore waits for a
// condition and then checks. The time here bounds a wait that fails, since a wait ends as soon as
// its condition holds.
constexpr int answerTimeoutMs = 5000;

// MARK: - Choosing the player

TEST(MprisPlayerSelection, BrowsersAreNeverTheMusicPlayer)
{
    struct Row {
        const char* name;
        bool browser;
    };
    // Two rows guard the matching itself: "Firefox" shows that case does not matter, and
    // "chromiumplayer" that a name which merely begins with a browser's name still counts as a
    // music player.
    for (const Row& row : {Row{"org.mpris.MediaPlayer2.chromium.instance1234", true},
                           Row{"org.mpris.MediaPlayer2.chrome.instance9", true},
                           Row{"org.mpris.MediaPlayer2.firefox.instance_1_42", true},
                           Row{"org.mpris.MediaPlayer2.Firefox", true},
                           Row{"org.mpris.MediaPlayer2.plasma-browser-integration", true},
                           Row{"org.mpris.MediaPlayer2.vlc", false}, Row{"org.mpris.MediaPlayer2.spotify", false},
                           Row{"org.mpris.MediaPlayer2.rhythmbox", false},
                           Row{"org.mpris.MediaPlayer2.chromiumplayer", false}}) {
        EXPECT_EQ(isBrowserMprisPlayer(QString::fromLatin1(row.name)), row.browser) << row.name;
        EXPECT_EQ(isMusicMprisPlayer(QString::fromLatin1(row.name)), !row.browser) << row.name;
    }
    // Being no listed browser is not enough: the name must carry the MPRIS prefix and have
    // something after it.
    EXPECT_FALSE(isMusicMprisPlayer(QStringLiteral("org.mpris.MediaPlayer2.")));
    EXPECT_FALSE(isMusicMprisPlayer(QStringLiteral("org.example.vlc")));
}

TEST(MprisPlayerSelection, AnAnsweringPlayerFirstThenPlayingThenTheLatestChangeThenTheSmallerName)
{
    const QString vlc = QStringLiteral("org.mpris.MediaPlayer2.vlc");
    const QString spotify = QStringLiteral("org.mpris.MediaPlayer2.spotify");
    const QString chromium = QStringLiteral("org.mpris.MediaPlayer2.chromium.instance7");
    struct Row {
        const char* name;
        // In an entry the number is the change order, where a higher one is later. A fourth value
        // of false marks a player that does not answer, and a fifth value of false one that has
        // not answered since it came or announced something. Rows that leave these out rely on the
        // defaults.
        std::vector<MprisPlayerEntry> players;
        std::optional<QString> expected;
    };
    // The rules apply in order, a later one deciding only where the earlier ones tie. Playing with
    // order 1 beats Paused with order 5, but loses to it once its player does not answer.
    // "Buffering" counts against a player while an empty status does not, as that only means not
    // read yet. In the last row both orders are 0, so the fifth value is ignored and "spotify"
    // wins as the smaller name.
    const Row rows[] = {
        {"no player", {}, std::nullopt},
        {"only a browser", {{chromium, QStringLiteral("Playing"), 9}}, std::nullopt},
        {"a playing browser does not count",
         {{chromium, QStringLiteral("Playing"), 9}, {vlc, QStringLiteral("Paused"), 1}}, vlc},
        {"playing beats a later change",
         {{vlc, QStringLiteral("Playing"), 1}, {spotify, QStringLiteral("Paused"), 5}}, vlc},
        {"playing beats a later change, in either order",
         {{spotify, QStringLiteral("Paused"), 5}, {vlc, QStringLiteral("Playing"), 1}}, vlc},
        {"both playing: the later change", {{vlc, QStringLiteral("Playing"), 4}, {spotify, QStringLiteral("Playing"), 3}},
         vlc},
        {"none playing: the later change", {{vlc, QStringLiteral("Stopped"), 2}, {spotify, QString(), 3}}, spotify},
        {"a tie: the smaller name", {{vlc, QString(), 0}, {spotify, QString(), 0}}, spotify},
        {"one that does not answer gives way, playing or not",
         {{vlc, QStringLiteral("Playing"), 9, false}, {spotify, QStringLiteral("Paused"), 1}}, spotify},
        {"an unknown status gives way to a known one",
         {{vlc, QStringLiteral("Buffering"), 9}, {spotify, QStringLiteral("Stopped"), 1}}, spotify},
        {"a status not read yet does not count against a player",
         {{vlc, QStringLiteral("Stopped"), 1}, {spotify, QString(), 2}}, spotify},
        {"with none answering, the usual order",
         {{vlc, QStringLiteral("Playing"), 1, false}, {spotify, QStringLiteral("Paused"), 5, false}}, vlc},
        {"one that came or announced since and has not answered yet gives way to one that has",
         {{vlc, QStringLiteral("Playing"), 9, true, false}, {spotify, QStringLiteral("Paused"), 1, true, true}},
         spotify},
        {"once it has answered, the usual order",
         {{vlc, QStringLiteral("Playing"), 9, true, true}, {spotify, QStringLiteral("Paused"), 1, true, true}}, vlc},
        {"those there from the start are not ranked by which answered first",
         {{vlc, QStringLiteral("Paused"), 0, true, true}, {spotify, QStringLiteral("Paused"), 0, true, false}},
         spotify},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(selectMprisPlayer(row.players), row.expected) << row.name;
    }
}

// MARK: - Reading the properties

AppleMusicSnapshot onlyState(AppleMusicPlaybackState state)
{
    // Snapshots are compared whole, so a row built with this also fails when a bad value leaks
    // into another field. The eighth value, the player's bus name, stays empty in these tables
    // because the conversion sees only properties; the client's own reading carries it.
    return {state, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt};
}

// An invalid variant leaves its key out of the map, which is how a row tests a missing property
// rather than an empty one. A value of the wrong type, such as the number 7 as a status, is valid
// and so goes in.
QVariantMap properties(const QVariant& status, const QVariantMap& metadata, const QVariant& position = QVariant())
{
    QVariantMap map{{QStringLiteral("Metadata"), metadata}};
    if (status.isValid()) {
        map.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (position.isValid()) {
        map.insert(QStringLiteral("Position"), position);
    }
    return map;
}

TEST(MprisNowPlaying, PropertiesReadAsASnapshot)
{
    using State = AppleMusicPlaybackState;
    // MPRIS counts times in microseconds and the snapshot in seconds: a length of 215'000'000 must
    // read as 215.0, and the position of 12'500'000 below as 12.5.
    const QVariantMap full = MprisTestPlayer::track(QStringLiteral("Song"), {QStringLiteral("A"), QStringLiteral("B")},
                                                    QStringLiteral("Album"), QStringLiteral("/org/lirva/track/7"),
                                                    215'000'000);
    // Players send such values when they have nothing to tell. Each must come out as empty or
    // absent, so that -1 is not taken for a length and the "no track" path not for a track's
    // identity.
    const QVariantMap placeholders{{QStringLiteral("xesam:title"), QString()},
                                   {QStringLiteral("xesam:artist"), QStringList()},
                                   {QStringLiteral("mpris:trackid"),
                                    QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(mprisNoTrackID)))},
                                   {QStringLiteral("mpris:length"), qlonglong(-1)}};
    struct Row {
        const char* name;
        QVariantMap input;
        AppleMusicSnapshot expected;
    };
    // Zero and absence are kept apart: a length of 0 reads as 0.0, while -1, NaN and infinity read
    // as no value. Numbers are taken in several types, so the double 3.0e6 gives 3.0 and the int
    // 2'000'000 gives 2.0, but the text "100" is not parsed. A track identity may be an object
    // path or plain text.
    const Row rows[] = {
        {"a full reading", properties(QStringLiteral("Playing"), full, qlonglong(12'500'000)),
         {State::playing, QStringLiteral("Song"), QStringLiteral("A, B"), QStringLiteral("Album"),
          QStringLiteral("/org/lirva/track/7"), 12.5, 215.0, {}, std::nullopt}},
        {"placeholders read as empty values", properties(QStringLiteral("Paused"), placeholders, qlonglong(-1)),
         {State::paused, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt}},
        {"nothing at all", QVariantMap(), {State::unknown, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt}},
        {"upper case", properties(QStringLiteral("PLAYING"), {}), onlyState(State::playing)},
        {"stopped", properties(QStringLiteral("Stopped"), {}), onlyState(State::stopped)},
        {"another status", properties(QStringLiteral("Buffering"), {}), onlyState(State::unknown)},
        {"a status that is no text", properties(7, {}), onlyState(State::unknown)},
        {"zero is a value", properties(QStringLiteral("Paused"), {{QStringLiteral("mpris:length"), qulonglong(0)}},
                                       qlonglong(0)),
         {State::paused, {}, {}, {}, std::nullopt, 0.0, 0.0, {}, std::nullopt}},
        {"other number types and a single artist",
         properties(QStringLiteral("Playing"),
                    {{QStringLiteral("mpris:length"), 3.0e6},
                     {QStringLiteral("xesam:artist"), QStringLiteral("Solo")},
                     {QStringLiteral("mpris:trackid"), QStringLiteral("plain-text-id")}},
                    int(2'000'000)),
         {State::playing, {}, QStringLiteral("Solo"), {}, QStringLiteral("plain-text-id"), 2.0, 3.0, {}, std::nullopt}},
        {"not finite or not a number",
         properties(QStringLiteral("Playing"), {{QStringLiteral("mpris:length"), qQNaN()}}, qInf()),
         onlyState(State::playing)},
        {"a length that is text", properties(QStringLiteral("Playing"), {{QStringLiteral("mpris:length"), QStringLiteral("100")}}),
         onlyState(State::playing)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(appleMusicSnapshotFromMpris(row.input), row.expected) << row.name;
    }
}

// MARK: - Failures

TEST(MprisMusicClientFailures, BusErrorsMapToTheAutomationFailures)
{
    const QString notRunning = QStringLiteral("Music is not running.");
    struct Row {
        const char* name;
        QDBusError error;
        bool playerPresent;
        AppleMusicAutomationFailure expected;
    };
    // Whether the player is still present matters for a missing reply: with the player there it is
    // a timeout, code 0 with the bus's own words, and with the player gone it is -600. A denial
    // stays -1743 either way, and a missing name means not running even when the player was
    // thought present. An error with no text gets a fallback message, so a failure is not left
    // without words.
    const Row rows[] = {
        {"name missing", QDBusError(QDBusError::ServiceUnknown, QStringLiteral("gone")), true, {-600, notRunning}},
        {"no owner",
         QDBusError(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                                              QStringLiteral("x"))),
         true, {-600, notRunning}},
        {"access denied", QDBusError(QDBusError::AccessDenied, QStringLiteral("no")), true,
         {-1743, QStringLiteral("Automation access to Music is denied.")}},
        {"access denied, player gone", QDBusError(QDBusError::AccessDenied, QStringLiteral("no")), false,
         {-1743, QStringLiteral("Automation access to Music is denied.")}},
        {"timeout", QDBusError(QDBusError::NoReply, QStringLiteral("Did not receive a reply.")), true,
         {0, QStringLiteral("Did not receive a reply.")}},
        {"the player quit before answering", QDBusError(QDBusError::NoReply, QStringLiteral("disconnected")), false,
         {-600, notRunning}},
        {"an error without words", QDBusError(QDBusError::UnknownMethod, QString()), true,
         {0, QStringLiteral("Unknown Apple Music automation error.")}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MprisMusicClient::failureFor(row.error, row.playerPresent), row.expected) << row.name;
    }
}

// MARK: - Against players on a private bus

/// Waits for a completion and gives its value; none when it never came.
template <typename T>
std::optional<T> await(const std::optional<T>& result, int timeoutMs = answerTimeoutMs)
{
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    // The reference is to the caller's own variable, which the completion fills while the wait
    // runs the event loop. The outcome of the wait can be dropped because an empty result says the
    // same.
    return result;
}

// The order of the members matters, as they are destroyed from last to first: the observation goes
// before the client, the client before the player, and the bus last, once nothing that uses it is
// left.
class MprisMusicClientTest : public ::testing::Test {
protected:
    test::PrivateSessionBus bus;
    MprisTestPlayer player;
    std::unique_ptr<MprisMusicClient> client;
    ObserverToken observation;
    int launches = 0;
    int quits = 0;
    int connections = 0;

    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a machine without a session bus
        // reports skipped tests and not failures.
        if (!bus.isRunning()) {
            GTEST_SKIP() << "no private D-Bus session: " << bus.errorString().toStdString();
        }
        player.setMetadata(MprisTestPlayer::track(QStringLiteral("Song"), {QStringLiteral("Artist")},
                                                  QStringLiteral("Album"), QStringLiteral("/org/lirva/track/1"),
                                                  180'000'000),
                           false);
        player.setPosition(42'000'000);
    }

    // QtDBus keeps connections by name, so the shared counter gives each player and client a
    // connection of its own, also when a player is started again. A failed ASSERT leaves only this
    // helper; the test goes on and fails at its next wait.
    void startPlayer(MprisTestPlayer& target)
    {
        ASSERT_TRUE(target.start(bus.connect(QStringLiteral("player-%1").arg(++connections))))
            << target.errorString().toStdString();
    }

    void makeClient(std::chrono::milliseconds timeout = 5s)
    {
        // The observers are added after the client is built and still count the first launch,
        // because the client learns of players only once the event loop runs. When a test makes a
        // second client, the old token is replaced here, after its client has gone, so a token has
        // to be able to outlive its client.
        client = std::make_unique<MprisMusicClient>(bus.connect(QStringLiteral("client-%1").arg(++connections)),
                                                    timeout);
        observation = client->observeLaunches([this] { ++launches; }, [this] { ++quits; });
    }

    /// A running client with the player found.
    void makeRunning(std::chrono::milliseconds timeout = 5s)
    {
        // The player is on the bus before the client exists, so this goes the way of a player
        // already there, not of one that arrives later.
        startPlayer(player);
        makeClient(timeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->isRunning(); }, answerTimeoutMs));
    }

    // A player the client does not list gives a default entry, so a wait condition can ask for one
    // without checking first.
    MprisPlayerEntry entry(const MprisTestPlayer& target) const
    {
        for (const MprisPlayerEntry& candidate : client->players().players()) {
            if (candidate.busName == target.busName()) {
                return candidate;
            }
        }
        return {};
    }

    // The result has two levels. An empty outer value means the completion never came, and an
    // inner error means it came with a failure, so tests check the outer one before looking
    // inside. The check before the wait pins that completions run later from the event loop, where
    // a caller has already finished its own step.
    std::optional<AppleMusicSnapshotResult> read()
    {
        std::optional<AppleMusicSnapshotResult> result;
        client->fetchSnapshot([&](AppleMusicSnapshotResult answer) { result = std::move(answer); });
        EXPECT_FALSE(result.has_value()) << "the completion ran inside the call";
        return await(result);
    }

    // Unlike read and artwork, this does not check that the completion waits until the call has
    // returned.
    std::optional<AppleMusicCommandResult> send(MediaCommand command, const QString& target = QString())
    {
        std::optional<AppleMusicCommandResult> result;
        client->send(command, target, [&](AppleMusicCommandResult answer) { result = std::move(answer); });
        return await(result);
    }

    // A third level comes on top of those of read: a successful answer may itself hold no bytes,
    // which means that the reading has no artwork to show and is not a failure.
    std::optional<AppleMusicArtworkResult> artwork(const AppleMusicSnapshot& reading)
    {
        std::optional<AppleMusicArtworkResult> result;
        client->fetchArtwork(reading, [&](AppleMusicArtworkResult answer) { result = std::move(answer); });
        EXPECT_FALSE(result.has_value()) << "the completion ran inside the call";
        return await(result);
    }
};

TEST_F(MprisMusicClientTest, FindsPlayersAlreadyThereAndThoseThatCome)
{
    startPlayer(player);
    makeClient();
    // No events have run since the client was made, so this cannot depend on how fast the bus is.
    EXPECT_FALSE(client->isRunning()) << "nothing is known before the bus answers";
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isRunning(); }, answerTimeoutMs));
    EXPECT_EQ(client->players().selectedPlayer(), player.busName());
    EXPECT_EQ(launches, 1);

    player.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->isRunning(); }, answerTimeoutMs));
    EXPECT_EQ(quits, 1);

    startPlayer(player);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isRunning(); }, answerTimeoutMs));
    EXPECT_EQ(launches, 2);
    EXPECT_EQ(quits, 1);

    // The client goes on following the bus without an observer: isRunning still turns false below,
    // while the count of quits stays at 1.
    observation.reset();
    player.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->isRunning(); }, answerTimeoutMs));
    EXPECT_EQ(quits, 1) << "a dropped token stops the reports";
}

TEST_F(MprisMusicClientTest, ABrowsersPlayerIsNotTheMusicApplication)
{
    MprisTestPlayer browser(QStringLiteral("chromium.instance4242"));
    startPlayer(browser);
    makeClient();
    MprisTestPlayer other(QStringLiteral("firefox.instance_1_2"));
    startPlayer(other);
    // The client has seen both once a real player that comes after them is found.
    startPlayer(player);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->isRunning(); }, answerTimeoutMs));
    EXPECT_EQ(client->players().selectedPlayer(), player.busName());
    // Browsers are left out of the list altogether, not just passed over when a player is chosen.
    EXPECT_EQ(client->players().players().size(), 1u);
}

TEST_F(MprisMusicClientTest, APlayingPlayerIsPreferredAndOtherwiseTheLatestToChange)
{
    MprisTestPlayer second(QStringLiteral("second"));
    player.setPlaybackStatus(QStringLiteral("Paused"), false);
    second.setPlaybackStatus(QStringLiteral("Paused"), false);
    startPlayer(player);
    startPlayer(second);
    makeClient();
    // Both must be listed before anything changes, or the launches counted below would depend on
    // which one was found first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->players().players().size() == 2; }, answerTimeoutMs));

    second.setPlaybackStatus(QStringLiteral("Playing"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->players().selectedPlayer() == second.busName(); },
                                answerTimeoutMs));
    player.setMetadata(MprisTestPlayer::track(QStringLiteral("New"), {}, {}, QStringLiteral("/t/2"), 1));
    // The selection is not meant to change here, so waiting on it would prove nothing. The change
    // order shows that the new track has reached the client, and only then does the check below
    // mean something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry(player).changeOrder > entry(second).changeOrder; },
                                answerTimeoutMs));
    EXPECT_EQ(client->players().selectedPlayer(), second.busName()) << "a later change does not beat playing";

    // With none playing, the one that changed last: a pause is a change, and so is a new track.
    second.setPlaybackStatus(QStringLiteral("Paused"));
    // The second player is already selected, so a wait for that would end at once; waiting for its
    // status makes sure the pause has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry(second).playbackStatus == QStringLiteral("Paused"); },
                                answerTimeoutMs));
    EXPECT_EQ(client->players().selectedPlayer(), second.busName());
    player.setMetadata(MprisTestPlayer::track(QStringLiteral("Newer"), {}, {}, QStringLiteral("/t/3"), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->players().selectedPlayer() == player.busName(); },
                                answerTimeoutMs));
    // The three are the first player found, the second one starting to play, and the first one's
    // new track while both are paused.
    EXPECT_EQ(launches, 3) << "another running player taking over is a launch";
    EXPECT_EQ(quits, 0);

    // The selected player quitting while another runs: a quit and a launch.
    player.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->players().selectedPlayer() == second.busName(); },
                                answerTimeoutMs));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(launches, 4);
}

TEST_F(MprisMusicClientTest, APlayerThatDoesNotAnswerGivesWayToOneThatDoes)
{
    MprisTestPlayer good(QStringLiteral("good"));
    good.setIdentity(QStringLiteral("mpv"));
    good.setPlaybackStatus(QStringLiteral("Paused"), false);
    good.setMetadata(MprisTestPlayer::track(QStringLiteral("Good Song"), {}, {}, QStringLiteral("/t/9"), 1), false);
    struct Row {
        const char* name;
        MprisTestPlayer::Answer answer;
        QString status;
    };
    for (const Row& row : {Row{"an error", MprisTestPlayer::Answer::failure, QStringLiteral("Playing")},
                           Row{"no answer", MprisTestPlayer::Answer::never, QStringLiteral("Playing")},
                           Row{"access denied", MprisTestPlayer::Answer::accessDenied, QStringLiteral("Playing")},
                           Row{"an unknown status", MprisTestPlayer::Answer::normally, QStringLiteral("Buffering")}}) {
        // Both were there before the client: the smaller name, the bad one, comes first.
        MprisTestPlayer bad(QStringLiteral("bad"));
        bad.setAnswer(row.answer);
        bad.setPlaybackStatus(row.status, false);
        startPlayer(bad);
        startPlayer(good);
        launches = 0;
        // The short timeout lets the row that never answers give way quickly. The wait below has
        // to outlast it.
        makeClient(150ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->players().selectedPlayer() == good.busName(); },
                                    answerTimeoutMs))
            << row.name;
        // At first neither status has been read, so the tie goes to "bad" as the smaller name. Its
        // error, its silence or its unknown status then moves the choice to "good", and that
        // takeover is the second launch.
        EXPECT_EQ(launches, 2) << row.name << ": the bad player, then the good one";
        const auto reading = read();
        ASSERT_TRUE(reading && reading->has_value()) << row.name;
        EXPECT_EQ((*reading)->title, QStringLiteral("Good Song")) << row.name;
        // The name is the identity the player gives, here "mpv", and it may arrive after the
        // player has been selected, hence a wait and not a plain check.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->playerName() == QStringLiteral("mpv"); }, answerTimeoutMs))
            << row.name;
        client.reset();
        // The player leaves the bus so that it can be started afresh, in the next row or after the
        // loop, before a new client looks for players.
        good.stop();
    }

    // A playing player that answers its status but fails a reading gives way too.
    startPlayer(good);
    startPlayer(player);
    makeClient(150ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->players().selectedPlayer() == player.busName(); },
                                answerTimeoutMs));
    // Nothing is announced by this, so the client still prefers the player and finds out only when
    // the reading below fails.
    player.setAnswer(MprisTestPlayer::Answer::failure);
    const int launchesBefore = launches;
    const auto failed = read();
    ASSERT_TRUE(failed && !failed->has_value());
    // There is no wait here: the failed player must already have lost its place when its failure
    // is delivered, so that the next request goes to the other one.
    EXPECT_EQ(client->players().selectedPlayer(), good.busName());
    EXPECT_EQ(launches, launchesBefore + 1);

    // Once it announces a known status it is heard again.
    player.setAnswer(MprisTestPlayer::Answer::normally);
    // The status was Playing before as well, so it is the announcement that brings the player
    // back, not a different value.
    player.setPlaybackStatus(QStringLiteral("Playing"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return client->players().selectedPlayer() == player.busName(); },
                                answerTimeoutMs));
}

TEST_F(MprisMusicClientTest, ReadsThePlayersFieldsFromTheBus)
{
    makeRunning();
    const auto result = read();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error().message.toStdString();
    EXPECT_EQ(**result, (AppleMusicSnapshot{AppleMusicPlaybackState::playing, QStringLiteral("Song"),
                                            QStringLiteral("Artist"), QStringLiteral("Album"),
                                            QStringLiteral("/org/lirva/track/1"), 42.0, 180.0, player.busName(), {}}));
    // One reading in all, with the finding of the player included.
    EXPECT_EQ(player.readings(), 1);

    player.setPlaybackStatus(QStringLiteral("Stopped"));
    player.setMetadata({});
    // The client is given no time to hear of the changes, so the fields must come from asking the
    // player now and not from what was read before.
    const auto stopped = read();
    ASSERT_TRUE(stopped && stopped->has_value());
    EXPECT_EQ((*stopped)->playbackState, AppleMusicPlaybackState::stopped);
    EXPECT_TRUE((*stopped)->title.isEmpty());
    EXPECT_EQ((*stopped)->persistentID, std::nullopt);
}

TEST_F(MprisMusicClientTest, SendsTheThreeCommands)
{
    makeRunning();
    for (const MediaCommand command : allMediaCommands) {
        const auto result = send(command);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->has_value());
    }
    // Each command is answered before the next is sent, so this list also fixes the order of
    // allMediaCommands.
    EXPECT_EQ(player.commands(),
              (QStringList{QStringLiteral("Previous"), QStringLiteral("PlayPause"), QStringLiteral("Next")}));
}

TEST_F(MprisMusicClientTest, ErrorsAndSilenceBecomeFailures)
{
    // The timeout has to be well below the time a test waits, so that silence arrives as the
    // client's failure and not as a completion that never came.
    makeRunning(150ms);
    struct Row {
        const char* name;
        MprisTestPlayer::Answer answer;
        qint64 code;
    };
    for (const Row& row : {Row{"access denied", MprisTestPlayer::Answer::accessDenied, -1743},
                           Row{"the player's own error", MprisTestPlayer::Answer::failure, 0},
                           Row{"no answer within the timeout", MprisTestPlayer::Answer::never, 0}}) {
        player.setAnswer(row.answer);
        const auto reading = read();
        ASSERT_TRUE(reading.has_value()) << row.name;
        ASSERT_FALSE(reading->has_value()) << row.name;
        EXPECT_EQ(reading->error().code, row.code) << row.name;
        EXPECT_FALSE(reading->error().message.isEmpty()) << row.name;
        // The reading has just failed, but with no other player to turn to this one stays
        // selected. The command therefore reaches it and gets the same code, not the one for no
        // running player.
        const auto command = send(MediaCommand::next);
        ASSERT_TRUE(command.has_value()) << row.name;
        ASSERT_FALSE(command->has_value()) << row.name;
        EXPECT_EQ(command->error().code, row.code) << row.name;
    }
    player.setAnswer(MprisTestPlayer::Answer::failure);
    const auto failed = read();
    ASSERT_TRUE(failed && !failed->has_value());
    // The player's own words are passed on unchanged under code 0.
    EXPECT_EQ(failed->error().message, QString::fromLatin1(MprisTestPlayer::errorMessage));

    player.setAnswer(MprisTestPlayer::Answer::normally);
    player.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->isRunning(); }, answerTimeoutMs));
    // With no player there is nobody to ask, yet the failure must still come after the call has
    // returned, which read checks.
    const auto gone = read();
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(*gone, tl::make_unexpected(AppleMusicAutomationFailure::notRunning()));
    const auto refused = send(MediaCommand::playPause);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, tl::make_unexpected(AppleMusicAutomationFailure::notRunning()));
}

TEST_F(MprisMusicClientTest, ReadsArtworkOnlyFromTheLocalFileItNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The space becomes %20 in the encoded address, so the file is found only if the address is
    // decoded again.
    const QString file = folder.filePath(QStringLiteral("cover art.png"));
    QFile cover(file);
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write("picture bytes");
    cover.close();

    makeRunning();
    struct Row {
        const char* name;
        QString url;
        std::optional<QByteArray> expected;
    };
    // A missing address, a web address and a folder all give a successful answer without bytes.
    // The reading still carries the address as it was sent, so the choice to read only local files
    // is made when the artwork is fetched.
    const Row rows[] = {
        {"a local file", QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded), QByteArray("picture bytes")},
        {"no address", QString(), std::nullopt},
        {"a web address", QStringLiteral("https://example.com/cover.png"), std::nullopt},
        {"a folder", QUrl::fromLocalFile(folder.path()).toString(), std::nullopt},
    };
    for (const Row& row : rows) {
        player.setMetadata(MprisTestPlayer::track(QStringLiteral("Song"), {}, {}, QStringLiteral("/t/1"), 1, row.url));
        const auto reading = read();
        ASSERT_TRUE(reading && reading->has_value()) << row.name;
        EXPECT_EQ((*reading)->artworkURL, row.url.isEmpty() ? std::nullopt : std::optional(row.url)) << row.name;
        const auto result = artwork(**reading);
        ASSERT_TRUE(result.has_value()) << row.name;
        ASSERT_TRUE(result->has_value()) << row.name;
        EXPECT_EQ(**result, row.expected) << row.name;
    }

    // The artwork of a reading is that reading's, whatever the player has
    // moved on to, and asks the player nothing.
    player.setMetadata(MprisTestPlayer::track(QStringLiteral("Song"), {}, {}, QStringLiteral("/t/1"), 1,
                                              QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)));
    const auto reading = read();
    ASSERT_TRUE(reading && reading->has_value());
    player.setMetadata(MprisTestPlayer::track(QStringLiteral("Next"), {}, {}, QStringLiteral("/t/2"), 1));
    // From here a question to the player would come back as a failure, so the success below shows
    // that none was needed: the address kept in the reading is enough.
    player.setAnswer(MprisTestPlayer::Answer::accessDenied);
    const auto earlier = artwork(**reading);
    ASSERT_TRUE(earlier && earlier->has_value());
    EXPECT_EQ(**earlier, QByteArray("picture bytes"));
}

TEST_F(MprisMusicClientTest, AnswersOnTheirWayDieWithTheClient)
{
    makeRunning(5s);
    player.setAnswer(MprisTestPlayer::Answer::never);
    bool called = false;
    client->fetchSnapshot([&](AppleMusicSnapshotResult) { called = true; });
    client.reset();
    // The loop runs long enough for a late completion to show itself, yet stays far below the
    // client's 5 s timeout. The completion must be dropped with the client, since it may refer to
    // things its caller no longer has.
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

}  // namespace
