// The Apple Music controller over a client the test answers by hand: the
// states readings and failures give, the two callbacks, one request at a
// time, the track transition after a skip, the artwork, switching off and
// the player quitting.

#include "Media/AppleMusicController.hpp"

#include "ControllerFixture.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace lirva;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

using Kind = AppleMusicPresentationState::Kind;

/// A player whose requests wait until the test answers them, oldest first.
class ScriptedMusicClient : public AppleMusicControlling {
public:
    // Tests flip this to let the player quit or come back. No callback tells the controller, so it
    // finds out when it next asks.
    bool running = true;
    std::deque<std::function<void(AppleMusicSnapshotResult)>> readings;
    std::deque<std::function<void(AppleMusicArtworkResult)>> artworkFetches;
    std::deque<std::pair<MediaCommand, std::function<void(AppleMusicCommandResult)>>> commands;
    /// The readings whose artwork was asked for, and the players commands went to, oldest first.
    std::vector<AppleMusicSnapshot> artworkTracks;
    std::vector<QString> commandPlayers;

    bool isRunning() const override { return running; }
    // Keeps neither callback, so this client reports no launch or quit. The test of a quitting
    // player calls handleMusicTerminated() itself. The token is a dummy that is not null.
    ObserverToken observeLaunches(std::function<void()>, std::function<void()>) override
    {
        return std::make_shared<int>(0);
    }
    void fetchSnapshot(std::function<void(AppleMusicSnapshotResult)> completion) override
    {
        readings.push_back(std::move(completion));
    }
    void fetchArtwork(const AppleMusicSnapshot& track,
                      std::function<void(AppleMusicArtworkResult)> completion) override
    {
        artworkTracks.push_back(track);
        artworkFetches.push_back(std::move(completion));
    }
    void send(MediaCommand command, const QString& player,
              std::function<void(AppleMusicCommandResult)> completion) override
    {
        commandPlayers.push_back(player);
        commands.emplace_back(command, std::move(completion));
    }

    // Takes the completion out of the queue before calling it, because the call can lead the
    // controller to ask for more and so change the queues. The check returns early, since front()
    // on an empty deque is undefined.
    void answerReading(const AppleMusicSnapshotResult& result)
    {
        ASSERT_FALSE(readings.empty()) << "no reading was asked for";
        auto completion = std::move(readings.front());
        readings.pop_front();
        completion(result);
    }
    // Answers the oldest fetch, even one the controller has moved on from. That is how a test
    // delivers artwork for a track that is no longer current.
    void answerArtwork(const AppleMusicArtworkResult& result)
    {
        ASSERT_FALSE(artworkFetches.empty()) << "no artwork was asked for";
        auto completion = std::move(artworkFetches.front());
        artworkFetches.pop_front();
        completion(result);
    }
    // A success makes the controller ask for a reading inside this call, so a test finds it in
    // readings right afterwards.
    void answerCommand(const AppleMusicCommandResult& result)
    {
        ASSERT_FALSE(commands.empty()) << "no command was sent";
        auto completion = std::move(commands.front().second);
        commands.pop_front();
        completion(result);
    }
};

// The switch kept in memory. The controller writes to this very object, so a test can read enabled
// after disable() to see what was stored.
class StoredSwitch : public AppleMusicPreferenceStoring {
public:
    bool enabled = true;
    bool isAppleMusicEnabled() const override { return enabled; }
    void setAppleMusicEnabled(bool value) override { enabled = value; }
};

// By default a track playing at 10 of 200 seconds under the identifier "track-1". Two calls with
// the same title and defaults give equal snapshots, which the tests use to name the state they
// expect.
AppleMusicSnapshot track(const QString& title, std::optional<QString> id = QStringLiteral("track-1"),
                         double position = 10, AppleMusicPlaybackState state = AppleMusicPlaybackState::playing)
{
    return {state, title, QStringLiteral("Artist"), QStringLiteral("Album"), std::move(id), position, 200.0, {}, {}};
}

