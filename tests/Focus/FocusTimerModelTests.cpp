/*
 * Checks the focus timer twice over: alone, as states driven by times the test hands in, and
 * attached to a session store over a real file. Time moves only when a test passes a later date to
 * a call or moves its clock, so hours go by without waiting. The persistence tests drop the timer,
 * the sessions and the store, open the same file again and look at what the new timer restored.
 * The last groups cover deletions that fail, which must leave the record in place, and older
 * records, which must still convert to a usable selection.
 */
#include "Focus/FocusSessionStore.hpp"
#include "Focus/FocusTimerModel.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "SmallDisk.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// A fixed moment in UTC, from which the other times are counted.
const QDateTime noon = QDateTime::fromString(QStringLiteral("2026-12-16T12:00:00.000Z"), Qt::ISODateWithMs);

// Takes fractions of a second down to the millisecond: 1499.8 becomes 1,499,800 ms after noon.
QDateTime at(double secondsAfterNoon)
{
    return noon.addMSecs(static_cast<qint64>(secondsAfterNoon * 1000));
}

TEST(FocusTimerModelTest, CustomMinutesAreReadStrictly)
{
    // Space around the number and one leading plus are accepted. Space inside it, decimals, zero,
    // negative numbers and digits outside ASCII are not, nor is a number too large for 64 bits.
    // There is no upper limit of a day here: 99999 passes.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {" +15 ", 15}, {"\n45\t", 45}, {"99999", 99999}, {"-5", std::nullopt},  {"0", std::nullopt},
        {"abc", std::nullopt}, {"1 5", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt},
        {"1.5", std::nullopt}, {"\u0661\u0662", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseCustomMinutes(QString::fromUtf8(text)), expected) << text;
    }
}

TEST(FocusTimerModelTest, TheStepperCountsFromThirtyAndStaysInRange)
{
    // Text that cannot be read counts as 30, so "abc" plus 5 gives 35 and empty text minus 5 gives
    // 25. The result is then held between 1 and 1440: 3 minus 5 would be -2 and becomes 1.
    const std::tuple<const char*, qint64, const char*> cases[] = {
        {"abc", 5, "35"}, {"3", -5, "1"}, {"99999", 5, "1440"}, {"1440", 5, "1440"}, {"", -5, "25"},
    };
    for (const auto& [text, delta, expected] : cases) {
        FocusTimerModel timer;
        timer.setCustomMinutes(QString::fromUtf8(text));
        timer.adjustCustomMinutes(delta);
        EXPECT_EQ(timer.customMinutes(), QString::fromUtf8(expected)) << text;
        EXPECT_TRUE(timer.selection().isCustom);
        EXPECT_EQ(timer.remainingSeconds(), QString::fromUtf8(expected).toLongLong() * 60);
    }
}

TEST(FocusTimerModelTest, ConfigureSelectsAPresetOrClampedCustomMinutes)
{
    FocusTimerModel timer;
    // Zero is not among the presets, so it becomes a custom length and is raised to 1 minute. In
    // the same way 5000 is lowered to 1440.
    timer.configure(0, {25, 50, 90});
    EXPECT_EQ(timer.customMinutes(), QStringLiteral("1"));
    EXPECT_TRUE(timer.selection().isCustom);
    timer.configure(5000, {25, 50, 90});
    EXPECT_EQ(timer.customMinutes(), QStringLiteral("1440"));
    EXPECT_EQ(timer.remainingSeconds(), 1440 * 60);
    // Choosing a preset leaves the custom text alone, so the 1440 from before is still there.
    timer.configure(50, {25, 50, 90});
    EXPECT_EQ(timer.selection(), FocusDurationSelection::preset(50));
    EXPECT_EQ(timer.customMinutes(), QStringLiteral("1440"));

    // Dropping the selected preset keeps its minutes as custom text.
    timer.setPresetMinutes({25, 45, 90});
    // The length the user had chosen is kept although its preset is gone: 50 minutes are still
    // 3000 seconds.
    EXPECT_TRUE(timer.selection().isCustom);
    EXPECT_EQ(timer.customMinutes(), QStringLiteral("50"));
    EXPECT_EQ(timer.remainingSeconds(), 3000);

    // A preset that is not in the list changes nothing.
    timer.selectPreset(50);
    EXPECT_TRUE(timer.selection().isCustom);
}

