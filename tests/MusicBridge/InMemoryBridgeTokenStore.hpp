#pragma once

#include "BridgeTokenStoring.hpp"

#include <optional>
#include <string>

namespace lirva {

/// A token store in memory, for tests. Counts its calls and can be told to
/// fail the next reads or saves with a given error; while saves fail, the
/// check of whether one could succeed says so with the same error.
class InMemoryBridgeTokenStore final : public BridgeTokenStoring {
public:
    std::optional<std::string> token;
    int readCount = 0;
    int saveCount = 0;
    int checkCount = 0;
    std::optional<BridgeAuthenticationError> readFailure;
    std::optional<BridgeAuthenticationError> saveFailure;

    tl::expected<std::optional<std::string>, BridgeAuthenticationError> readToken() override
    {
        ++readCount;
        if (readFailure) {
            return tl::make_unexpected(*readFailure);
        }
        return token;
    }

    tl::expected<void, BridgeAuthenticationError> saveToken(const std::optional<std::string>& newToken) override
    {
        ++saveCount;
        if (saveFailure) {
            return tl::make_unexpected(*saveFailure);
        }
        token = newToken;
        return {};
    }

    tl::expected<void, BridgeAuthenticationError> checkCanSave() override
    {
        ++checkCount;
        if (saveFailure) {
            return tl::make_unexpected(*saveFailure);
        }
        return {};
    }
};

}  // namespace lirva
