#include "Meetings/CancellableTask.hpp"

#include <utility>

namespace lirva {

CancellableTask::CancellableTask(std::unique_ptr<DebounceTimer> timer)
    : m_timer(std::move(timer))
{
}

void CancellableTask::start(std::chrono::nanoseconds delay, std::function<void()> work)
{
    m_timer->cancel();
    const quint64 started = ++*m_generation;
    m_isPresent = true;
    m_timer->start(delay, [generation = std::weak_ptr<quint64>(m_generation), started, work = std::move(work)] {
        // A cancel may come after the wait has ended but before this runs.
        if (const auto current = generation.lock(); current && *current == started) {
            work();
        }
    });
}

void CancellableTask::cancel()
{
    ++*m_generation;
    m_isPresent = false;
    m_timer->cancel();
}

}  // namespace lirva
