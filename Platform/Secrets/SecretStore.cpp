#include "Secrets/SecretStore.hpp"

// GLib's headers name struct fields "signals", which Qt's headers define as a
// keyword; nothing below uses Qt's keywords.
#undef signals
#include <libsecret/secret.h>

#include <QByteArray>

#include <memory>
#include <utility>
#include <vector>

namespace lirva {
namespace {

constexpr auto secretContentType = "text/plain";

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectRelease>;

struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorRelease>;

struct ValueRelease {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueRelease>;

struct HashTableRelease {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

/// Our items' schema. Items are matched by "service" and "account" alone,
/// whichever program wrote them; the schema's name only marks the items we
/// create.
const SecretSchema* itemSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "com.morvinctal.lirva.Secret";
        value.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &schema;
}

/// The attribute table of one item; it borrows its strings from itself.
class ItemAttributes {
public:
    explicit ItemAttributes(const SecretItemKey& key)
        : m_service(key.service.toUtf8())
        , m_account(key.account.toUtf8())
        , m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(m_table.get(), const_cast<char*>("service"), m_service.data());
        g_hash_table_insert(m_table.get(), const_cast<char*>("account"), m_account.data());
    }

    GHashTable* table() const { return m_table.get(); }

private:
    QByteArray m_service;
    QByteArray m_account;
    std::unique_ptr<GHashTable, HashTableRelease> m_table;
};

SecretOutcome outcomeFor(GError* rawError)
{
    const ErrorPtr error(rawError);
    if (!error) {
        return {SecretStatus::failed, QStringLiteral("The Secret Service call failed without saying why.")};
    }
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return {SecretStatus::interactionNotAllowed, {}};
    }
    return {SecretStatus::failed, QString::fromUtf8(error->message)};
}

SecretLookup lookupFor(SecretOutcome outcome)
{
    return {outcome.status, std::nullopt, std::move(outcome.failure)};
}

/// One call's connection to the service, on the session bus.
///
/// The call runs with a main context of its own, pushed for its whole length
/// and drained at its end: the connection's and the proxies' callbacks then
/// never land on another loop (the application's, when the call runs on the
/// main thread), and once they have run nothing holds the connection. GLib
/// keeps the session bus connection only while someone holds it, so the next
/// call connects afresh to the bus the environment names then. Objects got
/// through the service must be released before this is.
class ServiceCall {
public:
    ServiceCall()
        : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context);
        connect();
    }

    ~ServiceCall()
    {
        m_service.reset();
        m_bus.reset();
        g_main_context_pop_thread_default(m_context);
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_unref(m_context);
    }

    ServiceCall(const ServiceCall&) = delete;
    ServiceCall& operator=(const ServiceCall&) = delete;

    /// None when the service could not be reached; `failure()` says why.
    SecretService* service() const { return m_service.get(); }
    SecretOutcome failure() const { return {SecretStatus::serviceUnavailable, m_failure}; }

private:
    void connect()
    {
        GError* error = nullptr;
        // libsecret talks over GLib's shared session bus connection, which by
        // default ends the process when the bus goes away. Held here for the
        // call, so that the service's proxy gets this same connection.
        m_bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (!m_bus) {
            m_failure = outcomeFor(error).failure;
            return;
        }
        g_dbus_connection_set_exit_on_close(m_bus.get(), FALSE);
        // A proxy of our own rather than libsecret's shared one, which would
        // outlive the call. Opening a session makes secrets travel encrypted
        // between us and the service; it is also the first call that needs
        // the service, so a bus without one fails here.
        m_service.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr,
                                                 &error));
        if (!m_service) {
            m_failure = outcomeFor(error).failure;
        }
    }

    GMainContext* m_context;
    ObjectPtr<GDBusConnection> m_bus;
    ObjectPtr<SecretService> m_service;
    QString m_failure;
};

using Items = std::vector<ObjectPtr<SecretItem>>;

/// Every item with the key's attributes, locked or not. Nothing is unlocked
/// and no secret is loaded.
std::optional<Items> searchItems(SecretService* service, const ItemAttributes& attributes, SecretOutcome& failure)
{
    GError* error = nullptr;
    GList* found = secret_service_search_sync(service, itemSchema(), attributes.table(), SECRET_SEARCH_ALL, nullptr,
                                              &error);
    if (error != nullptr) {
        failure = outcomeFor(error);
        g_list_free_full(found, g_object_unref);
        return std::nullopt;
    }
    Items items;
    for (GList* entry = found; entry != nullptr; entry = entry->next) {
        items.emplace_back(static_cast<SecretItem*>(entry->data));
    }
    g_list_free(found);
    return items;
}

/// The item a call works on when several match: an unlocked one if any.
SecretItem* preferredItem(const Items& items)
{
    for (const ObjectPtr<SecretItem>& item : items) {
        if (!secret_item_get_locked(item.get())) {
            return item.get();
        }
    }
    return items.front().get();
}

