/*
 * Checks how AppPreferences reads, corrects, migrates and writes six settings through a
 * DefaultsStore, and what it tells the user when they cannot be saved. Values pass from the
 * settings file through the store into the preferences, and each setter sends them back the same
 * way; a test often opens a second store on the file to see what really reached the disk. The
 * later tests make writes fail, by an error at the rename step, by size or by an unreadable file,
 * and follow the notice in settingsSaveProblem as it appears and clears. Notices can arrive
 * through the event loop, so those tests run it before they count signals.
 */
#include "App/AppPreferences.hpp"

#include "ControllerFixture.hpp"
#include "Defaults/PropertyList.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Each test has its own temporary folders, so no setting carries over from one test to the next.
class AppPreferencesTest : public ::testing::Test {
protected:
    test::TemporaryXdgFolders folders;

    // Makes a new store on the same file at each call. Tests that need to share one live store
    // with the preferences must keep the returned pointer.
    std::shared_ptr<DefaultsStore> store() const { return std::make_shared<DefaultsStore>(folders.preferencesFile()); }

    // Writes through a store that is gone when this returns, so what is read later comes from the
    // file. Keys not named in the map keep the values of an earlier seed.
    void seed(const QVariantMap& values) const
    {
        auto defaults = store();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            defaults->set(it.key(), it.value());
        }
    }
};

// The keys that reload must write, whether or not their values changed.
const QStringList allKeys{"focusPresetMinutes",          "defaultFocusMinutes", "appleMusicEnabled",
                          "completionNotificationsEnabled", "animationsEnabled", "hasDismissedGettingStarted"};

TEST_F(AppPreferencesTest, AFreshStoreGivesTheDefaultsAndWritesNothing)
{
    auto defaults = store();
    AppPreferences preferences(defaults);
    EXPECT_EQ(preferences.focusPresetMinutes(), (QList<qint64>{25, 50, 90}));
    EXPECT_EQ(preferences.defaultFocusMinutes(), 25);
    EXPECT_FALSE(preferences.isAppleMusicEnabled());
    EXPECT_FALSE(preferences.completionNotificationsEnabled());
    EXPECT_TRUE(preferences.animationsEnabled());
    EXPECT_FALSE(preferences.hasDismissedGettingStarted());
    // Defaults are held in the preferences alone: reading them must not create keys or even the
    // file.
    EXPECT_TRUE(defaults->dictionaryRepresentation().isEmpty());
    EXPECT_FALSE(QFile::exists(folders.preferencesFile()));
}

TEST_F(AppPreferencesTest, StoredDefaultMinutesAreClamped)
{
    // The allowed range is 1 to 1440 minutes, a whole day: 0 becomes 1 and 5000 becomes 1440. Text
    // that holds a number is read as that number.
    for (auto [stored, expected] : {std::pair<QVariant, qint64>{0, 1}, {5000, 1440}, {QStringLiteral("45"), 45}}) {
        seed({{"defaultFocusMinutes", stored}});
        EXPECT_EQ(AppPreferences(store()).defaultFocusMinutes(), expected) << stored.toString().toStdString();
    }
}

