/*
 * Shows the meeting notes settings and passes the user's choices to the controller. The widgets
 * are built once, and after that a single function, refresh, copies the state of the controller
 * and its preferences into them. Clicks call the controller or write a preference; the change
 * signals of both objects lead back to refresh, so the page follows changes made elsewhere too.
 * Turning the feature on passes through the consent sheet until consent is stored, and deleting
 * meetings passes through a confirmation. Without an engine the page is a single message, and
 * refresh must not run because its widgets don't exist.
 */
#include "Meetings/Views/MeetingNotesSettingsView.hpp"

#include "DesktopSettings/DesktopSettingsLauncher.hpp"
#include "Meetings/Capture/CallAppIdentity.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Meetings/Views/MeetingNotesConsentSheet.hpp"
#include "Window/Views/ActivitySpinner.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/SettingsCheckBox.hpp"
#include "Window/Views/SettingsSwitch.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lirva {
namespace {

// The first two texts and the last are shared by both permission rows; "Checking…" stands in both
// model rows while the controller has no result yet.
const QString notYetAllowed = QStringLiteral("Not yet allowed.");
const QString allowed = QStringLiteral("Allowed.");
const QString checking = QStringLiteral("Checking…");
const QString noAudioServer =
    QStringLiteral("No audio server answers. Start PulseAudio or PipeWire, then check again.");

/// A thin line between groups of rows.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The color is taken from the widget's palette at each paint, so a changed palette shows
        // with the next repaint and nothing has to be stored.
        painter.fillRect(rect(), ColorPalette::primary(palette(), 0.12));
    }
};

// The identifier becomes the object name, which is more than a label: refresh finds the status
// rows' buttons by it.
WindowButton* makeActionButton(const QString& title, const QString& identifier, QWidget* parent)
{
    auto* button = new WindowButton(title, WindowButton::Kind::bordered, parent);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    button->setControlSize(WindowButton::ControlSize::small);
    return button;
}

}  // namespace

/// One status of the page: its name, the state's text and the buttons the
/// states can offer, of which the page shows at most one.
class MeetingNotesSettingsView::StatusRow : public QWidget {
public:
    // Builds the row without a state. Its message is empty and its added buttons are not hidden
    // until setState runs, so a row needs one setState call before it is shown.
    StatusRow(const QString& title, const QString& identifier, QWidget* parent)
        : QWidget(parent)
        , m_title(title)
    {
        setObjectName(identifier);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* name = new QLabel(title, this);
        name->setTextFormat(Qt::PlainText);
        WindowStyle::apply(name, TextStyle::callout, QFont::DemiBold);
        layout->addWidget(name);
        m_message = new QLabel(this);
        m_message->setObjectName(identifier + QStringLiteral("Message"));
        m_message->setTextFormat(Qt::PlainText);
        m_message->setWordWrap(true);
        WindowStyle::apply(m_message, TextStyle::caption, TextRole::secondary);
        layout->addWidget(m_message);
        m_actions = new QHBoxLayout();
        m_actions->setContentsMargins(0, 0, 0, 0);
        // This stretch stays the last item of the layout and keeps the buttons at the leading
        // edge; addAction counts on it being there.
        m_actions->addStretch(1);
        layout->addLayout(m_actions);
    }

    /// A button whose title does not name the row ("Check Again", "Open
    /// Sound Settings") is described by the row's name, so the same title on
    /// two rows reads as two buttons.
    WindowButton* addAction(const QString& title, const QString& identifier)
    {
        auto* button = makeActionButton(title, identifier, this);
        // On the "Microphone" row, "Allow Microphone" contains the row's name and gets no
        // description, while "Check Again" is described as "Microphone".
        if (!title.contains(m_title, Qt::CaseInsensitive)) {
            button->setAccessibleDescription(m_title);
        }
        // Inserts before the trailing stretch. The first button finds one item and goes to index
        // 0, the second finds two and goes to index 1, so buttons stand in the order they were
        // added.
        m_actions->insertWidget(m_actions->count() - 1, button);
        m_buttons.push_back(button);
        return button;
    }

