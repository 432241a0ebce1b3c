/*
 * Checks how the bridge token is saved, read, deleted and taken over from an earlier service,
 * using an in-memory secret store and a real defaults file in a temporary folder. The account name
 * kept in defaults decides which item a read looks up, so most tests look at three things
 * together: the result, the recorded account and the items or calls in the store. A test prepares
 * items or queued statuses, calls the keychain, then inspects the call log and the printed lines.
 * The fixture is built anew for each test but not for each row of a case table, so loops reset
 * whatever an earlier row changed.
 */
#include "Media/BridgeKeychain.hpp"

#include "Defaults/DefaultsStore.hpp"
#include "Secrets/SecretStoring.hpp"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

using namespace lirva;

namespace {

using ItemName = std::pair<QString, QString>;

/// A secret store in memory. Items can be locked: a lookup without
/// interaction, a store and a clear are then refused, and a lookup with
/// interaction stands for the user approving the prompt. The collection new
/// items go into can be locked too: no new item can then be stored. Scripted
/// statuses answer the next calls before the items are looked at.
class ScriptedSecretStore final : public SecretStoring {
public:
    // Keyed by service and account together, so the account "chrome" can exist under the pairing
    // service and the earlier service at once, with different tokens.
    std::map<ItemName, std::string> items;
    // A name here need not be in `items`: a lookup or clear of an absent name reports it as
    // missing, while a store to it is refused as locked.
    std::set<ItemName> lockedItems;
    // Blocks new names only. An item that already exists can still be overwritten, read and
    // cleared.
    bool isCollectionLocked = false;
    // Each queue is used from the front, one entry per call of its kind. A scripted answer returns
    // before `items` is touched, so a scripted success for a store writes nothing and one for a
    // clear erases nothing.
    std::deque<SecretLookup> scriptedLookups;
    std::deque<SecretStatus> scriptedStores;
    std::deque<SecretStatus> scriptedClears;
    std::deque<SecretStatus> scriptedChecks;
    /// Every call, as "lookup <service> <account>" (+ " asking"), "store …", "clear …", "check".
    std::vector<std::string> calls;
    /// Every label a store was given.
    std::set<QString> labels;
    /// Runs inside each lookup, before it answers.
    std::function<void()> duringLookup;

    SecretLookup lookup(const SecretItemKey& item, SecretInteraction interaction) override
    {
        // The call is logged before the hook and the script run, so refused and scripted calls
        // show up in `calls` as well.
        record("lookup", item, interaction == SecretInteraction::allowed ? " asking" : "");
        if (duringLookup) {
            duringLookup();
        }
        if (!scriptedLookups.empty()) {
            // Moved out before the pop, because `front()` is a reference that `pop_front()`
            // invalidates.
            SecretLookup scripted = std::move(scriptedLookups.front());
            scriptedLookups.pop_front();
            return scripted;
        }
        const ItemName name{item.service, item.account};
        const auto found = items.find(name);
        // Absence is decided before the lock, so a locked name without an item reads as not found
        // instead of as needing approval.
        if (found == items.end()) {
            return {SecretStatus::itemNotFound, std::nullopt, {}};
        }
        // Approval covers one lookup: the name stays in `lockedItems`, so a later lookup without
        // interaction is refused again.
        if (lockedItems.contains(name) && interaction == SecretInteraction::notAllowed) {
            return {SecretStatus::interactionNotAllowed, std::nullopt, {}};
        }
        return {SecretStatus::success, found->second, {}};
    }

    SecretOutcome store(const SecretItemKey& item, std::string_view secret, const QString& label) override
    {
        record("store", item, "");
        // Kept even when the store is then refused, so `labels` shows what was asked for, not what
        // was written.
        labels.insert(label);
        if (const std::optional<SecretStatus> scripted = next(scriptedStores)) {
            return {*scripted, {}};
        }
        const ItemName name{item.service, item.account};
        // The item's own lock is tested before the collection's. A locked item gives
        // `interactionNotAllowed`, which the keychain answers with a second try under a new
        // account; `collectionLocked` gets no such try.
        if (lockedItems.contains(name)) {
            return {SecretStatus::interactionNotAllowed, {}};
        }
        if (!items.contains(name) && isCollectionLocked) {
            return {SecretStatus::collectionLocked, {}};
        }
        items[name] = std::string(secret);
        return {};
    }