// Without a defaultFocusMinutes key, the older defaultTimerDuration is translated, with
// defaultCustomMinutes used for "custom". A name that is not recognised leaves the default of 25
// and writes nothing.
TEST_F(AppPreferencesTest, TheEarlierDurationSettingIsMigratedOnce)
{
    struct Case {
        QString duration;
        QVariant customMinutes;
        qint64 expected;
        bool migrates;
    };
    // An empty customMinutes means the key is not set at all. Both that and 0 give 30 for
    // "custom", while 2000 is taken over as it is, without the clamp. Names are matched with their
    // case, so "Custom" does not migrate.
    const Case cases[] = {
        {"twentyFiveMinutes", {}, 25, true},
        {"fiftyMinutes", {}, 50, true},
        {"ninetyMinutes", {}, 90, true},
        {"custom", 0, 30, true},
        {"custom", {}, 30, true},
        {"custom", 2000, 2000, true},
        {"custom", 40, 40, true},
        {"fortyMinutes", 40, 25, false},
        {"Custom", 40, 25, false},
    };
    for (const Case& c : cases) {
        // New folders for each case, since the checks on which keys exist would otherwise see the
        // keys migrated by the case before.
        test::TemporaryXdgFolders fresh;
        auto defaults = std::make_shared<DefaultsStore>(fresh.preferencesFile());
        defaults->set("defaultTimerDuration", c.duration);
        if (c.customMinutes.isValid()) {
            defaults->set("defaultCustomMinutes", c.customMinutes);
        }
        AppPreferences preferences(defaults);
        EXPECT_EQ(preferences.defaultFocusMinutes(), c.expected) << c.duration.toStdString();
        EXPECT_EQ(defaults->contains("defaultFocusMinutes"), c.migrates) << c.duration.toStdString();
        // A migration writes the preset list along with the minutes, and a setting that is not
        // migrated writes neither.
        EXPECT_EQ(defaults->contains("focusPresetMinutes"), c.migrates) << c.duration.toStdString();
        if (c.migrates) {
            // The stored number is the unclamped one: for custom 2000 the file holds 2000 until a
            // later creation reads it as 1440.
            EXPECT_EQ(defaults->integer("defaultFocusMinutes"), c.expected);
            // The earlier keys stay as they were.
            EXPECT_EQ(defaults->string("defaultTimerDuration"), c.duration);
            // The next creation reads the migrated value, clamped.
            EXPECT_EQ(AppPreferences(defaults).defaultFocusMinutes(), std::min<qint64>(c.expected, 1440));
        }
    }
}

TEST_F(AppPreferencesTest, BooleansAreReadByKind)
{
    // The texts "true" and "1" both count as true.
    seed({{"animationsEnabled", QStringLiteral("true")}, {"appleMusicEnabled", QStringLiteral("1")}});
    AppPreferences fromText(store());
    EXPECT_TRUE(fromText.animationsEnabled());
    EXPECT_TRUE(fromText.isAppleMusicEnabled());

    // The number 1 counts as true as well, and a stored false must win over the default, which is
    // true for animations.
    seed({{"animationsEnabled", false}, {"completionNotificationsEnabled", 1}});
    AppPreferences fromValues(store());
    EXPECT_FALSE(fromValues.animationsEnabled());
    EXPECT_TRUE(fromValues.completionNotificationsEnabled());
}

// A list is clamped entry by entry to 1 to 1440, loses its duplicates, is cut to three and, if
// shorter, is filled from 25, 50 and 90. For {10, 10, 5000} the second 10 goes, 5000 becomes 1440
// and 25 fills the last place. The order given is kept, not sorted, and duplicates are found after
// clamping: 0 and -3 both become 1 and leave one entry.
TEST_F(AppPreferencesTest, PresetListsAreNormalised)
{
    struct Case {
        QList<qint64> input;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {{}, {25, 50, 90}},
        {{10, 10, 5000}, {10, 1440, 25}},
        {{0, -3}, {1, 25, 50}},
        {{50, 25}, {50, 25, 90}},
        {{90, 60, 30, 15}, {90, 60, 30}},
        {{45, 45, 45}, {45, 25, 50}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizedFocusPresetMinutes(c.input), c.expected);
    }

    seed({{"focusPresetMinutes", QVariantList{45, 45, 45}}});
    EXPECT_EQ(AppPreferences(store()).focusPresetMinutes(), (QList<qint64>{45, 25, 50}));
    // One entry that is not a number discards the whole list, so the valid 40 is not kept either.
    seed({{"focusPresetMinutes", QVariantList{40, QStringLiteral("x")}}});
    EXPECT_EQ(AppPreferences(store()).focusPresetMinutes(), (QList<qint64>{25, 50, 90}));
    // A single value in place of a list is not taken as a list of one; the defaults apply.
    seed({{"focusPresetMinutes", QStringLiteral("40")}});
    EXPECT_EQ(AppPreferences(store()).focusPresetMinutes(), (QList<qint64>{25, 50, 90}));
}

