// Apple Music end to end on Linux: the application controller with the real
// Apple Music controller and MPRIS client, against a test player on a
// private session bus. The polling interval is shortened; the rules of when
// it polls are the real ones.

#include "App/AppController.hpp"
#include "Media/MprisMusicClient.hpp"

#include "ControllerFixture.hpp"
#include "MprisTestPlayer.hpp"
#include "PrivateSessionBus.hpp"

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;
using test::MprisTestPlayer;
using test::spin;
using test::waitUntil;

namespace {

using Kind = AppleMusicPresentationState::Kind;

// Tests start with the player running and its first snapshot already read. Members are destroyed
// in reverse order of declaration, so the bus, declared first, outlasts the player and the
// controller declared after it.
class AppleMusicOverMprisTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    test::PrivateSessionBus bus;
    // A placeholder until SetUp knows the bus is running. It is kept as a member because the
    // quitting test starts the player a second time on the same connection.
    QDBusConnection playerConnection{QString()};
    MprisTestPlayer player;
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;

    ~AppleMusicOverMprisTest() override
    {
        // Everything that talks to the bus goes before it.
        controller.reset();
        // This pointer belongs to the base fixture, whose members outlive those of this class, the
        // bus included. Without the reset here the client would still hold its connection when the
        // bus goes down.
        appleMusicClient.reset();
    }

    // The order counts: the track is set before the player starts, and the client and the setting
    // are in place before the controller is made, so the first reading finds everything ready.
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running. The controller is then still
        // null, and resetting a null pointer in the destructor is harmless.
        if (!bus.isRunning()) {
            GTEST_SKIP() << "no private D-Bus session: " << bus.errorString().toStdString();
        }
        // MPRIS gives lengths in microseconds, so 180'000'000 is the 180.0 seconds the first test
        // expects.
        player.setMetadata(MprisTestPlayer::track(QStringLiteral("Song"), {QStringLiteral("Artist")},
                                                  QStringLiteral("Album"), QStringLiteral("/org/lirva/track/1"),
                                                  180'000'000),
                           false);
        playerConnection = bus.connect(QStringLiteral("player"));
        ASSERT_TRUE(player.start(playerConnection)) << player.errorString().toStdString();

        appleMusicClient = std::make_shared<MprisMusicClient>(bus.connect(QStringLiteral("lirva")), 2s);
        defaults->set("appleMusicEnabled", true);
        // The third value is the polling interval in seconds: 0.05 is 50 ms, so a silence of 250
        // ms spans about five polls that did not happen.
        controller = makeController({0.12, 0.4, 0.05, 1.2});
        controller->configure(store->mainContext());
        controller->start();
        // The first test dereferences the snapshot without checking it, which is sound because a
        // timeout here is fatal and keeps the body from running.
        ASSERT_TRUE(waitUntil([&] { return controller->appleMusic().state().hasSnapshot(); }));
    }

    AppleMusicController& appleMusic() { return controller->appleMusic(); }

    /// Waits until no request runs, then holds the count of readings still for `ms`.
    bool readsNothingFor(int ms)
    {
        // A request already on its way could raise the count after it was noted and look like a
        // new poll. If requests never settle the result is false too, so false does not always
        // mean that a reading was seen.
        if (!waitUntil([&] { return !appleMusic().isRequestInFlight(); })) {
            return false;
        }
        const int before = player.readings();
        spin(ms);
        return player.readings() == before;
    }

    // Sends a command once the controller is idle. A failed assertion here leaves this helper but
    // not the calling test, which goes on to its next line.
    void perform(MediaCommand command)
    {
        ASSERT_TRUE(waitUntil([&] {
            return !appleMusic().isRequestInFlight() && !appleMusic().isShowingRequestActivity();
        }));
        appleMusic().perform(command);
        // Checked with no wait after the call, so the request must begin inside perform() itself
        // and cannot be a later poll.
        ASSERT_TRUE(appleMusic().isRequestInFlight());
    }
};

