#pragma once

#include <functional>
#include <utility>

namespace lirva {

/// Runs `work` on the main thread's event loop, later than the call.
void runOnMainThread(std::function<void()> work);

/// Runs `work` on a thread of a pool of transcription's own (never Qt's global
/// pool). `work` may block, but never on other work run here: the pool may
/// have a single thread.
void runInBackground(std::function<void()> work);

/// Runs `work` in the background, then `then` with its value on the main
/// thread. `then` is handed over, never copied, so whatever it holds is
/// released on the main thread.
template <typename Result>
void runInBackground(std::function<Result()> work, std::function<void(Result)> then)
{
    runInBackground([work = std::move(work), then = std::move(then)]() mutable {
        Result result = work();
        work = nullptr;
        runOnMainThread([then = std::exchange(then, nullptr), result = std::move(result)]() mutable {
            then(std::move(result));
        });
    });
}

}  // namespace lirva