// What a stopped player reports: no texts, identifier, position or duration. The controller turns
// it into noTrack, unless a track transition holds that back.
AppleMusicSnapshot stopped()
{
    return {AppleMusicPlaybackState::stopped, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt, {}, {}};
}

AppleMusicSnapshotResult failure(qint64 code)
{
    return tl::make_unexpected(AppleMusicAutomationFailure{code, QStringLiteral("failed")});
}

// Comparing with this state compares the whole snapshot, position included. A test that expects it
// must therefore name the position last read.
AppleMusicPresentationState readyOn(const AppleMusicSnapshot& snapshot)
{
    return AppleMusicPresentationState::ready(snapshot);
}

class AppleMusicControllerTest : public ::testing::Test {
protected:
    // The client and the switch are declared before the controller, so they are destroyed after
    // it.
    std::shared_ptr<ScriptedMusicClient> client = std::make_shared<ScriptedMusicClient>();
    StoredSwitch preferences;
    std::unique_ptr<AppleMusicController> controller;
    int stateChanges = 0;
    int snapshotChanges = 0;

    /// A transition long enough that nothing ends it but the test, unless given.
    void make(std::chrono::nanoseconds transition = 60s)
    {
        // Builds a new controller over the same client and switch, so a loop can start afresh for
        // each row. Queues and counters are not reset here. The callbacks are attached after
        // construction, so nothing the constructor does is counted.
        controller = std::make_unique<AppleMusicController>(client, preferences, AppleMusicTiming{transition});
        controller->onStateChange = [this] { ++stateChanges; };
        controller->onSnapshotChange = [this] { ++snapshotChanges; };
    }

    /// A background refresh answered with `result`.
    void read(const AppleMusicSnapshotResult& result)
    {
        // The request reaches the client within this call, so it can be answered on the next line
        // without an event loop. This needs an empty queue, or an older reading would get the
        // answer.
        controller->refresh(false);
        client->answerReading(result);
    }

    /// Ready on `snapshot`, its artwork answered with none; the counters start again.
    void play(const AppleMusicSnapshot& snapshot)
    {
        read(snapshot);
        // A loop and not a single answer, because the track may be the one already shown, in which
        // case no fetch is waiting.
        while (!client->artworkFetches.empty()) {
            client->answerArtwork(std::optional<QByteArray>());
        }
        ASSERT_EQ(controller->state(), readyOn(snapshot));
        // Cleared last, so that the changes made by reaching this state do not count in the test.
        stateChanges = 0;
        snapshotChanges = 0;
    }

    /// Sends `command`, lets it succeed, and leaves the reading after it waiting.
    void skip(MediaCommand command)
    {
        // Works for playPause too, in spite of the name. A successful command makes the controller
        // ask for a reading of its own. A test answers that one with answerReading(), not with
        // read(), whose refresh would be turned away.
        controller->perform(command);
        client->answerCommand({});
        ASSERT_EQ(client->readings.size(), 1u);
    }
};

// MARK: - States

TEST_F(AppleMusicControllerTest, StartsFromTheSwitchAndWhetherThePlayerRuns)
{
    struct Row {
        bool enabled;
        bool running;
        Kind expected;
    };
    // With the switch off, a running player makes no difference. With it on, a running player
    // starts as unavailable, since nothing has been read yet, and no reading is asked for.
    for (const Row& row : {Row{false, true, Kind::notEnabled}, Row{false, false, Kind::notEnabled},
                           Row{true, true, Kind::unavailable}, Row{true, false, Kind::notRunning}}) {
        preferences.enabled = row.enabled;
        client->running = row.running;
        make();
        EXPECT_EQ(controller->state().kind, row.expected) << row.enabled << row.running;
        EXPECT_TRUE(client->readings.empty());
        EXPECT_EQ(stateChanges + snapshotChanges, 0);
    }
}

