/*
 * Tests pairing and token log-in for the music bridge. Starting a pairing gives a six-digit code;
 * a right guess within 120 seconds and five attempts saves a new token and authenticates the
 * connection, and later connections log in by presenting that token. Only one connection holds the
 * pairing at a time, and starting a new pairing ends it. The current time is an argument, and the
 * store and random source can be replaced, so expiry, failures and exact codes are tested without
 * waiting or chance.
 */
#include "BridgeAuthentication.hpp"
#include "InMemoryBridgeTokenStore.hpp"
#include "SecureRandom.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace lirva;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

namespace {

// An arbitrary fixed moment. Tests give all times as offsets from it, so none depends on the real
// clock.
const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1'700'000'000));
// Has the length of a real token: 32 bytes are 256 bits, and at 6 bits a character that takes 43
// characters without padding.
const std::string validToken(43, 'A');

/// The authentication object over an in-memory store, with the real random source.
struct Fixture {
    std::shared_ptr<InMemoryBridgeTokenStore> store = std::make_shared<InMemoryBridgeTokenStore>();
    BridgeAuthentication authentication{store};

    // Returns an empty code if pairing could not start. Fatal assertions are not possible in a
    // function that returns a value, so the failure is recorded and the test goes on.
    std::string start(Clock::time_point now = t0)
    {
        auto code = authentication.startPairing(now);
        EXPECT_TRUE(code);
        return code.value_or("");
    }

    /// A six-digit guess that is not the pending code.
    std::string wrongGuess() const { return *authentication.code() == "000000" ? "000001" : "000000"; }

    // An empty result means that the guess was refused. An error from the store or random source
    // is something else and fails the test here, so tests that expect one call the authentication
    // object directly.
    std::optional<std::string> pair(std::string_view guess, std::string_view connection = "c1",
                                    Clock::time_point now = t0 + 1s)
    {
        auto result = authentication.pair(guess, connection, now);
        EXPECT_TRUE(result);
        return result.value_or(std::nullopt);
    }

    // As with pair, false is a refusal, while an error fails the test. The default time is one
    // second after the default start, well within a code's life.
    bool verify(std::string_view token, std::string_view connection, Clock::time_point now = t0 + 1s)
    {
        auto result = authentication.verify(token, connection, now);
        EXPECT_TRUE(result);
        return result.value_or(false);
    }
};

/// A random source that hands out fixed bytes, or fails.
BridgeAuthentication::RandomBytes fixedBytes(std::vector<std::uint8_t> bytes)
{
    // The bytes are captured by copy, so the source may outlive the list it was made from.
    return [bytes](std::size_t count) -> tl::expected<std::vector<std::uint8_t>, BridgeError> {
        std::vector<std::uint8_t> result;
        for (std::size_t i = 0; i < count; ++i) {
            // Starts over when the list runs out: FB FF BF asked for four bytes gives FB FF BF FB.
            // The list must not be empty, or this would divide by zero.
            result.push_back(bytes[i % bytes.size()]);
        }
        return result;
    };
}

// Fails on the first draw, so not even a code can be made.
tl::expected<std::vector<std::uint8_t>, BridgeError> failingSource(std::size_t)
{
    return tl::make_unexpected(BridgeError::invalidMessage);
}

}  // namespace

// MARK: - Codes

TEST(BridgeAuthenticationTests, CodeIsSixDigitsValidFor120Seconds)
{
    Fixture fixture;
    const std::string code = fixture.start();
    EXPECT_TRUE(std::regex_match(code, std::regex("^[0-9]{6}$"))) << code;
    EXPECT_EQ(fixture.authentication.code(), code);
    EXPECT_EQ(fixture.authentication.expiresAt(), t0 + 120s);
    EXPECT_EQ(fixture.authentication.attempts(), 0);

    // A tenth of a second before the limit the code still stands; at exactly 120 seconds it is
    // gone, so the limit itself is already outside.
    fixture.authentication.expireIfNeeded(t0 + 119900ms);
    EXPECT_EQ(fixture.authentication.code(), code);
    fixture.authentication.expireIfNeeded(t0 + 120s);
    EXPECT_EQ(fixture.authentication.code(), std::nullopt);
    EXPECT_EQ(fixture.authentication.expiresAt(), std::nullopt);
}