TEST_F(AppleMusicOverMprisTest, ThePlayerIsFoundAndPolledOnlyWhileItIsObserved)
{
    // A reference into the controller's state, so it is used up before the first wait lets a new
    // reading replace the snapshot.
    const AppleMusicSnapshot& snapshot = *appleMusic().state().snapshot;
    EXPECT_EQ(snapshot.title, QStringLiteral("Song"));
    EXPECT_EQ(snapshot.persistentID, QStringLiteral("/org/lirva/track/1"));
    EXPECT_EQ(snapshot.durationSeconds, 180.0);
    ASSERT_TRUE(controller->media().active().has_value());
    EXPECT_EQ(controller->media().active()->title, "Song");

    // Every interval while the rules hold.
    int before = player.readings();
    // One more reading could be a request that was already running; three more need the timer to
    // go on firing.
    ASSERT_TRUE(waitUntil([&] { return player.readings() >= before + 3; }));
    EXPECT_TRUE(controller->isAppleMusicPolling());

    // A focus session stops it; the media tab brings it back at once.
    controller->startFocus(now);
    EXPECT_FALSE(controller->isAppleMusicPolling());
    EXPECT_TRUE(readsNothingFor(250));
    before = player.readings();
    // The focus session is still running here and ends only after the readings are seen, so it is
    // the tab that brings polling back.
    controller->selectExpandedTab(ExpandedNotchTab::media, false);
    ASSERT_TRUE(waitUntil([&] { return player.readings() >= before + 3; }));
    controller->endFocus();

    // An open capture stops it; closing it reads at once.
    controller->showQuickCapture();
    EXPECT_FALSE(controller->isAppleMusicPolling());
    EXPECT_TRUE(readsNothingFor(250));
    // The count is taken after the silence was confirmed, so a single reading above it must come
    // from closing the capture.
    before = player.readings();
    controller->cancelQuickCapture();
    ASSERT_TRUE(waitUntil([&] { return player.readings() > before; }));
    ASSERT_TRUE(waitUntil([&] { return controller->isAppleMusicPolling(); }));

    // A player that cannot be read now goes on being read: it may answer later.
    player.setAnswer(MprisTestPlayer::Answer::accessDenied);
    ASSERT_TRUE(waitUntil([&] { return appleMusic().state().kind == Kind::permissionDenied; }));
    before = player.readings();
    // The first of the two may have been on its way when the state changed; the second shows that
    // polling goes on despite the refusal.
    ASSERT_TRUE(waitUntil([&] { return player.readings() >= before + 2; }));
    EXPECT_TRUE(controller->isAppleMusicPolling());

    // Switched off, nothing is read.
    player.setAnswer(MprisTestPlayer::Answer::normally);
    // No call asks for this recovery: the polling that went on through the refusal finds the
    // player answering again. It also means that a shown player is there to be cleared when the
    // setting goes off.
    ASSERT_TRUE(waitUntil([&] { return appleMusic().state().hasSnapshot(); }));
    controller->setAppleMusicEnabled(false);
    // Read without a wait, so switching off must change the state within the call.
    EXPECT_EQ(appleMusic().state().kind, Kind::notEnabled);
    EXPECT_FALSE(controller->isAppleMusicPolling());
    EXPECT_TRUE(readsNothingFor(250));
}

TEST_F(AppleMusicOverMprisTest, ThePlayerReceivesTheThreeCommands)
{
    // perform() waits for the controller to settle before each command, so the three go out one
    // after another and the list below can be compared in exact order.
    perform(MediaCommand::previous);
    EXPECT_TRUE(appleMusic().isTrackTransitionRunning());
    perform(MediaCommand::playPause);
    perform(MediaCommand::next);
    // The commands reach the player over the bus, after perform() has returned, hence the wait
    // before the comparison.
    ASSERT_TRUE(waitUntil([&] { return player.commands().size() == 3; }));
    EXPECT_EQ(player.commands(),
              (QStringList{QStringLiteral("Previous"), QStringLiteral("PlayPause"), QStringLiteral("Next")}));

    // The reading after the command shows the player's new track.
    player.setMetadata(MprisTestPlayer::track(QStringLiteral("Next Song"), {}, {}, QStringLiteral("/t/2"), 1));
    // value_or keeps the check valid while there is no snapshot: an empty one has no matching
    // title, so the wait goes on.
    ASSERT_TRUE(waitUntil([&] { return appleMusic().state().snapshot.value_or(AppleMusicSnapshot{}).title
                                       == QStringLiteral("Next Song"); }));
    EXPECT_FALSE(appleMusic().isTrackTransitionRunning()) << "a new track ends the transition";
}

