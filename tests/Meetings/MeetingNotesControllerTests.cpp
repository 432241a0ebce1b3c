// The meeting controller's state, saving, and the settings, permission and
// speech-model operations, over fake services.

#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingNotesController.hpp"

#include "MeetingNotesControllerFixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Constants in one file are initialised in the order they are written, so the two strings must
// stay above the CallApp values built from them. Settings, declined prompts and reported calls are
// matched through these same strings.
const QString zoom = QStringLiteral("us.zoom.xos");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");
const CallApp zoomCall{zoom, QStringLiteral("Zoom"), 401};
const CallApp slackCall{slack, QStringLiteral("Slack"), 402};

// Google Test builds a new object of this class for each test, so every test works on its own
// fixture members. The fixture is inherited as protected, which keeps its members within reach of
// the test bodies, since TEST_F makes them subclasses.
class MeetingNotesControllerTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {
protected:
    /// Runs an asynchronous operation to its end.
    void await(const std::function<void(std::function<void()>)>& operation)
    {
        // The callback refers to this local flag, so the operation has to report its end while
        // await is still waiting.
        bool done = false;
        operation([&] { done = true; });
        // ASSERT_TRUE returns only from the function it stands in. After a timeout the test is
        // marked as failed, but its remaining lines still run.
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }

    /// A value as written to the preferences file.
    QVariant written(const QString& key) const { return DefaultsStore(folders.preferencesFile()).object(key); }
};

TEST_F(MeetingNotesControllerTest, AFreshControllerStartsIdleAndUnknown)
{
    MeetingNotesController& meetings = makeController();
    EXPECT_FALSE(meetings.recording().has_value());
    EXPECT_EQ(meetings.elapsedSeconds(), 0);
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_FALSE(meetings.readyMeetingID().has_value());
    EXPECT_FALSE(meetings.readyMeetingState().has_value());
    EXPECT_FALSE(meetings.requestedMeetingID().has_value());
    EXPECT_EQ(meetings.meetingReviewRequest(), 0);
    EXPECT_FALSE(meetings.errorMessage().has_value());
    // Unknown takes two forms: a permission starts at its own notDetermined value, while the
    // speech and notes model readings are empty optionals until something reads them.
    EXPECT_EQ(meetings.microphonePermission(), MeetingPermissionState::notDetermined);
    EXPECT_EQ(meetings.systemAudioPermission(), MeetingPermissionState::notDetermined);
    EXPECT_FALSE(meetings.speechAssetStatus().has_value());
    EXPECT_FALSE(meetings.notesModelAvailability().has_value());
    EXPECT_FALSE(meetings.isPreparing());
    EXPECT_FALSE(meetings.isDetecting());
    EXPECT_FALSE(meetings.hasPromptDismissTask());
    EXPECT_FALSE(meetings.hasCallEndTask());
    // The first two limits are chrono durations and compare by length of time whatever their unit.
    // maximumDuration is compared as a bare number, so changing its unit means changing this line
    // too.
    EXPECT_EQ(MeetingNotesController::promptDuration, std::chrono::seconds(8));
    EXPECT_EQ(MeetingNotesController::callEndGrace, std::chrono::seconds(30));
    EXPECT_EQ(MeetingNotesController::maximumDuration, 14400);
    // The detector reports to this controller from its creation on.
    EXPECT_TRUE(services.callDetector->onEvent);
}

TEST_F(MeetingNotesControllerTest, AssignmentsNotifyOnlyOnChangeAndReviewRequestsAlways)
{
    MeetingNotesController& meetings = makeController();
    QSignalSpy errors(&meetings, &MeetingNotesController::errorMessageChanged);
    QSignalSpy requested(&meetings, &MeetingNotesController::requestedMeetingIDChanged);
    QSignalSpy reviews(&meetings, &MeetingNotesController::meetingReviewRequestChanged);

    // Four assignments give two signals: empty to "x" notifies, "x" again does not, back to empty
    // notifies, and empty again does not.
    meetings.setErrorMessage(QStringLiteral("x"));
    meetings.setErrorMessage(QStringLiteral("x"));
    meetings.setErrorMessage(std::nullopt);
    meetings.setErrorMessage(std::nullopt);
    EXPECT_EQ(errors.count(), 2);

    const QUuid id = QUuid::createUuid();
    // Asking twice for the same meeting raises the counter to 2 with a signal each time, so a
    // repeated request can still be noticed. The identifier changes only once and is signalled
    // once.
    meetings.reviewMeeting(id);
    meetings.reviewMeeting(id);
    EXPECT_EQ(meetings.meetingReviewRequest(), 2);
    EXPECT_EQ(reviews.count(), 2);
    EXPECT_EQ(requested.count(), 1);
    EXPECT_EQ(meetings.requestedMeetingID(), id);
    // No ready meeting: asking for another one leaves the notch alone.
    EXPECT_EQ(stateChanges, 0);
    // Clearing the identifier is its second real change, which takes the count from 1 to 2.
    meetings.setRequestedMeetingID(std::nullopt);
    EXPECT_EQ(requested.count(), 2);
}

