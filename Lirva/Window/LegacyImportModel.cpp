/*
 * Runs an import in two halves: reading and copying on a worker thread, then writing records and
 * settings on the model's thread. start checks the destination, makes a Job and hands
 * prepareImport to the pool; the worker sends progress and its result back through Job::post, and
 * finishCopy commits that result. m_job marks the import whose news still counts, so news from a
 * cancelled one is dropped.
 */
#include "Window/LegacyImportModel.hpp"

#include "App/ObservedValue.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Focus/FocusSession.hpp"
#include "Inbox/InboxItem.hpp"
#include "Meetings/Meeting.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "Window/FolderChoosing.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>

namespace lirva {

/// One import's copying, shared with its thread.
struct LegacyImportModel::Job {
    // Set by the model's thread and polled by the copying one without the mutex, hence atomic.
    std::atomic<bool> cancelled{false};
    /// Guards `model`: the thread hands its news over only while the model
    /// stands.
    std::mutex mutex;
    LegacyImportModel* model = nullptr;

    /// Runs `deliver` on the model's thread, unless the model is gone by
    /// then or the job is no longer its own.
    void post(std::function<void(LegacyImportModel&, const std::shared_ptr<Job>&)> deliver,
              const std::shared_ptr<Job>& self)
    {
        // cancel clears `model` under the same mutex, so the model cannot be detached between this
        // check and the posting.
        const std::lock_guard lock(mutex);
        if (!model) {
            return;
        }
        QMetaObject::invokeMethod(
            model,
            [target = model, self, deliver = std::move(deliver)] {
                // Checked again on delivery: the import may have been cancelled, or followed by a
                // new one, while its news waited in the event queue.
                if (target->m_job == self) {
                    deliver(*target, self);
                }
            },
            Qt::QueuedConnection);
    }
};

LegacyImportModel::LegacyImportModel(QObject* parent)
    : QObject(parent)
    // One import at a time; its copy may take minutes, and a quit waits a
    // moment for it to clear its staging folder.
    , m_pool("lirva-import", BoundedWorkerPool::Limits{1, 1, std::chrono::milliseconds(5'000),
                                                        std::chrono::milliseconds(5'000)})
{
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            // Cancelling comes first, so that the wait is for a thread already told to stop.
            cancel();
            waitForCopying(m_pool.limits().shutdownGrace);
        });
    }
}

LegacyImportModel::~LegacyImportModel()
{
    cancel();
    // The pool waits for the thread, which stops at its next megabyte.
}

bool LegacyImportModel::chooseAndImport(FolderChoosing& chooser, ModelContext& modelContext,
                                        std::shared_ptr<DefaultsStore> defaults)
{
    if (m_running) {
        return false;
    }
    const std::optional<QString> chosen = chooser.chooseFolder(LegacyInstallation::folderChoiceRequest());
    if (!chosen || chosen->isEmpty()) {
        return false;
    }
    return start(*chosen, modelContext, std::move(defaults));
}

bool LegacyImportModel::start(const QString& sourceFolder, ModelContext& modelContext,
                              std::shared_ptr<DefaultsStore> defaults, const QString& destinationMeetingsFolder)
{
    if (m_running || !defaults) {
        return false;
    }
    // A refusal still returns true: the reason is shown as the message, and no job is made.
    if (auto refused = LegacyInstallation::checkDestination(modelContext, *defaults)) {
        setMessage(refused->description());
        return true;
    }
    auto job = std::make_shared<Job>();
    job->model = this;
    m_job = job;
    m_modelContext = &modelContext;
    m_defaults = std::move(defaults);
    m_destination = destinationMeetingsFolder;
    setProgress(0);
    setRunning(true);

    // Read here so that the worker checks sizes against a snapshot and never touches the settings
    // store itself.
    const QVariantMap currentSettings = m_defaults->dictionaryRepresentation();
    const bool started = m_pool.tryStart([job, sourceFolder, destinationMeetingsFolder, currentSettings,
                                          hook = copyingHook] {
        const auto progress = [&](int percent) {
            if (hook) {
                hook(percent);
            }
            job->post([percent](LegacyImportModel& model, const auto&) { model.setProgress(percent); }, job);
        };
        // Shared so that the posted function can be copied without copying the records; finishCopy
        // then moves the result out.
        auto prepared = std::make_shared<tl::expected<LegacyInstallation::PreparedImport, LegacyInstallation::Failure>>(
            LegacyInstallation::prepareImport(sourceFolder, destinationMeetingsFolder, currentSettings, progress, {},
                                              &job->cancelled));
        // Posted after the last progress step, and queued calls to one object arrive in order, so
        // finishCopy runs last.
        job->post([prepared](LegacyImportModel& model,
                             const std::shared_ptr<Job>& self) { model.finishCopy(self, std::move(*prepared)); },
                  job);
    });
    if (!started) {
        // The pool still holds the thread of an import cancelled a moment ago.
        m_job.reset();
        setRunning(false);
        setMessage(QStringLiteral("The previous import is still stopping. Try again in a moment."));
    }
    return true;
}

void LegacyImportModel::finishCopy(const std::shared_ptr<Job>& job,
                                   tl::expected<LegacyInstallation::PreparedImport, LegacyInstallation::Failure> prepared)
{
    Q_UNUSED(job);
    // Cleared before the commit: a cancel from here on finds no job and returns, so it cannot
    // report that nothing was imported.
    m_job.reset();
    const auto end = [this](const QString& message) {
        setRunning(false);
        setMessage(message);
    };
    if (!prepared) {
        end(prepared.error().description());
        return;
    }
    if (!m_modelContext || !m_defaults) {
        end(QStringLiteral("The import could not be finished: Lirva's data store closed. Nothing was imported."));
        return;
    }
    ModelContext& context = *m_modelContext;
    auto counts = LegacyInstallation::commitImport(std::move(*prepared), context, *m_defaults, m_destination);
    if (!counts) {
        end(counts.error().description());
        return;
    }
    setProgress(100);
    if (onImported) {
        onImported(context);
    }
    end(LegacyInstallation::summaryText(*counts));
}

void LegacyImportModel::cancel()
{
    if (!m_job) {
        return;
    }
    {
        // The lock ends with this block, before m_job.reset() below can free the job and the mutex
        // in it.
        const std::lock_guard lock(m_job->mutex);
        m_job->model = nullptr;
    }
    m_job->cancelled = true;
    m_job.reset();
    if (m_running) {
        setRunning(false);
        setMessage(QStringLiteral("The import was cancelled. Nothing was imported."));
    }
}

bool LegacyImportModel::waitForCopying(std::chrono::milliseconds timeout) const
{
    return m_pool.waitForDone(timeout);
}

void LegacyImportModel::reportLaunchProblem(const QString& problem)
{
    setMessage(problem, true);
}

void LegacyImportModel::setRunning(bool running)
{
    setObserved(this, m_running, running, &LegacyImportModel::runningChanged);
}

void LegacyImportModel::setProgress(int percent)
{
    setObserved(this, m_progress, percent, &LegacyImportModel::progressChanged);
}

void LegacyImportModel::setMessage(const QString& message, bool launchProblem)
{
    // Set before the signal, so that a listener reads the flag belonging to this message; the
    // default argument clears it for an import's own messages.
    m_launchProblem = launchProblem;
    // Every outcome is news, also one that reads like the last.
    m_message = message;
    emit messageChanged();
}

}  // namespace lirva