TEST_F(AppleMusicOverMprisTest, ThePlayerQuittingGivesNotRunningUntilItComesBack)
{
    // The player leaves the bus while its connection stays open, ready for the restart below.
    player.stop();
    ASSERT_TRUE(waitUntil([&] { return appleMusic().state().kind == Kind::notRunning; }));
    EXPECT_FALSE(controller->isAppleMusicPolling());
    EXPECT_FALSE(controller->media().active().has_value());
    EXPECT_TRUE(readsNothingFor(250));

    // Polling is off at this point, so the return has to be noticed by the player's arrival on the
    // bus and not by a timed reading.
    ASSERT_TRUE(player.start(playerConnection)) << player.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return appleMusic().state().hasSnapshot(); }));
    ASSERT_TRUE(waitUntil([&] { return controller->isAppleMusicPolling(); }));
}

// MARK: - Players that misbehave

/// The application with no player at first; each test starts its own.
class MisbehavingPlayerTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    /// Long enough that a player shown within one poll was shown by its launch, not by luck.
    static constexpr int pollMilliseconds = 4000;
    test::PrivateSessionBus bus;
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;
    // The same object as appleMusicClient, kept under its concrete type so that tests can look at
    // players(). As a second owner it must be reset too before the client can go.
    std::shared_ptr<MprisMusicClient> client;

    ~MisbehavingPlayerTest() override
    {
        controller.reset();
        appleMusicClient.reset();
        client.reset();
    }

    /// The player as the client's list of players has it; none while it is not listed.
    std::optional<MprisPlayerEntry> entry(const MprisTestPlayer& player) const
    {
        // Matches on the bus name and returns a copy, so a result stays usable after the list
        // changes. The client must exist, so startApplication() has to come first.
        for (const MprisPlayerEntry& candidate : client->players().players()) {
            if (candidate.busName == player.busName()) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    void SetUp() override
    {
        if (!bus.isRunning()) {
            GTEST_SKIP() << "no private D-Bus session: " << bus.errorString().toStdString();
        }
    }

    // May run several times in one test, provided the controller and both client pointers were
    // reset in between. It does not wait for a reading, since the player present may never give
    // one.
    void startApplication()
    {
        // Requests wait longer than a poll: an unanswered one is still on its way at the next.
        client = std::make_shared<MprisMusicClient>(bus.connect(QStringLiteral("lirva")), 2s);
        appleMusicClient = client;
        defaults->set("appleMusicEnabled", true);
        controller = makeController({0.12, 0.4, pollMilliseconds / 1000.0, 1.2});
        controller->configure(store->mainContext());
        controller->start();
    }
};

// For each kind of bad player, the application first meets it alone; then a good player starts and
// has to be shown before the next timed poll could explain it.
TEST_F(MisbehavingPlayerTest, APlayerThatAnswersShowsWithinOnePollOfAnotherThatDoesNot)
{
    struct Row {
        const char* name;
        MprisTestPlayer::Answer answer;
        QString status;
    };
    // Gives each round its own connection names, bad-1 to bad-3 and mpv-1 to mpv-3, because Qt
    // looks connections up by name.
    int run = 0;
    for (const Row& row : {Row{"never answers", MprisTestPlayer::Answer::never, QStringLiteral("Playing")},
                           Row{"answers with errors", MprisTestPlayer::Answer::failure, QStringLiteral("Playing")},
                           Row{"an unknown status", MprisTestPlayer::Answer::normally, QStringLiteral("Buffering")}}) {
        ++run;
        MprisTestPlayer bad(QStringLiteral("bad"));
        bad.setAnswer(row.answer);
        bad.setPlaybackStatus(row.status, false);
        bad.setMetadata(MprisTestPlayer::track(QStringLiteral("Bad"), {}, {}, QStringLiteral("/t/bad"), 1), false);
        ASSERT_TRUE(bad.start(bus.connect(QStringLiteral("bad-%1").arg(run)))) << bad.errorString().toStdString();
        startApplication();
        // The good player starts only after the bad one was asked, so the application is already
        // occupied with it.
        ASSERT_TRUE(waitUntil([&] { return bad.readings() > 0; })) << row.name;
        EXPECT_FALSE(controller->appleMusic().state().hasSnapshot()) << row.name;

        MprisTestPlayer mpv(QStringLiteral("mpv"));
        mpv.setIdentity(QStringLiteral("mpv"));
        mpv.setMetadata(MprisTestPlayer::track(QStringLiteral("Good"), {QStringLiteral("Artist")}, {},
                                               QStringLiteral("/t/good"), 1),
                        false);
        ASSERT_TRUE(mpv.start(bus.connect(QStringLiteral("mpv-%1").arg(run)))) << mpv.errorString().toStdString();
        // The limit is the polling interval itself, 4000 ms, so a player found merely by waiting
        // for later polls would come too late.
        ASSERT_TRUE(waitUntil([&] { return controller->media().active() && controller->media().active()->title == "Good"; },
                              pollMilliseconds))
            << row.name << ": not within one poll";
        EXPECT_EQ(controller->mediaSourceName(), QStringLiteral("mpv")) << row.name;
        EXPECT_TRUE(controller->isAppleMusicPolling()) << row.name;

        // Same order as in the destructor. The application goes before this round's players leave
        // scope, and the next round starts with a fresh client that remembers nothing of this one.
        controller.reset();
        appleMusicClient.reset();
        client.reset();
    }
}

TEST_F(MisbehavingPlayerTest, APlayerThatAnnouncesButNeverAnswersLeavesTheShownPlayersButtonsWorking)
{
    // Bounds only how long a failure takes: a wait ends as soon as its condition holds, so slow
    // machines get time at no cost to fast ones.
    constexpr int generousMs = 30'000;
    MprisTestPlayer mpv(QStringLiteral("mpv"));
    mpv.setMetadata(MprisTestPlayer::track(QStringLiteral("Good"), {}, {}, QStringLiteral("/t/good"), 1), false);
    ASSERT_TRUE(mpv.start(bus.connect(QStringLiteral("mpv")))) << mpv.errorString().toStdString();
    startApplication();
    AppleMusicController& appleMusic = controller->appleMusic();
    const auto showsGood = [&] {
        return appleMusic.state().snapshot && appleMusic.state().snapshot->title == QStringLiteral("Good");
    };
    ASSERT_TRUE(waitUntil(showsGood, generousMs));

    // A player that signals, but answers no call at all, comes and keeps
    // announcing that it plays.
    MprisTestPlayer hung(QStringLiteral("hung"));
    hung.setAnswer(MprisTestPlayer::Answer::never);
    hung.setMetadata(MprisTestPlayer::track(QStringLiteral("Hung"), {}, {}, QStringLiteral("/t/hung"), 1), false);
    ASSERT_TRUE(hung.start(bus.connect(QStringLiteral("hung")))) << hung.errorString().toStdString();
    // The player gets listed although it answers nothing. The loop below dereferences its entry,
    // so it must be there first.
    ASSERT_TRUE(waitUntil([&] { return entry(hung).has_value(); }, generousMs));

    for (int press = 1; press <= 8; ++press) {
        SCOPED_TRACE(press);
        // The order number rises when an announcement is handled. Waiting for it to pass this
        // value proves that this round's signal arrived before the selection is checked.
        const quint64 before = entry(hung)->changeOrder;
        hung.setPlaybackStatus(QStringLiteral("Playing"));
        ASSERT_TRUE(waitUntil([&] { return entry(hung) && entry(hung)->changeOrder > before; }, generousMs));
        // The silent player has the most recent change at this point, so picking by recency alone
        // would select it.
        EXPECT_EQ(client->players().selectedPlayer(), mpv.busName()) << "a player that never answered is not read";

        ASSERT_TRUE(waitUntil([&] { return !appleMusic.isRequestInFlight() && !appleMusic.isShowingRequestActivity(); },
                              generousMs));
        ASSERT_TRUE(showsGood());
        appleMusic.perform(MediaCommand::playPause);
        // The count runs over all rounds: after the third press the player must have exactly three
        // commands, so one lost press stops the loop.
        ASSERT_TRUE(waitUntil([&] { return mpv.commands().size() == press; }, generousMs))
            << "the shown player's button did nothing";
    }
    EXPECT_TRUE(hung.commands().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !appleMusic.isRequestInFlight(); }, generousMs));
    EXPECT_TRUE(showsGood());
}

}  // namespace