    // Looks at the collection lock alone. Locked items play no part, since the question is whether
    // a new item could be added.
    SecretOutcome checkCanStore() override
    {
        calls.push_back("check");
        if (const std::optional<SecretStatus> scripted = next(scriptedChecks)) {
            return {*scripted, {}};
        }
        return {isCollectionLocked ? SecretStatus::collectionLocked : SecretStatus::success, {}};
    }

    SecretOutcome clear(const SecretItemKey& item) override
    {
        record("clear", item, "");
        if (const std::optional<SecretStatus> scripted = next(scriptedClears)) {
            return {*scripted, {}};
        }
        const ItemName name{item.service, item.account};
        // Missing comes before locked, as in `lookup`. The collection lock is not consulted, so it
        // never stops a clear.
        if (!items.contains(name)) {
            return {SecretStatus::itemNotFound, {}};
        }
        if (lockedItems.contains(name)) {
            return {SecretStatus::interactionNotAllowed, {}};
        }
        items.erase(name);
        return {};
    }

private:
    // The suffix brings its own leading space, so a call without one leaves no trailing blank:
    // "lookup S A" against "lookup S A asking".
    void record(const char* operation, const SecretItemKey& item, const char* suffix)
    {
        calls.push_back(std::string(operation) + " " + item.service.toStdString() + " " + item.account.toStdString()
                        + suffix);
    }

    // Takes one status off the queue. An empty result means nothing is scripted, and the caller
    // goes on to the items.
    static std::optional<SecretStatus> next(std::deque<SecretStatus>& scripted)
    {
        if (scripted.empty()) {
            return std::nullopt;
        }
        const SecretStatus status = scripted.front();
        scripted.pop_front();
        return status;
    }
};

// Differs from `earlierToken`, so a result shows which of the two saved items it came from.
const std::string token = "dG9rZW4tb2YtdGhlLWJyaWRnZS0wMTIzNDU2Nzg5YWJj";
const std::string earlierToken = "ZWFybGllci10b2tlbi0wMTIzNDU2Nzg5YWJjZGVmZ2hp";
const QString pairing = QString::fromLatin1(BridgeKeychain::service);
const QString earlier = QString::fromLatin1(BridgeKeychain::earlierService);
const QString accountKey = QString::fromLatin1(BridgeKeychain::accountKey);
// These hold just the error, not a full result, so the same constant compares with both a
// `ReadResult` and a `SaveResult`.
const auto invalidMessage = tl::make_unexpected(BridgeAuthenticationError::invalidMessage);
const auto authorizationRequired = tl::make_unexpected(BridgeAuthenticationError::authorizationRequired);
const auto storeUnavailable = tl::make_unexpected(BridgeAuthenticationError::storeUnavailable);
const auto storeLocked = tl::make_unexpected(BridgeAuthenticationError::storeLocked);
const auto storeFailed = tl::make_unexpected(BridgeAuthenticationError::storeFailed);

BridgeKeychain::ReadResult found(const std::string& value)
{
    return std::optional(value);
}
// A read that succeeded without a token. It holds an empty optional as its value and so differs
// from every error above.
const BridgeKeychain::ReadResult nothingFound = std::optional<std::string>();

// True for the prefix, a dot and an uppercase UUID, such as
// "chrome.0A1B2C3D-0123-4567-89AB-0123456789AB". Plain "chrome" fails because the dot is missing,
// and lowercase hex digits fail the pattern.
bool isFreshAccount(const std::optional<QString>& account, const char* prefix)
{
    static const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));
    const QString start = QString::fromLatin1(prefix) + u'.';
    return account && account->startsWith(start) && uuid.match(account->mid(start.size())).hasMatch();
}

