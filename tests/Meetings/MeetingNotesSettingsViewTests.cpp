// The meeting-notes settings: the two variants, the consent sheet, the status
// rows, the options and deleting every meeting, over a controller of fakes.

#include "Meetings/Views/MeetingNotesSettingsView.hpp"

#include "AccessibleTree.hpp"
#include "Meetings/Capture/LiveMeetingPermissions.hpp"
#include "Meetings/Capture/PulseAudioCaptureDeviceAuthorization.hpp"
#include "Meetings/FoundationMeetingNotesGenerator.hpp"
#include "Meetings/SystemLanguageModel.hpp"
#include "Meetings/Views/MeetingNotesConsentSheet.hpp"
#include "MeetingNotesControllerFixture.hpp"
#include "PrivateAudioServer.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SettingsCheckBox.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/WindowButton.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// These ids serve both as entries of the disabled set and as part of the check boxes' object
// names.
const QString zoom = QStringLiteral("us.zoom.xos");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");

// Puts the settings page in a window of its own and finds its parts by object name. A test makes
// the controller first, then sets the preferences and fakes it needs, then calls makeView(), which
// dereferences the controller.
class MeetingNotesSettingsViewTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {
protected:
    /// Makes the page in a shown window; the status refresh starts then.
    MeetingNotesSettingsView& makeView()
    {
        // A second call would destroy the former window together with its page.
        host = std::make_unique<QWidget>();
        host->resize(520, 900);
        view = new MeetingNotesSettingsView(*controller, host.get());
        host->show();
        return *view;
    }

    template <class T = QWidget>
    T* find(const char* name) const
    {
        return test::find<T>(view, QString::fromLatin1(name));
    }
    bool shows(const char* name) const
    {
        // A part that was never made and one that is hidden both count as not shown, so callers
        // needn't know which way the page leaves it out. Visibility includes the ancestors: with
        // the host hidden, this is false for everything on the page.
        const auto found = view->findChildren<QWidget*>(QString::fromLatin1(name));
        return !found.isEmpty() && found.front()->isVisible();
    }
    QString message(const char* row) const
    {
        // A row's text sits in a label named after the row: "meetingNotesMicrophoneStatus" leads
        // to "meetingNotesMicrophoneStatusMessage". The joined byte array lives until the end of
        // the whole expression, so the pointer stays valid during the lookup.
        return find<QLabel>((QByteArray(row) + "Message").constData())->text();
    }
    SettingsSwitch* enableToggle() const { return find<SettingsSwitch>("meetingNotesEnableToggle"); }

    std::unique_ptr<QWidget> host;
    // Owned by `host` as its child; the pointer dangles once the host is reset.
    MeetingNotesSettingsView* view = nullptr;
};

TEST_F(MeetingNotesSettingsViewTest, WithoutAnEngineThePageIsOneLineAndRefreshesNothing)
{
    // False leaves the controller without an engine, which selects the one-line variant of the
    // page.
    makeController(false);
    makeView();
    EXPECT_EQ(find<QLabel>("meetingNotesUnsupportedMessage")->text(),
              "Meeting Notes isn't available in this build of Lirva.");
    EXPECT_TRUE(view->findChildren<SettingsSwitch*>().isEmpty());
    // The error label doesn't exist at all here, rather than being hidden, so the error set next
    // has no place to appear.
    EXPECT_TRUE(view->findChildren<QLabel*>("meetingNotesErrorMessage").isEmpty());
    controller->setErrorMessage(QStringLiteral("Boom"));
    // Gives the event loop a chance to run, so that a refresh queued when the page was shown would
    // be counted below.
    test::spin(10);
    EXPECT_EQ(services.transcription->statusReads, 0);
    EXPECT_FALSE(controller->speechAssetStatus().has_value());
}

