#pragma once

#include "BridgeError.hpp"
#include "BridgeAuthenticationError.hpp"
#include "BridgeTokenStoring.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirva {

/// The whole pairing state of the bridge: the six-digit code shown while
/// pairing, its expiry, the guesses made against it, and which connection (if
/// any) holds the pairing. It issues codes, checks guesses, mints the pairing
/// token, checks presented tokens and forgets the pairing.
///
/// It keeps no token itself: the saved token goes through the token store.
/// Times are always passed in by the caller. Used from one thread only; no lock.
/// Wrong codes, expired codes, wrong tokens and busy states answer false or
/// none and never say which check failed.
class BridgeAuthentication {
public:
    using Clock = std::chrono::system_clock;
    /// Source of secure random bytes; `secureRandomBytes` unless a test replaces it.
    using RandomBytes = std::function<tl::expected<std::vector<std::uint8_t>, BridgeError>(std::size_t)>;

    /// How long a pairing code stays valid.
    static constexpr std::chrono::seconds codeLifetime{120};
    /// Guesses allowed against one code.
    static constexpr int maximumAttempts = 5;
    /// Length of a pairing token: 32 random bytes in unpadded base64url.
    static constexpr std::size_t tokenLength = 43;

    explicit BridgeAuthentication(std::shared_ptr<BridgeTokenStoring> tokenStore, RandomBytes randomBytes = {});

    /// The pending pairing code, six decimal digits; present only while a pairing is open.
    const std::optional<std::string>& code() const { return code_; }
    /// When the pending code lapses.
    std::optional<Clock::time_point> expiresAt() const { return expiresAt_; }
    /// Guesses made against the pending code.
    int attempts() const { return attempts_; }
    /// The connection that holds the pairing, if any.
    const std::optional<std::string>& authenticatedConnection() const { return authenticatedConnection_; }

    /// Whether a token is saved.
    tl::expected<bool, BridgeAuthenticationError> hasSavedPairing() const;

    /// Opens a new pairing valid for 120 s from `now` and gives its code. A
    /// connection that held the pairing loses it. Fails, changing nothing,
    /// when the token store could not save the pairing the code would make
    /// (with the store's error: no code is ever shown that could not be
    /// kept), or when the random source fails.
    tl::expected<std::string, BridgeAuthenticationError> startPairing(Clock::time_point now);

    /// Drops the pending code once `now` is at or past its expiry.
    void expireIfNeeded(Clock::time_point now);

    /// Whether `token` logs `connectionID` in. Always false while a code is
    /// pending or any connection (this one included) holds the pairing, and for
    /// a token of the wrong length, which is refused without reading the store.
    tl::expected<bool, BridgeAuthenticationError> verify(std::string_view token, std::string_view connectionID,
                                                         Clock::time_point now);

    /// Checks a guessed code. A right guess saves and gives a new token and
    /// `connectionID` then holds the pairing; a wrong one gives none, and the
    /// fifth wrong guess closes the pairing. When the random source or the save
    /// fails, the failure is given and the code stays pending with the guess counted.
    tl::expected<std::optional<std::string>, BridgeAuthenticationError> pair(std::string_view guess,
                                                                             std::string_view connectionID,
                                                                             Clock::time_point now);

    /// `connectionID` no longer holds the pairing (no effect for another connection).
    void disconnect(std::string_view connectionID);

    /// Drops the pending code; the guess count and the authenticated connection stay.
    void cancelPairing();

    /// Deletes the saved token and drops every pairing state. When the delete
    /// fails, nothing else changes.
    tl::expected<void, BridgeAuthenticationError> forget();

private:
    std::shared_ptr<BridgeTokenStoring> tokenStore_;
    RandomBytes randomBytes_;
    std::optional<std::string> code_;
    std::optional<Clock::time_point> expiresAt_;
    int attempts_ = 0;
    std::optional<std::string> authenticatedConnection_;
};

/// Whether the UTF-8 bytes of `a` and `b` are identical, in time that depends
/// only on the longer length, never on where they first differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace lirva
