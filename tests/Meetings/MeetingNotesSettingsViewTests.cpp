// The meeting-notes settings: the two variants, the consent sheet, the status
// rows, the options and deleting every meeting, over a controller of fakes.

#include "Meetings/Views/MeetingNotesSettingsView.hpp"

#include "Meetings/FoundationMeetingNotesGenerator.hpp"
#include "Meetings/SystemLanguageModel.hpp"
#include "Meetings/Views/MeetingNotesConsentSheet.hpp"
#include "MeetingNotesControllerFixture.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SettingsCheckBox.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/WindowButton.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const QString zoom = QStringLiteral("us.zoom.xos");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");

class MeetingNotesSettingsViewTest : public ::testing::Test, protected test::MeetingNotesControllerFixture {
protected:
    /// Makes the page in a shown window; the status refresh starts then.
    MeetingNotesSettingsView& makeView()
    {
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
        const auto found = view->findChildren<QWidget*>(QString::fromLatin1(name));
        return !found.isEmpty() && found.front()->isVisible();
    }
    QString message(const char* row) const
    {
        return find<QLabel>((QByteArray(row) + "Message").constData())->text();
    }
    SettingsSwitch* enableToggle() const { return find<SettingsSwitch>("meetingNotesEnableToggle"); }

    std::unique_ptr<QWidget> host;
    MeetingNotesSettingsView* view = nullptr;
};

TEST_F(MeetingNotesSettingsViewTest, WithoutAnEngineThePageIsOneLineAndRefreshesNothing)
{
    makeController(false);
    makeView();
    EXPECT_EQ(find<QLabel>("meetingNotesUnsupportedMessage")->text(),
              "Meeting Notes needs macOS 26 with Apple Intelligence.");
    EXPECT_TRUE(view->findChildren<SettingsSwitch*>().isEmpty());
    EXPECT_TRUE(view->findChildren<QLabel*>("meetingNotesErrorMessage").isEmpty());
    controller->setErrorMessage(QStringLiteral("Boom"));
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
    ASSERT_TRUE(test::waitUntil([&] { return preferences->isEnabled() && !controller->isPreparing(); }));
    EXPECT_TRUE(enableToggle()->isOn());
    EXPECT_TRUE(shows("meetingNotesDeleteAllButton"));

    test::click(enableToggle());
    EXPECT_FALSE(preferences->isEnabled());
    EXPECT_FALSE(enableToggle()->isOn());
    test::click(enableToggle());
    EXPECT_EQ(view->consentSheet(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return preferences->isEnabled(); }));
}

TEST_F(MeetingNotesSettingsViewTest, TheModelRowsReadCheckingUntilTheFirstRefreshAnswers)
{
    makeController();
    preferences->setEnabled(true);
    makeView();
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
    controller->refreshStatus();
    ASSERT_TRUE(test::waitUntil([&] { return shows("meetingNotesDownloadSpeechAssetsButton"); }));
    EXPECT_EQ(message("meetingNotesSpeechModelStatus"), "Not installed yet. Meeting Notes needs it to transcribe calls.");
    test::click(find<WindowButton>("meetingNotesDownloadSpeechAssetsButton"));
    EXPECT_TRUE(test::waitUntil([&] { return message("meetingNotesSpeechModelStatus") == "Installed."; }));
    EXPECT_EQ(services.transcription->installs, 1);
}

TEST_F(MeetingNotesSettingsViewTest, TheSystemLanguageModelIsUnavailableAndTranscriptsAreStillSaved)
{
    preferences = std::make_shared<MeetingNotesPreferences>(defaults);
    preferences->setEnabled(true);
    MeetingNotesController::Environment environment;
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
    EXPECT_TRUE(test::waitUntil([&] {
        return message("meetingNotesAppleIntelligenceStatus")
               == "Apple Intelligence isn't available right now. Transcripts are still saved.";
    }));
}

TEST_F(MeetingNotesSettingsViewTest, TheMicrophoneRowOffersWhatEachStateAllows)
{
    makeController();
    preferences->setEnabled(true);
    makeView();
    struct Case {
        CaptureAuthorizationStatus system;
        const char* text;
        const char* button;
    };
    const Case cases[] = {
        {CaptureAuthorizationStatus::notDetermined, "Not yet allowed.", "meetingNotesRequestMicrophoneButton"},
        {CaptureAuthorizationStatus::authorized, "Allowed.", nullptr},
        {CaptureAuthorizationStatus::denied, "Denied. Meeting Notes can't hear you without it.",
         "meetingNotesOpenMicrophoneSettingsButton"},
    };
    for (const Case& row : cases) {
        services.captureAuthorization->status = row.system;
        controller->refreshPermissions();
        EXPECT_EQ(message("meetingNotesMicrophoneStatus"), row.text);
        for (const char* button : {"meetingNotesRequestMicrophoneButton", "meetingNotesOpenMicrophoneSettingsButton"}) {
            EXPECT_EQ(shows(button), row.button && qstrcmp(button, row.button) == 0) << row.text << " " << button;
        }
    }
    // "Open Settings" hands the other platform's address on, which does nothing here.
    test::click(find<WindowButton>("meetingNotesOpenMicrophoneSettingsButton"));

    // Each tap asks again: nothing guards a request already running.
    services.captureAuthorization->status = CaptureAuthorizationStatus::notDetermined;
    controller->refreshPermissions();
    services.permissions->microphoneAnswer = MeetingPermissionState::granted;
    auto* allow = find<WindowButton>("meetingNotesRequestMicrophoneButton");
    allow->click();
    allow->click();
    EXPECT_TRUE(test::waitUntil([&] { return message("meetingNotesMicrophoneStatus") == "Allowed."; }));
    EXPECT_EQ(services.permissions->microphoneRequests, 2);
}

