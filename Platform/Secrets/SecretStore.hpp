#pragma once

#include "Secrets/SecretStoring.hpp"

namespace lirva {

/// The secret store over the freedesktop Secret Service (libsecret), as
/// gnome-keyring serves it.
///
/// Items carry the attributes "service" and "account" and are found by those
/// alone, in any collection; new items go into the default collection (the
/// "login" keyring). A locked item is never unlocked behind the caller's
/// back: without interaction the call answers `interactionNotAllowed` (for a
/// locked item) or `collectionLocked` (for a new item whose collection is
/// locked, as the login keyring is when the session bus started the service
/// and nobody unlocked it); a lookup with interaction asks the service to
/// unlock the item, which shows its password prompt. With no Secret Service
/// on the bus every call answers `serviceUnavailable`: nothing is ever kept
/// anywhere else.
///
/// The service is reached on the session bus (DBUS_SESSION_BUS_ADDRESS), met
/// afresh by each call: a service that starts, stops or restarts between
/// calls is found as it is now, and nothing is held between calls. Losing
/// the bus fails the call; it never ends the process.
class SecretStore final : public SecretStoring {
public:
    SecretLookup lookup(const SecretItemKey& item, SecretInteraction interaction) override;
    SecretOutcome store(const SecretItemKey& item, std::string_view secret, const QString& label) override;
    SecretOutcome checkCanStore() override;
    SecretOutcome clear(const SecretItemKey& item) override;
};

}  // namespace lirva
