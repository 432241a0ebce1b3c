#pragma once

#include "App/MainThreadTask.hpp"

#include <chrono>
#include <functional>

namespace lirva {

/// One pending piece of work after a delay; starting it again replaces the
/// pending work, so a burst of starts runs the work once, after the last.
/// Injected where tests move time by hand.
class DebounceTimer {
public:
    virtual ~DebounceTimer() = default;
    virtual void start(std::chrono::nanoseconds delay, std::function<void()> work) = 0;
    virtual void cancel() = 0;
};

/// The debounce of the running application: a single-shot timer on the main thread.
class MainThreadDebounceTimer : public DebounceTimer {
public:
    void start(std::chrono::nanoseconds delay, std::function<void()> work) override
    {
        m_task.start(delay, std::move(work));
    }
    void cancel() override { m_task.cancel(); }

private:
    MainThreadTask m_task;
};

}  // namespace lirva