TEST_F(AppleMusicControllerTest, FailuresMapByTheirCode)
{
    struct Row {
        qint64 code;
        Kind expected;
    };
    // Two codes have a state of their own and the rest fall to unavailable. The row with 600 shows
    // that the sign counts: -600 means not running, 600 does not.
    for (const Row& row : {Row{-600, Kind::notRunning}, Row{-1743, Kind::permissionDenied},
                           Row{-1700, Kind::unavailable}, Row{-1712, Kind::unavailable}, Row{0, Kind::unavailable},
                           Row{600, Kind::unavailable}}) {
        make();
        // Starting from a shown track gives the last check its meaning: the failure must also take
        // the old snapshot away.
        play(track(QStringLiteral("Song")));
        read(failure(row.code));
        EXPECT_EQ(controller->state().kind, row.expected) << row.code;
        EXPECT_FALSE(controller->state().snapshot.has_value());
    }
}

TEST_F(AppleMusicControllerTest, ReadingsBecomeStates)
{
    using State = AppleMusicPlaybackState;
    // The player says it is playing but names nothing. A missing title outweighs the playing
    // state, so the result is noTrack.
    const AppleMusicSnapshot placeholders{State::playing, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt, {}, {}};
    struct Row {
        const char* name;
        AppleMusicSnapshot reading;
        AppleMusicPresentationState expected;
    };
    // The last row shows what is trimmed: title, artist and album lose their outer white space,
    // while the identifier keeps its spaces. Position 0 and a missing duration pass through
    // unchanged.
    const Row rows[] = {
        {"placeholders", placeholders, AppleMusicPresentationState::of(Kind::noTrack)},
        {"a title of spaces", track(QStringLiteral(" \t\n  ")), AppleMusicPresentationState::of(Kind::noTrack)},
        {"stopped with a title", track(QStringLiteral("Song"), QStringLiteral("t"), 1, State::stopped),
         AppleMusicPresentationState::of(Kind::noTrack)},
        {"an unknown player state", track(QStringLiteral("Song"), QStringLiteral("t"), 1, State::unknown),
         AppleMusicPresentationState::of(Kind::unavailable)},
        {"paused, padded", {State::paused, QStringLiteral("  Song\n"), QStringLiteral(" Artist "),
                            QStringLiteral("\tAlbum"), QStringLiteral(" id "), 0.0, std::nullopt, {}, {}},
         readyOn({State::paused, QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Album"),
                  QStringLiteral(" id "), 0.0, std::nullopt, {}, {}})},
    };
    for (const Row& row : rows) {
        make();
        read(row.reading);
        EXPECT_EQ(controller->state(), row.expected) << row.name;
        // Some rows have an identifier and so ask for artwork. Those fetches are discarded
        // unanswered, so that the next row's controller starts with an empty queue.
        client->artworkFetches.clear();
    }
}

TEST_F(AppleMusicControllerTest, APlayerThatIsNotRunningIsNotAsked)
{
    make();
    client->running = false;
    controller->refresh(true);
    EXPECT_EQ(controller->state().kind, Kind::notRunning);
    client->running = true;
    play(track(QStringLiteral("Song")));
    client->running = false;
    // Nobody told the controller that the player quit. It checks before sending, so the state
    // changes, no command goes out and no transition starts.
    controller->perform(MediaCommand::next);
    EXPECT_EQ(controller->state().kind, Kind::notRunning);
    EXPECT_TRUE(client->readings.empty());
    EXPECT_TRUE(client->commands.empty());
    EXPECT_FALSE(controller->isTrackTransitionRunning());
}

// MARK: - Callbacks