TEST_F(MeetingNotesSettingsViewTest, OffShowsOnlyTheSwitchAndTheErrorWhileThereIsOne)
{
    makeController();
    makeView();
    EXPECT_TRUE(shows("meetingNotesEnableToggle"));
    EXPECT_FALSE(enableToggle()->isOn());
    // Of these, the error message depends on the controller's error, the others on Meeting Notes
    // being on.
    for (const char* hidden : {"meetingNotesMicrophoneStatus", "meetingNotesSpeechModelStatus",
                               "meetingNotesSuggestOnCallStartToggle", "meetingNotesDeleteAllButton",
                               "meetingNotesErrorMessage"}) {
        EXPECT_FALSE(shows(hidden)) << hidden;
    }
    controller->setErrorMessage(QStringLiteral("Lirva couldn't save the meeting. Try again."));
    EXPECT_TRUE(shows("meetingNotesErrorMessage"));
    EXPECT_EQ(find<QLabel>("meetingNotesErrorMessage")->text(), "Lirva couldn't save the meeting. Try again.");
    controller->setErrorMessage(std::nullopt);
    EXPECT_FALSE(shows("meetingNotesErrorMessage"));
}

TEST_F(MeetingNotesSettingsViewTest, TheFirstSwitchOnAsksForConsentOnceAndLaterOnesEnableAtOnce)
{
    makeController();
    makeView();

    test::click(enableToggle());
    ASSERT_NE(view->consentSheet(), nullptr);
    EXPECT_EQ(view->consentSheet()->objectName(), "meetingNotesConsentSheet");
    EXPECT_EQ(view->consentSheet()->width(), 380);
    EXPECT_TRUE(view->consentSheet()->isVisible());
    // The click alone doesn't move the switch: it follows the preference, which stays off until
    // consent is given.
    EXPECT_FALSE(enableToggle()->isOn());
    EXPECT_FALSE(preferences->isEnabled());

    // "Cancel" records nothing, so the sheet comes again.
    test::click(view->consentSheet()->cancelButton());
    EXPECT_EQ(view->consentSheet(), nullptr);
    EXPECT_FALSE(preferences->hasAcknowledgedConsent());
    EXPECT_FALSE(preferences->isEnabled());
    test::click(enableToggle());
    ASSERT_NE(view->consentSheet(), nullptr);

    test::click(view->consentSheet()->continueButton());
    EXPECT_EQ(view->consentSheet(), nullptr);
    EXPECT_TRUE(preferences->hasAcknowledgedConsent());
    // The consent is recorded within the click, but enabling goes through a preparation that ends
    // later, hence the wait. Asking for both conditions keeps the steps below from running in the
    // middle of it.
    ASSERT_TRUE(test::waitUntil([&] { return preferences->isEnabled() && !controller->isPreparing(); }));
    EXPECT_TRUE(enableToggle()->isOn());
    EXPECT_TRUE(shows("meetingNotesDeleteAllButton"));

    test::click(enableToggle());
    // Switching off needs no preparation, so it is checked without waiting.
    EXPECT_FALSE(preferences->isEnabled());
    EXPECT_FALSE(enableToggle()->isOn());
    test::click(enableToggle());
    // The consent outlives switching off, so this second switch-on goes straight to enabling.
    EXPECT_EQ(view->consentSheet(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return preferences->isEnabled(); }));
}

TEST_F(MeetingNotesSettingsViewTest, TheModelRowsReadCheckingUntilTheFirstRefreshAnswers)
{
    makeController();
    preferences->setEnabled(true);
    makeView();
    // Read straight after showing the page, before the test lets the event loop run, so the
    // refresh has had no chance to answer.
    EXPECT_EQ(message("meetingNotesSpeechModelStatus"), "Checking…");
    EXPECT_EQ(message("meetingNotesAppleIntelligenceStatus"), "Checking…");
    ASSERT_TRUE(test::waitUntil([&] { return controller->notesModelAvailability().has_value(); }));
    EXPECT_EQ(message("meetingNotesSpeechModelStatus"), "Installed.");
    EXPECT_EQ(message("meetingNotesAppleIntelligenceStatus"), "Available.");

    // Each time the page comes on screen it asks again.
    const int reads = services.transcription->statusReads;
    host->hide();
    host->show();
    EXPECT_TRUE(test::waitUntil([&] { return services.transcription->statusReads == reads + 1; }));

    services.transcription->assetStatus = MeetingSpeechAssetStatus::notInstalled;
    // The controller has to read the fake again before the page can learn of the changed status.
    controller->refreshStatus();
    ASSERT_TRUE(test::waitUntil([&] { return shows("meetingNotesDownloadSpeechAssetsButton"); }));
    EXPECT_EQ(message("meetingNotesSpeechModelStatus"), "Not installed yet. Meeting Notes needs it to transcribe calls.");
    test::click(find<WindowButton>("meetingNotesDownloadSpeechAssetsButton"));
    // The test asks for no refresh after the click: the finished installation must bring the row
    // to "Installed." by itself.
    EXPECT_TRUE(test::waitUntil([&] { return message("meetingNotesSpeechModelStatus") == "Installed."; }));
    EXPECT_EQ(services.transcription->installs, 1);
}

