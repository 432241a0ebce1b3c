#include "Meetings/Transcription/TranscriptionDispatch.hpp"

#include <QCoreApplication>
#include <QThreadPool>

namespace lirva {

void runOnMainThread(std::function<void()> work)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

void runInBackground(std::function<void()> work)
{
    // The application waits for its pool before it ends, so no work outlives it.
    QThreadPool::globalInstance()->start(std::move(work));
}

}  // namespace lirva
