#pragma once

#include "Meetings/Capture/DebounceTimer.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lirva::test {

/// A debounce timer on a clock moved by hand. Shares its clock with the test
/// through `Clock`, so the test keeps it after handing the timer over.
class ManualDebounceTimer : public DebounceTimer {
public:
    struct Clock {
        std::chrono::nanoseconds now{0};
        std::optional<std::chrono::nanoseconds> due;
        std::function<void()> work;

        /// Moves time on by `step`, running the work when it falls due.
        void advance(std::chrono::nanoseconds step)
        {
            now += step;
            if (due && *due <= now) {
                due.reset();
                auto run = std::move(work);
                work = nullptr;
                run();
            }
        }
    };

    explicit ManualDebounceTimer(std::shared_ptr<Clock> clock)
        : m_clock(std::move(clock))
    {
    }

    void start(std::chrono::nanoseconds delay, std::function<void()> work) override
    {
        m_clock->due = m_clock->now + delay;
        m_clock->work = std::move(work);
    }
    void cancel() override
    {
        m_clock->due.reset();
        m_clock->work = nullptr;
    }

private:
    std::shared_ptr<Clock> m_clock;
};

}  // namespace lirva::test
