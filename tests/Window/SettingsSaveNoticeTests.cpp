// The Settings page's notice of settings that cannot be saved: one notice
// however many writes fail, whatever control made them, with what the user
// can do; gone once a write succeeds; shown when the page opens after a
// write refused at launch. The settings file is real, in a temporary
// folder; its writes fail as a full disk would.

#include "Window/Views/SettingsSaveNotice.hpp"

#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SettingsSection.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/SettingsView.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

using namespace lirva;

namespace {

const QString diskFull = QStringLiteral(
    "Lirva couldn't save your settings because the disk is full. Your changes apply until Lirva quits; free some "
    "space, and the next setting you change saves them all.");

class SettingsSaveNoticeTest : public ::testing::Test, protected test::WindowFixture {
protected:
    SettingsSaveNoticeTest()
    {
        // Every write of the settings fails at its rename while `failing`
        // holds an errno value.
        defaults = std::make_shared<DefaultsStore>(folders.preferencesFile(), [this](FileWriteStep step) {
            return step == FileWriteStep::rename ? failing.load() : 0;
        });
    }

    void openSettings()
    {
        makeWindow();
        showWindow();
        content().setSelectedDestination(MainWindowDestination::settings);
        QApplication::processEvents();
    }

    SettingsView& settings() const
    {
        return *static_cast<MainWindowSettingsPage*>(content().page(MainWindowDestination::settings))->settingsView();
    }
    SettingsSaveNotice* notice() const
    {
        return test::find<SettingsSaveNotice>(&settings(), QStringLiteral("settingsSaveProblem"));
    }
    /// What assistive technology reads of the notice's sentence.
    QString spokenNotice() const
    {
        auto* message = test::find<QLabel>(notice(), QStringLiteral("settingsSaveProblemMessage"));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(message);
        return element ? element->text(QAccessible::Name) : QString();
    }
    bool noticeShown() const { return notice()->isVisible(); }

    std::atomic<int> failing{0};
};

TEST_F(SettingsSaveNoticeTest, OneNoticeSaysWhatToDoWhileWritesFailAndGoesWithTheNextSave)
{
    openSettings();
    EXPECT_FALSE(noticeShown());
    auto* toggle = test::find<SettingsSwitch>(&settings(), QStringLiteral("settingsAnimationsToggle"));
    ASSERT_NE(toggle, nullptr);

    failing = ENOSPC;
    test::click(toggle);
    ASSERT_TRUE(test::waitUntil([&] { return noticeShown(); }));
    EXPECT_EQ(notice()->text(), diskFull);
    EXPECT_EQ(spokenNotice(), diskFull);
    EXPECT_EQ(notice()->accessibleName(), diskFull);
    // It stands above every group.
    EXPECT_LT(notice()->mapTo(&settings(), QPoint(0, 0)).y(),
              settings().sections().front()->mapTo(&settings(), QPoint(0, 0)).y());

    // More failing changes, by keyboard and through assistive technology:
    // still the one notice, and every change stays in effect.
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(element && element->actionInterface());
    element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QApplication::processEvents();
    EXPECT_FALSE(controller->preferences().animationsEnabled());
    EXPECT_EQ(settings().findChildren<SettingsSaveNotice*>().size(), 1);
    EXPECT_EQ(notice()->text(), diskFull);
    EXPECT_TRUE(noticeShown());

    // Once there is room, the next change saves them all and the notice goes.
    failing = 0;
    test::click(toggle);
    ASSERT_TRUE(test::waitUntil([&] { return !noticeShown(); }));
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).object(QStringLiteral("animationsEnabled")), QVariant(true));
}

TEST_F(SettingsSaveNoticeTest, AWriteRefusedAtLaunchIsOnThePageWhenTheWindowOpens)
{
    failing = ENOSPC;
    // Written at launch, before the window or even the controller exists.
    defaults->set(QStringLiteral("youtubeMusicEnabled"), false);
    makeController();
    controller->start();
    QApplication::processEvents();
    openSettings();
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(notice()->text(), diskFull);
}

}  // namespace