TEST(FocusTimerModelTest, RemainingTimeFollowsTheWallClock)
{
    FocusTimerModel timer;
    // Without any configuration the timer is set to 25 minutes, or 1500 seconds.
    timer.start(noon);
    EXPECT_EQ(timer.state(), TimerState::running);
    EXPECT_EQ(timer.remainingSeconds(), 1500);
    EXPECT_EQ(timer.endDate(), at(1500));

    // Parts of a second round up: with 0.2 seconds left the display says 1, so 0 appears only when
    // the session is really over.
    timer.tick(at(1499.8));
    EXPECT_EQ(timer.remainingSeconds(), 1);
    EXPECT_EQ(timer.state(), TimerState::running);

    // A missed tick does not drift: the next one reads the clock.
    timer.tick(at(1500));
    EXPECT_EQ(timer.state(), TimerState::completed);
    EXPECT_EQ(timer.remainingSeconds(), 0);
    EXPECT_FALSE(timer.endDate().has_value());
    // The completion date is the time of the tick that noticed the end, which here is also the
    // planned end.
    EXPECT_EQ(timer.completionDate(), at(1500));
}

TEST(FocusTimerModelTest, PauseKeepsTheWholeSecondsLeft)
{
    FocusTimerModel timer;
    timer.start(noon);
    // 10.4 seconds are left and round up to 11. That whole number is what the pause keeps, so
    // resuming at 2000 puts the end at 2011, however long the pause was.
    timer.pause(at(1500 - 10.4));
    EXPECT_EQ(timer.state(), TimerState::paused);
    EXPECT_EQ(timer.remainingSeconds(), 11);
    EXPECT_FALSE(timer.endDate().has_value());
    timer.resume(at(2000));
    EXPECT_EQ(timer.endDate(), at(2011));
    EXPECT_EQ(timer.state(), TimerState::running);
}

TEST(FocusTimerModelTest, AddedTimeMovesTheEndOnlyWhileRunning)
{
    FocusTimerModel timer;
    // Nothing has started, so the extra time is ignored and 1500 seconds remain.
    timer.addTime(300, noon);
    EXPECT_EQ(timer.remainingSeconds(), 1500);

    timer.start(noon);
    // The end moves from 1500 to 1800, which leaves 1700 at second 100. The session's own length
    // grows by the same 300.
    timer.addTime(300, at(100));
    EXPECT_EQ(timer.endDate(), at(1800));
    EXPECT_EQ(timer.remainingSeconds(), 1700);
    EXPECT_EQ(timer.sessionDurationSeconds(), 1800);

    // 1600 seconds are left at second 200. A paused timer has no end date to move, so the 300 go
    // to the remaining time, giving 1900, and to the length, giving 2100.
    timer.pause(at(200));
    timer.addTime(300, at(300));
    EXPECT_EQ(timer.remainingSeconds(), 1900);
    EXPECT_EQ(timer.sessionDurationSeconds(), 2100);
    timer.addTime(0, at(300));
    EXPECT_EQ(timer.remainingSeconds(), 1900);

    // The new end is 400 plus 1900, or 2300. Time added at 10000 comes too late: the session
    // completes instead of being revived, and its length stays at 2100.
    timer.resume(at(400));
    timer.addTime(300, at(10000));
    EXPECT_EQ(timer.state(), TimerState::completed);
    EXPECT_EQ(timer.sessionDurationSeconds(), 2100);
}

TEST(FocusTimerModelTest, LengthsThatDoNotFitAreRefusedAndHugeOnesStayInRange)
{
    FocusTimerModel timer;
    // This many minutes times 60 does not fit into 64 bits, so there is no length at all and
    // starting leaves the timer idle.
    timer.setCustomMinutes(QString::number(std::numeric_limits<qint64>::max()));
    timer.selectCustomDuration();
    EXPECT_FALSE(timer.selectedDurationSeconds().has_value());
    timer.start(noon);
    EXPECT_EQ(timer.state(), TimerState::idle);

    // The largest length that fits: the end date saturates instead of wrapping.
    timer.setCustomMinutes(QString::number(std::numeric_limits<qint64>::max() / 60));
    timer.selectCustomDuration();
    timer.start(noon);
    ASSERT_EQ(timer.state(), TimerState::running);
    ASSERT_TRUE(timer.endDate().has_value());
    EXPECT_GT(*timer.endDate(), noon);
    timer.tick(at(1));
    EXPECT_EQ(timer.state(), TimerState::running);
    EXPECT_GT(timer.remainingSeconds(), 0);
    // Adding the largest possible number to an already saturated end must not wrap into the past,
    // which would complete the session at once.
    timer.addTime(std::numeric_limits<qint64>::max(), at(2));
    EXPECT_EQ(timer.state(), TimerState::running);

    timer.reset();
    // Typed minutes are not held to the stepper's 1440. This length of 5,999,940 seconds still
    // gets an exact end date.
    timer.setCustomMinutes(QStringLiteral("99999"));
    timer.selectCustomDuration();
    timer.start(noon);
    EXPECT_EQ(timer.remainingSeconds(), 99999 * 60);
    EXPECT_EQ(timer.endDate(), at(99999.0 * 60));
}

