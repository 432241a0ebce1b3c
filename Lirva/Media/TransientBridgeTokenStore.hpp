#pragma once

#include "BridgeTokenStoring.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace lirva {

/// A pairing-token store that keeps the token in memory for the life of the
/// process only: after a restart the extension pairs again. Safe to use from
/// any thread.
class TransientBridgeTokenStore final : public BridgeTokenStoring {
public:
    tl::expected<std::optional<std::string>, BridgeAuthenticationError> readToken() override;
    tl::expected<void, BridgeAuthenticationError> saveToken(const std::optional<std::string>& token) override;

private:
    std::mutex m_mutex;
    std::optional<std::string> m_token;
};

}  // namespace lirva
