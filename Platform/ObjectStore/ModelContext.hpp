#pragma once

#include "ObjectStore/EntityDescription.hpp"
#include "ObjectStore/FetchDescriptor.hpp"
#include "ObjectStore/ObjectStoreError.hpp"
#include "ObjectStore/PersistentModel.hpp"

#include <QObject>
#include <QStringList>

#include <tl/expected.hpp>

#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace lirva {

using SaveResult = tl::expected<void, ObjectStoreError>;

/// The main context of an object store: the records in memory, the changes
/// not yet saved, and the queries. Main thread only.
///
/// Inserted, deleted and changed records stay pending until `save()` writes
/// them all in one transaction. A failed save leaves them pending; `rollback()`
/// discards them and puts every record back to its last saved values.
class ModelContext : public QObject {
    Q_OBJECT

public:
    ~ModelContext() override;

    template <class M>
    void insert(const std::shared_ptr<M>& model)
    {
        insertObject(model, M::entity());
    }

    /// Marks a record for deletion (drops it at once when it was never saved).
    void remove(const std::shared_ptr<PersistentModel>& model);

    bool hasChanges() const;

    SaveResult save();
    void rollback();

    template <class M>
    tl::expected<std::vector<std::shared_ptr<M>>, ObjectStoreError> fetch(const FetchDescriptor<M>& descriptor = {})
    {
        auto objects = fetchObjects(M::entity(), descriptor.predicate, descriptor.sortBy, descriptor.fetchLimit);
        if (!objects) {
            return tl::unexpected(objects.error());
        }
        std::vector<std::shared_ptr<M>> typed;
        typed.reserve(objects->size());
        for (auto& object : *objects) {
            typed.push_back(std::static_pointer_cast<M>(std::move(object)));
        }
        return typed;
    }

    template <class M>
    tl::expected<qint64, ObjectStoreError> fetchCount(const FetchDescriptor<M>& descriptor = {})
    {
        return countObjects(M::entity(), descriptor.predicate);
    }

    /// The record with this identity, from memory or the store; none when it
    /// does not exist (or is pending deletion).
    template <class M>
    std::shared_ptr<M> model(const PersistentIdentifier& identifier)
    {
        return std::static_pointer_cast<M>(objectWithIdentifier(M::entity(), identifier));
    }

    /// Makes the next `save()` fail as a write error would, after it has
    /// started its transaction. For tests.
    void failNextSave() { m_failNextSave = true; }

signals:
    /// After each save that wrote something; names the record types written.
    void didSave(const QStringList& entityNames);
    /// After a rollback that discarded something.
    void didRollback();

private:
    friend class ObjectStore;

    enum class State { inserted, persisted, deleted };

    struct Registration {
        std::shared_ptr<PersistentModel> object;
        State state = State::inserted;
        std::vector<StoredValue> saved;  ///< last saved values, persisted records only
        quint64 insertSequence = 0;
    };

    ModelContext(sqlite3* database, const std::vector<const EntityDescription*>& entities);

    void insertObject(const std::shared_ptr<PersistentModel>& model, const EntityDescription& entity);
    bool isKnownEntity(const EntityDescription& entity) const;
    bool isChanged(const Registration& registration) const;
    std::vector<StoredValue> currentValues(const PersistentModel& model) const;
    void detach(PersistentModel& model, bool deleted);

    tl::expected<std::vector<std::shared_ptr<PersistentModel>>, ObjectStoreError> fetchObjects(
        const EntityDescription& entity, const Predicate& predicate, const std::vector<SortDescriptor>& sortBy,
        std::optional<qsizetype> limit);
    tl::expected<qint64, ObjectStoreError> countObjects(const EntityDescription& entity, const Predicate& predicate);
    std::shared_ptr<PersistentModel> objectWithIdentifier(const EntityDescription& entity,
                                                          const PersistentIdentifier& identifier);
    std::shared_ptr<PersistentModel> materialize(const EntityDescription& entity, qint64 key,
                                                 std::vector<StoredValue> values);

    sqlite3* m_database;
    std::vector<const EntityDescription*> m_entities;
    std::unordered_map<const PersistentModel*, Registration> m_registered;
    std::unordered_map<QString, std::unordered_map<qint64, PersistentModel*>> m_byKey;
    quint64 m_nextInsertSequence = 1;
    bool m_failNextSave = false;
};

}  // namespace lirva