TEST_F(MeetingNotesControllerTest, SavingWithoutAContextSucceedsAndChangesNothing)
{
    MeetingNotesController& meetings = makeController();
    // With no context attached there is nothing to write, and the result is still true, so a
    // caller does not take a missing store for a failed save.
    EXPECT_TRUE(meetings.saveContext());
    EXPECT_FALSE(meetings.errorMessage().has_value());
}

TEST_F(MeetingNotesControllerTest, AFailedSaveDiscardsEveryUnsavedChangeAndSaysSo)
{
    MeetingNotesController& meetings = makeController();
    ModelContext& context = attachStore();
    auto saved = Meeting::make(QUuid::createUuid(), QStringLiteral("Saved"), std::nullopt, std::nullopt, now,
                               MeetingState::ready, false);
    context.insert(saved);
    // This save sets the state the later failure has to fall back to: one stored meeting titled
    // "Saved".
    ASSERT_TRUE(meetings.saveContext());

    // Two changes wait for the save: a new meeting and a new title.
    context.insert(Meeting::make(QUuid::createUuid(), QStringLiteral("New"), std::nullopt, std::nullopt, now,
                                 MeetingState::recording, false));
    saved->title = QStringLiteral("Renamed");
    // The failure covers a single save, which is why the same rename can go through at the end of
    // the test.
    failNextSave();
    EXPECT_FALSE(meetings.saveContext());
    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't save the meeting. Try again.");
    // The rollback reaches both kinds of change. The inserted meeting is dropped, and the object
    // held here reads its stored title again without being fetched anew.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(saved->title.get(), "Saved");
    const auto stored = context.fetch<Meeting>().value();
    // The size is asserted before the first element is read, so a wrong count ends the test and
    // not in an out-of-range access.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->title.get(), "Saved");

    // The next save works again and leaves the message for a page to dismiss.
    saved->title = QStringLiteral("Renamed");
    EXPECT_TRUE(meetings.saveContext());
    EXPECT_EQ(meetings.errorMessage(), "Lirva couldn't save the meeting. Try again.");
}

TEST_F(MeetingNotesControllerTest, WithoutAnEngineOnlyTheSettingsChange)
{
    MeetingNotesController& meetings = makeController(false);
    // The preference is on before anything is called, so the lack of activity below comes from the
    // missing engine and not from the feature being switched off.
    preferences->setEnabled(true);
    QSignalSpy preparing(&meetings, &MeetingNotesController::preparingChanged);

    // Each operation must call its completion even though it has no work to do. One that simply
    // returned would leave await waiting until it timed out.
    await([&](auto done) { meetings.enableMeetingNotes(done); });
    await([&](auto done) { meetings.refreshStatus(done); });
    await([&](auto done) { meetings.requestMicrophoneAccess(done); });
    await([&](auto done) { meetings.requestSystemAudioAccess(done); });
    await([&](auto done) { meetings.downloadSpeechAssets(done); });
    meetings.refreshPermissions();
    meetings.updateCallDetection();
    meetings.startRecording(std::nullopt);

    EXPECT_FALSE(meetings.errorMessage().has_value());
    EXPECT_EQ(preparing.count(), 0);
    EXPECT_FALSE(meetings.isDetecting());
    EXPECT_FALSE(meetings.isRecording());
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_EQ(meetings.microphonePermission(), MeetingPermissionState::notDetermined);
    EXPECT_FALSE(meetings.speechAssetStatus().has_value());
    // The counters of the fakes show that no call got as far as a service. Counts cannot be
    // negative, so a sum of zero means that both parts are zero.
    EXPECT_EQ(services.captureAuthorization->reads, 0);
    EXPECT_EQ(services.permissions->microphoneRequests + services.permissions->systemAudioRequests, 0);
    EXPECT_EQ(services.transcription->statusReads + services.transcription->installs, 0);
    EXPECT_TRUE(services.callDetector->starts.empty());
    EXPECT_EQ(stateChanges, 0);

    // These three write the settings all the same.
    meetings.setSuggestsOnCallStart(false);
    meetings.setCallApp(slack, false);
    meetings.disableMeetingNotes();
    // The values are read through a new DefaultsStore on the preferences file, so they show what
    // was written and not what the preferences object holds in memory.
    EXPECT_EQ(written("meetingNotes.enabled"), QVariant(false));
    EXPECT_EQ(written("meetingNotes.suggestsOnCallStart"), QVariant(false));
    EXPECT_EQ(written("meetingNotes.disabledCallAppBundleIDs"), QVariant(QVariantList{slack}));
}