/// A keychain over the scripted store, a defaults file of its own and a
/// captured diagnostics stream.
class BridgeKeychainTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running on a folder that was never created.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString settingsFile() const { return folder.filePath(QStringLiteral("settings.plist")); }
    std::optional<QString> account() const { return defaults->string(accountKey); }

    // The order of these members matters. `defaults` is built from a path inside `folder`, and
    // `keychain` takes the three members before it; destruction runs backwards, so the folder is
    // removed last.
    QTemporaryDir folder;
    std::shared_ptr<ScriptedSecretStore> secrets = std::make_shared<ScriptedSecretStore>();
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(settingsFile());
    std::ostringstream diagnostics;
    // The flag turns the printed lines on; the stream is passed as a plain pointer and has to
    // outlive the keychain.
    BridgeKeychain keychain{secrets, defaults, true, &diagnostics};
};

// With no account recorded, the read tries the pairing service, then the earlier service, then
// saves what it found under the pairing service. The three printed lines follow these steps, and
// `selectedAccount` turns true once the save has recorded the account.
TEST_F(BridgeKeychainTest, FirstReadTakesTheEarlierItemOverOnceAndLeavesItInPlace)
{
    secrets->items[{earlier, QStringLiteral("chrome")}] = earlierToken;

    EXPECT_EQ(keychain.readToken(), found(earlierToken));
    EXPECT_EQ(diagnostics.str(),
              "Lirva bridge Keychain read: status=-25300, selectedAccount=false\n"
              "Lirva bridge Keychain read: status=0, selectedAccount=false\n"
              "Lirva bridge Keychain save: status=0, selectedAccount=true\n");
    EXPECT_EQ(account(), QStringLiteral("chrome"));
    // The token is copied, not moved: both services hold it afterwards.
    EXPECT_EQ(secrets->items.at({pairing, QStringLiteral("chrome")}), earlierToken);
    EXPECT_EQ(secrets->items.at({earlier, QStringLiteral("chrome")}), earlierToken);
    EXPECT_EQ(secrets->labels, std::set<QString>{QStringLiteral("Lirva YouTube Music pairing")});

    // The second read finds the item directly.
    diagnostics.str({});
    secrets->calls.clear();
    EXPECT_EQ(keychain.readToken(), found(earlierToken));
    EXPECT_EQ(diagnostics.str(), "Lirva bridge Keychain read: status=0, selectedAccount=true\n");
    // One call proves that a recorded account ends the take-over: the earlier service is not asked
    // again.
    EXPECT_EQ(secrets->calls, std::vector<std::string>{"lookup com.morvinctal.lirva.youtubeMusic chrome"});
}

// The earlier item is locked, so the first read cannot copy it and the second one can, because it
// lets the store ask the user.
TEST_F(BridgeKeychainTest, TakeOverReadsTheEarlierItemWithTheCallersInteraction)
{
    secrets->items[{earlier, QStringLiteral("chrome")}] = earlierToken;
    secrets->lockedItems.insert({earlier, QStringLiteral("chrome")});

    // Unreadable without the user: no token, and the take-over stays due.
    EXPECT_EQ(keychain.readToken(), nothingFound);
    // Nothing may be recorded here. A recorded account would stop later reads from looking at the
    // earlier item, and the token would be lost to them.
    EXPECT_FALSE(account());
    EXPECT_FALSE(secrets->items.contains({pairing, QStringLiteral("chrome")}));

    EXPECT_EQ(keychain.readTokenAskingUser(), found(earlierToken));
    EXPECT_EQ(secrets->calls.back(), "store com.morvinctal.lirva.youtubeMusic chrome");
    // The next-to-last call is the lookup of the earlier item. It must carry "asking", which shows
    // that the interaction is passed on to the take-over and not just to the first lookup.
    EXPECT_EQ(secrets->calls.at(secrets->calls.size() - 2),
              "lookup com.morvinctal.Belvantor.youtubeMusic chrome asking");
    EXPECT_EQ(account(), QStringLiteral("chrome"));
}