/// The collection new items go into: the one the service's "default" alias
/// names. It must be there and unlocked, since creating an item in a locked
/// collection would make the service prompt; otherwise `failure` says why not.
ObjectPtr<SecretCollection> defaultCollection(SecretService* service, SecretOutcome& failure)
{
    GError* error = nullptr;
    ObjectPtr<SecretCollection> collection(
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error != nullptr) {
        failure = outcomeFor(error);
        return {};
    }
    if (!collection) {
        failure = {SecretStatus::failed, QStringLiteral("The Secret Service has no default collection.")};
        return {};
    }
    if (secret_collection_get_locked(collection.get())) {
        failure = {SecretStatus::collectionLocked, {}};
        return {};
    }
    return collection;
}

/// Asks the service to unlock `item`; the service shows its prompt.
SecretOutcome unlock(SecretService* service, SecretItem* item)
{
    GList objects{item, nullptr, nullptr};
    GList* unlocked = nullptr;
    GError* error = nullptr;
    const gint count = secret_service_unlock_sync(service, &objects, nullptr, &unlocked, &error);
    g_list_free_full(unlocked, g_object_unref);
    if (error != nullptr) {
        return outcomeFor(error);
    }
    return {count > 0 ? SecretStatus::success : SecretStatus::authorizationFailed, {}};
}

}  // namespace

SecretLookup SecretStore::lookup(const SecretItemKey& key, SecretInteraction interaction)
{
    const ServiceCall call;
    if (call.service() == nullptr) {
        return lookupFor(call.failure());
    }
    const ItemAttributes attributes(key);
    SecretOutcome failure;
    const std::optional<Items> items = searchItems(call.service(), attributes, failure);
    if (!items) {
        return lookupFor(std::move(failure));
    }
    if (items->empty()) {
        return {SecretStatus::itemNotFound, std::nullopt, {}};
    }
    SecretItem* item = preferredItem(*items);
    if (secret_item_get_locked(item)) {
        if (interaction == SecretInteraction::notAllowed) {
            return {SecretStatus::interactionNotAllowed, std::nullopt, {}};
        }
        SecretOutcome unlocked = unlock(call.service(), item);
        if (unlocked.status != SecretStatus::success) {
            return lookupFor(std::move(unlocked));
        }
    }
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
        return lookupFor(outcomeFor(error));
    }
    const ValuePtr value(secret_item_get_secret(item));
    if (!value) {
        return {SecretStatus::failed, std::nullopt, QStringLiteral("The Secret Service gave no secret for the item.")};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    SecretLookup result;
    result.secret.emplace(bytes, length);
    return result;
}

SecretOutcome SecretStore::store(const SecretItemKey& key, std::string_view secret, const QString& label)
{
    const ServiceCall call;
    if (call.service() == nullptr) {
        return call.failure();
    }
    const ItemAttributes attributes(key);
    SecretOutcome failure;
    const std::optional<Items> items = searchItems(call.service(), attributes, failure);
    if (!items) {
        return failure;
    }
    // libsecret copies the bytes into memory of its own that it wipes when
    // the value goes.
    const ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), secretContentType));
    GError* error = nullptr;
    if (!items->empty()) {
        SecretItem* item = preferredItem(*items);
        if (secret_item_get_locked(item)) {
            return {SecretStatus::interactionNotAllowed, {}};
        }
        if (!secret_item_set_secret_sync(item, value.get(), nullptr, &error)) {
            return outcomeFor(error);
        }
        return {};
    }
    const ObjectPtr<SecretCollection> collection = defaultCollection(call.service(), failure);
    if (!collection) {
        return failure;
    }
    const ObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), itemSchema(), attributes.table(),
                                                                label.toUtf8().constData(), value.get(),
                                                                SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
    if (error != nullptr) {
        return outcomeFor(error);
    }
    return {};
}

SecretOutcome SecretStore::checkCanStore()
{
    const ServiceCall call;
    if (call.service() == nullptr) {
        return call.failure();
    }
    SecretOutcome failure;
    if (!defaultCollection(call.service(), failure)) {
        return failure;
    }
    return {};
}

SecretOutcome SecretStore::clear(const SecretItemKey& key)
{
    const ServiceCall call;
    if (call.service() == nullptr) {
        return call.failure();
    }
    const ItemAttributes attributes(key);
    SecretOutcome failure;
    const std::optional<Items> items = searchItems(call.service(), attributes, failure);
    if (!items) {
        return failure;
    }
    if (items->empty()) {
        return {SecretStatus::itemNotFound, {}};
    }
    // Deleting a locked item would make the service prompt: such items stay.
    bool lockedItemLeft = false;
    for (const ObjectPtr<SecretItem>& item : *items) {
        if (secret_item_get_locked(item.get())) {
            lockedItemLeft = true;
            continue;
        }
        GError* error = nullptr;
        if (!secret_item_delete_sync(item.get(), nullptr, &error)) {
            return outcomeFor(error);
        }
    }
    return {lockedItemLeft ? SecretStatus::interactionNotAllowed : SecretStatus::success, {}};
}

}  // namespace lirva