TEST_F(MeetingNotesControllerTest, EnablingLooksAfterTheSpeechModelByItsStatus)
{
    using Install = MeetingTranscriptionProviding::InstallResult;
    // The text "offline" belongs to the service's failure. The message expected below is the
    // controller's own wording, so the service's text does not reach errorMessage.
    const Install fails = tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("offline"), false});
    struct Case {
        MeetingSpeechAssetStatus status;
        std::optional<Install> install;  // none: no install is asked for
        std::optional<QString> message;
    };
    const QString earlier = QStringLiteral("an earlier message");
    const Case cases[] = {
        {MeetingSpeechAssetStatus::notInstalled, fails,
         QStringLiteral("The speech model couldn't be downloaded. Try again from Settings.")},
        // A successful install clears nothing.
        {MeetingSpeechAssetStatus::notInstalled, Install{}, earlier},
        {MeetingSpeechAssetStatus::installed, std::nullopt, earlier},
        {MeetingSpeechAssetStatus::unsupported, std::nullopt, earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // New fakes for each case keep install counts and scripted answers from spilling into the
        // next one. They have to be in place before the controller is made.
        services = {};
        services.transcription->assetStatus = c.status;
        // An answer is scripted only where an install is expected. For the other cases the install
        // count of 0 below shows that none was asked for.
        if (c.install) {
            services.transcription->installAnswers = {*c.install};
        }
        services.notesGenerator->available = MeetingNotesModelAvailability::unavailable(QStringLiteral("Not here."));
        MeetingNotesController& meetings = makeController();
        meetings.setErrorMessage(earlier);
        // Cleared after the set-up, so that the single state change expected at the end belongs to
        // enabling alone.
        stateChanges = 0;
        QSignalSpy preparing(&meetings, &MeetingNotesController::preparingChanged);

        bool done = false;
        // This is written out instead of using await because the next two checks must run before
        // the wait: the preference and the preparing flag are already set when the call returns.
        meetings.enableMeetingNotes([&] { done = true; });
        EXPECT_TRUE(preferences->isEnabled());
        EXPECT_TRUE(meetings.isPreparing());
        ASSERT_TRUE(test::waitUntil([&] { return done; }));

        EXPECT_EQ(services.transcription->installs, c.install ? 1 : 0);
        EXPECT_EQ(meetings.errorMessage(), c.message);
        EXPECT_TRUE(preferences->isEnabled());
        EXPECT_FALSE(meetings.isPreparing());
        // One signal comes as preparing begins and one as it ends, whether the install failed,
        // succeeded or was not needed.
        EXPECT_EQ(preparing.count(), 2);
        EXPECT_EQ(meetings.microphonePermission(), MeetingPermissionState::granted);
        EXPECT_EQ(meetings.systemAudioPermission(), MeetingPermissionState::granted);
        // An unavailable notes model is recorded but does not hold enabling back: detection still
        // starts.
        EXPECT_EQ(meetings.notesModelAvailability(), MeetingNotesModelAvailability::unavailable("Not here."));
        EXPECT_TRUE(meetings.isDetecting());
        EXPECT_EQ(stateChanges, 1);
    }
}