TEST_F(MeetingNotesSettingsViewTest, TheSystemLanguageModelIsUnavailableAndTranscriptsAreStillSaved)
{
    // Built by hand instead of through makeController(), because this engine pairs the
    // FoundationMeetingNotesGenerator and SystemLanguageModel with the fakes for everything else.
    // The preferences come first, since the controller takes them when it is made.
    preferences = std::make_shared<MeetingNotesPreferences>(defaults);
    preferences->setEnabled(true);
    MeetingNotesController::Environment environment;
    // Reads the fixture's `now` at each call, so a later change to it reaches the controller.
    environment.now = [this] { return now; };
    environment.makeTimer = timers.factory();
    environment.captureAuthorization = services.captureAuthorization;
    auto engine = std::make_shared<MeetingNotesEngine>(MeetingNotesEngine{
        services.transcription,
        std::make_shared<FoundationMeetingNotesGenerator>(std::make_shared<SystemLanguageModel>(), 3),
        services.callDetector, services.permissions});
    controller = std::make_unique<MeetingNotesController>(engine, preferences, std::move(environment));
    makeView();
    EXPECT_EQ(message("meetingNotesAppleIntelligenceStatus"), "Checking…");
    // The model's answer arrives after the page is shown, so the row first says that it is
    // checking and changes later.
    EXPECT_TRUE(test::waitUntil([&] {
        return message("meetingNotesAppleIntelligenceStatus")
               == "On-device notes aren't available on this computer. Transcripts are still saved.";
    }));
}