// The earlier token was readable, yet the read reports the failed save instead of handing the
// token out, and no account is recorded.
TEST_F(BridgeKeychainTest, TakeOverWhoseSaveFailsFailsTheRead)
{
    secrets->items[{earlier, QStringLiteral("chrome")}] = earlierToken;
    secrets->scriptedStores = {SecretStatus::failed};

    EXPECT_EQ(keychain.readToken(), storeFailed);
    EXPECT_FALSE(account());
}

// Saving `std::nullopt` is a delete. It records a "revoked" account that has no item, and since an
// account is then recorded, the earlier token still in the store is not brought back.
TEST_F(BridgeKeychainTest, ReadAfterDeleteFindsNothingAndNeverLooksAtTheEarlierItem)
{
    secrets->items[{earlier, QStringLiteral("chrome")}] = earlierToken;
    ASSERT_TRUE(keychain.saveToken(token));
    // Drops the line printed by the save above, so the next check sees what the delete prints.
    diagnostics.str({});

    ASSERT_TRUE(keychain.saveToken(std::nullopt));
    EXPECT_EQ(diagnostics.str(), "");  // a delete prints nothing
    EXPECT_FALSE(secrets->items.contains({pairing, QStringLiteral("chrome")}));
    EXPECT_TRUE(isFreshAccount(account(), "revoked")) << account().value_or(QString()).toStdString();

    secrets->calls.clear();
    EXPECT_EQ(keychain.readToken(), nothingFound);
    // One lookup under the revoked name, then the check whether a new pairing could be stored. No
    // call names the earlier service.
    EXPECT_EQ(secrets->calls, (std::vector<std::string>{
                                  "lookup com.morvinctal.lirva.youtubeMusic " + account()->toStdString(), "check"}));
    EXPECT_EQ(diagnostics.str(), "Lirva bridge Keychain read: status=-25300, selectedAccount=true\n");

    // Each delete names a new account.
    const QString revoked = *account();
    ASSERT_TRUE(keychain.saveToken(std::nullopt));
    EXPECT_TRUE(isFreshAccount(account(), "revoked"));
    EXPECT_NE(account(), revoked);
}

// When the existing item refuses the update, the save tries again under a new name such as
// "chrome.<UUID>" and records that name, so later reads go to the new item and no longer meet the
// refusing one.
TEST_F(BridgeKeychainTest, RefusedUpdateMovesTheTokenIntoAFreshAccountAndLeavesTheOldItem)
{
    for (const SecretStatus refusal : {SecretStatus::authorizationFailed, SecretStatus::interactionNotAllowed}) {
        SCOPED_TRACE(static_cast<int>(refusal));
        // Needed in each round, because the round before left a fresh account recorded.
        defaults->set(accountKey, QStringLiteral("chrome"));
        secrets->items = {{{pairing, QStringLiteral("chrome")}, "old"}};
        // Just the first store is scripted. The second finds the queue empty and really writes to
        // `items`, which the checks below rely on.
        secrets->scriptedStores = {refusal};
        diagnostics.str({});

        ASSERT_TRUE(keychain.saveToken(token));
        ASSERT_TRUE(isFreshAccount(account(), "chrome")) << account().value_or(QString()).toStdString();
        EXPECT_EQ(secrets->items.at({pairing, QStringLiteral("chrome")}), "old");
        EXPECT_EQ(secrets->items.at({pairing, *account()}), token);
        // The refused first try prints nothing; the one line belongs to the store that worked.
        EXPECT_EQ(diagnostics.str(), "Lirva bridge Keychain save: status=0, selectedAccount=true\n");
        // Written through: a new store over the same file reads the account.
        EXPECT_EQ(DefaultsStore(settingsFile()).string(accountKey), account());
        EXPECT_EQ(keychain.readToken(), found(token));
    }
}

