#pragma once

#include "ObjectStore/EntityDescription.hpp"
#include "ObjectStore/FetchDescriptor.hpp"
#include "ObjectStore/ObjectStoreError.hpp"
#include "ObjectStore/PersistentModel.hpp"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace lirva {

/// Answers a burst of change notifications with one call, made from the
/// event loop. Owned by (and ending with) the object that observes.
class ChangeRelay : public QObject {
public:
    ChangeRelay(QObject* owner, std::function<void()> onChange)
        : QObject(owner)
        , m_onChange(std::move(onChange))
    {
    }

    void schedule()
    {
        if (m_scheduled) {
            return;
        }
        m_scheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_scheduled = false;
                m_onChange();
            },
            Qt::QueuedConnection);
    }

private:
    std::function<void()> m_onChange;
    bool m_scheduled = false;
};

using SaveResult = tl::expected<void, ObjectStoreError>;

/// The main context of an object store: the records in memory, the changes
/// not yet saved, and the queries. Main thread only.
///
/// Inserted, deleted and changed records stay pending until `save()` writes
/// them all in one transaction. A failed save leaves them pending; `rollback()`
/// discards them and puts every record back to its last saved values.
///
/// The context keeps a record in memory only while someone holds it or while
/// it is pending: records without unsaved changes are held weakly and end
/// with their last outside reference, pending records are held until the save
/// or rollback that settles them. A record becomes pending when one of its
/// stored properties is written (see `Tracked`), so saves, fetches and counts
/// look at the pending records only; everything else is read from the file,
/// in the order and with the filter the store applies.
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
        auto objects = fetchObjects(M::entity(), descriptor.predicate, descriptor.sortBy, descriptor.fetchLimit,
                                    descriptor.fetchOffset);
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

    /// How many records match the descriptor's predicate (its sort and
    /// window do not count), unsaved changes included.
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

    /// Calls `onChange` after saves that wrote records of type `M` and after
    /// rollbacks, for as long as `receiver` lives. The call comes once the
    /// event loop runs again, once for all the changes made until then: a
    /// save costs what it writes, however many pages follow the records.
    /// With `immediate`, each notification is passed on at once instead,
    /// for state that must never be read stale.
    enum class Delivery { deferred, immediate };
    template <class M, class F>
    void observeChanges(QObject* receiver, F onChange, Delivery delivery = Delivery::deferred)
    {
        if (delivery == Delivery::immediate) {
            connect(this, &ModelContext::didSave, receiver, [onChange](const QStringList& names) {
                if (names.contains(M::entity().name)) {
                    onChange();
                }
            });
            connect(this, &ModelContext::didRollback, receiver, onChange);
            return;
        }
        auto* relay = new ChangeRelay(receiver, std::function<void()>(std::move(onChange)));
        connect(this, &ModelContext::didSave, relay, [relay](const QStringList& names) {
            if (names.contains(M::entity().name)) {
                relay->schedule();
            }
        });
        connect(this, &ModelContext::didRollback, relay, &ChangeRelay::schedule);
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
    friend class PersistentModel;

    /// What a pending record waits for.
    enum class Change { inserted, written, deleted };

    /// A record with unsaved changes, held until a save or rollback settles it.
    struct Pending {
        std::shared_ptr<PersistentModel> object;
        Change change = Change::inserted;
        /// The values last saved (written and deleted records): what a
        /// rollback restores and a save compares with.
        std::vector<StoredValue> saved;
        /// The order of insertion (inserted records).
        quint64 sequence = 0;
    };

    /// A saved record in memory, held weakly: `object` is valid while the
    /// record lives, which ends its entry.
    struct Resident {
        PersistentModel* object = nullptr;
        std::weak_ptr<PersistentModel> handle;
    };

    /// One record as a fetch orders it.
    struct Candidate;

    ModelContext(sqlite3* database, const std::vector<const EntityDescription*>& entities);
    /// Reads and writes through `database` from now on (the store moves from
    /// a stand-in in memory to its file); the caller closes the old one. Only
    /// while no record has been saved, so none is in memory.
    void useDatabase(sqlite3* database);

    void insertObject(const std::shared_ptr<PersistentModel>& model, const EntityDescription& entity);
    bool isKnownEntity(const EntityDescription& entity) const;
    /// The record's values as stored; a text still unread is its preview.
    std::vector<StoredValue> currentValues(const PersistentModel& model) const;
    /// The same with every unread text read first, to compare or order by.
    std::vector<StoredValue> completeValues(const PersistentModel& model);
    /// Sets field `index` of `model` from its stored form (a preview leaves
    /// the text unread).
    static void assign(const EntityDescription& entity, PersistentModel& model, std::size_t index,
                       const StoredValue& value);
    void detach(PersistentModel& model, bool deleted);
    void restore(PersistentModel& model, const std::vector<StoredValue>& values);
    /// Makes a saved record pending (it is about to be written or deleted).
    Pending* makePending(PersistentModel& model, Change change);

    /// From the record: one of its stored properties is about to be written.
    void willChange(PersistentModel& model);
    /// From the record: it is ending.
    void forget(PersistentModel& model);
    /// From the record: the whole of an unread text is wanted.
    bool loadText(const PersistentModel& model, const DeferredText& text);

    tl::expected<std::vector<std::shared_ptr<PersistentModel>>, ObjectStoreError> fetchObjects(
        const EntityDescription& entity, const Predicate& predicate, const std::vector<SortDescriptor>& sortBy,
        std::optional<qsizetype> limit, std::optional<qsizetype> offset);
    tl::expected<qint64, ObjectStoreError> countObjects(const EntityDescription& entity, const Predicate& predicate);
    std::shared_ptr<PersistentModel> objectWithIdentifier(const EntityDescription& entity,
                                                          const PersistentIdentifier& identifier);
    /// The live object of a saved row: the one in memory, or a new one made
    /// from the row's values (`values` is called only then; none when they
    /// could not be read).
    template <class ReadValues>
    std::shared_ptr<PersistentModel> resident(const EntityDescription& entity, qint64 key, ReadValues&& values);
    std::shared_ptr<PersistentModel> materialize(const EntityDescription& entity, qint64 key,
                                                 const std::vector<StoredValue>& values);

    /// How a query reads each field: whole, or (a text that may be long)
    /// only as its type, its start read apart (see `RowReader`).
    std::vector<bool> fieldsReadInPart(const EntityDescription& entity,
                                       const std::vector<std::size_t>& sortIndexes = {}) const;
    class RowReader;

    /// A count of stored rows, kept between reads: this context's saves
    /// adjust it, and a commit by another connection drops it.
    struct StoredCount {
        const EntityDescription* entity = nullptr;
        Predicate predicate;
        qint64 rows = 0;
    };
    /// The stored rows matching a compiled predicate, from the kept counts
    /// or a COUNT query.
    tl::expected<qint64, ObjectStoreError> storedCount(const EntityDescription& entity, const Predicate& predicate,
                                                       const QByteArray& sql,
                                                       const std::vector<StoredValue>& bindings);
    /// Forgets the kept counts when another connection has committed since
    /// they were read.
    void dropCountsChangedElsewhere();

    sqlite3* m_database;
    QHash<QByteArray, StoredCount> m_storedCounts;
    qint64 m_dataVersion = -1;
    std::vector<const EntityDescription*> m_entities;
    std::unordered_map<const PersistentModel*, Pending> m_pending;
    std::unordered_map<const EntityDescription*, std::unordered_map<qint64, Resident>> m_residents;
    quint64 m_nextInsertSequence = 1;
    /// Texts are stored as UTF-8, so their start can be read as bytes.
    bool m_readsTextStarts = false;
    bool m_failNextSave = false;
    /// Run by each save that has something to write, before it starts: a
    /// store whose file has no room for its tables yet lays them out there
    /// now, or says why it cannot, and whether for want of room (the save
    /// then fails with that).
    std::function<std::optional<ObjectStoreError>()> m_prepareBeforeSave;
};

}  // namespace lirva