TEST_F(MeetingNotesSettingsViewTest, TheMicrophoneRowOffersWhatEachStateAllows)
{
    makeController();
    preferences->setEnabled(true);
    makeView();
    auto desktopSettings = std::make_shared<test::FakeDesktopSettings>();
    // The fake names the settings panes that can be opened. With sound among them, a denied
    // microphone gets a button instead of written advice.
    desktopSettings->installed = {DesktopSettingsPane::sound};
    view->setDesktopSettings(desktopSettings);
    struct Case {
        CaptureAuthorizationStatus system;
        const char* text;
        const char* button;
    };
    // A null `button` means that the row offers no action, as when the microphone is already
    // allowed.
    const Case cases[] = {
        {CaptureAuthorizationStatus::notDetermined, "Not yet allowed.", "meetingNotesRequestMicrophoneButton"},
        {CaptureAuthorizationStatus::authorized, "Allowed.", nullptr},
        {CaptureAuthorizationStatus::denied, "Denied. Meeting Notes can't hear you without it.",
         "meetingNotesOpenMicrophoneSettingsButton"},
        {CaptureAuthorizationStatus::noAudioServer,
         "No audio server answers. Start PulseAudio or PipeWire, then check again.",
         "meetingNotesCheckMicrophoneAgainButton"},
    };
    for (const Case& row : cases) {
        services.captureAuthorization->status = row.system;
        controller->refreshPermissions();
        // No wait is needed: the microphone row has its new text by the time refreshPermissions()
        // returns.
        EXPECT_EQ(message("meetingNotesMicrophoneStatus"), row.text);
        for (const char* button : {"meetingNotesRequestMicrophoneButton", "meetingNotesOpenMicrophoneSettingsButton",
                                   "meetingNotesCheckMicrophoneAgainButton"}) {
            // Checks the buttons that must be absent as well as the one that must be there. For
            // `denied` the names match for the settings button alone, so the other two have to be
            // hidden; a null `button` expects all three hidden.
            EXPECT_EQ(shows(button), row.button && qstrcmp(button, row.button) == 0) << row.text << " " << button;
        }
    }
    // The table ended without an audio server, so the denied state has to be set up again before
    // its button can be clicked.
    services.captureAuthorization->status = CaptureAuthorizationStatus::denied;
    controller->refreshPermissions();
    auto* open = find<WindowButton>("meetingNotesOpenMicrophoneSettingsButton");
    EXPECT_EQ(open->text(), "Open Sound Settings");
    test::click(open);
    EXPECT_EQ(desktopSettings->opened, std::vector{DesktopSettingsPane::sound});

    // Without a sound settings program the sentence says where to look.
    view->setDesktopSettings(std::make_shared<test::FakeDesktopSettings>());
    // Exchanging the desktop settings updates the row at once, with no refresh in between.
    EXPECT_EQ(message("meetingNotesMicrophoneStatus"),
              "Denied. Meeting Notes can't hear you without it. Check the sound settings of your desktop.");
    EXPECT_FALSE(shows("meetingNotesOpenMicrophoneSettingsButton"));

    // "Check Again" refreshes the whole status.
    services.captureAuthorization->status = CaptureAuthorizationStatus::noAudioServer;
    controller->refreshPermissions();
    // Counted after the rows have settled on the missing server, so the one further read can be
    // put down to the click.
    const int reads = services.transcription->statusReads;
    services.captureAuthorization->status = CaptureAuthorizationStatus::authorized;
    test::click(find<WindowButton>("meetingNotesCheckMicrophoneAgainButton"));
    // The microphone row changes within the click, while the status read belonging to the same
    // refresh comes later and has to be waited for.
    EXPECT_EQ(message("meetingNotesMicrophoneStatus"), "Allowed.");
    EXPECT_TRUE(test::waitUntil([&] { return services.transcription->statusReads == reads + 1; }));

    // Each tap asks again: nothing guards a request already running.
    services.captureAuthorization->status = CaptureAuthorizationStatus::notDetermined;
    controller->refreshPermissions();
    // The answer must be in place before the first click, since that click starts a request.
    services.permissions->microphoneAnswer = MeetingPermissionState::granted;
    auto* allow = find<WindowButton>("meetingNotesRequestMicrophoneButton");
    // Both clicks come before the test waits for an answer, and both must reach the permission
    // service, so the count at the end is 2.
    allow->click();
    allow->click();
    EXPECT_TRUE(test::waitUntil([&] { return message("meetingNotesMicrophoneStatus") == "Allowed."; }));
    EXPECT_EQ(services.permissions->microphoneRequests, 2);
}

TEST_F(MeetingNotesSettingsViewTest, TheSameActionOnTwoRowsSaysWhichRowItActsFor)
{
    makeController();
    preferences->setEnabled(true);
    makeView();
    auto desktopSettings = std::make_shared<test::FakeDesktopSettings>();
    desktopSettings->installed = {DesktopSettingsPane::sound};
    view->setDesktopSettings(desktopSettings);
    // Reads the text that assistive software gets beside a button's name.
    const auto description = [this](const char* name) {
        return QAccessible::queryAccessibleInterface(find(name))->text(QAccessible::Description);
    };
    const struct {
        CaptureAuthorizationStatus microphone;
        MeetingPermissionState systemAudio;
        const char* microphoneButton;
        const char* systemAudioButton;
    } cases[] = {
        {CaptureAuthorizationStatus::noAudioServer, MeetingPermissionState::noAudioServer,
         "meetingNotesCheckMicrophoneAgainButton", "meetingNotesCheckSystemAudioAgainButton"},
        {CaptureAuthorizationStatus::denied, MeetingPermissionState::denied, "meetingNotesOpenMicrophoneSettingsButton",
         "meetingNotesOpenSystemAudioSettingsButton"},
    };
    for (const auto& row : cases) {
        services.captureAuthorization->status = row.microphone;
        services.permissions->systemAudio = row.systemAudio;
        controller->refreshPermissions();
        // Waits for both buttons, since refreshPermissions() need not have settled the system
        // audio row by the time it returns.
        ASSERT_TRUE(test::waitUntil([&] { return shows(row.microphoneButton) && shows(row.systemAudioButton); }))
            << row.microphoneButton;
        // The two buttons carry the same words, so only the description can tell a screen reader's
        // user which row is meant.
        EXPECT_EQ(find<WindowButton>(row.microphoneButton)->text(), find<WindowButton>(row.systemAudioButton)->text());
        EXPECT_EQ(description(row.microphoneButton).toStdString(), "Microphone");
        EXPECT_EQ(description(row.systemAudioButton).toStdString(), "System Audio Recording");
        // These two look at the whole page, not just at the two buttons, once for each pair of
        // states.
        EXPECT_EQ(test::indistinctControls(view), "") << row.microphoneButton;
        EXPECT_EQ(test::echoedDescriptions(view), "") << row.microphoneButton;
    }
    // A button that names its row needs no more.
    services.captureAuthorization->status = CaptureAuthorizationStatus::notDetermined;
    controller->refreshPermissions();
    // The description must be empty here, or a screen reader would say the row's name twice.
    EXPECT_EQ(description("meetingNotesRequestMicrophoneButton").toStdString(), "");
}