TEST(FocusTimerModelTest, TitlesAndFraction)
{
    FocusTimerModel timer;
    // A name of nothing but white space counts as no name, so the default titles show; a real name
    // is trimmed.
    timer.setSessionName(QStringLiteral("  \n "));
    EXPECT_EQ(timer.sessionTitle(), QStringLiteral("Focus session"));
    EXPECT_EQ(timer.compactTitle(), QStringLiteral("Focus"));
    timer.setSessionName(QStringLiteral(" Deep work "));
    EXPECT_EQ(timer.sessionTitle(), QStringLiteral("Deep work"));
    EXPECT_EQ(timer.remainingFraction(), 1.0);
    // Without a valid length there is nothing to take a fraction of, and the result is 0 rather
    // than an error.
    timer.setCustomMinutes(QStringLiteral("x"));
    timer.selectCustomDuration();
    EXPECT_EQ(timer.remainingFraction(), 0.0);
}

/// The timer with its store over a real file, reopened at will.
class FocusTimerPersistenceTest : public ::testing::Test {
protected:
    // Declared first so that the folder is removed last, after the store has let go of its file.
    QTemporaryDir folder;
    // The session store reads this through a lambda, while the timer is handed it with each call.
    // Moving it forward moves time for both.
    QDateTime clock = noon;
    std::unique_ptr<ObjectStore> store;
    std::shared_ptr<FocusSessionStore> sessions;
    std::unique_ptr<FocusTimerModel> timer;

    void SetUp() override { relaunch(); }

    /// Drops everything in memory, opens the file again and attaches a new timer.
    void relaunch()
    {
        // Users go before what they use: the timer holds the sessions, and the sessions work on
        // the store's context. This `reset` empties the smart pointer, whereas `timer->reset()` in
        // the tests ends the session and writes to the store.
        timer.reset();
        sessions.reset();
        store.reset();
        store = std::move(*ObjectStore::open({{&FocusSession::entity()}, folder.filePath("default.store"), false, false}));
        sessions = std::make_shared<FocusSessionStore>(store->mainContext(), [this] { return clock; });
        timer = std::make_unique<FocusTimerModel>();
        timer->attach(sessions, clock);
    }

    // Fetches from the store on each call, sorted by `updatedAt`, so tests see the records and not
    // the timer's own state.
    std::vector<std::shared_ptr<FocusSession>> records()
    {
        return store->mainContext().fetch<FocusSession>({{}, {{"updatedAt"}}, {}}).value();
    }
};

TEST_F(FocusTimerPersistenceTest, APausedSessionComesBackPaused)
{
    timer->setSessionName(QStringLiteral("Write"));
    timer->start(clock);
    // 1399.5 seconds are left at the pause and round up to 1400. The relaunch at 5000 takes
    // nothing off, since a paused session does not follow the clock.
    clock = at(100.5);
    timer->pause(clock);
    clock = at(5000);
    relaunch();
    EXPECT_EQ(timer->state(), TimerState::paused);
    EXPECT_EQ(timer->remainingSeconds(), 1400);
    EXPECT_EQ(timer->sessionName(), QStringLiteral("Write"));
    EXPECT_EQ(timer->selection(), FocusDurationSelection::preset(25));
}

TEST_F(FocusTimerPersistenceTest, ARunningSessionWhoseEndPassedCompletesAtAttach)
{
    timer->start(clock);
    // The session should have ended at 1500 while nothing was running. Its completion is dated
    // 4000, when the timer was attached and noticed it, and is written to the record at once.
    clock = at(4000);
    relaunch();
    EXPECT_EQ(timer->state(), TimerState::completed);
    EXPECT_EQ(timer->completionDate(), at(4000));
    auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->state, QStringLiteral("completed"));
    EXPECT_FALSE(stored[0]->isCurrent);
    EXPECT_EQ(stored[0]->completionDate, at(4000));
    EXPECT_EQ(stored[0]->pausedRemainingSeconds, 0);
}