TEST_F(AppleMusicControllerTest, OnlyWhatTheNotchShowsCallsTheStateCallback)
{
    make();
    const AppleMusicSnapshot song = track(QStringLiteral("Song"), QStringLiteral("a"), 10);
    play(song);

    // Its counters start at zero because play() has just cleared them, so the same reading again
    // must leave both there.
    read(song);
    EXPECT_EQ(snapshotChanges, 0) << "an identical reading calls nothing";
    EXPECT_EQ(stateChanges, 0);

    AppleMusicSnapshot moved = song;
    moved.positionSeconds = 12;
    read(moved);
    EXPECT_EQ(snapshotChanges, 1) << "a new position is a new snapshot";
    EXPECT_EQ(stateChanges, 0) << "but not a new presentation";
    EXPECT_EQ(controller->state(), readyOn(moved));

    struct Row {
        const char* name;
        void (*change)(AppleMusicSnapshot&);
    };
    // Each row changes one field of the same snapshot, and the identifier stays "a". A title that
    // changes under the same identifier is still a new presentation.
    const Row rows[] = {
        {"title", [](AppleMusicSnapshot& s) { s.title = QStringLiteral("Other"); }},
        {"artist", [](AppleMusicSnapshot& s) { s.artist = QStringLiteral("Other"); }},
        {"album", [](AppleMusicSnapshot& s) { s.album = QStringLiteral("Other"); }},
        {"duration", [](AppleMusicSnapshot& s) { s.durationSeconds = 201; }},
        {"pause", [](AppleMusicSnapshot& s) { s.playbackState = AppleMusicPlaybackState::paused; }},
    };
    for (const Row& row : rows) {
        // Goes back to the unchanged snapshot and clears the counters, so each row is measured on
        // its own.
        play(moved);
        AppleMusicSnapshot changed = moved;
        row.change(changed);
        read(changed);
        EXPECT_EQ(snapshotChanges, 1) << row.name;
        EXPECT_EQ(stateChanges, 1) << row.name;
    }
}

// MARK: - Track transition

TEST_F(AppleMusicControllerTest, NextHoldsNoTrackBackAndAppliesItWhenTheTransitionEnds)
{
    // Short, because this test waits for the transition to run out by itself.
    make(50ms);
    play(track(QStringLiteral("Song")));
    skip(MediaCommand::next);
    EXPECT_TRUE(controller->isShowingRequestActivity());

    client->answerReading(track(QString(), std::nullopt, 0, AppleMusicPlaybackState::stopped));
    EXPECT_EQ(controller->state(), readyOn(track(QStringLiteral("Song")))) << "the old track stays";
    EXPECT_TRUE(controller->isShowingRequestActivity());
    // The reading has been answered, yet the indicator is still on. It also stands for a state
    // that is held back, so the two questions can have different answers.
    EXPECT_FALSE(controller->isRequestInFlight());
    EXPECT_EQ(stateChanges + snapshotChanges, 0);

    ASSERT_TRUE(waitUntil([&] { return controller->state().kind == Kind::noTrack; }, 2000));
    EXPECT_FALSE(controller->isShowingRequestActivity());
    EXPECT_FALSE(controller->isTrackTransitionRunning());
    // One change in all: the held noTrack counts when it is applied, not when it arrived.
    EXPECT_EQ(stateChanges, 1);
}

TEST_F(AppleMusicControllerTest, ANewTrackDuringTheTransitionReplacesTheOldOneAtOnce)
{
    // With the default of 60 seconds the timer does not end this transition, so what ends it below
    // is the new track.
    make();
    play(track(QStringLiteral("Song"), QStringLiteral("a")));
    skip(MediaCommand::previous);
    // Answers the reading that skip() left waiting. The failure would give unavailable, which
    // waits behind the old track just as noTrack does.
    client->answerReading(failure(-1712));
    EXPECT_EQ(controller->state().kind, Kind::ready) << "unavailable is held back too";

    read(track(QStringLiteral("Earlier"), QStringLiteral("b")));
    EXPECT_EQ(controller->state(), readyOn(track(QStringLiteral("Earlier"), QStringLiteral("b"))));
    EXPECT_FALSE(controller->isTrackTransitionRunning());
    EXPECT_FALSE(controller->isShowingRequestActivity());
    // Going straight from "Song" to "Earlier" is one change. The unavailable held in between was
    // replaced without being shown.
    EXPECT_EQ(stateChanges, 1);
}