TEST_F(MeetingNotesSettingsViewTest, CallApplicationsFollowTheDisabledSetAndHideWithSuggestionsOff)
{
    makeController();
    preferences->setEnabled(true);
    // Set before the page exists, so this tests the boxes' initial state and not their reaction to
    // a change.
    preferences->setDisabledCallAppBundleIDs({slack});
    makeView();
    auto checkbox = [&](const QString& bundleID) {
        return test::find<QCheckBox>(view, QStringLiteral("meetingNotesCallApp%1Toggle").arg(bundleID));
    };
    const std::pair<QString, const char*> apps[] = {
        {zoom, "Zoom"},
        {QStringLiteral("com.microsoft.teams2"), "Microsoft Teams"},
        {slack, "Slack"},
    };
    QStringList shown;
    // Gathers every check box on the page, so the comparison below fixes their number and order
    // too. FaceTime, though a known id in the preferences, gets no box.
    for (const QCheckBox* box : view->findChildren<QCheckBox*>()) {
        shown.append(box->text());
    }
    EXPECT_EQ(shown, (QStringList{"Zoom", "Microsoft Teams", "Slack"}));
    for (const auto& [bundleID, name] : apps) {
        EXPECT_EQ(checkbox(bundleID)->text(), name);
        // The set holds what is disabled, so the sense is reversed: of the three, Slack alone
        // starts unchecked.
        EXPECT_EQ(checkbox(bundleID)->isChecked(), bundleID != slack) << name;
    }

    checkbox(zoom)->click();
    // Unchecking adds the id and keeps Slack, which was there before.
    EXPECT_EQ(preferences->disabledCallAppBundleIDs(), (QSet<QString>{slack, zoom}));
    EXPECT_FALSE(checkbox(zoom)->isChecked());
    // A screen reader's toggle takes the same way as the click.
    QAccessibleInterface* slackBox = QAccessible::queryAccessibleInterface(checkbox(slack));
    ASSERT_TRUE(slackBox && slackBox->actionInterface());
    EXPECT_EQ(slackBox->role(), QAccessible::CheckBox);
    EXPECT_EQ(slackBox->text(QAccessible::Name), "Slack");
    // Toggle and press both flip the box. From {slack, zoom}, the toggle takes Slack out and
    // leaves {zoom}; the press below puts it back.
    slackBox->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(preferences->disabledCallAppBundleIDs(), (QSet<QString>{zoom}));
    EXPECT_TRUE(slackBox->state().checked);
    slackBox->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(preferences->disabledCallAppBundleIDs(), (QSet<QString>{slack, zoom}));
    EXPECT_FALSE(slackBox->state().checked);
    // An unchecked box shows its outline in both appearances.
    for (const auto appearance : {ColorPalette::Appearance::light, ColorPalette::Appearance::dark}) {
        const QPalette palette = WindowStyle::windowPalette(appearance);
        // The outline is laid over the base colour first, as it would appear on screen. The result
        // must then stand out both from the window around the box and from the base colour itself.
        const QColor outline = ColorPalette::over(SettingsCheckBox::outlineColor(palette), palette.color(QPalette::Base));
        EXPECT_GE(ColorPalette::contrastRatio(outline, palette.color(QPalette::Window)), 3.0);
        EXPECT_GE(ColorPalette::contrastRatio(outline, palette.color(QPalette::Base)), 3.0);
    }

    // Suggestions off hide the list and keep its choices.
    test::click(find<SettingsSwitch>("meetingNotesSuggestOnCallStartToggle"));
    EXPECT_FALSE(preferences->suggestsOnCallStart());
    // The box still exists while hidden, so it can be asked for here and be shown again below.
    EXPECT_FALSE(checkbox(zoom)->isVisible());
    test::click(find<SettingsSwitch>("meetingNotesSuggestOnCallStartToggle"));
    EXPECT_TRUE(checkbox(zoom)->isVisible());
    // The choices live in the disabled set, which the suggestions switch leaves alone: Zoom and
    // Slack come back unchecked, Teams checked.
    EXPECT_FALSE(checkbox(zoom)->isChecked());
    EXPECT_FALSE(checkbox(slack)->isChecked());
    EXPECT_TRUE(checkbox(QStringLiteral("com.microsoft.teams2"))->isChecked());
}