TEST_F(MeetingNotesControllerTest, EnablingWithTheMicrophoneRefusedStillEnablesAndDetects)
{
    // Both sources are set to the same refusal, because the controller takes the microphone state
    // from the service's answer when it asks and from the capture authorisation when it refreshes.
    services.permissions->microphoneAnswer = MeetingPermissionState::denied;
    services.captureAuthorization->status = CaptureAuthorizationStatus::denied;
    MeetingNotesController& meetings = makeController();
    await([&](auto done) { meetings.enableMeetingNotes(done); });
    EXPECT_TRUE(preferences->isEnabled());
    EXPECT_EQ(written("meetingNotes.enabled"), QVariant(true));
    EXPECT_EQ(meetings.microphonePermission(), MeetingPermissionState::denied);
    // A refusal is kept as a permission state and does not become an error message.
    EXPECT_FALSE(meetings.errorMessage().has_value());
    EXPECT_TRUE(meetings.isDetecting());
    EXPECT_TRUE(services.callDetector->isMonitoring);
}

TEST_F(MeetingNotesControllerTest, AFailedDownloadSaysSoAndALaterSuccessClearsIt)
{
    services.transcription->assetStatus = MeetingSpeechAssetStatus::notInstalled;
    // Only the first install has a scripted answer. The second download below runs without one and
    // succeeds.
    services.transcription->installAnswers = {
        tl::make_unexpected(MeetingTranscriptionFailure{QStringLiteral("offline"), false})};
    MeetingNotesController& meetings = makeController();
    QSignalSpy preparing(&meetings, &MeetingNotesController::preparingChanged);

    bool done = false;
    meetings.downloadSpeechAssets([&] { done = true; });
    EXPECT_TRUE(meetings.isPreparing());
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(meetings.errorMessage(), "The speech model couldn't be downloaded. Check your connection and try again.");
    // A failed download leaves the status at notInstalled, so it can be started again from the
    // same state.
    EXPECT_EQ(meetings.speechAssetStatus(), MeetingSpeechAssetStatus::notInstalled);
    EXPECT_FALSE(meetings.isPreparing());

    await([&](auto finished) { meetings.downloadSpeechAssets(finished); });
    EXPECT_FALSE(meetings.errorMessage().has_value());
    EXPECT_EQ(meetings.speechAssetStatus(), MeetingSpeechAssetStatus::installed);
    EXPECT_FALSE(meetings.isPreparing());
    // Each of the two downloads signals the start and the end of preparing, the failed one
    // included: 2 + 2 = 4.
    EXPECT_EQ(preparing.count(), 4);
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(MeetingNotesControllerTest, TheMicrophoneIsReadFromTheSystemsAuthorisation)
{
    MeetingNotesController& meetings = makeController();
    // The permission service says otherwise: it is not asked.
    services.permissions->microphone = MeetingPermissionState::denied;
    // The two permissions have different sources. System audio does come from the permission
    // service, so this refusal must show in each round while the microphone follows the table.
    services.permissions->systemAudio = MeetingPermissionState::denied;
    QSignalSpy microphone(&meetings, &MeetingNotesController::microphonePermissionChanged);
    // Restricted counts as denied, and a value outside the named ones, here 9, falls back to
    // notDetermined instead of being taken as a grant.
    const std::pair<CaptureAuthorizationStatus, MeetingPermissionState> cases[] = {
        {CaptureAuthorizationStatus::authorized, MeetingPermissionState::granted},
        {CaptureAuthorizationStatus::restricted, MeetingPermissionState::denied},
        {CaptureAuthorizationStatus::denied, MeetingPermissionState::denied},
        {CaptureAuthorizationStatus::notDetermined, MeetingPermissionState::notDetermined},
        {static_cast<CaptureAuthorizationStatus>(9), MeetingPermissionState::notDetermined},
    };
    for (const auto& [status, expected] : cases) {
        services.captureAuthorization->status = status;
        // Refreshing permissions takes no completion, and the results are checked straight after
        // the call. refreshStatus below has to be awaited.
        meetings.refreshPermissions();
        EXPECT_EQ(meetings.microphonePermission(), expected) << static_cast<int>(status);
        EXPECT_EQ(meetings.systemAudioPermission(), MeetingPermissionState::denied);
    }
    // notDetermined to granted, to denied (twice the same), to notDetermined (twice).
    EXPECT_EQ(microphone.count(), 3);

    services.transcription->assetStatus = MeetingSpeechAssetStatus::unsupported;
    await([&](auto done) { meetings.refreshStatus(done); });
    EXPECT_EQ(meetings.speechAssetStatus(), MeetingSpeechAssetStatus::unsupported);
    EXPECT_EQ(meetings.notesModelAvailability(), MeetingNotesModelAvailability::available());
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(MeetingNotesControllerTest, PermissionRequestsTakeTheServicesAnswers)
{
    // Only the microphone's answer is changed. System audio keeps the fake's usual answer, a
    // grant, so the test would notice if the two were mixed up.
    services.permissions->microphoneAnswer = MeetingPermissionState::denied;
    MeetingNotesController& meetings = makeController();
    await([&](auto done) { meetings.requestMicrophoneAccess(done); });
    await([&](auto done) { meetings.requestSystemAudioAccess(done); });
    EXPECT_EQ(meetings.microphonePermission(), MeetingPermissionState::denied);
    EXPECT_EQ(meetings.systemAudioPermission(), MeetingPermissionState::granted);
    EXPECT_FALSE(meetings.errorMessage().has_value());
}

TEST_F(MeetingNotesControllerTest, SwitchingACallAppWhileDetectingRestartsTheDetectorAndForgetsDeclines)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    services.callDetector->send({zoomCall});
    meetings.dismissCallPrompt();
    ASSERT_TRUE(meetings.dismissedPromptBundleIDs().contains(zoom));
    // The same call is reported a second time. The decline is remembered by bundle identifier, so
    // no new prompt appears.
    services.callDetector->send({zoomCall});
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());

    meetings.setCallApp(slack, false);
    // startDetecting made the first start, so starts[1] holds the applications passed at the
    // restart. The size is asserted first because that entry is read below.
    ASSERT_EQ(services.callDetector->starts.size(), 2u);
    EXPECT_EQ(services.callDetector->stops, 1);
    EXPECT_FALSE(services.callDetector->starts[1].contains(slack));
    EXPECT_TRUE(meetings.dismissedPromptBundleIDs().isEmpty());
    EXPECT_TRUE(meetings.activeCallApps().isEmpty());
    // The detector reports the running call afresh, and Zoom is offered again.
    services.callDetector->send({zoomCall});
    EXPECT_EQ(meetings.pendingCallPrompt(), zoomCall);

    // Re-enabling the only disabled application stores an empty array.
    meetings.setCallApp(slack, true);
    // Switching an application on restarts the detector as well, giving a third start whose set
    // contains Slack again.
    EXPECT_EQ(services.callDetector->starts.size(), 3u);
    EXPECT_TRUE(services.callDetector->starts[2].contains(slack));
    EXPECT_EQ(written("meetingNotes.disabledCallAppBundleIDs"), QVariant(QVariantList{}));
}