TEST_F(AppleMusicControllerTest, TheOldTrackReadAfterASkipKeepsTheTransitionRunning)
{
    make();
    play(track(QStringLiteral("Song"), QStringLiteral("a"), 10));
    skip(MediaCommand::next);
    // Same identifier, position 11 instead of 10: the player has not moved on yet. The reading is
    // applied, but it does not count as the new track, so the transition goes on.
    client->answerReading(track(QStringLiteral("Song"), QStringLiteral("a"), 11));
    EXPECT_EQ(controller->state(), readyOn(track(QStringLiteral("Song"), QStringLiteral("a"), 11)));
    EXPECT_FALSE(controller->isShowingRequestActivity()) << "the request has ended";
    EXPECT_TRUE(controller->isTrackTransitionRunning());

    // An ordinary refresh this time, not the skip's own reading. While the transition runs, its
    // noTrack is held too, and that brings the indicator back.
    read(stopped());
    EXPECT_EQ(controller->state().kind, Kind::ready) << "a later poll's no-track is held back again";
    EXPECT_TRUE(controller->isShowingRequestActivity());

    // No request is in flight at this point. The held state alone is enough to turn the command
    // away.
    controller->perform(MediaCommand::playPause);
    EXPECT_TRUE(client->commands.empty()) << "no command while a state is held back";
}

TEST_F(AppleMusicControllerTest, OnlyASkipFromATrackStartsATransition)
{
    make();
    play(track(QStringLiteral("Song")));
    skip(MediaCommand::playPause);
    EXPECT_FALSE(controller->isTrackTransitionRunning());
    // Without a transition the same stopped reading takes effect at once, which also sets up the
    // second half: a skip with no track shown.
    client->answerReading(stopped());
    EXPECT_EQ(controller->state().kind, Kind::noTrack);

    skip(MediaCommand::next);
    EXPECT_FALSE(controller->isTrackTransitionRunning()) << "no track to hold on to";
    client->answerReading(stopped());
    EXPECT_FALSE(controller->isShowingRequestActivity());
}

TEST_F(AppleMusicControllerTest, AFailedSkipEndsTheTransitionAndShowsItsState)
{
    struct Row {
        qint64 code;
        Kind expected;
    };
    // A failed command shows its state at once, even unavailable, whereas a failed reading after a
    // successful skip is held back. The codes map as they do for readings.
    for (const Row& row : {Row{0, Kind::unavailable}, Row{-1743, Kind::permissionDenied}, Row{-600, Kind::notRunning}}) {
        make();
        play(track(QStringLiteral("Song")));
        controller->perform(MediaCommand::next);
        client->answerCommand(tl::make_unexpected(AppleMusicAutomationFailure{row.code, QStringLiteral("no")}));
        EXPECT_EQ(controller->state().kind, row.expected) << row.code;
        EXPECT_FALSE(controller->isTrackTransitionRunning());
        EXPECT_FALSE(controller->isShowingRequestActivity());
        EXPECT_FALSE(controller->isRequestInFlight());
        EXPECT_TRUE(client->readings.empty()) << "no reading after a failed command";
    }
}

TEST_F(AppleMusicControllerTest, ThePlayerQuittingEndsTheTransition)
{
    make();
    play(track(QStringLiteral("Song")));
    // Leaves the skip's reading unanswered, so the player quits with both a transition and a
    // request open.
    skip(MediaCommand::next);
    controller->handleMusicTerminated();
    EXPECT_EQ(controller->state().kind, Kind::notRunning);
    EXPECT_FALSE(controller->isTrackTransitionRunning());
    EXPECT_FALSE(controller->isShowingRequestActivity());

    // The request was already out when the player quit, so its answer can still arrive. Applying
    // it would show a track of a player that is gone.
    client->answerReading(track(QStringLiteral("Late")));
    EXPECT_EQ(controller->state().kind, Kind::notRunning) << "the late answer is dropped";
}