TEST_F(MeetingNotesSettingsViewTest, AutoStopOffWithSuggestionsOffStopsDetection)
{
    makeController();
    startDetecting();
    // Without this the last expectation would also pass for a detector that had never started.
    ASSERT_TRUE(services.callDetector->isMonitoring);
    makeView();
    test::click(find<SettingsSwitch>("meetingNotesSuggestOnCallStartToggle"));
    // The auto-stop still wants the detector.
    EXPECT_TRUE(services.callDetector->isMonitoring);
    // The detector runs while either option needs it. Suggestions went first, so this switch
    // removes the last reason.
    test::click(find<SettingsSwitch>("meetingNotesAutoStopToggle"));
    EXPECT_FALSE(preferences->autoStopsOnCallEnd());
    EXPECT_FALSE(find<SettingsSwitch>("meetingNotesAutoStopToggle")->isOn());
    EXPECT_FALSE(services.callDetector->isMonitoring);
}

TEST_F(MeetingNotesSettingsViewTest, DeletingAllMeetingsWaitsForTheConfirmation)
{
    makeController();
    preferences->setEnabled(true);
    attachStore();
    // Both meetings are in the store before the page is made, which gives the counts below their
    // 2.
    addMeeting(QStringLiteral("ready"));
    addMeeting(QStringLiteral("transcriptOnly"));
    makeView();

    auto* deleteAll = find<WindowButton>("meetingNotesDeleteAllButton");
    EXPECT_EQ(deleteAll->text(), "Delete All Meetings…");
    test::click(deleteAll);
    ConfirmationDialog* confirmation = view->deleteAllConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->questionLabel()->text(), "Delete all meetings?");
    EXPECT_EQ(confirmation->messageLabel()->text(),
              "This permanently removes every meeting's notes, transcript, and jots. This can't be undone.");
    // Opening the question must delete nothing; the count is the same again after cancelling.
    EXPECT_EQ(meetings().size(), 2u);
    test::click(confirmation->cancelButton());
    // Cancelling takes the dialog away from the page, so `confirmation` must not be used from here
    // on; the second round asks the page for the new one.
    EXPECT_EQ(view->deleteAllConfirmation(), nullptr);
    EXPECT_EQ(meetings().size(), 2u);

    test::click(deleteAll);
    ASSERT_NE(view->deleteAllConfirmation(), nullptr);
    EXPECT_EQ(view->deleteAllConfirmation()->actionButton()->text(), "Delete All");
    test::click(view->deleteAllConfirmation()->actionButton());
    // The deletion has finished when the click returns, so there is nothing to wait for.
    EXPECT_TRUE(meetings().empty());
}