TEST_F(FocusTimerPersistenceTest, EndingEarlyStoresIdleWithItsResetDate)
{
    timer->start(clock);
    clock = at(60);
    timer->reset();
    timer->start(clock);
    auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->state, QStringLiteral("idle"));
    EXPECT_FALSE(stored[0]->isCurrent);
    EXPECT_EQ(stored[0]->resetDate, at(60));
    // An ended session stores its full 1500 seconds, not the 1440 that were left after a minute.
    EXPECT_EQ(stored[0]->pausedRemainingSeconds, 1500);
    EXPECT_TRUE(stored[1]->isCurrent);
}

TEST_F(FocusTimerPersistenceTest, PausingInTheLastInstantLeavesOneCompletedRecord)
{
    timer->start(clock);
    // Exactly at the end no time is left to keep, so the pause turns into a completion instead of
    // a paused session with 0 seconds.
    clock = at(1500);
    timer->pause(clock);
    EXPECT_EQ(timer->state(), TimerState::completed);
    auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->state, QStringLiteral("completed"));
    // Nothing else was written after the completion.
    EXPECT_FALSE(store->mainContext().hasChanges());
    EXPECT_EQ(sessions->currentSession(), nullptr);
}

TEST_F(FocusTimerPersistenceTest, AnInvalidCustomLengthWritesNothing)
{
    timer->setCustomMinutes(QStringLiteral("abc"));
    timer->selectCustomDuration();
    // The start is refused before any record is made, so no empty session turns up in the history.
    timer->start(clock);
    EXPECT_EQ(timer->state(), TimerState::idle);
    EXPECT_TRUE(records().empty());
}

TEST_F(FocusTimerPersistenceTest, TheNewestOfTwoCurrentRecordsIsRestored)
{
    // Writes the records by hand, since two current ones are not a state the timer is asked to
    // produce here. The one for 70 minutes has the later `updatedAt` and wins.
    for (qint64 minutes : {40, 70}) {
        auto record = std::make_shared<FocusSession>();
        record->name = QString::number(minutes);
        record->selectedDuration = QStringLiteral("custom");
        record->selectedMinutes = minutes;
        record->selectedDurationSeconds = minutes * 60;
        record->pausedRemainingSeconds = 600;
        record->startDate = noon;
        record->state = QStringLiteral("paused");
        record->isCurrent = true;
        record->updatedAt = at(static_cast<double>(minutes));
        store->mainContext().insert(record);
    }
    // Without the save the records would be lost when the relaunch drops the context.
    ASSERT_TRUE(store->mainContext().save());
    relaunch();
    EXPECT_EQ(timer->sessionName(), QStringLiteral("70"));
    EXPECT_EQ(timer->customMinutes(), QStringLiteral("70"));
    // The time left comes from the stored 600 seconds, not from the 70 minutes, which would be
    // 4200.
    EXPECT_EQ(timer->remainingSeconds(), 600);
}

TEST_F(FocusTimerPersistenceTest, DeletingKeepsTheCurrentRecordAndRollsBackFailures)
{
    timer->start(clock);
    auto current = records().front();
    // Removing the session in progress reports success but leaves its record, so the timer does
    // not lose what it still writes to.
    EXPECT_TRUE(sessions->remove(current).has_value());
    EXPECT_EQ(records().size(), 1u);

    // Ending the session turns its record into history, which can be deleted.
    timer->reset();
    auto history = records().front();
    // The next save fails on purpose. The deletion has to be rolled back, or the record would be
    // missing in memory; the same object can then be deleted on a second try.
    store->mainContext().failNextSave();
    auto failed = sessions->remove(history);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().description(), QStringLiteral("Lirva could not delete that session. Try again."));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_TRUE(sessions->remove(history).has_value());
    EXPECT_TRUE(records().empty());
}

