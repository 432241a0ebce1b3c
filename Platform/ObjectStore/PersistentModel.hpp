#pragma once

#include <QString>

#include <QtGlobal>

namespace lirva {

class ModelContext;
struct EntityDescription;

/// The identity of a saved record: its type and its key in the store. A
/// record that was inserted but not yet saved has key 0.
struct PersistentIdentifier {
    QString entityName;
    qint64 key = 0;

    bool isTemporary() const { return key == 0; }
    bool operator==(const PersistentIdentifier&) const = default;
};

/// Base of every record type kept in the object store.
///
/// A record type derives from this class, keeps its stored properties as
/// plain members and describes them once in a static `entity()` (see
/// EntityDescription.hpp). Records are shared by pointer: a context hands out
/// one object per stored record, so identity follows the record, not its
/// contents. Changed members are found by comparison when the context saves.
class PersistentModel {
public:
    PersistentModel() = default;
    PersistentModel(const PersistentModel&) = delete;
    PersistentModel& operator=(const PersistentModel&) = delete;
    virtual ~PersistentModel() = default;

    PersistentIdentifier persistentModelID() const;

    /// The context that holds this record, or none once it was deleted and
    /// saved, or removed before its first save, or rolled back from an insert.
    ModelContext* modelContext() const { return m_context; }

    /// True after a deletion of this record was saved.
    bool isDeleted() const { return m_deleted; }

private:
    friend class ModelContext;

    ModelContext* m_context = nullptr;
    const EntityDescription* m_entity = nullptr;
    qint64 m_key = 0;
    bool m_deleted = false;
};

}  // namespace lirva