// The permission rows over the audio server itself: the checks run in the
// background, look again every few milliseconds while no server answers, and
// give up on a server after `connectTimeout`.
class LivePermissionRowsTest : public MeetingNotesSettingsViewTest {
protected:
    // Builds the controller over the live permission services, with short intervals in place of
    // the usual ones. Call detection, transcription and note generation stay fake.
    void makeLiveController(std::chrono::milliseconds connectTimeout)
    {
        LiveMeetingPermissions::Services live = LiveMeetingPermissions::Services::live();
        // Has to be replaced before the checks are made, since their options take a copy of it two
        // statements further down. The time-out is captured by value because the function runs
        // long after this method has returned.
        live.microphoneState = [connectTimeout] { return AudioServerChecks::liveMicrophoneState(connectTimeout); };
        live.probeDuration = std::chrono::milliseconds(20);
        live.checks = std::make_shared<AudioServerChecks>(AudioServerChecks::Options{
            live.microphoneState, std::chrono::milliseconds(10), std::chrono::milliseconds(40)});
        // The microphone authorization and the permissions service share this one object, so both
        // rows draw on the same checks.
        auto checks = live.checks;
        preferences = std::make_shared<MeetingNotesPreferences>(defaults);
        MeetingNotesController::Environment environment;
        environment.now = [this] { return now; };
        environment.makeTimer = timers.factory();
        environment.captureAuthorization = std::make_shared<PulseAudioCaptureDeviceAuthorization>(checks);
        auto engine = std::make_shared<MeetingNotesEngine>(MeetingNotesEngine{
            services.transcription, services.notesGenerator, services.callDetector,
            std::make_shared<LiveMeetingPermissions>(defaults, std::move(live))});
        controller = std::make_unique<MeetingNotesController>(engine, preferences, std::move(environment));
    }
    void TearDown() override
    {
        // The checks' thread finishes before the server's address goes.
        host.reset();
        controller.reset();
        // Empty unless pointClientsAt() ran, in which case the environment was not touched here
        // and is left alone. Otherwise the old value comes back, or the variable is removed if
        // there was none.
        if (savedServer) {
            *savedServer ? qputenv("PULSE_SERVER", **savedServer) : qunsetenv("PULSE_SERVER");
        }
    }
    void pointClientsAt(const QString& address)
    {
        // The old value must be saved before it is overwritten. A second call in the same test
        // would save the first call's address instead, so call this once per test.
        savedServer = qEnvironmentVariableIsSet("PULSE_SERVER") ? std::optional(qgetenv("PULSE_SERVER")) : std::nullopt;
        qputenv("PULSE_SERVER", QFile::encodeName(address));
    }
    // True only when both rows show the text, so waiting on it covers the slower of the two.
    bool rowsRead(const QString& text) const
    {
        return message("meetingNotesMicrophoneStatus") == text && message("meetingNotesSystemAudioStatus") == text;
    }

    // Two levels: the outer one says whether the variable was changed, the inner one whether it
    // had a value before. An unset variable and an empty one are thus restored differently.
    std::optional<std::optional<QByteArray>> savedServer;
    static inline const QString noServer =
        QStringLiteral("No audio server answers. Start PulseAudio or PipeWire, then check again.");
};

