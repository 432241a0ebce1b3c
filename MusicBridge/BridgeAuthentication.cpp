/*
 * Pairs a connection by a short numeric code and later recognises it by a saved token.
 * startPairing opens a code, pair trades a right guess for a fresh token written to the store, and
 * verify accepts that token on a later connection. The pending code and the authenticated
 * connection gate both paths: verify refuses while either is set, and pair needs a code and no
 * holder. Both expire a stale code first.
 */
#include "BridgeAuthentication.hpp"

#include "SecureRandom.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

namespace lirva {
namespace {

constexpr std::size_t codeRandomBytes = 4;
constexpr std::size_t tokenRandomBytes = 32;
constexpr std::uint32_t codeModulus = 1'000'000;

/// Unpadded base64url (RFC 4648, section 5) of `bytes`.
std::string base64URL(const std::vector<std::uint8_t>& bytes)
{
    // EVP_EncodeBlock writes a terminating NUL after the text, hence the extra byte. For 32 bytes
    // the buffer is 4 * 11 + 1 = 45: 44 characters, one of them padding, and the NUL. Dropping the
    // padding leaves 43, which must equal tokenLength or verify would refuse every minted token.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(std::max(written, 0)));
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    return text;
}

}  // namespace

BridgeAuthentication::BridgeAuthentication(std::shared_ptr<BridgeTokenStoring> tokenStore, RandomBytes randomBytes)
    : tokenStore_(std::move(tokenStore)), randomBytes_(randomBytes ? std::move(randomBytes) : secureRandomBytes)
{
}

tl::expected<bool, BridgeAuthenticationError> BridgeAuthentication::hasSavedPairing() const
{
    return tokenStore_->readToken().map([](const std::optional<std::string>& token) { return token.has_value(); });
}

tl::expected<std::string, BridgeAuthenticationError> BridgeAuthentication::startPairing(Clock::time_point now)
{
    // State is assigned only after the store check and the random read succeed, so a failure
    // leaves an earlier code or connection untouched.
    if (auto storable = tokenStore_->checkCanSave(); !storable) {
        return tl::make_unexpected(storable.error());
    }
    const auto bytes = randomBytes_(codeRandomBytes);
    if (!bytes || bytes->size() != codeRandomBytes) {
        return tl::make_unexpected(BridgeAuthenticationError::invalidMessage);
    }
    const std::uint32_t number = (std::uint32_t{(*bytes)[0]} << 24) | (std::uint32_t{(*bytes)[1]} << 16)
                                 | (std::uint32_t{(*bytes)[2]} << 8) | std::uint32_t{(*bytes)[3]};
    char digits[8];
    // The padding keeps leading zeros: bytes 00 0F 42 41 make 1000001, which gives "000001".
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(number % codeModulus));

    code_ = std::string(digits);
    expiresAt_ = now + codeLifetime;
    attempts_ = 0;
    authenticatedConnection_.reset();
    return *code_;
}

void BridgeAuthentication::expireIfNeeded(Clock::time_point now)
{
    // The expiry instant itself already counts as expired.
    if (!expiresAt_ || now >= *expiresAt_) {
        code_.reset();
        expiresAt_.reset();
    }
}

tl::expected<bool, BridgeAuthenticationError> BridgeAuthentication::verify(std::string_view token,
                                                                           std::string_view connectionID,
                                                                           Clock::time_point now)
{
    // Must run before the test of code_, or a lapsed code would go on blocking saved tokens.
    expireIfNeeded(now);
    if (code_ || authenticatedConnection_ || token.size() != tokenLength) {
        return false;
    }
    const auto saved = tokenStore_->readToken();
    if (!saved) {
        return tl::make_unexpected(saved.error());
    }
    if (!*saved || !constantTimeEquals(token, **saved)) {
        return false;
    }
    authenticatedConnection_ = std::string(connectionID);
    return true;
}

tl::expected<std::optional<std::string>, BridgeAuthenticationError> BridgeAuthentication::pair(
    std::string_view guess, std::string_view connectionID, Clock::time_point now)
{
    expireIfNeeded(now);
    if (authenticatedConnection_ || !code_ || attempts_ >= maximumAttempts) {
        return std::optional<std::string>();
    }
    // Counted before the comparison, so a right guess whose token cannot be saved also uses up an
    // attempt.
    ++attempts_;
    if (!constantTimeEquals(guess, *code_)) {
        if (attempts_ >= maximumAttempts) {
            code_.reset();
            expiresAt_.reset();
        }
        return std::optional<std::string>();
    }

    const auto bytes = randomBytes_(tokenRandomBytes);
    if (!bytes || bytes->size() != tokenRandomBytes) {
        return tl::make_unexpected(BridgeAuthenticationError::invalidMessage);
    }
    std::string token = base64URL(*bytes);
    // The save comes before any state change: a connection holds the pairing only once its token
    // is stored.
    if (auto saved = tokenStore_->saveToken(token); !saved) {
        return tl::make_unexpected(saved.error());
    }
    code_.reset();
    expiresAt_.reset();
    authenticatedConnection_ = std::string(connectionID);
    return std::optional<std::string>(std::move(token));
}

void BridgeAuthentication::disconnect(std::string_view connectionID)
{
    // An empty optional equals no ID, so this does nothing when nobody holds the pairing. The
    // saved token stays for a later verify.
    if (authenticatedConnection_ == connectionID) {
        authenticatedConnection_.reset();
    }
}

void BridgeAuthentication::cancelPairing()
{
    code_.reset();
    expiresAt_.reset();
}

tl::expected<void, BridgeAuthenticationError> BridgeAuthentication::forget()
{
    // Storing none deletes the token. It goes first so that a failed delete returns with the state
    // intact.
    if (auto deleted = tokenStore_->saveToken(std::nullopt); !deleted) {
        return tl::make_unexpected(deleted.error());
    }
    authenticatedConnection_.reset();
    code_.reset();
    expiresAt_.reset();
    return {};
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Seeding with the size difference matters because the shorter text is read as if padded with
    // zeros; otherwise "a" would equal "a" followed by a NUL byte.
    std::size_t difference = a.size() ^ b.size();
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto byteA = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const auto byteB = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<std::size_t>(byteA ^ byteB);
    }
    return difference == 0;
}

}  // namespace lirva
