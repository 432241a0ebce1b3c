// The desktop's animations switch read through GSettings, on a settings file
// of the test's own (GLib's key-file backend), changed from outside by the
// gsettings tool as a desktop's settings panel would.

#include "Accessibility/ReduceMotionSetting.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

/// GLib reads where the user's configuration lives once per process: one
/// folder serves every test of it.
QString configurationFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

class ReduceMotionSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()) {
            GTEST_SKIP() << "the gsettings tool is not installed (libglib2.0-bin)";
        }
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configurationFolder()));
        if (!gsettings({QStringLiteral("list-keys"), QStringLiteral("org.gnome.desktop.interface")})) {
            GTEST_SKIP() << "the desktop schemas are not installed (gsettings-desktop-schemas)";
        }
    }

    /// Runs the gsettings tool on the same settings file.
    static bool gsettings(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("gsettings"), arguments);
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    static bool setAnimations(bool enabled)
    {
        return gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                          QStringLiteral("enable-animations"),
                          enabled ? QStringLiteral("true") : QStringLiteral("false")});
    }
};

TEST_F(ReduceMotionSettingTest, FollowsTheDesktopsAnimationsSwitch)
{
    ASSERT_TRUE(setAnimations(false));
    ReduceMotionSetting setting;
    QSignalSpy changed(&setting, &ReduceMotionObserving::reduceMotionChanged);
    EXPECT_FALSE(setting.reducesMotion()) << "nothing is read before the event loop turns";
    EXPECT_FALSE(setting.isBacked());

    ASSERT_TRUE(changed.wait(5000)) << "the first reading finds animations off";
    EXPECT_TRUE(setting.isBacked());
    EXPECT_TRUE(setting.reducesMotion());

    // The switch turned back on elsewhere on the desktop.
    ASSERT_TRUE(setAnimations(true));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(setting.reducesMotion());
    EXPECT_EQ(changed.count(), 2);

    // Writing the same value again changes nothing.
    ASSERT_TRUE(setAnimations(true));
    EXPECT_FALSE(changed.wait(300));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ReduceMotionSettingTest, AnimationsOnReadAsNoReducedMotion)
{
    ASSERT_TRUE(setAnimations(true));
    ReduceMotionSetting setting;
    QSignalSpy changed(&setting, &ReduceMotionObserving::reduceMotionChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return setting.isBacked(); }, 5000));
    EXPECT_FALSE(setting.reducesMotion());
    EXPECT_EQ(changed.count(), 0) << "off, as it read before";
}

TEST(FixedReduceMotionTest, TellsOnlyOfChanges)
{
    FixedReduceMotion setting;
    QSignalSpy changed(&setting, &ReduceMotionObserving::reduceMotionChanged);
    EXPECT_FALSE(setting.reducesMotion());
    setting.setReducesMotion(false);
    EXPECT_EQ(changed.count(), 0);
    setting.setReducesMotion(true);
    EXPECT_TRUE(setting.reducesMotion());
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
