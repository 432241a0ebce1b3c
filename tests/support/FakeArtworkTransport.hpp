#pragma once

#include "Media/MediaArtworkTransport.hpp"

#include <memory>
#include <string>
#include <vector>

namespace lirva::test {

/// Keeps every fetch until the test answers it; a cancelled fetch is never
/// answered.
class FakeArtworkTransport : public MediaArtworkTransport {
public:
    struct Request {
        std::string address;
        Completion completion;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };

    std::vector<Request> requests;

    std::unique_ptr<MediaArtworkFetch> fetch(const std::string& address, Completion completion) override
    {
        requests.push_back({address, std::move(completion)});
        return std::make_unique<Handle>(requests.back().cancelled);
    }

    /// Answers the request at `index` unless it was cancelled; gives whether it was answered.
    bool answer(std::size_t index, Result result)
    {
        Request& request = requests.at(index);
        if (*request.cancelled || !request.completion) {
            return false;
        }
        auto completion = std::move(request.completion);
        request.completion = nullptr;
        completion(std::move(result));
        return true;
    }

private:
    class Handle : public MediaArtworkFetch {
    public:
        explicit Handle(std::shared_ptr<bool> cancelled)
            : m_cancelled(std::move(cancelled))
        {
        }
        ~Handle() override { cancel(); }
        void cancel() override { *m_cancelled = true; }

    private:
        std::shared_ptr<bool> m_cancelled;
    };
};

}  // namespace lirva::test