TEST(FocusSessionStoreOnAFullDiskTest, ADeletionRefusedForWantOfRoomSaysSoAndSucceedsOnceThereIsRoom)
{
    QTemporaryDir folder;
    // Declared before the store so that it outlives it: the store's file lies on this disk.
    test::SmallDisk disk(folder.filePath(QStringLiteral("disk")));
    if (!disk.isMounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root here";
    }
    auto store =
        ObjectStore::open({{&FocusSession::entity()}, QDir(disk.path()).filePath("default.store"), false, false});
    ASSERT_TRUE(store.has_value()) << qPrintable(store.error().description());
    ModelContext& context = (*store)->mainContext();
    auto sessions = std::make_shared<FocusSessionStore>(context, [] { return noon; });
    FocusTimerModel timer;
    timer.attach(sessions, noon);
    // Starting and ending leaves one finished record. It has to be written before the disk is
    // filled, as afterwards there is no room for it.
    timer.start(noon);
    timer.reset();
    auto history = context.fetch<FocusSession>().value();
    ASSERT_EQ(history.size(), 1u);
    disk.fill();

    auto failed = sessions->remove(history.front());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().description(),
              QStringLiteral("The disk is full. Lirva could not delete that session. Free some space and try again."));
    // The failed deletion was undone, so the record still counts and the user can try again.
    EXPECT_EQ(context.fetchCount<FocusSession>().value(), 1);

    disk.makeRoom();
    EXPECT_TRUE(sessions->remove(history.front()).has_value());
    EXPECT_EQ(context.fetchCount<FocusSession>().value(), 0);
}

TEST(FocusSessionTest, EarlierRecordsConvertToSnapshots)
{
    struct Case {
        const char* selectedDuration;
        std::optional<qint64> selectedMinutes;
        std::optional<qint64> customMinutes;
        qint64 seconds;
        qint64 expectedMinutes;
        bool expectedCustom;
    };
    // A preset's name decides over a stray custom value: 25 wins over 40. Custom without minutes
    // means 30, and less than 1 becomes 1, but 5000 is not lowered. An unknown name becomes
    // custom, with its minutes taken from the seconds and rounded down, at least 1: 3599 gives 59
    // and 30 gives 1. Stored `selectedMinutes` are used as they are, even 0.
    const Case cases[] = {
        {"fiftyMinutes", std::nullopt, std::nullopt, 3000, 50, false},
        {"twentyFiveMinutes", std::nullopt, 40, 1500, 25, false},
        {"custom", std::nullopt, std::nullopt, 0, 30, true},
        {"custom", std::nullopt, 0, 0, 1, true},
        {"custom", std::nullopt, -4, 0, 1, true},
        {"custom", std::nullopt, 5000, 0, 5000, true},
        {"weird", std::nullopt, std::nullopt, 90, 1, true},
        {"weird", std::nullopt, std::nullopt, 3599, 59, true},
        {"weird", std::nullopt, std::nullopt, 30, 1, true},
        {"preset", 0, std::nullopt, 0, 0, false},
        {"custom", 45, 45, 2700, 45, true},
    };
    for (const Case& c : cases) {
        FocusSession session;
        session.selectedDuration = QString::fromLatin1(c.selectedDuration);
        session.selectedMinutes = c.selectedMinutes;
        session.customMinutes = c.customMinutes;
        session.selectedDurationSeconds = c.seconds;
        session.state = QStringLiteral("paused");
        const FocusTimerSnapshot snapshot = session.snapshot();
        EXPECT_EQ(snapshot.selectedMinutes, c.expectedMinutes) << c.selectedDuration << " " << c.seconds;
        EXPECT_EQ(snapshot.isCustom, c.expectedCustom) << c.selectedDuration << " " << c.seconds;
    }
    // State names are matched with their exact case, and one that is not recognised reads as idle.
    FocusSession misspelt;
    misspelt.state = QStringLiteral("Running");
    EXPECT_EQ(misspelt.snapshot().state, TimerState::idle);
}

TEST(FocusSessionTest, LoadingAnEarlierPresetRecordSelectsThatPreset)
{
    FocusSession session;
    session.name = QStringLiteral("Review");
    session.selectedDuration = QStringLiteral("fiftyMinutes");
    FocusTimerModel timer;
    timer.load(session);
    EXPECT_EQ(timer.selection(), FocusDurationSelection::preset(50));
    EXPECT_EQ(timer.sessionName(), QStringLiteral("Review"));

    // The older name still means 50 minutes, but the list no longer offers them, so the same
    // length comes back as custom text.
    timer.setPresetMinutes({25, 60, 90});
    timer.load(session);
    EXPECT_TRUE(timer.selection().isCustom);
    EXPECT_EQ(timer.customMinutes(), QStringLiteral("50"));

    // A record still marked as current is not loaded as a template: the call changes nothing and
    // the earlier name stays.
    session.isCurrent = true;
    session.name = QStringLiteral("Other");
    timer.load(session);
    EXPECT_EQ(timer.sessionName(), QStringLiteral("Review"));
}

}  // namespace
