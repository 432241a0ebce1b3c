#include "Media/BridgeKeychain.hpp"

#include <QByteArrayView>
#include <QUuid>

#include <iostream>
#include <mutex>
#include <utility>

namespace lirva {
namespace {

/// The keychain statuses the token's store answers with, by their numbers
/// (they are what the diagnostic lines print).
enum class KeychainStatus : int {
    success = 0,
    itemNotFound = -25300,
    interactionNotAllowed = -25308,
    authorizationFailed = -25293,
    /// No keychain could be reached or it failed otherwise: what a store
    /// without a Secret Service answers.
    notAvailable = -25291,
};

KeychainStatus keychainStatus(SecretStatus status)
{
    switch (status) {
    case SecretStatus::success:
        return KeychainStatus::success;
    case SecretStatus::itemNotFound:
        return KeychainStatus::itemNotFound;
    case SecretStatus::interactionNotAllowed:
    case SecretStatus::collectionLocked:
        return KeychainStatus::interactionNotAllowed;
    case SecretStatus::authorizationFailed:
        return KeychainStatus::authorizationFailed;
    case SecretStatus::serviceUnavailable:
    case SecretStatus::failed:
        break;
    }
    return KeychainStatus::notAvailable;
}

/// Whether the item refused us without asking the user.
bool needsApproval(KeychainStatus status)
{
    return status == KeychainStatus::interactionNotAllowed || status == KeychainStatus::authorizationFailed;
}

/// The one lock of all keychain work in the process. Recursive: a read takes
/// it again for the take-over's inner read and save.
std::recursive_mutex& keychainLock()
{
    static std::recursive_mutex lock;
    return lock;
}

/// A fresh account name: `prefix` + "." + a new random UUID in upper case,
/// without braces.
QString freshAccount(const char* prefix)
{
    return QString::fromLatin1(prefix) + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

tl::unexpected<BridgeAuthenticationError> invalidMessage()
{
    return tl::make_unexpected(BridgeAuthenticationError::invalidMessage);
}

/// Why the store could not keep or hand out the token: no Secret Service
/// answers, a locked keyring refused without asking the user, or the
/// service failed otherwise.
tl::unexpected<BridgeAuthenticationError> failureFor(SecretStatus status)
{
    switch (status) {
    case SecretStatus::serviceUnavailable:
        return tl::make_unexpected(BridgeAuthenticationError::storeUnavailable);
    case SecretStatus::interactionNotAllowed:
    case SecretStatus::collectionLocked:
    case SecretStatus::authorizationFailed:
        return tl::make_unexpected(BridgeAuthenticationError::storeLocked);
    case SecretStatus::success:
    case SecretStatus::itemNotFound:
    case SecretStatus::failed:
        break;
    }
    return tl::make_unexpected(BridgeAuthenticationError::storeFailed);
}

}  // namespace

BridgeKeychain::BridgeKeychain(std::shared_ptr<SecretStoring> secrets, std::shared_ptr<DefaultsStore> defaults,
                               bool diagnostics, std::ostream* diagnosticsStream)
    : m_secrets(std::move(secrets))
    , m_defaults(std::move(defaults))
    , m_diagnostics(diagnostics)
    , m_diagnosticsStream(diagnosticsStream != nullptr ? diagnosticsStream : &std::cout)
{
}

BridgeKeychain::ReadResult BridgeKeychain::readToken()
{
    return readToken(std::nullopt, false);
}

BridgeKeychain::ReadResult BridgeKeychain::readTokenAskingUser()
{
    return readToken(std::nullopt, true);
}

BridgeKeychain::ReadResult BridgeKeychain::readToken(const std::optional<QString>& itemService,
                                                     bool allowUserInteraction)
{
    const std::lock_guard lock(keychainLock());
    SecretLookup lookup = m_secrets->lookup(
        itemKey(itemService), allowUserInteraction ? SecretInteraction::allowed : SecretInteraction::notAllowed);
    const KeychainStatus status = keychainStatus(lookup.status);
    printDiagnostic("read", static_cast<int>(status));

    switch (status) {
    case KeychainStatus::success:
        if (!lookup.secret || !QByteArrayView(*lookup.secret).isValidUtf8()) {
            if (lookup.secret) {
                wipeSecret(*lookup.secret);
            }
            return invalidMessage();
        }
        return std::move(lookup.secret);
    case KeychainStatus::interactionNotAllowed:
    case KeychainStatus::authorizationFailed:
        return tl::make_unexpected(BridgeAuthenticationError::authorizationRequired);
    case KeychainStatus::itemNotFound:
        if (itemService) {
            return std::optional<std::string>();
        }
        if (!holdsAccount()) {
            ReadResult earlier = takeOverEarlierItem(allowUserInteraction);
            if (!earlier || *earlier) {
                return earlier;
            }
        }
        return nothingSaved();
    case KeychainStatus::notAvailable:
        break;
    }
    return failureFor(lookup.status);
}

BridgeKeychain::ReadResult BridgeKeychain::nothingSaved()
{
    // Found nothing: whoever asks is about to offer a new pairing, which only
    // a keyring that can keep it is worth.
    if (SaveResult storable = canSave(); !storable) {
        return tl::make_unexpected(storable.error());
    }
    return std::optional<std::string>();
}

BridgeKeychain::SaveResult BridgeKeychain::checkCanSave()
{
    const std::lock_guard lock(keychainLock());
    return canSave();
}

BridgeKeychain::SaveResult BridgeKeychain::canSave()
{
    // A save goes into the default collection whenever the pairing item is
    // missing or locked, so that collection decides.
    const SecretStatus storable = m_secrets->checkCanStore().status;
    if (storable != SecretStatus::success) {
        return failureFor(storable);
    }
    return {};
}

BridgeKeychain::SaveResult BridgeKeychain::saveToken(const std::optional<std::string>& token)
{
    const std::lock_guard lock(keychainLock());
    return token ? save(*token) : remove();
}

SecretItemKey BridgeKeychain::itemKey(const std::optional<QString>& itemService) const
{
    if (itemService) {
        return {*itemService, QString::fromLatin1(defaultAccount)};
    }
    return {QString::fromLatin1(service),
            m_defaults->string(QString::fromLatin1(accountKey)).value_or(QString::fromLatin1(defaultAccount))};
}

bool BridgeKeychain::holdsAccount() const
{
    return m_defaults->string(QString::fromLatin1(accountKey)).has_value();
}

BridgeKeychain::ReadResult BridgeKeychain::takeOverEarlierItem(bool allowUserInteraction)
{
    ReadResult earlier = readToken(QString::fromLatin1(earlierService), allowUserInteraction);
    // An earlier item that cannot be read is as good as none.
    if (!earlier || !*earlier) {
        return std::optional<std::string>();
    }
    // The save records the account, so the take-over never runs again.
    if (SaveResult saved = save(**earlier); !saved) {
        wipeSecret(**earlier);
        return tl::make_unexpected(saved.error());
    }
    return earlier;
}

BridgeKeychain::SaveResult BridgeKeychain::save(const std::string& token)
{
    const QString label = QString::fromLatin1(itemLabel);
    SecretItemKey key = itemKey(std::nullopt);
    const SecretStatus stored = m_secrets->store(key, token, label).status;
    if (stored == SecretStatus::interactionNotAllowed || stored == SecretStatus::authorizationFailed) {
        // The existing item refused the update without asking the user: the
        // token moves into a fresh item and the old one is left alone.
        key.account = freshAccount(defaultAccount);
        if (const SecretStatus fresh = m_secrets->store(key, token, label).status; fresh != SecretStatus::success) {
            return failureFor(fresh);
        }
    } else if (stored != SecretStatus::success) {
        // A locked collection included: a fresh item would go into it too.
        return failureFor(stored);
    }
    m_defaults->set(QString::fromLatin1(accountKey), key.account);
    printDiagnostic("save", static_cast<int>(KeychainStatus::success));
    return {};
}

BridgeKeychain::SaveResult BridgeKeychain::remove()
{
    const SecretStatus cleared = m_secrets->clear(itemKey(std::nullopt)).status;
    const KeychainStatus status = keychainStatus(cleared);
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound && !needsApproval(status)) {
        return failureFor(cleared);
    }
    // An item the store refused to delete without asking is abandoned: later
    // reads and saves use the new, empty account.
    m_defaults->set(QString::fromLatin1(accountKey), freshAccount("revoked"));
    return {};
}

void BridgeKeychain::printDiagnostic(const char* operation, int status) const
{
    if (!m_diagnostics) {
        return;
    }
    *m_diagnosticsStream << "Lirva bridge Keychain " << operation << ": status=" << status
                         << ", selectedAccount=" << (holdsAccount() ? "true" : "false") << std::endl;
}

}  // namespace lirva
