#pragma once

#include "App/BoundedWorkerPool.hpp"
#include "Window/LegacyInstallation.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace lirva {

class DefaultsStore;
class FolderChoosing;
class ModelContext;

/// The import of a previous installation as the Settings page starts and
/// follows it. The long part, reading and copying the files, runs on a
/// thread of this model's own, so the window, the panel and the hot key stay
/// responsive; the records and the settings are written on the main thread
/// when the copy is done (LegacyInstallation::commitImport). One import runs
/// at a time. A quit during the copy cancels it: nothing of it reaches the
/// store or the settings, and its staging folder goes now or at the next
/// launch.
///
/// The model outlives the Settings pages: an import goes on while the window
/// is closed, and its result, or the problem the launch had with an import
/// cut short, waits here for the next page to show.
class LegacyImportModel : public QObject {
    Q_OBJECT

public:
    explicit LegacyImportModel(QObject* parent = nullptr);
    ~LegacyImportModel() override;

    /// Asks `chooser` for the previous "Data" folder and starts importing it
    /// into `modelContext` and `defaults`; false when the user cancelled or
    /// an import already runs.
    bool chooseAndImport(FolderChoosing& chooser, ModelContext& modelContext, std::shared_ptr<DefaultsStore> defaults);

    /// Starts importing `sourceFolder`, its audio going to
    /// `destinationMeetingsFolder`; false when an import already runs. The
    /// checks that need no file run at once.
    bool start(const QString& sourceFolder, ModelContext& modelContext, std::shared_ptr<DefaultsStore> defaults,
               const QString& destinationMeetingsFolder = LegacyInstallation::destinationMeetingsFolder());

    /// Stops a running copy; nothing of it is applied.
    void cancel();

    bool isRunning() const { return m_running; }
    /// How far the running import has got, 0 to 100.
    int progress() const { return m_progress; }
    /// The last import's summary or error, or what the launch could not do
    /// with an import cut short; empty before either.
    const QString& message() const { return m_message; }
    /// Whether `message` comes from the launch rather than from an import.
    bool isLaunchProblem() const { return m_launchProblem; }

    /// Shows what the launch could not do with an import cut short.
    void reportLaunchProblem(const QString& problem);

    /// Called on the main thread with the import's model context once an
    /// import has succeeded, before its summary is shown: the application
    /// reloads its models there.
    std::function<void(ModelContext&)> onImported;
    /// For tests: called on the copying thread at each progress step, before
    /// the main thread hears of it.
    std::function<void(int percent)> copyingHook;

    /// Waits for the copying thread to be done, at most `timeout`.
    bool waitForCopying(std::chrono::milliseconds timeout) const;

signals:
    void runningChanged();
    void progressChanged();
    void messageChanged();

private:
    struct Job;
    void setRunning(bool running);
    void setProgress(int percent);
    void setMessage(const QString& message, bool launchProblem = false);
    void finishCopy(const std::shared_ptr<Job>& job, tl::expected<LegacyInstallation::PreparedImport,
                                                                  LegacyInstallation::Failure> prepared);

    BoundedWorkerPool m_pool;
    std::shared_ptr<Job> m_job;
    QPointer<ModelContext> m_modelContext;
    std::shared_ptr<DefaultsStore> m_defaults;
    QString m_destination;
    bool m_running = false;
    int m_progress = 0;
    QString m_message;
    bool m_launchProblem = false;
};

}  // namespace lirva
