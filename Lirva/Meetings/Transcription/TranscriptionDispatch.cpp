#include "Meetings/Transcription/TranscriptionDispatch.hpp"

#include "App/BoundedWorkerPool.hpp"

#include <QCoreApplication>

namespace lirva {

void runOnMainThread(std::function<void()> work)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

void runInBackground(std::function<void()> work)
{
    // Two threads: both speakers' transcripts finish side by side. Nothing is
    // dropped; at exit, work that still runs after a short wait is left to
    // end with the process rather than hold it up.
    static BoundedWorkerPool pool("lirva-transcribe", {.maximumThreads = 2,
                                                       .queueLimit = BoundedWorkerPool::unboundedQueue,
                                                       .shutdownGrace = std::chrono::seconds(3)});
    pool.tryStart(std::move(work));
}

}  // namespace lirva