TEST_F(MeetingNotesSettingsViewTest, CallApplicationsFollowTheDisabledSetAndHideWithSuggestionsOff)
{
    makeController();
    preferences->setEnabled(true);
    preferences->setDisabledCallAppBundleIDs({slack});
    makeView();
    auto checkbox = [&](const QString& bundleID) {
        return test::find<QCheckBox>(view, QStringLiteral("meetingNotesCallApp%1Toggle").arg(bundleID));
    };
    const std::pair<QString, const char*> apps[] = {
        {zoom, "Zoom"},
        {QStringLiteral("com.microsoft.teams2"), "Microsoft Teams"},
        {slack, "Slack"},
        {QStringLiteral("com.apple.FaceTime"), "FaceTime"},
    };
    for (const auto& [bundleID, name] : apps) {
        EXPECT_EQ(checkbox(bundleID)->text(), name);
        EXPECT_EQ(checkbox(bundleID)->isChecked(), bundleID != slack) << name;
    }

    checkbox(zoom)->click();
    EXPECT_EQ(preferences->disabledCallAppBundleIDs(), (QSet<QString>{slack, zoom}));
    EXPECT_FALSE(checkbox(zoom)->isChecked());
    // A screen reader's toggle takes the same way as the click.
    QAccessibleInterface* slackBox = QAccessible::queryAccessibleInterface(checkbox(slack));
    ASSERT_TRUE(slackBox && slackBox->actionInterface());
    EXPECT_EQ(slackBox->role(), QAccessible::CheckBox);
    EXPECT_EQ(slackBox->text(QAccessible::Name), "Slack");
    slackBox->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(preferences->disabledCallAppBundleIDs(), (QSet<QString>{zoom}));
    EXPECT_TRUE(slackBox->state().checked);
    slackBox->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(preferences->disabledCallAppBundleIDs(), (QSet<QString>{slack, zoom}));
    EXPECT_FALSE(slackBox->state().checked);
    // An unchecked box shows its outline in both appearances.
    for (const auto appearance : {ColorPalette::Appearance::light, ColorPalette::Appearance::dark}) {
        const QPalette palette = WindowStyle::windowPalette(appearance);
        const QColor outline = ColorPalette::over(SettingsCheckBox::outlineColor(palette), palette.color(QPalette::Base));
        EXPECT_GE(ColorPalette::contrastRatio(outline, palette.color(QPalette::Window)), 3.0);
        EXPECT_GE(ColorPalette::contrastRatio(outline, palette.color(QPalette::Base)), 3.0);
    }

    // Suggestions off hide the list and keep its choices.
    test::click(find<SettingsSwitch>("meetingNotesSuggestOnCallStartToggle"));
    EXPECT_FALSE(preferences->suggestsOnCallStart());
    EXPECT_FALSE(checkbox(zoom)->isVisible());
    test::click(find<SettingsSwitch>("meetingNotesSuggestOnCallStartToggle"));
    EXPECT_TRUE(checkbox(zoom)->isVisible());
    EXPECT_FALSE(checkbox(zoom)->isChecked());
    EXPECT_FALSE(checkbox(slack)->isChecked());
    EXPECT_TRUE(checkbox(QStringLiteral("com.apple.FaceTime"))->isChecked());
}

TEST_F(MeetingNotesSettingsViewTest, AutoStopOffWithSuggestionsOffStopsDetection)
{
    makeController();
    startDetecting();
    ASSERT_TRUE(services.callDetector->isMonitoring);
    makeView();
    test::click(find<SettingsSwitch>("meetingNotesSuggestOnCallStartToggle"));
    // The auto-stop still wants the detector.
    EXPECT_TRUE(services.callDetector->isMonitoring);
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
    EXPECT_EQ(meetings().size(), 2u);
    test::click(confirmation->cancelButton());
    EXPECT_EQ(view->deleteAllConfirmation(), nullptr);
    EXPECT_EQ(meetings().size(), 2u);

    test::click(deleteAll);
    ASSERT_NE(view->deleteAllConfirmation(), nullptr);
    EXPECT_EQ(view->deleteAllConfirmation()->actionButton()->text(), "Delete All");
    test::click(view->deleteAllConfirmation()->actionButton());
    EXPECT_TRUE(meetings().empty());
}

}  // namespace
