/*
 * Checks how the program ties audio activity to a call application: a process identifier is
 * matched against the watched set, a client's declared properties are turned into an identifier,
 * and an application is resolved to its audio objects. The functions under test are free functions
 * that get their input as arguments. Where the answer depends on what is running, a fake listing
 * stands in for the system, and a test sets its fields before the call. "Nothing found" is an
 * expected result, seen as `std::nullopt` or an empty vector.
 */
#include "Meetings/Capture/CallAppIdentity.hpp"

#include "FakeAudioProcessListing.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");
const QString zoom = QStringLiteral("us.zoom.xos");
const QString teams = QStringLiteral("com.microsoft.teams2");
const QString faceTime = QStringLiteral("com.apple.FaceTime");

struct MatchCase {
    const char* process;
    QSet<QString> watched;
    std::optional<QString> expected;
};

// A match needs the whole watched identifier, case included, followed by the end of the string or
// a dot. So "...slackmacgap.helper" and even a bare trailing dot match, while "...slackmacgapX"
// does not, although it starts with the same text.
TEST(CallAppIdentityTest, AProcessCountsAsTheWatchedApplicationItsIdentifierOrADottedPartOfItNames)
{
    const test::FakeAudioProcessListing processes;
    const std::vector<MatchCase> cases{
        {"com.tinyspeck.slackmacgap", {slack, zoom}, slack},
        {"com.tinyspeck.slackmacgap.helper", {slack}, slack},
        {"com.tinyspeck.slackmacgap.helper.GPU", {slack}, slack},
        {"com.tinyspeck.slackmacgapX", {slack}, std::nullopt},
        {"com.tinyspeck.slackmacga", {slack}, std::nullopt},
        {"com.tinyspeck.slackmacgap.", {slack}, slack},
        {"us.zoom.xos", {slack}, std::nullopt},
        {"US.ZOOM.XOS", {zoom}, std::nullopt},
        {"org.example.call.audio", {"org.example.call"}, QStringLiteral("org.example.call")},
        // The more specific of two watched identifiers wins, whatever the set's order.
        {"org.example.call.audio", {"org.example", "org.example.call"}, QStringLiteral("org.example.call")},
    };
    for (const auto& [process, watched, expected] : cases) {
        EXPECT_EQ(matchingWatchedBundleID(QString::fromUtf8(process), watched, processes), expected) << process;
    }
}

// The helper's identifier is no dotted extension of the application's, so prefix matching alone
// would miss it. The three calls cover watched but not running, watched and running, and running
// but not watched.
TEST(CallAppIdentityTest, TheFaceTimeHelperCountsOnlyWhileFaceTimeIsWatchedAndRunning)
{
    test::FakeAudioProcessListing processes;
    const QString helper = QStringLiteral("com.apple.avconferenced");
    EXPECT_EQ(matchingWatchedBundleID(helper, {faceTime}, processes), std::nullopt);
    processes.runningApplications[faceTime] = {500};
    EXPECT_EQ(matchingWatchedBundleID(helper, {faceTime}, processes), faceTime);
    EXPECT_EQ(matchingWatchedBundleID(helper, {zoom}, processes), std::nullopt);
}

