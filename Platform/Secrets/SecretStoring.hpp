#pragma once

#include <QString>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace lirva {

/// The two attributes that name one item of the secret store.
struct SecretItemKey {
    QString service;
    QString account;
};

/// How a call to the secret store ended.
enum class SecretStatus {
    success,
    itemNotFound,
    /// The item is locked, and the call may not ask the user to unlock it.
    interactionNotAllowed,
    /// The collection a new item would go into (the default one, the login
    /// keyring) is locked, and the call may not ask the user to unlock it:
    /// nothing new can be stored until the user unlocks it.
    collectionLocked,
    /// The user refused or dismissed the unlock prompt.
    authorizationFailed,
    /// No Secret Service answers: none runs, or there is no session bus.
    serviceUnavailable,
    /// Anything else: a bus error, an error of the service.
    failed,
};

/// What a store or a clear answered.
struct SecretOutcome {
    SecretStatus status = SecretStatus::success;
    /// The service's or the library's own message when `status` is `failed`
    /// or `serviceUnavailable`,
    /// for diagnostics. It never holds a secret.
    QString failure;
};

/// What a lookup answered: the secret's bytes with `success`, else none.
struct SecretLookup {
    SecretStatus status = SecretStatus::success;
    std::optional<std::string> secret;
    QString failure;
};

/// Whether a lookup may ask the user to unlock a locked item.
enum class SecretInteraction { notAllowed, allowed };

/// A store of small secrets (the login keyring in the application), items
/// found by their service and account. Only a lookup with interaction allowed
/// ever asks the user anything, and it may then wait on the user for as long
/// as the prompt stays open; every other call answers without a prompt.
/// Implementations may be called from any thread.
class SecretStoring {
public:
    virtual ~SecretStoring() = default;

    virtual SecretLookup lookup(const SecretItemKey& item, SecretInteraction interaction) = 0;
    /// Replaces the secret of the item, or creates the item in the default
    /// collection under `label` when there is none.
    virtual SecretOutcome store(const SecretItemKey& item, std::string_view secret, const QString& label) = 0;
    /// Whether `store` could create a new item now without asking the user:
    /// `success` when the default collection is there and unlocked,
    /// `collectionLocked` while it is locked. Nothing is stored or unlocked.
    virtual SecretOutcome checkCanStore() = 0;
    /// Deletes the item; `itemNotFound` when there is none.
    virtual SecretOutcome clear(const SecretItemKey& item) = 0;
};

/// Overwrites the bytes of `secret` before clearing it, so that a secret we
/// are done with does not linger in freed memory.
inline void wipeSecret(std::string& secret)
{
    ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace lirva