TEST_F(AppPreferencesTest, AssignmentsWriteEveryTimeButSignalOnlyChanges)
{
    auto defaults = store();
    AppPreferences preferences(defaults);
    QSignalSpy minutesChanged(&preferences, &AppPreferences::defaultFocusMinutesChanged);
    QSignalSpy presetsChanged(&preferences, &AppPreferences::focusPresetMinutesChanged);
    QSignalSpy animationsChanged(&preferences, &AppPreferences::animationsEnabledChanged);

    // The setter clamps before it stores and signals, so both the getter and the file show 1440.
    preferences.setDefaultFocusMinutes(2000);
    EXPECT_EQ(preferences.defaultFocusMinutes(), 1440);
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).integer("defaultFocusMinutes"), 1440);
    EXPECT_EQ(minutesChanged.count(), 1);

    // Removed behind the preferences' back, so that assigning the value they already hold shows
    // whether it is still written. The key must return without a second signal.
    defaults->remove("defaultFocusMinutes");
    preferences.setDefaultFocusMinutes(1440);
    EXPECT_EQ(minutesChanged.count(), 1);
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).integer("defaultFocusMinutes"), 1440);

    // The setter normalises too, and the file gets the filled list 30, 25, 50, not the two entries
    // passed in.
    preferences.setFocusPresetMinutes({30, 30});
    EXPECT_EQ(preferences.focusPresetMinutes(), (QList<qint64>{30, 25, 50}));
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).array("focusPresetMinutes"),
              (QVariantList{qlonglong(30), qlonglong(25), qlonglong(50)}));
    EXPECT_EQ(presetsChanged.count(), 1);

    // True is already the value in use, so nothing is signalled, yet the key is written and from
    // then on no longer depends on the default.
    preferences.setAnimationsEnabled(true);
    EXPECT_EQ(animationsChanged.count(), 0);
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).object("animationsEnabled"), QVariant(true));
    preferences.setAnimationsEnabled(false);
    EXPECT_EQ(animationsChanged.count(), 1);
}

TEST_F(AppPreferencesTest, ReloadReadsTheStoreAgainAndWritesAllSixKeys)
{
    auto defaults = store();
    AppPreferences preferences(defaults);
    QSignalSpy musicChanged(&preferences, &AppPreferences::appleMusicEnabledChanged);
    QSignalSpy animationsChanged(&preferences, &AppPreferences::animationsEnabledChanged);

    // Set on the store directly, which the preferences do not take up until reload.
    defaults->set("appleMusicEnabled", true);
    // No defaultFocusMinutes is stored yet, because creating the preferences wrote nothing, so
    // reload still migrates this older setting to 90.
    defaults->set("defaultTimerDuration", QStringLiteral("ninetyMinutes"));
    preferences.reload();

    EXPECT_TRUE(preferences.isAppleMusicEnabled());
    EXPECT_EQ(preferences.defaultFocusMinutes(), 90);
    EXPECT_EQ(musicChanged.count(), 1);
    // Reload compares with the values held before: animations were true and stay true, so they are
    // written without a signal.
    EXPECT_EQ(animationsChanged.count(), 0);
    const DefaultsStore written(folders.preferencesFile());
    for (const QString& key : allKeys) {
        EXPECT_TRUE(written.contains(key)) << key.toStdString();
    }
}

/// What the window says while the settings would make a file too large to
/// be read back.
QString tooLargeSentence(const QString& file)
{
    // Two tests expect this same sentence; the %1 in it is replaced by the path of the settings
    // file.
    return QStringLiteral("Lirva couldn't save your settings: they would make a settings file larger than the 8 MiB "
                          "it reads at launch. Your changes apply until Lirva quits; to save settings again, quit "
                          "Lirva, make %1 smaller or move it elsewhere (Lirva then starts on its default settings), "
                          "and open Lirva again.")
        .arg(file);
}

