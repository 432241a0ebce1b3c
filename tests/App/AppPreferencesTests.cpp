#include "App/AppPreferences.hpp"

#include "TemporaryXdgFolders.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class AppPreferencesTest : public ::testing::Test {
protected:
    test::TemporaryXdgFolders folders;

    std::shared_ptr<DefaultsStore> store() const { return std::make_shared<DefaultsStore>(folders.preferencesFile()); }

    void seed(const QVariantMap& values) const
    {
        auto defaults = store();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            defaults->set(it.key(), it.value());
        }
    }
};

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
    EXPECT_TRUE(defaults->dictionaryRepresentation().isEmpty());
    EXPECT_FALSE(QFile::exists(folders.preferencesFile()));
}

TEST_F(AppPreferencesTest, StoredDefaultMinutesAreClamped)
{
    for (auto [stored, expected] : {std::pair<QVariant, qint64>{0, 1}, {5000, 1440}, {QStringLiteral("45"), 45}}) {
        seed({{"defaultFocusMinutes", stored}});
        EXPECT_EQ(AppPreferences(store()).defaultFocusMinutes(), expected) << stored.toString().toStdString();
    }
}

TEST_F(AppPreferencesTest, TheEarlierDurationSettingIsMigratedOnce)
{
    struct Case {
        QString duration;
        QVariant customMinutes;
        qint64 expected;
        bool migrates;
    };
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
        test::TemporaryXdgFolders fresh;
        auto defaults = std::make_shared<DefaultsStore>(fresh.preferencesFile());
        defaults->set("defaultTimerDuration", c.duration);
        if (c.customMinutes.isValid()) {
            defaults->set("defaultCustomMinutes", c.customMinutes);
        }
        AppPreferences preferences(defaults);
        EXPECT_EQ(preferences.defaultFocusMinutes(), c.expected) << c.duration.toStdString();
        EXPECT_EQ(defaults->contains("defaultFocusMinutes"), c.migrates) << c.duration.toStdString();
        EXPECT_EQ(defaults->contains("focusPresetMinutes"), c.migrates) << c.duration.toStdString();
        if (c.migrates) {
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
    seed({{"animationsEnabled", QStringLiteral("true")}, {"appleMusicEnabled", QStringLiteral("1")}});
    AppPreferences fromText(store());
    EXPECT_TRUE(fromText.animationsEnabled());
    EXPECT_TRUE(fromText.isAppleMusicEnabled());

    seed({{"animationsEnabled", false}, {"completionNotificationsEnabled", 1}});
    AppPreferences fromValues(store());
    EXPECT_FALSE(fromValues.animationsEnabled());
    EXPECT_TRUE(fromValues.completionNotificationsEnabled());
}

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
    seed({{"focusPresetMinutes", QVariantList{40, QStringLiteral("x")}}});
    EXPECT_EQ(AppPreferences(store()).focusPresetMinutes(), (QList<qint64>{25, 50, 90}));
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

    preferences.setDefaultFocusMinutes(2000);
    EXPECT_EQ(preferences.defaultFocusMinutes(), 1440);
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).integer("defaultFocusMinutes"), 1440);
    EXPECT_EQ(minutesChanged.count(), 1);

    defaults->remove("defaultFocusMinutes");
    preferences.setDefaultFocusMinutes(1440);
    EXPECT_EQ(minutesChanged.count(), 1);
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).integer("defaultFocusMinutes"), 1440);

    preferences.setFocusPresetMinutes({30, 30});
    EXPECT_EQ(preferences.focusPresetMinutes(), (QList<qint64>{30, 25, 50}));
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).array("focusPresetMinutes"),
              (QVariantList{qlonglong(30), qlonglong(25), qlonglong(50)}));
    EXPECT_EQ(presetsChanged.count(), 1);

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

    defaults->set("appleMusicEnabled", true);
    defaults->set("defaultTimerDuration", QStringLiteral("ninetyMinutes"));
    preferences.reload();

    EXPECT_TRUE(preferences.isAppleMusicEnabled());
    EXPECT_EQ(preferences.defaultFocusMinutes(), 90);
    EXPECT_EQ(musicChanged.count(), 1);
    EXPECT_EQ(animationsChanged.count(), 0);
    const DefaultsStore written(folders.preferencesFile());
    for (const QString& key : allKeys) {
        EXPECT_TRUE(written.contains(key)) << key.toStdString();
    }
}

}  // namespace
