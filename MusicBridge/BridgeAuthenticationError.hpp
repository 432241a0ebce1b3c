#pragma once

#include "BridgeError.hpp"

#include <string>

namespace lirva {

/// Why pairing or a token check could not be answered.
enum class BridgeAuthenticationError {
    /// The secure random source failed, or the token store failed for any
    /// reason but the one below. Answered like an invalid message.
    invalidMessage,
    /// The token store holds a token but needs the user's approval to hand it out.
    authorizationRequired,
    /// The token store cannot be reached at all, so no pairing can be kept.
    storeUnavailable,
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
        return "Lirva needs the desktop\u2019s keyring (Secret Service) to keep the pairing. Start a keyring such as "
               "GNOME Keyring, then choose Retry.";
    }
    return {};
}

}  // namespace lirva
