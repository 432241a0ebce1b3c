/*
 * Checks how the meeting-notes preferences read from and write to a DefaultsStore, and how elapsed
 * seconds of a meeting become text. The preference tests share one store over a file in temporary
 * folders. A second DefaultsStore opened on the same path shows what has reached the disk, as
 * opposed to what the first one holds in memory. Signal spies count notifications apart from
 * writes, because the two don't always go together. The elapsed-time test is a plain table that
 * needs neither store nor folders.
 */
#include "Meetings/MeetingElapsedTime.hpp"
#include "Meetings/MeetingNotesPreferences.hpp"

#include "TemporaryXdgFolders.hpp"

#include <QFile>
#include <QSignalSpy>

#include <cmath>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class MeetingNotesPreferencesTest : public ::testing::Test {
protected:
    // Declared before `defaults`, whose initializer asks it for the file path; members go in
    // reverse order, so the store is released before the folders.
    test::TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
};

// With nothing disabled, the enabled set must equal exactly these four.
const QSet<QString> allCallApps{"us.zoom.xos", "com.microsoft.teams2", "com.tinyspeck.slackmacgap",
                                "com.apple.FaceTime"};

TEST_F(MeetingNotesPreferencesTest, AFreshStoreReadsTheDefaultsAndWritesNothing)
{
    MeetingNotesPreferences preferences(defaults);
    EXPECT_FALSE(preferences.isEnabled());
    EXPECT_FALSE(preferences.hasAcknowledgedConsent());
    EXPECT_TRUE(preferences.suggestsOnCallStart());
    EXPECT_TRUE(preferences.autoStopsOnCallEnd());
    EXPECT_TRUE(preferences.disabledCallAppBundleIDs().isEmpty());
    EXPECT_EQ(preferences.enabledCallAppBundleIDs(), allCallApps);
    // Reading must not store the fallbacks: no key appears, even though each getter has answered.
    EXPECT_TRUE(defaults->dictionaryRepresentation().isEmpty());
}

TEST_F(MeetingNotesPreferencesTest, ValuesOfAnotherKindReadAsTheirDefaults)
{
    defaults->set("meetingNotes.suggestsOnCallStart", QStringLiteral("no"));
    // The one value of the right kind. Its false must survive beside the bad ones, so the fallback
    // works key by key.
    defaults->set("meetingNotes.autoStopsOnCallEnd", false);
    defaults->set("meetingNotes.enabled", QStringLiteral("maybe"));
    // One element that isn't a string spoils the whole array: the set reads empty instead of
    // keeping the Zoom id.
    defaults->set("meetingNotes.disabledCallAppBundleIDs", QVariantList{QStringLiteral("us.zoom.xos"), 3});
    MeetingNotesPreferences preferences(defaults);
    EXPECT_TRUE(preferences.suggestsOnCallStart());
    EXPECT_FALSE(preferences.autoStopsOnCallEnd());
    EXPECT_FALSE(preferences.isEnabled());
    EXPECT_TRUE(preferences.disabledCallAppBundleIDs().isEmpty());
}

TEST_F(MeetingNotesPreferencesTest, TheDisabledSetIsWrittenSorted)
{
    MeetingNotesPreferences preferences(defaults);
    QSignalSpy changed(&preferences, &MeetingNotesPreferences::disabledCallAppBundleIDsChanged);
    preferences.setDisabledCallAppBundleIDs({"com.tinyspeck.slackmacgap"});
    preferences.setDisabledCallAppBundleIDs({"com.tinyspeck.slackmacgap", "com.apple.FaceTime"});
    // The file holds the array as soon as the setter returns. A QSet has no fixed order, so
    // without sorting the two ids could land in the file either way round.
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).array("meetingNotes.disabledCallAppBundleIDs"),
              (QVariantList{QStringLiteral("com.apple.FaceTime"), QStringLiteral("com.tinyspeck.slackmacgap")}));
    EXPECT_EQ(preferences.enabledCallAppBundleIDs(), (QSet<QString>{"us.zoom.xos", "com.microsoft.teams2"}));
    EXPECT_EQ(MeetingNotesPreferences(defaults).disabledCallAppBundleIDs(),
              (QSet<QString>{"com.tinyspeck.slackmacgap", "com.apple.FaceTime"}));

    preferences.setDisabledCallAppBundleIDs({});
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).array("meetingNotes.disabledCallAppBundleIDs"), QVariantList{});
    // Three assignments, three real changes: none to Slack, Slack to both, both to none.
    EXPECT_EQ(changed.count(), 3);

    // An id outside the known four may be stored, but it takes nothing away from the enabled set.
    preferences.setDisabledCallAppBundleIDs({"org.example.unknown"});
    EXPECT_EQ(preferences.enabledCallAppBundleIDs(), allCallApps);
}