/// A way the settings cannot be saved, and what the window is told.
struct SaveProblemCase {
    const char* name;
    /// The errno value the store's file writes fail with at their rename;
    /// 0 lets them run.
    int error;
    /// Puts whatever else the case needs in place; returns the sentence.
    std::function<QString(DefaultsStore& store, const test::TemporaryXdgFolders& folders)> prepare;
};

// Each case runs the same course: one good save, a failure that is told once, more changes under
// the same failure, then a save that works. The notice must change exactly twice, once to appear
// and once to clear.
TEST_F(AppPreferencesTest, ASettingThatCannotBeSavedIsSaidOnceWithWhatToDoAndClearedByTheNextSave)
{
    const QString kept = QStringLiteral("Your changes apply until Lirva quits");
    const SaveProblemCase cases[] = {
        {"a full disk", ENOSPC,
         [&](DefaultsStore&, const test::TemporaryXdgFolders&) {
             return QStringLiteral("Lirva couldn't save your settings because the disk is full. %1; free some "
                                   "space, and the next setting you change saves them all.")
                 .arg(kept);
         }},
        {"a folder that may not be written", EACCES,
         [&](DefaultsStore&, const test::TemporaryXdgFolders& caseFolders) {
             return QStringLiteral("Lirva couldn't save your settings. The file %1 could not be replaced: "
                                   "Permission denied. %2; once %3 can be written, the next setting you change "
                                   "saves them all.")
                 .arg(caseFolders.preferencesFile(), kept, caseFolders.configHome());
         }},
        {"settings too large to be read back", 0,
         [&](DefaultsStore& store, const test::TemporaryXdgFolders& caseFolders) {
             // The blob's bytes alone reach the bound, so with the other keys and the file's own
             // structure around it the settings are over it.
             store.set(QStringLiteral("blob"), QByteArray(plist::maximumFileBytes, 'x'));
             return tooLargeSentence(caseFolders.preferencesFile());
         }},
    };
    for (const SaveProblemCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryXdgFolders caseFolders;
        std::atomic<int> failing{0};
        // The store asks this at each step of a file write. A value other than 0 at the rename
        // makes the write fail with that error, so the test can switch failures on and off while
        // the store stays in use.
        auto defaults = std::make_shared<DefaultsStore>(caseFolders.preferencesFile(), [&](FileWriteStep step) {
            return step == FileWriteStep::rename ? failing.load() : 0;
        });
        // Saved while writes still work, so the case starts with a file in place and no notice.
        defaults->set(QStringLiteral("defaultFocusMinutes"), 50);
        AppPreferences preferences(defaults);
        QSignalSpy told(&preferences, &AppPreferences::settingsSaveProblemChanged);
        EXPECT_EQ(preferences.settingsSaveProblem(), std::nullopt);

        failing = c.error;
        // In the too-large case this call already makes the store's settings unsavable, before any
        // preference changes. Even so, the notice must come just once.
        const QString expected = c.prepare(*defaults, caseFolders);
        preferences.setAnimationsEnabled(false);
        ASSERT_TRUE(test::waitUntil([&] { return told.count() == 1; }));
        EXPECT_EQ(preferences.settingsSaveProblem(), expected);
        // More changes that fail alike are not news; they are all kept.
        preferences.setCompletionNotificationsEnabled(true);
        preferences.setDefaultFocusMinutes(45);
        // Runs whatever is still queued, so that a wrongly repeated notice would be counted by the
        // next line.
        QCoreApplication::processEvents();
        EXPECT_EQ(told.count(), 1);
        EXPECT_FALSE(preferences.animationsEnabled());
        EXPECT_EQ(preferences.defaultFocusMinutes(), 45);

        // The next change that is saved saves them all, and clears the word.
        failing = 0;
        // Brings the too-large case back under the bound; in the other two cases there is no such
        // key.
        defaults->remove(QStringLiteral("blob"));
        preferences.setHasDismissedGettingStarted(true);
        ASSERT_TRUE(test::waitUntil([&] { return told.count() == 2; }));
        EXPECT_EQ(preferences.settingsSaveProblem(), std::nullopt);
        // Read from the disk by a new store: the changes made while saving failed must have been
        // written together with the last one.
        const DefaultsStore written(caseFolders.preferencesFile());
        EXPECT_FALSE(written.boolean(QStringLiteral("animationsEnabled")));
        EXPECT_TRUE(written.boolean(QStringLiteral("completionNotificationsEnabled")));
        EXPECT_EQ(written.integer(QStringLiteral("defaultFocusMinutes")), 45);
    }
}

