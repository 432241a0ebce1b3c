#pragma once

#include "BridgeTokenStoring.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Secrets/SecretStoring.hpp"

#include <QString>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace lirva {

/// The bridge's pairing token, kept as one item of the secret store under the
/// service `service` and the account named by the defaults key `accountKey`
/// ("chrome" while the key holds nothing).
///
/// The first read that finds no item while no account is recorded takes the
/// token over from the earlier item (service `earlierService`, account
/// "chrome"), which is only ever read. After a delete the key names a fresh
/// "revoked." account, so that the earlier item is never taken over again;
/// when the existing item refuses an update without asking the user, the
/// token goes into a fresh "chrome." account instead.
///
/// A read that finds no token also answers whether a new one could be kept:
/// `storeLocked` while the keyring that would keep it is locked,
/// `storeUnavailable` without a Secret Service, `storeFailed` when the store
/// fails otherwise. A save answers the same errors.
///
/// All work of every instance is serialised by one process-wide recursive
/// lock. Only `readTokenAskingUser` (and `readToken` with interaction
/// allowed) may wait on the user, and every other keychain call of the
/// process then waits on the lock.
///
/// The token is never written anywhere but the secret store, and never
/// printed: the diagnostic lines carry statuses only.
class BridgeKeychain final : public BridgeTokenStoring {
public:
    static constexpr auto service = "com.morvinctal.lirva.youtubeMusic";
    static constexpr auto earlierService = "com.morvinctal.Belvantor.youtubeMusic";
    static constexpr auto defaultAccount = "chrome";
    static constexpr auto accountKey = "lirva.youtubeMusic.keychainAccount";
    static constexpr auto itemLabel = "Lirva YouTube Music pairing";

    using ReadResult = tl::expected<std::optional<std::string>, BridgeAuthenticationError>;
    using SaveResult = tl::expected<void, BridgeAuthenticationError>;

    /// With `diagnostics`, each read and each successful save writes one
    /// status line to `diagnosticsStream` (standard output when none) and
    /// flushes it.
    BridgeKeychain(std::shared_ptr<SecretStoring> secrets, std::shared_ptr<DefaultsStore> defaults,
                   bool diagnostics = false, std::ostream* diagnosticsStream = nullptr);

    /// The pairing item's token, never asking the user.
    ReadResult readToken() override;
    /// The pairing item's token, letting the store ask the user to unlock it.
    ReadResult readTokenAskingUser() override;
    /// Stores the token in the pairing item, or deletes the item for none.
    SaveResult saveToken(const std::optional<std::string>& token) override;
    /// Whether the keyring could keep a new token now without asking the
    /// user: `storeUnavailable` when no Secret Service answers, `storeLocked`
    /// while the keyring new items go into is locked, `storeFailed` when it
    /// fails otherwise. Reads no secret.
    SaveResult checkCanSave() override;

    /// The token of the pairing item, or with `itemService` of that service's
    /// item under the account "chrome"; none when there is no item.
    ReadResult readToken(const std::optional<QString>& itemService, bool allowUserInteraction);

private:
    SecretItemKey itemKey(const std::optional<QString>& itemService) const;
    bool holdsAccount() const;
    ReadResult takeOverEarlierItem(bool allowUserInteraction);
    /// None, when the store could keep a new token; else why it could not.
    ReadResult nothingSaved();
    SaveResult canSave();
    SaveResult save(const std::string& token);
    SaveResult remove();
    void printDiagnostic(const char* operation, int status) const;

    std::shared_ptr<SecretStoring> m_secrets;
    std::shared_ptr<DefaultsStore> m_defaults;
    bool m_diagnostics;
    std::ostream* m_diagnosticsStream;
};

}  // namespace lirva
