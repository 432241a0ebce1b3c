#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace lirva {

/// One thread of its own that runs work items one after another, in the
/// order they were queued. The thread carries the queue's label as its name.
/// Destroying the queue runs what is still queued, then ends the thread.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    /// Queues `work` and returns at once.
    void async(std::function<void()> work);
    /// Queues `work` and waits until it has run, so everything queued before
    /// it has run too. Called on the queue's own thread it runs `work` at once.
    void sync(const std::function<void()>& work);

    bool isCurrent() const;

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_ending = false;
    std::unique_ptr<QThread> m_thread;
};

}  // namespace lirva