    /// Shows `message` and only `action` of the row's buttons (none: no button).
    void setState(const QString& message, WindowButton* action)
    {
        m_message->setText(message);
        // Puts name and state together for assistive technology, as in "Microphone, Allowed.", and
        // must be renewed with each message or the two would disagree.
        setAccessibleName(m_title + QStringLiteral(", ") + message);
        for (WindowButton* button : m_buttons) {
            // Buttons are compared by pointer, so a null action matches none and hides them all.
            // An action that belongs to another row would have the same effect.
            button->setVisible(button == action);
        }
    }

    QString message() const { return m_message->text(); }

private:
    QString m_title;
    QLabel* m_message;
    // Holds the buttons followed by one stretch.
    QHBoxLayout* m_actions;
    // Pointers for setState to walk through; the row owns the buttons as their Qt parent.
    std::vector<WindowButton*> m_buttons;
};

// Starts with the standard launcher for the desktop's settings, which setDesktopSettings can
// replace later. The controller is kept by reference and must outlive the page.
MeetingNotesSettingsView::MeetingNotesSettingsView(MeetingNotesController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_desktopSettings(std::make_shared<DesktopSettingsLauncher>())
{
    setObjectName(QStringLiteral("meetingNotesSettingsView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Returning here leaves out the widgets and the signal connections as well, so nothing
    // triggers refresh on this form of the page. setDesktopSettings and showEvent each make their
    // own check for it.
    if (!m_controller.engine()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* unsupported = new QLabel(QStringLiteral("Meeting Notes isn't available in this build of Lirva."), this);
        unsupported->setObjectName(QStringLiteral("meetingNotesUnsupportedMessage"));
        unsupported->setWordWrap(true);
        WindowStyle::apply(unsupported, TextStyle::caption, TextRole::secondary);
        layout->addWidget(unsupported);
        return;
    }
    buildSupported();
}

// Creates the widgets, then connects the change signals, then fills in the values with refresh.
// That order matters because refresh uses the widgets without checking them for null.
void MeetingNotesSettingsView::buildSupported()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // 1. The switch, with a spinner while enabling or a download runs.
    auto* enableRow = new QHBoxLayout();
    enableRow->setSpacing(8);
    m_enableToggle = new SettingsSwitch(QStringLiteral("Enable Meeting Notes"), QStringLiteral("meetingNotesEnableToggle"), this);
    // The request doesn't go straight to the controller, since turning the feature on may first
    // need consent. The position shown is set in refresh from the stored preference.
    connect(m_enableToggle, &SettingsSwitch::valueRequested, this, &MeetingNotesSettingsView::setEnabledRequested);
    enableRow->addWidget(m_enableToggle);
    m_preparing = new ActivitySpinner(this, 14);
    m_preparing->setObjectName(QStringLiteral("meetingNotesPreparingIndicator"));
    enableRow->addWidget(m_preparing);
    layout->addLayout(enableRow);

    // 2. Everything else, while the feature is on.
    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(14);
    details->addWidget(new Divider(m_details));

    m_microphone = new StatusRow(QStringLiteral("Microphone"), QStringLiteral("meetingNotesMicrophoneStatus"), m_details);
    // The object names given to these buttons are repeated in refresh, which looks them up there.
    // If a name is changed in one place only, the lookup yields null and the state appears without
    // its button.
    connect(m_microphone->addAction(QStringLiteral("Allow Microphone"), QStringLiteral("meetingNotesRequestMicrophoneButton")),
            &QAbstractButton::clicked, this, [this] { m_controller.requestMicrophoneAccess(); });
    // Captures the page and not the launcher, so a click uses whichever object m_desktopSettings
    // holds at that time, even after setDesktopSettings has replaced it. Both permission rows
    // share this handler.
    const auto openSoundSettings = [this] { m_desktopSettings->open(DesktopSettingsPane::sound); };
    connect(m_microphone->addAction(QStringLiteral("Open Sound Settings"),
                                    QStringLiteral("meetingNotesOpenMicrophoneSettingsButton")),
            &QAbstractButton::clicked, this, openSoundSettings);
    connect(m_microphone->addAction(QStringLiteral("Check Again"), QStringLiteral("meetingNotesCheckMicrophoneAgainButton")),
            &QAbstractButton::clicked, this, [this] { m_controller.refreshStatus(); });
    details->addWidget(m_microphone);

    m_systemAudio = new StatusRow(QStringLiteral("System Audio Recording"), QStringLiteral("meetingNotesSystemAudioStatus"),
                                  m_details);
    connect(m_systemAudio->addAction(QStringLiteral("Allow System Audio Recording"),
                                     QStringLiteral("meetingNotesRequestSystemAudioButton")),
            &QAbstractButton::clicked, this, [this] { m_controller.requestSystemAudioAccess(); });
    connect(m_systemAudio->addAction(QStringLiteral("Open Sound Settings"),
                                     QStringLiteral("meetingNotesOpenSystemAudioSettingsButton")),
            &QAbstractButton::clicked, this, openSoundSettings);
    connect(m_systemAudio->addAction(QStringLiteral("Check Again"),
                                     QStringLiteral("meetingNotesCheckSystemAudioAgainButton")),
            &QAbstractButton::clicked, this, [this] { m_controller.refreshStatus(); });
    details->addWidget(m_systemAudio);

    m_speechModel = new StatusRow(QStringLiteral("Speech model"), QStringLiteral("meetingNotesSpeechModelStatus"), m_details);
    connect(m_speechModel->addAction(QStringLiteral("Download"), QStringLiteral("meetingNotesDownloadSpeechAssetsButton")),
            &QAbstractButton::clicked, this, [this] { m_controller.downloadSpeechAssets(); });
    details->addWidget(m_speechModel);

    // This row has no buttons; refresh gives it text alone.
    m_notesModel = new StatusRow(QStringLiteral("Notes model"), QStringLiteral("meetingNotesAppleIntelligenceStatus"),
                                 m_details);
    details->addWidget(m_notesModel);
    details->addWidget(new Divider(m_details));

    // The options.
    auto* options = new QVBoxLayout();
    options->setSpacing(12);
    m_suggestToggle = new SettingsSwitch(QStringLiteral("Suggest taking notes when a call starts"),
                                         QStringLiteral("meetingNotesSuggestOnCallStartToggle"), m_details);
    connect(m_suggestToggle, &SettingsSwitch::valueRequested, this,
            [this](bool on) { m_controller.setSuggestsOnCallStart(on); });
    options->addWidget(m_suggestToggle);

    // A container of its own lets refresh hide the app list together with the suggestion option it
    // depends on. The left margin of 16 indents it below that switch.
    m_callApps = new QWidget(m_details);
    m_callApps->setObjectName(QStringLiteral("meetingNotesCallApps"));
    auto* apps = new QVBoxLayout(m_callApps);
    apps->setContentsMargins(16, 0, 0, 0);
    apps->setSpacing(6);
    for (const KnownCallApp& app : knownCallApps()) {
        // Apps that are known but not offered get no check box and no entry in the map, so refresh
        // doesn't touch them.
        if (!app.offered) {
            continue;
        }
        auto* toggle = new SettingsCheckBox(app.displayName,
                                            QStringLiteral("meetingNotesCallApp%1Toggle").arg(app.bundleID), m_callApps);
        // The lambda runs long after this loop has ended, so it keeps its own copy of the ID
        // instead of the loop's reference.
        const QString bundleID = app.bundleID;
        // Listens to clicked and not toggled: setChecked in refresh emits toggled but not clicked,
        // so showing a stored value is never mistaken for a choice by the user.
        connect(toggle, &QCheckBox::clicked, this, [this, bundleID](bool on) { m_controller.setCallApp(bundleID, on); });
        apps->addWidget(toggle, 0, Qt::AlignLeft);
        // Keyed by bundle ID, so that refresh can match each check box with the list of disabled
        // apps.
        m_callAppToggles[app.bundleID] = toggle;
    }
    options->addWidget(m_callApps);

    m_autoStopToggle = new SettingsSwitch(QStringLiteral("Stop automatically when a detected call ends"),
                                          QStringLiteral("meetingNotesAutoStopToggle"), m_details);
    connect(m_autoStopToggle, &SettingsSwitch::valueRequested, this, [this](bool on) {
        // The preference is stored first, so the new value is already in place when the controller
        // is told to update its call detection.
        m_controller.preferences().setAutoStopsOnCallEnd(on);
        m_controller.updateCallDetection();
    });
    options->addWidget(m_autoStopToggle);
    auto* manual = new QLabel(
        QStringLiteral("Manual recordings with no detected call capture all system audio and only stop manually."), m_details);
    manual->setWordWrap(true);
    WindowStyle::apply(manual, TextStyle::caption, TextRole::secondary);
    options->addWidget(manual);
    details->addLayout(options);
    details->addWidget(new Divider(m_details));

    auto* deleteAll = new WindowButton(QStringLiteral("Delete All Meetings…"), WindowButton::Kind::bordered, m_details);
    deleteAll->setObjectName(QStringLiteral("meetingNotesDeleteAllButton"));
    deleteAll->setAccessibleName(deleteAll->text());
    deleteAll->setTextRole(TextRole::destructive);
    deleteAll->setControlSize(WindowButton::ControlSize::small);
    // The click only opens the confirmation; the deletion is started from there.
    connect(deleteAll, &QAbstractButton::clicked, this, &MeetingNotesSettingsView::confirmDeleteAll);
    details->addWidget(deleteAll, 0, Qt::AlignLeft);
    layout->addWidget(m_details);

    // 3. The last error, whether the feature is on or off.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("meetingNotesErrorMessage"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    WindowStyle::apply(m_error, TextStyle::caption, TextRole::destructive);
    layout->addWidget(m_error);

    MeetingNotesPreferences& preferences = m_controller.preferences();
    // The braces form one list of member pointers, so each signal in it must have the same
    // signature; one with other parameters needs its own connect call. The same holds for the
    // controller's signals below.
    for (auto changed : {&MeetingNotesPreferences::enabledChanged, &MeetingNotesPreferences::suggestsOnCallStartChanged,
                         &MeetingNotesPreferences::autoStopsOnCallEndChanged,
                         &MeetingNotesPreferences::disabledCallAppBundleIDsChanged}) {
        connect(&preferences, changed, this, &MeetingNotesSettingsView::refresh);
    }
    for (auto changed : {&MeetingNotesController::preparingChanged, &MeetingNotesController::microphonePermissionChanged,
                         &MeetingNotesController::systemAudioPermissionChanged,
                         &MeetingNotesController::speechAssetStatusChanged,
                         &MeetingNotesController::notesModelAvailabilityChanged,
                         &MeetingNotesController::errorMessageChanged}) {
        connect(&m_controller, changed, this, &MeetingNotesSettingsView::refresh);
    }
    // The signals report later changes only. This call sets the first state and hides the row
    // buttons that don't apply to it.
    refresh();
}

// Sets the whole page from the current state, whichever signal arrived, so it keeps no record of
// what changed and can be called repeatedly. It needs the widgets of buildSupported.
void MeetingNotesSettingsView::refresh()
{
    const MeetingNotesPreferences& preferences = m_controller.preferences();
    m_enableToggle->setOn(preferences.isEnabled());
    m_preparing->setVisible(m_controller.isPreparing());
    m_details->setVisible(preferences.isEnabled());

    // A denied row opens the desktop's sound settings where it has a program
    // for them; elsewhere its sentence says where to look.
    const bool opensSoundSettings = m_desktopSettings->canOpen(DesktopSettingsPane::sound);
    // Both permission rows go through the same four states but have different button names and a
    // different sentence for denial, so those come in as arguments. findChild searches the given
    // row's children by object name.
    auto permission = [opensSoundSettings](StatusRow* row, MeetingPermissionState state, const QString& deniedText,
                                           const char* request, const char* openSettings, const char* checkAgain) {
        switch (state) {
        case MeetingPermissionState::notDetermined:
            row->setState(notYetAllowed, row->findChild<WindowButton*>(QString::fromLatin1(request)));
            break;
        case MeetingPermissionState::granted:
            row->setState(allowed, nullptr);
            break;
        case MeetingPermissionState::denied:
            if (opensSoundSettings) {
                row->setState(deniedText, row->findChild<WindowButton*>(QString::fromLatin1(openSettings)));
            } else {
                // Without a settings program the microphone row reads "Denied. Meeting Notes can't
                // hear you without it. Check the sound settings of your desktop." and shows no
                // button, since there would be nothing to open.
                row->setState(deniedText + QStringLiteral(" Check the sound settings of your desktop."), nullptr);
            }
            break;
        case MeetingPermissionState::noAudioServer:
            // Neither asking for access nor opening settings is offered in this state; "Check
            // Again" has the controller refresh its status.
            row->setState(noAudioServer, row->findChild<WindowButton*>(QString::fromLatin1(checkAgain)));
            break;
        }
    };
    permission(m_microphone, m_controller.microphonePermission(),
               QStringLiteral("Denied. Meeting Notes can't hear you without it."), "meetingNotesRequestMicrophoneButton",
               "meetingNotesOpenMicrophoneSettingsButton", "meetingNotesCheckMicrophoneAgainButton");
    permission(m_systemAudio, m_controller.systemAudioPermission(),
               QStringLiteral("Denied. Meeting Notes can't hear the call's other side without it."),
               "meetingNotesRequestSystemAudioButton", "meetingNotesOpenSystemAudioSettingsButton",
               "meetingNotesCheckSystemAudioAgainButton");

    // An empty status means that no result is there yet, which is different from notInstalled: it
    // shows "Checking…" and offers no download.
    if (const auto& status = m_controller.speechAssetStatus()) {
        switch (*status) {
        case MeetingSpeechAssetStatus::installed:
            m_speechModel->setState(QStringLiteral("Installed."), nullptr);
            break;
        case MeetingSpeechAssetStatus::notInstalled:
            m_speechModel->setState(QStringLiteral("Not installed yet. Meeting Notes needs it to transcribe calls."),
                                m_speechModel->findChild<WindowButton*>(QStringLiteral("meetingNotesDownloadSpeechAssetsButton")));
            break;
        case MeetingSpeechAssetStatus::unsupported:
            m_speechModel->setState(QStringLiteral("Not supported on this computer."), nullptr);
            break;
        }
    } else {
        m_speechModel->setState(checking, nullptr);
    }

    if (const auto& availability = m_controller.notesModelAvailability()) {
        // The reason is read only when the model is unavailable, and it must be present then
        // because it is dereferenced directly. It has to be a full sentence, as another one is
        // appended to it.
        m_notesModel->setState(availability->isAvailable()
                               ? QStringLiteral("Available.")
                               : *availability->unavailableReason() + QStringLiteral(" Transcripts are still saved."),
                           nullptr);
    } else {
        m_notesModel->setState(checking, nullptr);
    }

    m_suggestToggle->setOn(preferences.suggestsOnCallStart());
    m_callApps->setVisible(preferences.suggestsOnCallStart());
    for (auto& [bundleID, toggle] : m_callAppToggles) {
        // The preference lists the apps that are turned off, so the check is inverted: an ID in
        // the list gives an unchecked box. An app that the list doesn't mention, such as a newly
        // offered one, therefore starts out checked.
        toggle->setChecked(!preferences.disabledCallAppBundleIDs().contains(bundleID));
    }
    m_autoStopToggle->setOn(preferences.autoStopsOnCallEnd());

    const auto& error = m_controller.errorMessage();
    // With no error the text is cleared and the label hidden, so it takes no space in the layout.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

// Replaces the object that opens the desktop's settings. Null is ignored and the current one kept,
// because refresh and the button handlers use it without a check.
void MeetingNotesSettingsView::setDesktopSettings(std::shared_ptr<DesktopSettingsOpening> desktopSettings)
{
    if (!desktopSettings) {
        return;
    }
    m_desktopSettings = std::move(desktopSettings);
    // Whether a denied row has a button depends on canOpen of the new object, so the rows are
    // worked out again. The toggle is missing on the page without an engine, where refresh would
    // have no widgets to fill.
    if (m_enableToggle) {
        refresh();
    }
}

void MeetingNotesSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Only a show made by the application itself asks for a new status, which picks up
    // permissions changed while the page was hidden.
    if (!event->spontaneous() && m_controller.engine()) {
        m_controller.refreshStatus();
    }
}

// Turning off takes effect at once, with no question. Turning on goes directly to the controller
// only if consent was stored before; otherwise the sheet decides.
void MeetingNotesSettingsView::setEnabledRequested(bool on)
{
    if (!on) {
        m_controller.disableMeetingNotes();
        return;
    }
    if (!m_controller.preferences().hasAcknowledgedConsent()) {
        presentConsent();
        return;
    }
    m_controller.enableMeetingNotes();
}

void MeetingNotesSettingsView::presentConsent()
{
    // One sheet at a time: a further request while it is open does nothing.
    if (m_consentSheet) {
        return;
    }
    m_consentSheet = new MeetingNotesConsentSheet(this);
    // The dialog deletes itself once it is finished, so the pointer is reset in the finished
    // handler below. Without that reset the check above would go on seeing a sheet and no other
    // could be opened.
    m_consentSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_consentSheet, &QDialog::accepted, this, [this] {
        // Consent is stored before enabling, so the next time the switch is turned on there is no
        // sheet. Rejecting has no handler of its own: nothing is stored and the feature stays off.
        m_controller.preferences().setHasAcknowledgedConsent(true);
        m_controller.enableMeetingNotes();
    });
    connect(m_consentSheet, &QDialog::finished, this, [this] { m_consentSheet = nullptr; });
    // open returns at once instead of waiting for an answer, so the outcome arrives through the
    // two connections above, which must be made first.
    m_consentSheet->open();
}

void MeetingNotesSettingsView::confirmDeleteAll()
{
    // Follows the same pattern as the consent sheet: one dialog at a time, deleted when done, with
    // the pointer cleared on either answer so that it can be asked again.
    if (m_deleteAllConfirmation) {
        return;
    }
    m_deleteAllConfirmation = new ConfirmationDialog(
        QStringLiteral("Delete all meetings?"),
        QStringLiteral("This permanently removes every meeting's notes, transcript, and jots. This can't be undone."),
        QStringLiteral("Delete All"), QStringLiteral("Cancel"), this);
    m_deleteAllConfirmation->setObjectName(QStringLiteral("meetingNotesDeleteAllConfirmation"));
    m_deleteAllConfirmation->setAttribute(Qt::WA_DeleteOnClose);
    // Only accepting reaches the controller; cancelling or closing the dialog leaves the meetings
    // as they are.
    connect(m_deleteAllConfirmation, &QDialog::accepted, this, [this] { m_controller.deleteAllMeetings(); });
    connect(m_deleteAllConfirmation, &QDialog::finished, this, [this] { m_deleteAllConfirmation = nullptr; });
    m_deleteAllConfirmation->open();
}

}  // namespace lirva
