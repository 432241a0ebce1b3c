#pragma once

#include "BridgeError.hpp"

#include <string>

namespace lirva {

/// Why pairing or a token check could not be answered.
enum class BridgeAuthenticationError {
    /// The secure random source failed, or the token store handed out
    /// something that is not a token. Answered like an invalid message.
    invalidMessage,
    /// The token store holds a token but needs the user's approval to hand it out.
    authorizationRequired,
    /// The token store cannot be reached at all, so no pairing can be kept.
    storeUnavailable,
    /// The token store is locked: no new pairing can be kept until the user
    /// unlocks it.
    storeLocked,
    /// The token store answered, but failed to keep or hand out the token.
    storeFailed,
};

/// The sentence for the error, fit for a status line.
inline std::string description(BridgeAuthenticationError error)
{
    switch (error) {
    case BridgeAuthenticationError::invalidMessage:
        return description(BridgeError::invalidMessage);
    case BridgeAuthenticationError::authorizationRequired:
        return "Saved pairing needs keyring approval. Choose Authorize Saved Pairing, or pair again.";
    case BridgeAuthenticationError::storeUnavailable:
        return "No keyring answers, so Lirva cannot keep the pairing. Start a keyring service such as GNOME Keyring, "
               "then choose Retry.";
    case BridgeAuthenticationError::storeLocked:
        return "The desktop\u2019s keyring is locked, so Lirva cannot keep the pairing. Unlock the keyring, then "
               "choose Retry.";
    case BridgeAuthenticationError::storeFailed:
        return "The desktop\u2019s keyring could not keep the pairing. Check that the keyring works, then choose "
               "Retry.";
    }
    return {};
}

}  // namespace lirva