TEST(BridgeAuthenticationTests, CodeIsAcceptedJustBeforeExpiryAndNotAtIt)
{
    Fixture early;
    const std::string code = early.start();
    EXPECT_TRUE(early.pair(code, "c1", t0 + 119900ms));

    // A second fixture is needed because the accepted guess above used up the first code.
    Fixture late;
    const std::string lateCode = late.start();
    // No call to expireIfNeeded comes first: pair has to notice the lapsed code by itself.
    EXPECT_EQ(late.pair(lateCode, "c1", t0 + 120s), std::nullopt);
    EXPECT_EQ(late.authentication.attempts(), 0);  // an expired code takes no guesses
    EXPECT_EQ(late.store->saveCount, 0);
}

TEST(BridgeAuthenticationTests, CodeIsTheBigEndianNumberModuloAMillionWithLeadingZeros)
{
    // The bytes are read as one number, highest byte first, and its last six digits are the code.
    // Small remainders are padded with zeros, so 7 becomes "000007".
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> rows{
        {{0x00, 0x00, 0x00, 0x07}, "000007"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "967295"},  // 4294967295 mod 1000000
        {{0x00, 0x0F, 0x42, 0x40}, "000000"},  // exactly 1000000
        {{0x01, 0x02, 0x03, 0x04}, "909060"},  // 16909060
    };
    for (const auto& [bytes, expected] : rows) {
        BridgeAuthentication authentication(std::make_shared<InMemoryBridgeTokenStore>(), fixedBytes(bytes));
        EXPECT_EQ(authentication.startPairing(t0), expected);
    }
}

TEST(BridgeAuthenticationTests, AStoreThatCannotKeepAPairingGetsNoCode)
{
    for (const auto error : {BridgeAuthenticationError::storeUnavailable, BridgeAuthenticationError::storeLocked,
                             BridgeAuthenticationError::storeFailed}) {
        SCOPED_TRACE(static_cast<int>(error));
        // Counts the calls to the random source, to show that the store is asked before any code
        // is drawn.
        int draws = 0;
        auto store = std::make_shared<InMemoryBridgeTokenStore>();
        store->token = validToken;
        BridgeAuthentication authentication(store, [&draws](std::size_t count) {
            ++draws;
            return tl::expected<std::vector<std::uint8_t>, BridgeError>(std::vector<std::uint8_t>(count, 0));
        });
        // Authenticates a connection first, so that a refused pairing has something it could
        // wrongly end.
        ASSERT_TRUE(authentication.verify(validToken, "c1", t0));
        store->saveFailure = error;
        EXPECT_EQ(authentication.startPairing(t0), tl::make_unexpected(error));
        // The store is asked once whether it can save, and its refusal stops everything: no bytes
        // are drawn and no code is set.
        EXPECT_EQ(store->checkCount, 1);
        EXPECT_EQ(draws, 0);
        EXPECT_EQ(authentication.code(), std::nullopt);
        EXPECT_EQ(authentication.authenticatedConnection(), "c1") << "nothing changes";

        store->saveFailure.reset();
        // The same object recovers once the store does. Its source gives only zero bytes, hence
        // this code.
        EXPECT_EQ(authentication.startPairing(t0), "000000");
    }
}

TEST(BridgeAuthenticationTests, RandomSourceFailureStartsNothing)
{
    auto store = std::make_shared<InMemoryBridgeTokenStore>();
    BridgeAuthentication authentication(store, failingSource);
    // The random source reports a BridgeError, and the caller receives the
    // BridgeAuthenticationError of the same name.
    EXPECT_EQ(authentication.startPairing(t0), tl::make_unexpected(BridgeAuthenticationError::invalidMessage));
    EXPECT_EQ(authentication.code(), std::nullopt);
    EXPECT_EQ(authentication.expiresAt(), std::nullopt);
}

// MARK: - Guesses

TEST(BridgeAuthenticationTests, FourWrongGuessesThenTheRightOneSucceed)
{
    Fixture fixture;
    const std::string code = fixture.start();
    for (int i = 0; i < 4; ++i) {
        // Each wrong guess is chosen against the pending code, so this also needs the pairing to
        // stay open through all four.
        EXPECT_EQ(fixture.pair(fixture.wrongGuess()), std::nullopt);
    }
    EXPECT_EQ(fixture.authentication.attempts(), 4);

    const auto token = fixture.pair(code, "c1");
    ASSERT_TRUE(token);
    // 43 characters of the URL-safe alphabet, with no "=" at the end: the unpadded form of 32
    // bytes.
    EXPECT_TRUE(std::regex_match(*token, std::regex("^[A-Za-z0-9_-]{43}$")));
    EXPECT_EQ(fixture.store->token, token);
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), "c1");
    // Success uses up the code, so it cannot admit a second connection.
    EXPECT_EQ(fixture.authentication.code(), std::nullopt);
    EXPECT_EQ(fixture.authentication.expiresAt(), std::nullopt);
}