// MARK: - One request at a time

TEST_F(AppleMusicControllerTest, RequestsInFlightTurnAwayRefreshesAndCommands)
{
    make();
    play(track(QStringLiteral("Song")));

    controller->refresh(true);
    EXPECT_TRUE(controller->isShowingRequestActivity()) << "a user's refresh shows the indicator";
    // Turned away, not queued: with one reading out, neither this refresh nor the command after it
    // reaches the client, then or later.
    controller->refresh(true);
    controller->perform(MediaCommand::next);
    EXPECT_EQ(client->readings.size(), 1u);
    EXPECT_TRUE(client->commands.empty());
    client->answerReading(track(QStringLiteral("Song")));
    EXPECT_FALSE(controller->isShowingRequestActivity());

    controller->perform(MediaCommand::playPause);
    controller->refresh(false);
    controller->perform(MediaCommand::next);
    EXPECT_EQ(client->commands.size(), 1u);
    EXPECT_TRUE(client->readings.empty());
    // The answer ends the command but not the request, because the follow-up reading goes out
    // within this call. The refresh below therefore finds the controller still busy.
    client->answerCommand({});
    controller->refresh(false);
    EXPECT_EQ(client->readings.size(), 1u) << "the command's own reading is still the request";
    client->answerReading(track(QStringLiteral("Song")));
    EXPECT_FALSE(controller->isRequestInFlight());

    // This reading is in flight like a user's, and differs in leaving the indicator off. It stays
    // unanswered.
    controller->refresh(false);
    EXPECT_FALSE(controller->isShowingRequestActivity()) << "a background refresh shows nothing";
}

TEST_F(AppleMusicControllerTest, DisablingDuringARefreshDropsTheLateAnswer)
{
    make();
    controller->refresh(true);
    // Does three things at once: stores the switch as off, forgets the request in flight and
    // clears the indicator. The client still holds the completion, which is answered below.
    controller->disable();
    EXPECT_EQ(controller->state().kind, Kind::notEnabled);
    EXPECT_FALSE(preferences.enabled);
    EXPECT_FALSE(controller->isRequestInFlight());
    EXPECT_FALSE(controller->isShowingRequestActivity());
    // Taken after disable(), whose own change may count. From here on the total must stand still.
    const int before = stateChanges + snapshotChanges;

    client->answerReading(track(QStringLiteral("Late")));
    EXPECT_EQ(controller->state().kind, Kind::notEnabled);
    EXPECT_EQ(stateChanges + snapshotChanges, before);
    // The late track has an identifier, so had it been accepted it would have asked for artwork.
    EXPECT_TRUE(client->artworkFetches.empty());

    controller->refresh(true);
    controller->perform(MediaCommand::next);
    EXPECT_TRUE(client->readings.empty()) << "nothing is asked while disabled";
    EXPECT_TRUE(client->commands.empty());
}

// MARK: - Artwork

