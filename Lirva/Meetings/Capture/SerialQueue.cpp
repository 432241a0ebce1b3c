/*
 * Runs queued work on one thread, which `run` keeps waiting on a deque guarded by `m_mutex`.
 * `async` appends and wakes it, and `sync` builds on `async` with a signal of its own.
 */
#include "Meetings/Capture/SerialQueue.hpp"

#include <QThread>

namespace lirva {

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
{
    m_thread.reset(QThread::create([this] { run(); }));
    // Qt hands the object name to the system as the thread's name.
    m_thread->setObjectName(m_label);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread->wait();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work)
{
    // Waiting here would block the very thread that has to run the work.
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        work();
        std::lock_guard lock(doneMutex);
        done = true;
        // Notified under the lock, so the caller cannot return and destroy the signal too early.
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread.get();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ending || !m_work.empty(); });
            // Ending with work left still runs it.
            if (m_work.empty()) {
                return;
            }
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Run unlocked, so work may itself call `async`.
        work();
    }
}

}  // namespace lirva