TEST(BridgeAuthenticationTests, FiveWrongGuessesCloseThePairing)
{
    Fixture fixture;
    const std::string code = fixture.start();
    for (int i = 0; i < 5; ++i) {
        // wrongGuess reads the pending code and must not be called without one. The fallback keeps
        // the loop defined if the pairing closes before the fifth guess.
        EXPECT_EQ(fixture.pair(fixture.authentication.code() ? fixture.wrongGuess() : "x"), std::nullopt);
    }
    EXPECT_EQ(fixture.authentication.code(), std::nullopt);
    // The count outlives the code, so it still tells how the pairing ended.
    EXPECT_EQ(fixture.authentication.attempts(), 5);

    // The right code afterwards gets nothing, and a sixth guess is not counted.
    EXPECT_EQ(fixture.pair(code), std::nullopt);
    EXPECT_EQ(fixture.authentication.attempts(), 5);
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), std::nullopt);
    EXPECT_EQ(fixture.store->saveCount, 0);
}

TEST(BridgeAuthenticationTests, NoGuessesWhileAConnectionIsAuthenticated)
{
    Fixture fixture;
    const std::string code = fixture.start();
    ASSERT_TRUE(fixture.pair(code, "c1"));
    // The right code from another connection is refused without an error, and c1 keeps its place.
    EXPECT_EQ(fixture.pair(code, "c2"), std::nullopt);
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), "c1");
}

TEST(BridgeAuthenticationTests, TokenIsUnpaddedBase64URLOf32RandomBytes)
{
    auto store = std::make_shared<InMemoryBridgeTokenStore>();
    // 0xFB 0xFF ... in standard base64 is full of "+" and "/".
    BridgeAuthentication authentication(store, fixedBytes({0xFB, 0xFF, 0xBF}));
    // The code takes four bytes, so the three given wrap round to FB FF BF FB, which is
    // 4227842043.
    ASSERT_EQ(authentication.startPairing(t0), "842043");  // 0xFBFFBFFB mod 1000000
    const auto token = authentication.pair("842043", "c1", t0);
    ASSERT_TRUE(token && *token);
    // Each triple FB FF BF encodes as "-_-_". Ten triples make 40 characters, and the last two
    // bytes, FB FF, add "-_8", for 43 in all. In the URL-safe alphabet "-" and "_" take the places
    // of "+" and "/".
    EXPECT_EQ(**token, "-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_8");
}

TEST(BridgeAuthenticationTests, FailedSaveLeavesThePairingOpenWithTheGuessCounted)
{
    Fixture fixture;
    const std::string code = fixture.start();
    // The code is right and only saving the token fails. The attempt is still counted, but the
    // code stays pending and no connection is authenticated, since its token was never kept.
    fixture.store->saveFailure = BridgeAuthenticationError::invalidMessage;
    EXPECT_EQ(fixture.authentication.pair(code, "c1", t0 + 1s),
              tl::make_unexpected(BridgeAuthenticationError::invalidMessage));
    EXPECT_EQ(fixture.authentication.code(), code);
    EXPECT_EQ(fixture.authentication.attempts(), 1);
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), std::nullopt);

    fixture.store->saveFailure.reset();
    // The same code works once the store does, as the second of its five attempts.
    EXPECT_TRUE(fixture.pair(code, "c1"));
}

TEST(BridgeAuthenticationTests, RandomSourceFailureWhileMintingLeavesThePairingOpen)
{
    int calls = 0;
    auto store = std::make_shared<InMemoryBridgeTokenStore>();
    BridgeAuthentication authentication(
        store, [&calls](std::size_t count) -> tl::expected<std::vector<std::uint8_t>, BridgeError> {
            // The first call supplies the code and the second the token, so the failure strikes
            // after the right guess was recognised.
            if (++calls > 1) {
                return tl::make_unexpected(BridgeError::invalidMessage);
            }
            return std::vector<std::uint8_t>(count, 0);
        });
    ASSERT_EQ(authentication.startPairing(t0), "000000");
    EXPECT_EQ(authentication.pair("000000", "c1", t0), tl::make_unexpected(BridgeAuthenticationError::invalidMessage));
    EXPECT_EQ(authentication.code(), "000000");
    EXPECT_EQ(authentication.attempts(), 1);
    // Without a token there is nothing to save, so the store is never reached.
    EXPECT_EQ(store->saveCount, 0);
}