TEST_F(AppleMusicControllerTest, ArtworkFollowsThePersistentIdentifier)
{
    make();
    const QByteArray first("first artwork");
    read(track(QStringLiteral("Song"), QStringLiteral("a")));
    ASSERT_EQ(client->artworkFetches.size(), 1u);
    // The reading itself has already been counted, so the difference below belongs to the artwork
    // alone. Artwork that arrives calls the snapshot callback although no field of the reading
    // changed.
    const int before = snapshotChanges;
    client->answerArtwork(first);
    EXPECT_EQ(controller->artworkData(), first);
    EXPECT_EQ(snapshotChanges, before + 1);

    read(track(QStringLiteral("Song"), QStringLiteral("a"), 30));
    EXPECT_TRUE(client->artworkFetches.empty()) << "the same track is not fetched again";

    // A newer track's fetch wins over an older one still on its way.
    read(track(QStringLiteral("Second"), QStringLiteral("b")));
    // The old artwork goes as soon as the new track is read, before its own arrives, so it does
    // not stand beside the wrong title.
    EXPECT_EQ(controller->artworkData(), std::nullopt);
    read(track(QStringLiteral("Third"), QStringLiteral("c")));
    ASSERT_EQ(client->artworkFetches.size(), 2u);
    // Answers come oldest first, so this one belongs to track "b" while "c" is current. It is
    // ignored, and the next answer, for "c", is kept.
    client->answerArtwork(QByteArray("second artwork"));
    EXPECT_EQ(controller->artworkData(), std::nullopt);
    client->answerArtwork(QByteArray("third artwork"));
    EXPECT_EQ(controller->artworkData(), QByteArray("third artwork"));

    // A failure leaves none and is not retried for the same track.
    read(track(QStringLiteral("Fourth"), QStringLiteral("d")));
    const int beforeFailure = snapshotChanges;
    client->answerArtwork(tl::make_unexpected(AppleMusicAutomationFailure{0, QStringLiteral("no")}));
    EXPECT_EQ(controller->artworkData(), std::nullopt);
    // A failed fetch calls the callback too, just as a successful one does.
    EXPECT_EQ(snapshotChanges, beforeFailure + 1);
    read(track(QStringLiteral("Fourth"), QStringLiteral("d"), 40));
    EXPECT_TRUE(client->artworkFetches.empty());

    // No identifier: the artwork is cleared and nothing is fetched.
    read(track(QStringLiteral("Fifth"), std::nullopt));
    EXPECT_TRUE(client->artworkFetches.empty());
    EXPECT_EQ(controller->artworkTrackID(), std::nullopt);

    // A title of spaces is no track, but the artwork still follows its identifier.
    read(track(QStringLiteral("   "), QStringLiteral("e")));
    EXPECT_EQ(controller->state().kind, Kind::noTrack);
    EXPECT_EQ(client->artworkFetches.size(), 1u);
    EXPECT_EQ(controller->artworkTrackID(), appleMusicArtworkID(track(QStringLiteral("   "), QStringLiteral("e"))));

    // The fetch for "e" is still waiting here, so its answer comes after the switch went off.
    controller->disable();
    client->answerArtwork(QByteArray("late"));
    EXPECT_EQ(controller->artworkData(), std::nullopt) << "disabling drops the artwork on its way";
}

/// A reading of track "/0" from `player`, with the artwork at `url` or none.
AppleMusicSnapshot onPlayer(const QString& player, const QString& title, std::optional<QString> url)
{
    AppleMusicSnapshot snapshot = track(title, QStringLiteral("/0"));
    snapshot.player = player;
    snapshot.artworkURL = std::move(url);
    return snapshot;
}

// The identifier alone is not enough here, since each step reuses "/0". Player and address must
// count as well, and the media snapshot's trackID must change with them, because it serves as the
// artwork key.
TEST_F(AppleMusicControllerTest, ArtworkFollowsThePlayerAndTheAddressAsWellAsTheTrack)
{
    make();
    const QString mpv = QStringLiteral("org.mpris.MediaPlayer2.mpv");
    const QString other = QStringLiteral("org.mpris.MediaPlayer2.other");
    const QString orange = QStringLiteral("file:///music/one/cover.jpg");
    const QString green = QStringLiteral("file:///music/two/cover.jpg");
    const QString found = QStringLiteral("file:///music/three/folder.jpg");
    struct Step {
        const char* name;
        AppleMusicSnapshot reading;
    };
    // Every reading names track "/0", as mpv does for each file it plays.
    const Step steps[] = {
        {"the first file", onPlayer(mpv, QStringLiteral("One"), orange)},
        {"another file after a restart", onPlayer(mpv, QStringLiteral("Two"), green)},
        {"a file without a cover", onPlayer(mpv, QStringLiteral("Three"), std::nullopt)},
        {"the same file's cover, published late", onPlayer(mpv, QStringLiteral("Three"), found)},
        {"another player on the same identifier and address", onPlayer(other, QStringLiteral("Three"), found)},
    };
    // Collects each step's key. An insert reports false for a key already present, so this
    // compares a step with all the earlier ones, not just the last.
    std::set<std::string> keys;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        read(step.reading);
        ASSERT_EQ(client->artworkFetches.size(), 1u) << "the artwork is read again";
        EXPECT_EQ(client->artworkTracks.back(), step.reading) << "the artwork of this very reading";
        EXPECT_EQ(controller->artworkData(), std::nullopt) << "the last artwork does not stand for this one";
        // The step's name serves as its artwork bytes, so a picture left over from another step
        // would not match. It also empties the queue for the next step's count.
        client->answerArtwork(QByteArray(step.name));
        EXPECT_EQ(controller->artworkData(), QByteArray(step.name));

        const auto media = controller->state().mediaSnapshot({});
        // Both optionals are checked before they are dereferenced below.
        ASSERT_TRUE(media && media->trackID);
        EXPECT_EQ(*media->trackID, controller->artworkTrackID()->toStdString())
            << "the media snapshot names the artwork the controller holds";
        EXPECT_TRUE(keys.insert(*media->trackID).second) << "a new artwork key";
    }

    // The same reading again, its position moved on: nothing is read again.
    AppleMusicSnapshot later = steps[4].reading;
    later.positionSeconds = 99;
    read(later);
    EXPECT_TRUE(client->artworkFetches.empty());
}

