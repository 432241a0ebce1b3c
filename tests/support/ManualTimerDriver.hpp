#pragma once

#include "Meetings/Capture/DebounceTimer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lirva::test {

/// Single-shot timers on one clock moved by hand, handed out by `factory()`
/// to code that takes a timer factory. Work falls due in the order of its
/// due time, then of its start. The work of a cancelled timer is kept, so a
/// test can still run it, as a wait that ended just before its cancel would.
class ManualTimerDriver {
public:
    using Duration = std::chrono::nanoseconds;

    ManualTimerDriver() = default;
    ManualTimerDriver(const ManualTimerDriver&) = delete;
    ManualTimerDriver& operator=(const ManualTimerDriver&) = delete;

    /// Makes timers on this driver's clock.
    std::function<std::unique_ptr<DebounceTimer>()> factory() const
    {
        return [state = m_state] { return std::make_unique<Timer>(state); };
    }

    Duration now() const { return m_state->now; }
    /// The waits started and neither run nor cancelled.
    std::size_t pendingCount() const { return m_state->pending.size(); }
    /// When the next wait falls due.
    std::optional<Duration> nextDue() const
    {
        if (m_state->pending.empty()) {
            return std::nullopt;
        }
        return std::min_element(m_state->pending.cbegin(), m_state->pending.cend(), State::earlier)->due;
    }

    /// Moves time on by `step`, running each wait as it falls due (work that
    /// starts a wait inside the step runs it too).
    void advance(Duration step)
    {
        const Duration target = m_state->now + step;
        while (true) {
            auto& pending = m_state->pending;
            const auto next = std::min_element(pending.begin(), pending.end(), State::earlier);
            if (next == pending.end() || next->due > target) {
                break;
            }
            Entry entry = std::move(*next);
            pending.erase(next);
            m_state->now = entry.due;
            entry.work();
        }
        m_state->now = target;
    }

    /// Runs the work of every wait cancelled so far, once.
    void runCancelledWork()
    {
        auto cancelled = std::move(m_state->cancelled);
        m_state->cancelled.clear();
        for (Entry& entry : cancelled) {
            entry.work();
        }
    }

private:
    struct Entry {
        std::uint64_t timer = 0;
        std::uint64_t sequence = 0;
        Duration due{0};
        std::function<void()> work;
    };

    struct State {
        Duration now{0};
        std::uint64_t nextTimer = 0;
        std::uint64_t nextSequence = 0;
        std::vector<Entry> pending;
        std::vector<Entry> cancelled;

        static bool earlier(const Entry& left, const Entry& right)
        {
            return left.due != right.due ? left.due < right.due : left.sequence < right.sequence;
        }
        /// Takes the pending wait of `timer` out, if there is one.
        std::optional<Entry> take(std::uint64_t timer)
        {
            const auto found =
                std::find_if(pending.begin(), pending.end(), [timer](const Entry& entry) { return entry.timer == timer; });
            if (found == pending.end()) {
                return std::nullopt;
            }
            Entry entry = std::move(*found);
            pending.erase(found);
            return entry;
        }
    };

    class Timer : public DebounceTimer {
    public:
        explicit Timer(std::shared_ptr<State> state)
            : m_state(std::move(state))
            , m_id(++m_state->nextTimer)
        {
        }
        // A timer's pending work dies with it, as a main-thread timer's does.
        ~Timer() override { m_state->take(m_id); }

        void start(Duration delay, std::function<void()> work) override
        {
            m_state->take(m_id);
            m_state->pending.push_back(
                Entry{m_id, ++m_state->nextSequence, m_state->now + std::max(delay, Duration{0}), std::move(work)});
        }
        void cancel() override
        {
            if (auto entry = m_state->take(m_id)) {
                m_state->cancelled.push_back(std::move(*entry));
            }
        }

    private:
        std::shared_ptr<State> m_state;
        std::uint64_t m_id;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace lirva::test