// The queued statuses also fix the number of tries. Fewer tries leave the queue unemptied, and one
// more would reach the in-memory items, succeed and turn the expected error into a success.
TEST_F(BridgeKeychainTest, SaveFailuresLeaveTheAccountAndPrintNothing)
{
    struct Case {
        const char* name;
        std::vector<SecretStatus> statuses;
        BridgeAuthenticationError expected;
    };
    using Error = BridgeAuthenticationError;
    // A refused first store leads to a second one, whose status then decides the error: `failed`
    // gives `storeFailed`, while a second refusal gives `storeLocked`. `itemNotFound` counts as a
    // failure here, although a delete accepts it.
    const std::vector<Case> cases{
        {"store fails", {SecretStatus::failed}, Error::storeFailed},
        {"store finds no item", {SecretStatus::itemNotFound}, Error::storeFailed},
        {"no Secret Service", {SecretStatus::serviceUnavailable}, Error::storeUnavailable},
        // A fresh item would go into the same locked collection: no second try.
        {"the collection is locked", {SecretStatus::collectionLocked}, Error::storeLocked},
        {"refused, and the fresh item fails", {SecretStatus::interactionNotAllowed, SecretStatus::failed},
         Error::storeFailed},
        {"refused, and the collection is locked",
         {SecretStatus::interactionNotAllowed, SecretStatus::collectionLocked},
         Error::storeLocked},
        {"refused twice", {SecretStatus::authorizationFailed, SecretStatus::authorizationFailed}, Error::storeLocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secrets->scriptedStores.assign(c.statuses.begin(), c.statuses.end());
        EXPECT_EQ(keychain.saveToken(token), tl::make_unexpected(c.expected));
        EXPECT_TRUE(secrets->scriptedStores.empty());
        // No row saves anything, so the account stays unset from row to row and the loop needs no
        // reset.
        EXPECT_FALSE(account());
        EXPECT_EQ(diagnostics.str(), "");
    }
}

// A refused clear still counts as a delete: the item may remain, but the recorded account moves to
// a "revoked" name, so reads no longer reach it. With `failed` the error is returned and the
// account stays, so the token remains selected.
TEST_F(BridgeKeychainTest, DeleteStatuses)
{
    struct Case {
        SecretStatus status;
        bool succeeds;
    };
    const std::vector<Case> cases{
        {SecretStatus::success, true},
        {SecretStatus::itemNotFound, true},
        {SecretStatus::interactionNotAllowed, true},
        {SecretStatus::authorizationFailed, true},
        {SecretStatus::failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // A successful row leaves a "revoked" account behind, and the clear expected below must
        // name "chrome".
        defaults->set(accountKey, QStringLiteral("chrome"));
        secrets->scriptedClears = {c.status};
        const BridgeKeychain::SaveResult result = keychain.saveToken(std::nullopt);
        // The clear is the last call, so a refused delete is followed by no store or second clear.
        EXPECT_EQ(secrets->calls.back(), "clear com.morvinctal.lirva.youtubeMusic chrome");
        if (c.succeeds) {
            EXPECT_TRUE(result);
            EXPECT_TRUE(isFreshAccount(account(), "revoked"));
        } else {
            EXPECT_EQ(result, storeFailed);
            EXPECT_EQ(account(), QStringLiteral("chrome"));
        }
    }
    EXPECT_EQ(diagnostics.str(), "");
}

// The printed number reflects the lookup's status, not the final result: bytes that are no text
// and a success without a secret both print 0, yet give `invalidMessage`.
TEST_F(BridgeKeychainTest, EachReadStatusGivesItsResultAndOneLine)
{
    struct Case {
        SecretLookup lookup;
        BridgeKeychain::ReadResult expected;
        int printedStatus;
    };
    // `failed` and `serviceUnavailable` print the same -25291 but return different errors, so the
    // printed line alone cannot tell them apart. The last row goes on to the storable check, which
    // answers success here because the collection is unlocked.
    const std::vector<Case> cases{
        {{SecretStatus::success, token, {}}, found(token), 0},
        {{SecretStatus::success, std::string("\xff\xfe not text"), {}}, invalidMessage, 0},
        {{SecretStatus::success, std::nullopt, {}}, invalidMessage, 0},
        {{SecretStatus::interactionNotAllowed, std::nullopt, {}}, authorizationRequired, -25308},
        {{SecretStatus::authorizationFailed, std::nullopt, {}}, authorizationRequired, -25293},
        {{SecretStatus::failed, std::nullopt, QStringLiteral("bus error")}, storeFailed, -25291},
        {{SecretStatus::serviceUnavailable, std::nullopt, QStringLiteral("no service")}, storeUnavailable, -25291},
        // An account is recorded, so there is no take-over.
        {{SecretStatus::itemNotFound, std::nullopt, {}}, nothingFound, -25300},
    };
    // Set once, since a read under a recorded account does not change it; every row therefore
    // prints `selectedAccount=true`.
    defaults->set(accountKey, QStringLiteral("chrome"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printedStatus);
        secrets->scriptedLookups = {c.lookup};
        diagnostics.str({});
        EXPECT_EQ(keychain.readToken(), c.expected);
        EXPECT_EQ(diagnostics.str(), "Lirva bridge Keychain read: status=" + std::to_string(c.printedStatus)
                                         + ", selectedAccount=true\n");
    }
}

// An empty read has two meanings to keep apart: no token but room for one, which gives
// `nothingFound`, and no token with a store that would refuse one, which gives that refusal as the
// error.
TEST_F(BridgeKeychainTest, AReadThatFindsNothingSaysWhetherANewPairingCouldBeKept)
{
    struct Case {
        SecretStatus storable;
        BridgeKeychain::ReadResult expected;
    };
    const std::vector<Case> cases{
        {SecretStatus::success, nothingFound},
        {SecretStatus::collectionLocked, storeLocked},
        {SecretStatus::serviceUnavailable, storeUnavailable},
        {SecretStatus::failed, storeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.storable));
        // Asked directly, the check reads nothing and prints nothing.
        secrets->calls.clear();
        // The text printed so far is kept and compared again after the check, which leaves earlier
        // output in the stream harmless.
        const std::string printed = diagnostics.str();
        secrets->scriptedChecks = {c.storable};
        const BridgeKeychain::SaveResult checked = keychain.checkCanSave();
        // The two results have different value types, so the test compares whether they succeeded,
        // and then the error alone.
        EXPECT_EQ(checked.has_value(), c.expected.has_value());
        if (!c.expected) {
            EXPECT_EQ(checked, tl::make_unexpected(c.expected.error()));
        }
        EXPECT_EQ(secrets->calls, std::vector<std::string>{"check"});
        EXPECT_EQ(diagnostics.str(), printed);
        // Nothing under the recorded account, and nothing earlier to take over.
        for (const bool recorded : {true, false}) {
            if (recorded) {
                defaults->set(accountKey, QStringLiteral("chrome"));
            } else {
                defaults->remove(accountKey);
            }
            // The direct check above used up its scripted status, so each read gets one of its
            // own; the queue being empty afterwards shows that the read asked.
            secrets->scriptedChecks = {c.storable};
            EXPECT_EQ(keychain.readToken(), c.expected);
            EXPECT_EQ(secrets->calls.back(), "check");
            EXPECT_TRUE(secrets->scriptedChecks.empty());
        }
    }

    // A saved token is handed out, locked collection or not; only finding
    // nothing asks whether a new one could be kept.
    secrets->isCollectionLocked = true;
    // The last round removed the account, so this save would create a new item, which the locked
    // collection refuses.
    EXPECT_EQ(keychain.saveToken(token), storeLocked);
    EXPECT_FALSE(account());
    // Put straight into the map, because the store itself would refuse a new item while the
    // collection is locked.
    secrets->items[{pairing, QStringLiteral("chrome")}] = token;
    defaults->set(accountKey, QStringLiteral("chrome"));
    secrets->calls.clear();
    EXPECT_EQ(keychain.readToken(), found(token));
    EXPECT_EQ(secrets->calls, std::vector<std::string>{"lookup com.morvinctal.lirva.youtubeMusic chrome"});
    // The check still answers for a new pairing, saved token or not.
    EXPECT_EQ(keychain.checkCanSave(), storeLocked);
}

// A locked item under the recorded account gives `authorizationRequired`, unlike a locked earlier
// item, which reads as nothing found. The caller can thus tell that asking the user would help.
TEST_F(BridgeKeychainTest, LockedItemNeedsApprovalUnlessTheUserIsAsked)
{
    ASSERT_TRUE(keychain.saveToken(token));
    secrets->lockedItems.insert({pairing, QStringLiteral("chrome")});

    EXPECT_EQ(keychain.readToken(), authorizationRequired);
    EXPECT_EQ(secrets->calls.back(), "lookup com.morvinctal.lirva.youtubeMusic chrome");
    EXPECT_EQ(keychain.readTokenAskingUser(), found(token));
    EXPECT_EQ(secrets->calls.back(), "lookup com.morvinctal.lirva.youtubeMusic chrome asking");
}

// A stream is passed but the flag is false, so the flag alone has to silence the output. The calls
// run through a take-over, a save and a delete.
TEST_F(BridgeKeychainTest, WithoutDiagnosticsNothingIsPrinted)
{
    std::ostringstream quiet;
    BridgeKeychain silent(secrets, defaults, false, &quiet);
    secrets->items[{earlier, QStringLiteral("chrome")}] = earlierToken;
    EXPECT_EQ(silent.readToken(), found(earlierToken));
    EXPECT_TRUE(silent.saveToken(token));
    EXPECT_TRUE(silent.saveToken(std::nullopt));
    EXPECT_EQ(quiet.str(), "");
}

TEST_F(BridgeKeychainTest, KeychainsOfTheProcessWaitForEachOther)
{
    // While one keychain waits inside a read (a prompt), another keychain's
    // save must not reach its store.
    auto otherSecrets = std::make_shared<ScriptedSecretStore>();
    // The two keychains have separate stores and separate defaults, so nothing but a lock shared
    // across the process can make one wait for the other.
    BridgeKeychain first(secrets, defaults, false);
    QTemporaryDir otherFolder;
    BridgeKeychain second(otherSecrets, std::make_shared<DefaultsStore>(otherFolder.filePath("settings.plist")), false);

    defaults->set(accountKey, QStringLiteral("chrome"));
    std::mutex mutex;
    std::condition_variable changed;
    bool saveDone = false;
    std::thread saver;
    secrets->duringLookup = [&] {
        // Assigning to a `std::thread` that is still joinable ends the program, so a further
        // lookup must not start a second saver.
        if (saver.joinable()) {
            return;
        }
        saver = std::thread([&] {
            // Runs without holding `mutex`, which is taken just to publish `saveDone`. Otherwise a
            // blocked save could keep the wait below from ever returning.
            EXPECT_TRUE(second.saveToken(token));
            const std::lock_guard lock(mutex);
            saveDone = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        // Returning false is the good outcome: 100 ms passed inside the first keychain's lookup
        // and the save had not finished.
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return saveDone; }));
        EXPECT_TRUE(otherSecrets->calls.empty());
    };
    EXPECT_EQ(first.readTokenAskingUser(), nothingFound);
    // Joined before `saveDone` and the other store's calls are read, as these are read without the
    // lock. The save can finish now because the first read has returned.
    saver.join();
    EXPECT_TRUE(saveDone);
    EXPECT_EQ(otherSecrets->calls, std::vector<std::string>{"store com.morvinctal.lirva.youtubeMusic chrome"});
}

}  // namespace