TEST_F(MeetingNotesPreferencesTest, AssigningTheSameValueWritesButDoesNotNotify)
{
    MeetingNotesPreferences preferences(defaults);
    QSignalSpy changed(&preferences, &MeetingNotesPreferences::suggestsOnCallStartChanged);
    QSignalSpy setChanged(&preferences, &MeetingNotesPreferences::disabledCallAppBundleIDsChanged);
    // True is already the value read from an empty store, so nobody is notified, yet the key is
    // now written out.
    preferences.setSuggestsOnCallStart(true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).object("meetingNotes.suggestsOnCallStart"), QVariant(true));

    // With the file gone, an unchanged assignment writes it again.
    ASSERT_TRUE(QFile::remove(folders.preferencesFile()));
    preferences.setSuggestsOnCallStart(true);
    preferences.setDisabledCallAppBundleIDs({});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(setChanged.count(), 0);
    const DefaultsStore written(folders.preferencesFile());
    EXPECT_EQ(written.object("meetingNotes.suggestsOnCallStart"), QVariant(true));
    EXPECT_EQ(written.array("meetingNotes.disabledCallAppBundleIDs"), QVariantList{});

    preferences.setSuggestsOnCallStart(false);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MeetingNotesPreferencesTest, SwitchingOneAppChangesTheSetInPlaceAndAlwaysNotifies)
{
    MeetingNotesPreferences preferences(defaults);
    QSignalSpy changed(&preferences, &MeetingNotesPreferences::disabledCallAppBundleIDsChanged);
    preferences.setCallAppDisabled("com.tinyspeck.slackmacgap", true);
    preferences.setCallAppDisabled("com.apple.FaceTime", true);
    // Disabling FaceTime twice leaves two entries but makes a third signal, unlike assigning an
    // unchanged set.
    preferences.setCallAppDisabled("com.apple.FaceTime", true);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(DefaultsStore(folders.preferencesFile()).array("meetingNotes.disabledCallAppBundleIDs"),
              (QVariantList{QStringLiteral("com.apple.FaceTime"), QStringLiteral("com.tinyspeck.slackmacgap")}));

    // Re-enabling the last one leaves the key with an empty array.
    preferences.setCallAppDisabled("com.tinyspeck.slackmacgap", false);
    preferences.setCallAppDisabled("com.apple.FaceTime", false);
    EXPECT_EQ(changed.count(), 5);
    const DefaultsStore written(folders.preferencesFile());
    // An invalid variant would mean that the key is absent, which the array comparison alone might
    // not tell.
    EXPECT_TRUE(written.object("meetingNotes.disabledCallAppBundleIDs").isValid());
    EXPECT_EQ(written.array("meetingNotes.disabledCallAppBundleIDs"), QVariantList{});
    EXPECT_EQ(preferences.enabledCallAppBundleIDs(), allCallApps);
}

TEST(MeetingElapsedTimeTest, FormatsMinutesBelowAnHourAndHoursFromThere)
{
    // Fractions are cut off, not rounded: 59.9 stays at 00:59 and 3599.99 at 59:59. Hours carry no
    // padding, so 36061 = 10 * 3600 + 61 gives 10:01:01. Negative, NaN and infinite input read as
    // zero.
    const std::pair<double, const char*> cases[] = {
        {0.9, "00:00"},       {59.9, "00:59"}, {61, "01:01"}, {3599.99, "59:59"}, {3600, "1:00:00"},
        {36061, "10:01:01"},  {-5, "00:00"},   {std::nan(""), "00:00"}, {INFINITY, "00:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatMeetingElapsedTime(seconds), QString::fromLatin1(text)) << seconds;
    }
}

}  // namespace