TEST_F(AppleMusicControllerTest, CommandsGoToThePlayerWhoseTrackIsShown)
{
    make();
    play(onPlayer(QStringLiteral("org.mpris.MediaPlayer2.mpv"), QStringLiteral("Song"), std::nullopt));
    controller->perform(MediaCommand::playPause);
    ASSERT_EQ(client->commandPlayers.size(), 1u);
    EXPECT_EQ(client->commandPlayers.back(), QStringLiteral("org.mpris.MediaPlayer2.mpv"));
    // The command is answered first, which asks for the reading that the next line answers with
    // stopped. That leaves no track shown for the second command.
    client->answerCommand({});
    client->answerReading(stopped());

    // With no track shown, the client's own choice.
    controller->perform(MediaCommand::playPause);
    ASSERT_EQ(client->commandPlayers.size(), 2u);
    EXPECT_EQ(client->commandPlayers.back(), QString());
}

TEST_F(AppleMusicControllerTest, PresentationEqualityLeavesThePositionOut)
{
    const auto a = readyOn(track(QStringLiteral("Song"), QStringLiteral("a"), 1));
    const auto b = readyOn(track(QStringLiteral("Song"), QStringLiteral("a"), 2));
    // The positions 1 and 2 make the states unequal, but the notch would show the same thing. A
    // different identifier does count, even when title, artist and album agree.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.isPresentationEqual(b));
    EXPECT_FALSE(a.isPresentationEqual(readyOn(track(QStringLiteral("Song"), QStringLiteral("b"), 1))));
    EXPECT_FALSE(a.isPresentationEqual(AppleMusicPresentationState::of(Kind::noTrack)));
    EXPECT_TRUE(AppleMusicPresentationState::of(Kind::noTrack)
                    .isPresentationEqual(AppleMusicPresentationState::of(Kind::noTrack)));

    const auto media = a.mediaSnapshot(std::chrono::system_clock::time_point(1s));
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->sessionID, "appleMusic");
    // The media snapshot carries the artwork identifier, not the bare "a", so the loader's key
    // follows whatever the artwork depends on.
    EXPECT_EQ(media->trackID, appleMusicArtworkID(track(QStringLiteral("Song"), QStringLiteral("a")))->toStdString());
    EXPECT_EQ(media->playbackState, MediaPlaybackState::playing);
    EXPECT_EQ(media->capabilities.size(), 3u);
    // A state without a track gives no media snapshot at all, not an empty one.
    EXPECT_FALSE(AppleMusicPresentationState::of(Kind::noTrack).mediaSnapshot({}).has_value());
}

}  // namespace