TEST(CallAppIdentityTest, AudioClientsAreNamedByTheirLinuxNamesOrTheirOwnIdentifiers)
{
    using Properties = QMap<QString, QString>;
    struct Case {
        // One map per object, the client's own properties first and then those of its stream.
        std::vector<Properties> sets;
        std::optional<QString> expected;
    };
    // A known name under one key beats an unknown identifier under another. Failing that, a
    // declared identifier comes back unchanged, helper suffix included, then the binary's name; a
    // display name alone gives nothing. QMap sorts by key, so the order of pairs within a row has
    // no effect.
    const std::vector<Case> cases{
        {{{{"application.process.binary", "zoom"}, {"application.name", "ZOOM VoiceEngine"}}}, zoom},
        {{{{"application.process.binary", "slack"}}}, slack},
        {{{{"application.id", "com.slack.Slack"}, {"application.process.binary", "electron"}}}, slack},
        {{{{"pipewire.access.portal.app_id", "com.slack.Slack"}}}, slack},
        {{{{"application.process.binary", "teams-for-linux"}}}, teams},
        // A name this system knows wins over an unknown identifier before it.
        {{{{"application.id", "org.chromium.Chromium"}, {"application.process.binary", "slack"}}}, slack},
        // A stand-in that declares the identifier itself.
        {{{{"application.id", "us.zoom.xos"}, {"application.process.binary", "pacat"}}}, zoom},
        {{{{"application.id", "com.tinyspeck.slackmacgap.helper"}}},
         QStringLiteral("com.tinyspeck.slackmacgap.helper")},
        {{{{"application.process.binary", "pacat"}, {"application.name", "paplay"}}}, QStringLiteral("pacat")},
        // The client says nothing; its recording stream does.
        {{{{"native-protocol.version", "35"}}, {{"application.id", "org.example.call"}}},
         QStringLiteral("org.example.call")},
        {{{{"application.name", "Unknown"}}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [sets, expected] : cases) {
        // `expected` may be empty, so it is dereferenced for the message only when it holds a
        // value.
        EXPECT_EQ(bundleIdentifierFromAudioProperties(sets), expected) << (expected ? qPrintable(*expected) : "none");
    }
}

TEST(CallAppIdentityTest, KnownDisplayNamesMatchExactly)
{
    EXPECT_EQ(knownDisplayName(faceTime), QStringLiteral("FaceTime"));
    EXPECT_EQ(knownDisplayName(teams), QStringLiteral("Microsoft Teams"));
    EXPECT_EQ(knownDisplayName(QStringLiteral("US.ZOOM.XOS")), std::nullopt);
    EXPECT_EQ(knownDisplayName(QStringLiteral("com.apple.avconferenced")), std::nullopt);
    EXPECT_EQ(knownDisplayName(QString()), std::nullopt);
}

TEST(CallAppIdentityTest, FaceTimeStaysKnownButIsTheOneApplicationNotOffered)
{
    QStringList known;
    QStringList offered;
    for (const KnownCallApp& app : knownCallApps()) {
        known.append(app.bundleID);
        if (app.offered) {
            offered.append(app.displayName);
        }
    }
    // List equality includes order, so reordering the known applications fails here too.
    EXPECT_EQ(known, (QStringList{zoom, teams, QStringLiteral("com.tinyspeck.slackmacgap"), faceTime}));
    EXPECT_EQ(offered, (QStringList{"Zoom", "Microsoft Teams", "Slack"}));
}

TEST(CallAppIdentityTest, AnApplicationsProcessesAreItsMatchingObjectsAndTheObjectOfItsProcessID)
{
    test::FakeAudioProcessListing processes;
    // Each row starts with the object's ID and ends with its process ID. The rows are out of order
    // on purpose: the results must come back ascending.
    processes.processes = {
        {9, {zoom, false, 90}},
        {3, {QStringLiteral("us.zoom.xos.helper"), false, 30}},
        {5, {QStringLiteral("org.example.other"), false, 50}},
        {7, {std::nullopt, false, 70}},
    };
    EXPECT_EQ(callAppProcessObjects(zoom, std::nullopt, processes), (std::vector<AudioProcessObjectID>{3, 9}));
    // Process 70 is object 7, which has no identifier and is found only through its process ID.
    EXPECT_EQ(callAppProcessObjects(zoom, 70, processes), (std::vector<AudioProcessObjectID>{3, 7, 9}));
    EXPECT_EQ(callAppProcessObjects(slack, 12345, processes), std::vector<AudioProcessObjectID>{});
    // With the list failing, objects 3 and 9 can't be found by identifier, but the lookup by
    // process ID still yields 7.
    processes.listFails = true;
    EXPECT_EQ(callAppProcessObjects(zoom, 70, processes), std::vector<AudioProcessObjectID>{7});
}

}  // namespace