// Follows the notice's advice in both its forms and checks that saving then works. The settings
// file starts 8 bytes under the bound, so adding any of Lirva's keys takes it over: the name
// animationsEnabled alone has 17 characters.
TEST_F(AppPreferencesTest, WhatTheTooLargeNoticeAdvisesLetsTheSettingsBeSavedAgain)
{
    // Another program left the file a few bytes under the bound, with none
    // of Lirva's keys in it.
    const QString file = folders.preferencesFile();
    const QString blobKey = QStringLiteral("com.example.other.cache");
    {
        DefaultsStore other(file);
        // Measures what the file needs besides the blob's own bytes: the size with a 65536-byte
        // blob, less those 65536. The size check below would fail if that share changed with the
        // larger blob.
        const qint64 overhead = *other.fileSizeWith({{blobKey, QByteArray(1 << 16, 'x')}}) - (1 << 16);
        other.set(blobKey, QByteArray(plist::maximumFileBytes - 8 - overhead, 'x'));
    }
    ASSERT_EQ(QFileInfo(file).size(), plist::maximumFileBytes - 8);

    const struct Case {
        const char* name;
        /// Done to the file while Lirva is not running.
        std::function<void()> followAdvice;
        // Shrinking the file keeps the other program's key, while moving it away makes Lirva start
        // a new file without it.
        bool otherKeyKept;
    } cases[] = {
        {"the file made smaller",
         [&] {
             DefaultsStore other(file);
             other.set(blobKey, QByteArray(16, 'x'));
         },
         true},
        {"the file moved elsewhere", [&] { ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".moved"))); }, false},
    };
    // Keeps the nearly full file in memory, because each case changes or moves it and the next one
    // needs it back.
    const QByteArray tooLarge = [&] {
        QFile original(file);
        return original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::rename does not replace an existing file, so one left from an earlier run of the
        // loop would make the move fail.
        QFile::remove(file + QStringLiteral(".moved"));
        QFile restored(file);
        ASSERT_TRUE(restored.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(restored.write(tooLarge), tooLarge.size());
        restored.close();
        {
            // The store and the preferences live in this block alone. Their end stands for
            // quitting Lirva, which must come before the file is changed.
            auto defaults = store();
            AppPreferences preferences(defaults);
            QSignalSpy told(&preferences, &AppPreferences::settingsSaveProblemChanged);
            preferences.setAnimationsEnabled(false);
            ASSERT_TRUE(test::waitUntil([&] { return told.count() == 1; }));
            EXPECT_EQ(preferences.settingsSaveProblem(), tooLargeSentence(file));
            // A change taken back still adds its key: no help.
            preferences.setAnimationsEnabled(true);
            QCoreApplication::processEvents();
            EXPECT_EQ(preferences.settingsSaveProblem(), tooLargeSentence(file));
            // A refused save must leave the file on disk as it was, not cut short or replaced.
            EXPECT_EQ(QFileInfo(file).size(), plist::maximumFileBytes - 8);
        }

        // Quit, follow the advice, open again: the next change is saved.
        c.followAdvice();
        // A new store reads the file as the advice left it, as a new launch would; the store above
        // still held the large blob.
        auto defaults = store();
        AppPreferences preferences(defaults);
        preferences.setAnimationsEnabled(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(preferences.settingsSaveProblem(), std::nullopt);
        const DefaultsStore written(file);
        EXPECT_EQ(written.object(QStringLiteral("animationsEnabled")), QVariant(false));
        EXPECT_EQ(written.contains(blobKey), c.otherKeyKept);
    }
}

TEST_F(AppPreferencesTest, SettingsThatAreNotSavedThisSessionSaySoAndWhereToLook)
{
    // A folder where the settings file should be: it cannot be read, so
    // nothing is written over it this session.
    ASSERT_TRUE(QDir().mkpath(folders.preferencesFile()));
    auto defaults = store();
    // Makes sure that the folder really counts as a failed load, since the notice expected below
    // depends on it.
    ASSERT_TRUE(defaults->loadProblem().has_value());
    AppPreferences preferences(defaults);
    QSignalSpy told(&preferences, &AppPreferences::settingsSaveProblemChanged);
    preferences.setAnimationsEnabled(false);
    ASSERT_TRUE(test::waitUntil([&] { return told.count() == 1; }));
    EXPECT_EQ(preferences.settingsSaveProblem(),
              QStringLiteral("Lirva isn't saving settings changes, because the settings file could not be read at "
                             "launch. Your changes apply until Lirva quits; check %1, then quit and open Lirva "
                             "again.")
                  .arg(folders.preferencesFile()));
    // The change still applies for this session, as the notice promises, although nothing is
    // written.
    EXPECT_FALSE(preferences.animationsEnabled());
}

TEST_F(AppPreferencesTest, AWriteRefusedBeforeThePreferencesOrOnAnotherThreadIsToldToo)
{
    // Writes fail from the start, so the store has already failed once when the preferences are
    // made.
    std::atomic<int> failing{ENOSPC};
    auto defaults = std::make_shared<DefaultsStore>(folders.preferencesFile(), [&](FileWriteStep step) {
        return step == FileWriteStep::rename ? failing.load() : 0;
    });
    // Written at launch, by another part, before the preferences exist.
    defaults->set(QStringLiteral("youtubeMusicEnabled"), true);
    // Held by pointer so that the test can destroy the preferences while the store lives on. They
    // must take up the store's earlier failure when they are created, as no later signal would
    // report it.
    auto preferences = std::make_unique<AppPreferences>(defaults);
    ASSERT_TRUE(preferences->settingsSaveProblem().has_value());
    EXPECT_TRUE(preferences->settingsSaveProblem()->contains(QStringLiteral("the disk is full")));

    // A write on another thread (the pairing's account key, say) clears it
    // once the main thread's loop runs.
    QSignalSpy told(preferences.get(), &AppPreferences::settingsSaveProblemChanged);
    failing = 0;
    // The thread is joined at once, so the write itself is over before the wait begins; what is
    // left to arrive is the news on the main thread.
    std::thread([&] { defaults->set(QStringLiteral("lirva.youtubeMusic.keychainAccount"), QStringLiteral("a")); })
        .join();
    ASSERT_TRUE(test::waitUntil([&] { return told.count() == 1; }));
    EXPECT_EQ(preferences->settingsSaveProblem(), std::nullopt);

    // Gone, the preferences hear nothing more, and nothing comes back to them.
    preferences.reset();
    failing = ENOSPC;
    // The store outlives its listener: this failure must not reach the destroyed preferences,
    // either directly or through an event run just below.
    defaults->set(QStringLiteral("animationsEnabled"), false);
    QCoreApplication::processEvents();
    // The store keeps its own record of the last failure, with or without preferences to tell.
    EXPECT_EQ(defaults->lastWriteFailure(), DefaultsStore::WriteFailure::diskFull);
}

}  // namespace