TEST_F(MeetingNotesControllerTest, SwitchingACallAppWhileNotDetectingOnlyWritesTheSetting)
{
    MeetingNotesController& meetings = makeController();
    QSignalSpy changed(preferences.get(), &MeetingNotesPreferences::disabledCallAppBundleIDsChanged);
    meetings.setCallApp(zoom, true);
    // The change signal is sent once even though this test never disabled Zoom beforehand.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(services.callDetector->starts.empty());
    EXPECT_EQ(services.callDetector->stops, 0);
}

TEST_F(MeetingNotesControllerTest, DisablingStopsDetectionAndWithdrawsThePrompt)
{
    MeetingNotesController& meetings = makeController();
    startDetecting();
    services.callDetector->send({slackCall});
    // The dismissal timer is started on purpose, so that disabling has a pending timer to cancel.
    // The last line checks that none is left.
    meetings.scheduleCallPromptDismissal();
    stateChanges = 0;

    meetings.disableMeetingNotes();
    EXPECT_FALSE(preferences->isEnabled());
    EXPECT_FALSE(meetings.isDetecting());
    EXPECT_FALSE(services.callDetector->isMonitoring);
    EXPECT_FALSE(meetings.pendingCallPrompt().has_value());
    EXPECT_FALSE(meetings.hasPromptDismissTask());
    EXPECT_TRUE(meetings.activeCallApps().isEmpty());
    // Ending detection, withdrawing the prompt and cancelling its timer are reported together as
    // one state change.
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(timers.pendingCount(), 0u);
}

}  // namespace