TEST_F(LivePermissionRowsTest, AServerThatNeverAnswersLeavesThePageResponsive)
{
    // Accepts connections and never writes a byte, so a client gets through to it but waits in
    // vain for a reply.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(folders.runtimeDir() + QStringLiteral("/silent")));
    std::vector<QLocalSocket*> held;
    // Taking the sockets and keeping them leaves the connections open; a closed one would let the
    // check fail early instead of waiting.
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = silent.nextPendingConnection()) {
            held.push_back(socket);
        }
    });
    // Done before the controller is made, so that its checks find this address from the start.
    pointClientsAt(QStringLiteral("unix:") + silent.fullServerName());
    // Long enough to look at the page while the check hangs, and well within the 10000 ms allowed
    // below for it to give up.
    makeLiveController(std::chrono::milliseconds(1500));
    preferences->setEnabled(true);

    makeView();
    // This is the row's starting text, not an answer: the server has sent nothing.
    EXPECT_EQ(message("meetingNotesMicrophoneStatus"), "Not yet allowed.");
    // The page goes on handling events while the server holds the check.
    ASSERT_TRUE(test::waitUntil([&] { return !held.empty(); }, 5000));
    bool handled = false;
    // A queued call runs when the page's thread gets back to its event loop. If the check blocked
    // that thread, the call could run only after the time-out.
    QMetaObject::invokeMethod(view, [&] { handled = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(test::waitUntil([&] { return handled; }));
    // Still connected and still the old text: the queued call was handled during the check, not
    // after it had given up.
    EXPECT_EQ(held.front()->state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(message("meetingNotesMicrophoneStatus"), "Not yet allowed.");

    // Until the check gives up on the server.
    EXPECT_TRUE(test::waitUntil([&] { return message("meetingNotesMicrophoneStatus") == noServer; }, 10000));
    EXPECT_TRUE(shows("meetingNotesCheckMicrophoneAgainButton"));
}

// A class of its own, so that the test with the silent server runs once while the one below runs
// for each kind of audio server.
class LivePermissionRowsOnBothServersTest : public LivePermissionRowsTest,
                                            public ::testing::WithParamInterface<test::PrivateAudioServer::Kind> {};

TEST_P(LivePermissionRowsOnBothServersTest, RowsWithoutAServerTurnAllowedOnceItRuns)
{
    const auto server = test::PrivateAudioServer::start(GetParam());
    // A computer without this audio server skips the test instead of failing it.
    if (!server->isRunning()) {
        GTEST_SKIP() << "no audio server: " << server->errorString().toStdString();
    }
    // The server was started first to show that it can run here. Stopping it gives the state under
    // test, and the restart later can be expected to work.
    server->stopServer();
    // Deliberately longer than the 10000 ms allowed for enabling below: if something sat out this
    // time-out, the test would fail.
    makeLiveController(std::chrono::seconds(30));
    // With the consent on record, the click below enables at once instead of opening the sheet.
    preferences->setHasAcknowledgedConsent(true);
    makeView();

    // Nothing waits for the connection time-out: there is no server to wait for.
    QElapsedTimer enabling;
    enabling.start();
    test::click(enableToggle());
    ASSERT_TRUE(test::waitUntil([&] { return preferences->isEnabled() && !controller->isPreparing(); }, 10000));
    // Goes into the test report for information; the time limit is the wait above.
    RecordProperty("enablingWithoutServerMs", std::to_string(enabling.elapsed()));
    EXPECT_TRUE(test::waitUntil([&] { return rowsRead(noServer); }));
    EXPECT_TRUE(shows("meetingNotesCheckSystemAudioAgainButton"));
    // A missing server is no answer about the permission, so nothing may be stored under the key.
    EXPECT_FALSE(defaults->object(LiveMeetingPermissions::systemAudioPermissionKey).isValid());

    // Nobody switches anything: the rows follow the server that starts.
    ASSERT_TRUE(server->restartServer()) << server->errorString().toStdString();
    // Nothing here refreshes the page: the repeated checks have to notice the server. Both texts
    // are printed on failure, to tell which row stayed behind.
    EXPECT_TRUE(test::waitUntil([&] { return rowsRead(QStringLiteral("Allowed.")); }, 10000))
        << message("meetingNotesMicrophoneStatus").toStdString() << " / "
        << message("meetingNotesSystemAudioStatus").toStdString();
    // Once the probe has succeeded, the answer is stored, in contrast to the empty key above.
    EXPECT_EQ(defaults->object(LiveMeetingPermissions::systemAudioPermissionKey), QStringLiteral("granted"));
    EXPECT_TRUE(preferences->isEnabled());
}

// Runs the test once for each kind of server. The last argument turns the kind into the end of the
// test's name, in place of a bare index, and googletest needs these names to be distinct.
INSTANTIATE_TEST_SUITE_P(BothServers, LivePermissionRowsOnBothServersTest,
                         ::testing::Values(test::PrivateAudioServer::Kind::pulseAudio,
                                           test::PrivateAudioServer::Kind::pipeWire),
                         [](const auto& info) { return test::PrivateAudioServer::name(info.param); });

}  // namespace
