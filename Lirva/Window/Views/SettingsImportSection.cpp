#include "Window/Views/SettingsImportSection.hpp"

#include "App/AppController.hpp"
#include "Window/LegacyInstallation.hpp"
#include "Window/Views/FileDialogFolderChooser.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QLabel>

namespace lirva {

SettingsImportSection::SettingsImportSection(AppController& appController, QWidget* parent)
    : SettingsSection(QStringLiteral("Previous installation"), parent)
    , m_appController(appController)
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

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("settingsImportResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    WindowStyle::apply(m_result, TextStyle::caption, TextRole::primary);
    m_result->hide();
    addRow(m_result);

    connect(&m_appController.focusTimer(), &FocusTimerModel::stateChanged, this, &SettingsImportSection::refresh);
    connect(&m_appController, &AppController::recordingChanged, this, &SettingsImportSection::refresh);
    refresh();
}

SettingsImportSection::~SettingsImportSection() = default;

bool SettingsImportSection::isOffered(AppController& appController)
{
    return !appController.preferences().defaults()->boolean(QString::fromLatin1(LegacyInstallation::markerKey));
}

void SettingsImportSection::setFolderChooser(std::shared_ptr<FolderChoosing> chooser)
{
    if (chooser) {
        m_folderChooser = std::move(chooser);
    }
}

QString SettingsImportSection::importMessage() const
{
    return m_result->isHidden() ? QString() : m_result->text();
}

void SettingsImportSection::importPreviousInstallation()
{
    FocusSessionStore* store = m_appController.focusSessionStore();
    if (!store) {
        return;
    }
    ModelContext& context = store->modelContext();
    const auto outcome =
        LegacyInstallation::chooseAndImport(*m_folderChooser, context, *m_appController.preferences().defaults());
    if (!outcome) {
        m_result->setText(outcome.error().description());
    } else if (*outcome) {
        m_appController.reloadAfterLegacyImport(context);
        m_result->setText(LegacyInstallation::summaryText(**outcome));
    } else {
        return;  // cancelled: the message shown stays
    }
    m_result->show();
}

void SettingsImportSection::refresh()
{
    const TimerState state = m_appController.focusTimer().state();
    QString reason;
    if (m_appController.meetings().isRecording()) {
        reason = QStringLiteral("Import is available once the meeting recording ends.");
    } else if (state == TimerState::running || state == TimerState::paused) {
        reason = QStringLiteral("Import is available once the focus session ends.");
    }
    m_importButton->setEnabled(reason.isEmpty());
    m_importButton->setToolTip(reason);
    m_importButton->setAccessibleDescription(reason);
    m_unavailableReason->setText(reason);
    m_unavailableReason->setVisible(!reason.isEmpty());
}

}  // namespace lirva
