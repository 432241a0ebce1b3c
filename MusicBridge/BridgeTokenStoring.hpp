#pragma once

#include "BridgeAuthenticationError.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace lirva {

/// Where the bridge's pairing token is kept (the keychain in the application,
/// memory in tests). `readToken` gives back what `saveToken` last stored, and
/// none after a save of none. Failures are handed on to the caller unchanged.
class BridgeTokenStoring {
public:
    virtual ~BridgeTokenStoring() = default;

    /// The saved token, or none when nothing is saved.
    virtual tl::expected<std::optional<std::string>, BridgeAuthenticationError> readToken() = 0;
    /// The saved token, letting the store ask the user for approval where
    /// `readToken` would answer `authorizationRequired`. It may wait on the
    /// user, so it is never called on the main thread.
    virtual tl::expected<std::optional<std::string>, BridgeAuthenticationError> readTokenAskingUser()
    {
        return readToken();
    }
    /// Stores `token`, or deletes the saved one when given none.
    virtual tl::expected<void, BridgeAuthenticationError> saveToken(const std::optional<std::string>& token) = 0;
    /// Whether a new token could be saved now without asking the user;
    /// otherwise the error such a save would meet. Nothing is saved. A store
    /// that can always save answers yes.
    virtual tl::expected<void, BridgeAuthenticationError> checkCanSave() { return {}; }
};

}  // namespace lirva