// MARK: - Tokens

TEST(BridgeAuthenticationTests, VerifyAcceptsTheSavedTokenOnce)
{
    Fixture fixture;
    fixture.store->token = validToken;
    EXPECT_TRUE(fixture.verify(validToken, "c1"));
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), "c1");

    // While any connection holds the pairing, even the same one, verify is false.
    EXPECT_FALSE(fixture.verify(validToken, "c1"));
    EXPECT_FALSE(fixture.verify(validToken, "c2"));

    // Only the connection that holds the pairing can release it. A late disconnect from another
    // one must not log c1 out.
    fixture.authentication.disconnect("c2");
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), "c1");
    fixture.authentication.disconnect("c1");
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), std::nullopt);
    EXPECT_TRUE(fixture.verify(validToken, "c2"));
}

TEST(BridgeAuthenticationTests, VerifyIsFalseWhileACodeIsPending)
{
    Fixture fixture;
    fixture.store->token = validToken;
    // The pending code shuts out even the valid token, so a connection cannot log in while a
    // pairing is under way.
    fixture.start();
    EXPECT_FALSE(fixture.verify(validToken, "c1", t0 + 119s));
    // The refusal comes before the store is read.
    EXPECT_EQ(fixture.store->readCount, 0);

    // Once the code lapses, token log-in works again.
    EXPECT_TRUE(fixture.verify(validToken, "c1", t0 + 120s));
}

TEST(BridgeAuthenticationTests, VerifyRefusesWrongTokensAndWrongLengthsWithoutReading)
{
    Fixture fixture;
    fixture.store->token = validToken;
    // One character too few, one too many and none at all: a wrong length is refused before the
    // store is read, which the count of 0 confirms.
    EXPECT_FALSE(fixture.verify(std::string(42, 'A'), "c1"));
    EXPECT_FALSE(fixture.verify(std::string(44, 'A'), "c1"));
    EXPECT_FALSE(fixture.verify("", "c1"));
    EXPECT_EQ(fixture.store->readCount, 0);

    // Right length, but different in the last character, so only this one costs a read and a full
    // comparison.
    EXPECT_FALSE(fixture.verify(std::string(42, 'A') + "B", "c1"));
    EXPECT_EQ(fixture.store->readCount, 1);
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), std::nullopt);

    // With no saved token even a well-formed one is refused. That is an ordinary false, not an
    // error.
    fixture.store->token.reset();
    EXPECT_FALSE(fixture.verify(validToken, "c1"));
}

TEST(BridgeAuthenticationTests, StoreFailuresReachTheCallerUnchanged)
{
    Fixture fixture;
    fixture.store->token = validToken;
    // A store that cannot be read must not look like a wrong token or a missing pairing, so both
    // calls return the error instead of false.
    fixture.store->readFailure = BridgeAuthenticationError::authorizationRequired;
    EXPECT_EQ(fixture.authentication.verify(validToken, "c1", t0),
              tl::make_unexpected(BridgeAuthenticationError::authorizationRequired));
    EXPECT_EQ(fixture.authentication.hasSavedPairing(),
              tl::make_unexpected(BridgeAuthenticationError::authorizationRequired));
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), std::nullopt);

    fixture.store->readFailure.reset();
    EXPECT_EQ(fixture.authentication.hasSavedPairing(), true);
    // Now the read succeeds and finds nothing, and that is what false stands for.
    fixture.store->token.reset();
    EXPECT_EQ(fixture.authentication.hasSavedPairing(), false);
}

TEST(BridgeAuthenticationTests, ANewPairingEndsTheAuthenticatedConnection)
{
    Fixture fixture;
    fixture.store->token = validToken;
    ASSERT_TRUE(fixture.verify(validToken, "c1"));
    // Starting alone ends the old connection; it does not wait for a guess to succeed.
    fixture.start(t0 + 2s);
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), std::nullopt);
    EXPECT_TRUE(fixture.authentication.code());
}

