#pragma once

#include "Window/Views/SettingsSection.hpp"

#include <memory>

class QLabel;
class QProgressBar;

namespace lirva {

class AppController;
class FolderChoosing;
class WindowButton;

/// The "Previous installation" group of the Settings page: the button that
/// imports a previous installation once, an explanation, the progress of a
/// running import and the last import's result (kept by the controller's
/// LegacyImportModel, so a page made later shows it too). The page shows it
/// only while no import has finished, while one runs, or while the launch
/// has something to say about one cut short. A group made once an import
/// has finished (to show what the launch did with one cut short) offers no
/// import: it shows only that word.
class SettingsImportSection : public SettingsSection {
    Q_OBJECT

public:
    /// The folder panel is a QFileDialog until `setFolderChooser` replaces it.
    explicit SettingsImportSection(AppController& appController, QWidget* parent = nullptr);
    ~SettingsImportSection() override;

    /// Whether a Settings page made now offers the import: no import has
    /// finished according to the controller's settings store.
    static bool isOffered(AppController& appController);

    void setFolderChooser(std::shared_ptr<FolderChoosing> chooser);

    /// Asks for the previous folder and starts importing it; the outcome
    /// becomes the shown message, a cancel keeps the one shown.
    void importPreviousInstallation();

    /// The last import's result or error, or the launch's word on an import
    /// cut short; empty before either.
    QString importMessage() const;

private:
    void refresh();
    void refreshMessage();
    void refreshProgress();

    AppController& m_appController;
    /// No import had finished when the group was made: the button and its
    /// note are shown. Like the page's choice of groups, read once.
    bool m_offersImport;
    std::shared_ptr<FolderChoosing> m_folderChooser;
    WindowButton* m_importButton;
    QProgressBar* m_progress;
    QLabel* m_result;
    QLabel* m_unavailableReason;
};

}  // namespace lirva
