/*
 * Offers to bring in data from a previous installation and shows how that goes. A click hands the
 * folder chooser, the session store's model context and the preferences' defaults to the import
 * model, which does the work; its signals come back to three refresh methods, for the button and
 * its reason, the progress bar and the message. The focus timer and the recording state also lead
 * to refresh(), because either can hold the import back. m_offersImport is read from the stored
 * marker once, at construction, and decides whether the import button and the note show at all.
 */
#include "Window/Views/SettingsImportSection.hpp"

#include "App/AppController.hpp"
#include "Window/LegacyImportModel.hpp"
#include "Window/LegacyInstallation.hpp"
#include "Window/Views/FileDialogFolderChooser.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>
#include <QProgressBar>

namespace lirva {

SettingsImportSection::SettingsImportSection(AppController& appController, QWidget* parent)
    : SettingsSection(QStringLiteral("Previous installation"), parent)
    , m_appController(appController)
    , m_offersImport(!appController.preferences().defaults()->boolean(QString::fromLatin1(LegacyInstallation::markerKey)))
    , m_folderChooser(std::make_shared<FileDialogFolderChooser>(this))
{
    setObjectName(QStringLiteral("settingsImportSection"));

    m_importButton = new WindowButton(QStringLiteral("Import previous Lirva data…"), WindowButton::Kind::bordered, this);
    m_importButton->setObjectName(QStringLiteral("settingsImportPreviousInstallationButton"));
    connect(m_importButton, &QAbstractButton::clicked, this, &SettingsImportSection::importPreviousInstallation);
    addRow(m_importButton);

    // Why the button is off, while it is.
    m_unavailableReason = new QLabel(this);
    m_unavailableReason->setObjectName(QStringLiteral("settingsImportUnavailableReason"));
    m_unavailableReason->setWordWrap(true);
    WindowStyle::apply(m_unavailableReason, TextStyle::caption, TextRole::secondary);
    m_unavailableReason->hide();
    addRow(m_unavailableReason);

    auto* note = new QLabel(QStringLiteral("Import before adding data to this installation. System audio recording may "
                                           "need allowing again; inaccessible music credentials require pairing again."),
                            this);
    note->setObjectName(QStringLiteral("settingsImportNote"));
    note->setWordWrap(true);
    WindowStyle::apply(note, TextStyle::caption, TextRole::secondary);
    addRow(note);
    // Once an import has finished, the group is only there for the launch's
    // word on one cut short: nothing is left to import.
    m_importButton->setVisible(m_offersImport);
    note->setVisible(m_offersImport);
    WindowStyle::setScrollCaptions(m_importButton, {m_unavailableReason, note});

    // While an import copies: how far it has got, also to assistive
    // technology, which reads the bar's value.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("settingsImportProgress"));
    m_progress->setRange(0, 100);
    m_progress->setAccessibleName(QStringLiteral("Import progress"));
    m_progress->hide();
    addRow(m_progress);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("settingsImportResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    WindowStyle::apply(m_result, TextStyle::caption, TextRole::primary);
    m_result->hide();
    addRow(m_result);

    LegacyImportModel& model = m_appController.legacyImport();
    // The timer, the recording and the running import each feed a reason in refresh(), so each has
    // to call it, or the button would keep a stale state.
    connect(&m_appController.focusTimer(), &FocusTimerModel::stateChanged, this, &SettingsImportSection::refresh);
    connect(&m_appController, &AppController::recordingChanged, this, &SettingsImportSection::refresh);
    connect(&model, &LegacyImportModel::runningChanged, this, &SettingsImportSection::refresh);
    connect(&model, &LegacyImportModel::progressChanged, this, &SettingsImportSection::refreshProgress);
    connect(&model, &LegacyImportModel::messageChanged, this, &SettingsImportSection::refreshMessage);
    refresh();
    // The model may already hold a message from before this section was built, for which no signal
    // would come.
    refreshMessage();
}

SettingsImportSection::~SettingsImportSection() = default;

// Broader than m_offersImport, which looks at the marker alone: with the marker set, a running
// import or a launch problem still calls for the section, and one built then shows no import
// button.
bool SettingsImportSection::isOffered(AppController& appController)
{
    // Also while an import runs, and while the launch has something to say
    // about one cut short.
    const LegacyImportModel& model = appController.legacyImport();
    return !appController.preferences().defaults()->boolean(QString::fromLatin1(LegacyInstallation::markerKey))
           || model.isRunning() || model.isLaunchProblem();
}

// Null is ignored, so importPreviousInstallation() can dereference the chooser without a check.
void SettingsImportSection::setFolderChooser(std::shared_ptr<FolderChoosing> chooser)
{
    if (chooser) {
        m_folderChooser = std::move(chooser);
    }
}

// isHidden() asks for the label's own flag, not whether it is on screen, so the message is also
// returned while the page around it is not shown.
QString SettingsImportSection::importMessage() const
{
    return m_result->isHidden() ? QString() : m_result->text();
}

void SettingsImportSection::importPreviousInstallation()
{
    FocusSessionStore* store = m_appController.focusSessionStore();
    // Without a store there is no model context to hand over, and without an offer there is
    // nothing to import; both end here without a message.
    if (!store || !m_offersImport) {
        return;
    }
    // A cancel keeps the message shown; the outcome replaces it.
    m_appController.legacyImport().chooseAndImport(*m_folderChooser, store->modelContext(),
                                                   m_appController.preferences().defaults());
}

void SettingsImportSection::refreshMessage()
{
    const QString& message = m_appController.legacyImport().message();
    m_result->setText(message);
    m_result->setVisible(!message.isEmpty());
}

void SettingsImportSection::refreshProgress()
{
    const int percent = m_appController.legacyImport().progress();
    m_progress->setValue(percent);
    const QString text = QStringLiteral("Importing… %1 %").arg(percent);
    m_progress->setFormat(text);
    m_progress->setProperty("accessibilityValue", text);
}

// Picks at most one reason, in the order import, recording, focus session: while a meeting is
// recorded during a paused session, the recording is named, and the session's reason follows at
// the next refresh after the recording ends. An empty reason is what enables the button.
void SettingsImportSection::refresh()
{
    const TimerState state = m_appController.focusTimer().state();
    const bool importing = m_appController.legacyImport().isRunning();
    QString reason;
    if (importing) {
        reason = QStringLiteral("Import is available again once this import ends.");
    } else if (m_appController.meetings().isRecording()) {
        reason = QStringLiteral("Import is available once the meeting recording ends.");
    } else if (state == TimerState::running || state == TimerState::paused) {
        reason = QStringLiteral("Import is available once the focus session ends.");
    }
    m_importButton->setEnabled(reason.isEmpty());
    m_importButton->setToolTip(reason);
    m_importButton->setAccessibleDescription(reason);
    m_unavailableReason->setText(reason);
    m_unavailableReason->setVisible(m_offersImport && !reason.isEmpty());
    // Tied to the import alone, not to m_offersImport, so a running import shows its progress even
    // where the button is hidden.
    m_progress->setVisible(importing);
    refreshProgress();
}

}  // namespace lirva