TEST(BridgeAuthenticationTests, CancelDropsTheCodeButKeepsTheRest)
{
    Fixture fixture;
    fixture.start();
    // One wrong guess gives the attempt count a value that cancelling could wrongly clear.
    fixture.pair(fixture.wrongGuess());
    fixture.authentication.cancelPairing();
    EXPECT_EQ(fixture.authentication.code(), std::nullopt);
    EXPECT_EQ(fixture.authentication.expiresAt(), std::nullopt);
    EXPECT_EQ(fixture.authentication.attempts(), 1);
}

// MARK: - Forgetting

TEST(BridgeAuthenticationTests, ForgetDeletesTheTokenAndEveryPairingState)
{
    Fixture fixture;
    const std::string code = fixture.start();
    ASSERT_TRUE(fixture.pair(code, "c1"));
    // A second pairing on top of the first leaves both a saved token and a pending code for forget
    // to remove.
    fixture.start(t0 + 5s);

    ASSERT_TRUE(fixture.authentication.forget());
    EXPECT_EQ(fixture.store->token, std::nullopt);
    EXPECT_EQ(fixture.authentication.code(), std::nullopt);
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), std::nullopt);
    EXPECT_EQ(fixture.authentication.hasSavedPairing(), false);
}

TEST(BridgeAuthenticationTests, ForgetWithAFailingDeleteChangesNothing)
{
    Fixture fixture;
    fixture.store->token = validToken;
    ASSERT_TRUE(fixture.verify(validToken, "c1"));
    // The store uses this one setting for deleting as well as for saving, so forget fails here.
    fixture.store->saveFailure = BridgeAuthenticationError::invalidMessage;
    EXPECT_EQ(fixture.authentication.forget(), tl::make_unexpected(BridgeAuthenticationError::invalidMessage));
    // The connection and the token are both unchanged: the deletion has to succeed before anything
    // in memory is cleared.
    EXPECT_EQ(fixture.authentication.authenticatedConnection(), "c1");
    EXPECT_EQ(fixture.store->token, validToken);

    // A pending code needs a fixture of its own, because starting a pairing would have ended the
    // connection checked above.
    Fixture pending;
    const std::string code = pending.start();
    pending.store->saveFailure = BridgeAuthenticationError::invalidMessage;
    EXPECT_FALSE(pending.authentication.forget());
    EXPECT_EQ(pending.authentication.code(), code);
}

// MARK: - Helpers

TEST(BridgeAuthenticationTests, ConstantTimeEqualsComparesWholeTexts)
{
    EXPECT_TRUE(constantTimeEquals("", ""));
    EXPECT_TRUE(constantTimeEquals("123456", "123456"));
    // A text that is only the beginning of the other differs from it, whichever comes first.
    EXPECT_FALSE(constantTimeEquals("12345", "123456"));
    EXPECT_FALSE(constantTimeEquals("123456", "12345"));
    EXPECT_FALSE(constantTimeEquals("", "a"));
    EXPECT_FALSE(constantTimeEquals("123456", "123457"));
    // The view is two characters long and ends in a null. A comparison that stopped at the null,
    // as C strings do, would call the two equal.
    EXPECT_FALSE(constantTimeEquals(std::string_view("a\0", 2), "a"));
}

TEST(BridgeAuthenticationTests, SecureRandomBytesGivesTheCountAskedFor)
{
    // Zero is a valid request and gives an empty list, not a failure.
    for (std::size_t count : {0u, 4u, 32u}) {
        const auto bytes = secureRandomBytes(count);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), count);
    }
    // A set drops duplicates, so 20 entries after 20 pairings mean that no token was repeated. The
    // fixtures draw from the real random source.
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
        Fixture fixture;
        tokens.insert(*fixture.pair(fixture.start(), "c1"));
    }
    EXPECT_EQ(tokens.size(), 20u);
}

TEST(BridgeAuthenticationTests, ErrorsHaveSentences)
{
    // The sentences are compared word for word, so a change of wording has to be made here too.
    EXPECT_EQ(description(BridgeAuthenticationError::invalidMessage),
              "Incompatible or invalid bridge message. Update both Lirva and the extension.");
    EXPECT_EQ(description(BridgeAuthenticationError::authorizationRequired),
              "Saved pairing needs keyring approval. Choose Authorize Saved Pairing, or pair again.");
}
