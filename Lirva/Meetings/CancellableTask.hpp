#pragma once

#include "Meetings/Capture/DebounceTimer.hpp"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace lirva {

/// A cancellable wait held in a field: present from its start until it is
/// cancelled (its work may set it to none too). Work that fires after a
/// cancel, or after its owner is gone, does nothing.
class CancellableTask {
public:
    explicit CancellableTask(std::unique_ptr<DebounceTimer> timer);
    CancellableTask(const CancellableTask&) = delete;
    CancellableTask& operator=(const CancellableTask&) = delete;

    bool isPresent() const { return m_isPresent; }
    /// Runs `work` once after `delay`, in place of any waiting work.
    void start(std::chrono::nanoseconds delay, std::function<void()> work);
    /// Cancels the wait and sets the field to none.
    void cancel();

private:
    std::unique_ptr<DebounceTimer> m_timer;
    /// Numbers each start; work runs only while its number is current.
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
    bool m_isPresent = false;
};

}  // namespace lirva
