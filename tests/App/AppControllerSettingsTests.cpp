// The settings and import actions of the controller.

#include "App/AppController.hpp"

#include "ControllerFixture.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// These tests change settings through the controller and check that the stored preferences, the
// focus timer and the media and meeting parts follow. make() writes the default length before it
// builds the controller and attaches the store, so a test that wants to imitate an outside change
// writes to the defaults or the store after make(). An import is such a change, and
// reloadAfterLegacyImport() is what brings it into the objects already built.
class SettingsActionsTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;

    void make(qint64 defaultMinutes)
    {
        defaults->set("defaultFocusMinutes", defaultMinutes);
        controller = makeController();
        controller->configure(store->mainContext());
    }
};

TEST_F(SettingsActionsTest, EditingAPresetTheDefaultEqualledMovesTheDefault)
{
    struct Case {
        int position;
        qint64 minutes;
        QList<qint64> presets;
        qint64 defaultMinutes;
    };
    // Each row edits the presets 25, 50, 90 with a default of 50. Row one replaces 50 with 45 and
    // the default follows. In row two 25 is already present, so the list becomes 25, 90, 50 and
    // the default takes 90, now at the edited position. Row three edits another preset, so the
    // default stays. Positions 3 and -1 lie outside the list and change nothing.
    const Case cases[] = {
        {1, 45, {25, 45, 90}, 45},
        {1, 25, {25, 90, 50}, 90},
        {0, 30, {30, 50, 90}, 50},
        {3, 10, {25, 50, 90}, 50},
        {-1, 10, {25, 50, 90}, 50},
    };
    for (const Case& c : cases) {
        // Clears the presets stored by the row before, so that each row starts from the built-in
        // list.
        defaults->remove("focusPresetMinutes");
        make(50);
        controller->updateFocusPreset(c.minutes, c.position);
        EXPECT_EQ(controller->preferences().focusPresetMinutes(), c.presets) << c.position << " " << c.minutes;
        EXPECT_EQ(controller->preferences().defaultFocusMinutes(), c.defaultMinutes) << c.position << " " << c.minutes;
        EXPECT_EQ(controller->focusTimer().presetMinutes(), c.presets);
    }
}

TEST_F(SettingsActionsTest, ANewDefaultLeavesARunningSessionAlone)
{
    make(25);
    controller->startFocus(now);
    controller->setDefaultFocusMinutes(2000);
    // 2000 is cut to 1440, the minutes in a day. The running session keeps its 1500 seconds all
    // the same.
    EXPECT_EQ(controller->preferences().defaultFocusMinutes(), 1440);
    EXPECT_EQ(controller->focusTimer().sessionDurationSeconds(), 1500);
    controller->endFocus();
    controller->setDefaultFocusMinutes(45);
    // With no session running, the new default goes straight into the timer's setup, both as the
    // typed text and as 2700 remaining seconds.
    EXPECT_EQ(controller->focusTimer().customMinutes(), QStringLiteral("45"));
    EXPECT_EQ(controller->focusTimer().remainingSeconds(), 45 * 60);
}

TEST_F(SettingsActionsTest, SwitchingAppleMusicOffStopsPolling)
{
    defaults->set("appleMusicEnabled", true);
    make(25);
    controller->start();
    // Polling starts some time after start(), so it must be seen running before switching it off
    // can prove anything.
    ASSERT_TRUE(test::waitUntil([&] { return controller->isAppleMusicPolling(); }));
    controller->setAppleMusicEnabled(false);
    EXPECT_FALSE(controller->isAppleMusicPolling());
    EXPECT_FALSE(controller->preferences().isAppleMusicEnabled());
    EXPECT_EQ(controller->appleMusic().state().kind, AppleMusicPresentationState::Kind::notEnabled);
}

TEST_F(SettingsActionsTest, AnImportIsPickedUpFromTheStoreAndTheSettings)
{
    make(25);
    // What an import leaves behind: settings and a paused session.
    defaults->set("appleMusicEnabled", true);
    defaults->set("meetingNotes.enabled", true);
    defaults->set("preferredMediaSource", QStringLiteral("youtubeMusic"));
    auto session = std::make_shared<FocusSession>();
    session->name = QStringLiteral("Imported");
    session->selectedDuration = QStringLiteral("preset");
    session->selectedMinutes = 50;
    session->selectedDurationSeconds = 3000;
    // 1200 of the 3000 seconds were left at the pause. The restored timer must show this remainder
    // and not the full 50 minutes.
    session->pausedRemainingSeconds = 1200;
    session->startDate = now;
    session->state = QStringLiteral("paused");
    session->isCurrent = true;
    session->updatedAt = now;
    store->mainContext().insert(session);
    ASSERT_TRUE(store->mainContext().save());

    controller->reloadAfterLegacyImport(store->mainContext());
    EXPECT_TRUE(controller->preferences().isAppleMusicEnabled());
    EXPECT_TRUE(controller->meetings().preferences().isEnabled());
    EXPECT_EQ(controller->media().preferred(), MediaSourceID::youtubeMusic);
    EXPECT_EQ(controller->focusTimer().state(), TimerState::paused);
    EXPECT_EQ(controller->focusTimer().remainingSeconds(), 1200);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::compactFocus);
    // Every setting key is written back.
    EXPECT_TRUE(defaults->contains("hasDismissedGettingStarted"));
}

}  // namespace
