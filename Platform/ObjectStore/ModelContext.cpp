#include "ObjectStore/ModelContext.hpp"

#include "ObjectStore/SqliteStatement.hpp"

#include <QSet>

#include <algorithm>
#include <unordered_set>

namespace lirva {
namespace {

constexpr const char* keyColumn = "\"_pk\"";

ObjectStoreError queryError(ObjectStoreError::Kind kind, const QString& message)
{
    return ObjectStoreError{kind, message};
}

/// A predicate checked against the record type and turned into SQL.
struct CompiledPredicate {
    QByteArray sql;
    std::vector<StoredValue> bindings;
};

tl::expected<CompiledPredicate, ObjectStoreError> compile(const EntityDescription& entity, const Predicate& predicate)
{
    using Kind = Predicate::Kind;
    switch (predicate.kind()) {
    case Kind::always:
        return CompiledPredicate{"1", {}};
    case Kind::comparison: {
        const auto index = entity.fieldIndex(predicate.field());
        if (!index) {
            return tl::unexpected(queryError(ObjectStoreError::Kind::invalidQuery,
                                             QStringLiteral("%1 has no field named %2.").arg(entity.name, predicate.field())));
        }
        const auto value = encodeField(entity.fields[*index].type, predicate.value());
        if (!value) {
            return tl::unexpected(queryError(ObjectStoreError::Kind::invalidQuery,
                                             QStringLiteral("The value compared with %1.%2 is of the wrong kind.")
                                                 .arg(entity.name, predicate.field())));
        }
        const QByteArray column = quotedIdentifier(predicate.field());
        const char* op = "IS";
        switch (predicate.op()) {
        case Predicate::Op::equal:
            op = "IS";
            break;
        case Predicate::Op::notEqual:
            op = "IS NOT";
            break;
        case Predicate::Op::less:
            op = "<";
            break;
        case Predicate::Op::lessOrEqual:
            op = "<=";
            break;
        case Predicate::Op::greater:
            op = ">";
            break;
        case Predicate::Op::greaterOrEqual:
            op = ">=";
            break;
        }
        return CompiledPredicate{"(" + column + " " + op + " ?)", {*value}};
    }
    case Kind::all:
    case Kind::any: {
        if (predicate.terms().empty()) {
            return CompiledPredicate{predicate.kind() == Kind::all ? "1" : "0", {}};
        }
        CompiledPredicate result;
        result.sql = "(";
        bool first = true;
        for (const Predicate& term : predicate.terms()) {
            auto compiled = compile(entity, term);
            if (!compiled) {
                return compiled;
            }
            if (!first) {
                result.sql += predicate.kind() == Kind::all ? " AND " : " OR ";
            }
            first = false;
            result.sql += compiled->sql;
            result.bindings.insert(result.bindings.end(), compiled->bindings.begin(), compiled->bindings.end());
        }
        result.sql += ")";
        return result;
    }
    case Kind::negation: {
        auto compiled = compile(entity, predicate.terms().front());
        if (!compiled) {
            return compiled;
        }
        compiled->sql = "(NOT " + compiled->sql + ")";
        return compiled;
    }
    }
    return CompiledPredicate{"1", {}};
}

/// Evaluates an already compiled (so valid) predicate on values in memory,
/// with the same semantics as the SQL above.
bool evaluate(const EntityDescription& entity, const Predicate& predicate, const std::vector<StoredValue>& values)
{
    using Kind = Predicate::Kind;
    switch (predicate.kind()) {
    case Kind::always:
        return true;
    case Kind::comparison: {
        const std::size_t index = *entity.fieldIndex(predicate.field());
        const StoredValue& left = values[index];
        const StoredValue right = *encodeField(entity.fields[index].type, predicate.value());
        const bool same = (left.isNull() && right.isNull())
                          || (!left.isNull() && !right.isNull() && compareStored(left, right) == 0);
        switch (predicate.op()) {
        case Predicate::Op::equal:
            return same;
        case Predicate::Op::notEqual:
            return !same;
        default:
            break;
        }
        if (left.isNull() || right.isNull()) {
            return false;
        }
        const int order = compareStored(left, right);
        switch (predicate.op()) {
        case Predicate::Op::less:
            return order < 0;
        case Predicate::Op::lessOrEqual:
            return order <= 0;
        case Predicate::Op::greater:
            return order > 0;
        case Predicate::Op::greaterOrEqual:
            return order >= 0;
        default:
            return false;
        }
    }
    case Kind::all:
        return std::all_of(predicate.terms().begin(), predicate.terms().end(),
                           [&](const Predicate& term) { return evaluate(entity, term, values); });
    case Kind::any:
        return std::any_of(predicate.terms().begin(), predicate.terms().end(),
                           [&](const Predicate& term) { return evaluate(entity, term, values); });
    case Kind::negation:
        return !evaluate(entity, predicate.terms().front(), values);
    }
    return false;
}

QByteArray columnList(const EntityDescription& entity)
{
    QByteArray columns = keyColumn;
    for (const FieldDescription& field : entity.fields) {
        columns += ", " + quotedIdentifier(field.name);
    }
    return columns;
}

}  // namespace

ModelContext::ModelContext(sqlite3* database, const std::vector<const EntityDescription*>& entities)
    : m_database(database)
    , m_entities(entities)
{
}

ModelContext::~ModelContext()
{
    for (auto& [pointer, registration] : m_registered) {
        detach(*registration.object, false);
    }
}

bool ModelContext::isKnownEntity(const EntityDescription& entity) const
{
    return std::find(m_entities.begin(), m_entities.end(), &entity) != m_entities.end();
}

std::vector<StoredValue> ModelContext::currentValues(const PersistentModel& model) const
{
    std::vector<StoredValue> values;
    values.reserve(model.m_entity->fields.size());
    for (const FieldDescription& field : model.m_entity->fields) {
        values.push_back(encodeField(field.type, field.get(model)).value_or(StoredValue::null()));
    }
    return values;
}

bool ModelContext::isChanged(const Registration& registration) const
{
    return registration.state == State::persisted && currentValues(*registration.object) != registration.saved;
}

void ModelContext::detach(PersistentModel& model, bool deleted)
{
    model.m_context = nullptr;
    model.m_deleted = deleted;
}

void ModelContext::insertObject(const std::shared_ptr<PersistentModel>& model, const EntityDescription& entity)
{
    if (!model || !isKnownEntity(entity)) {
        return;
    }
    if (model->m_context == this) {
        auto found = m_registered.find(model.get());
        if (found != m_registered.end() && found->second.state == State::deleted) {
            found->second.state = State::persisted;
        }
        return;
    }
    if (model->m_context != nullptr || model->m_deleted) {
        return;
    }
    model->m_context = this;
    model->m_entity = &entity;
    model->m_key = 0;
    Registration registration;
    registration.object = model;
    registration.state = State::inserted;
    registration.insertSequence = m_nextInsertSequence++;
    m_registered.emplace(model.get(), std::move(registration));
}

void ModelContext::remove(const std::shared_ptr<PersistentModel>& model)
{
    if (!model || model->m_context != this) {
        return;
    }
    auto found = m_registered.find(model.get());
    if (found == m_registered.end()) {
        return;
    }
    if (found->second.state == State::inserted) {
        detach(*model, false);
        m_registered.erase(found);
        return;
    }
    found->second.state = State::deleted;
}

bool ModelContext::hasChanges() const
{
    return std::any_of(m_registered.begin(), m_registered.end(), [this](const auto& entry) {
        return entry.second.state != State::persisted || isChanged(entry.second);
    });
}

SaveResult ModelContext::save()
{
    std::vector<Registration*> deletions;
    std::vector<std::pair<Registration*, std::vector<StoredValue>>> updates;
    std::vector<std::pair<Registration*, std::vector<StoredValue>>> insertions;
    for (auto& [pointer, registration] : m_registered) {
        switch (registration.state) {
        case State::deleted:
            deletions.push_back(&registration);
            break;
        case State::inserted:
            insertions.emplace_back(&registration, currentValues(*registration.object));
            break;
        case State::persisted: {
            auto values = currentValues(*registration.object);
            if (values != registration.saved) {
                updates.emplace_back(&registration, std::move(values));
            }
            break;
        }
        }
    }
    if (deletions.empty() && updates.empty() && insertions.empty()) {
        return {};
    }
    std::sort(insertions.begin(), insertions.end(),
              [](const auto& a, const auto& b) { return a.first->insertSequence < b.first->insertSequence; });

    auto failure = [this](const QString& detail) {
        sqliteExecute(m_database, "ROLLBACK");
        return tl::unexpected(queryError(ObjectStoreError::Kind::save,
                                         QStringLiteral("The data store could not save the change: %1").arg(detail)));
    };

    if (!sqliteExecute(m_database, "BEGIN IMMEDIATE")) {
        return tl::unexpected(queryError(ObjectStoreError::Kind::save,
                                         QStringLiteral("The data store could not save the change: %1")
                                             .arg(sqliteMessage(m_database))));
    }

    for (Registration* registration : deletions) {
        const EntityDescription& entity = *registration->object->m_entity;
        SqliteStatement statement(m_database,
                                  "DELETE FROM " + quotedIdentifier(entity.name) + " WHERE " + keyColumn + " = ?");
        if (!statement.isValid() || !statement.bind(1, StoredValue::ofInteger(registration->object->m_key))
            || statement.step() != SQLITE_DONE) {
            return failure(sqliteMessage(m_database));
        }
    }

    for (auto& [registration, values] : updates) {
        const EntityDescription& entity = *registration->object->m_entity;
        QByteArray sql = "UPDATE " + quotedIdentifier(entity.name) + " SET ";
        for (std::size_t i = 0; i < entity.fields.size(); ++i) {
            sql += (i ? ", " : "") + quotedIdentifier(entity.fields[i].name) + " = ?";
        }
        sql += QByteArray(" WHERE ") + keyColumn + " = ?";
        SqliteStatement statement(m_database, sql);
        bool ok = statement.isValid();
        for (std::size_t i = 0; ok && i < values.size(); ++i) {
            ok = statement.bind(static_cast<int>(i + 1), values[i]);
        }
        ok = ok && statement.bind(static_cast<int>(values.size() + 1), StoredValue::ofInteger(registration->object->m_key));
        if (!ok || statement.step() != SQLITE_DONE) {
            return failure(sqliteMessage(m_database));
        }
    }

    std::vector<qint64> insertedKeys;
    for (auto& [registration, values] : insertions) {
        const EntityDescription& entity = *registration->object->m_entity;
        QByteArray columns;
        QByteArray placeholders;
        for (std::size_t i = 0; i < entity.fields.size(); ++i) {
            columns += (i ? ", " : "") + quotedIdentifier(entity.fields[i].name);
            placeholders += i ? ", ?" : "?";
        }
        const QByteArray sql = entity.fields.empty()
                                   ? "INSERT INTO " + quotedIdentifier(entity.name) + " DEFAULT VALUES"
                                   : "INSERT INTO " + quotedIdentifier(entity.name) + " (" + columns + ") VALUES ("
                                         + placeholders + ")";
        SqliteStatement statement(m_database, sql);
        bool ok = statement.isValid();
        for (std::size_t i = 0; ok && i < values.size(); ++i) {
            ok = statement.bind(static_cast<int>(i + 1), values[i]);
        }
        if (!ok || statement.step() != SQLITE_DONE) {
            return failure(sqliteMessage(m_database));
        }
        insertedKeys.push_back(sqlite3_last_insert_rowid(m_database));
    }

    if (m_failNextSave) {
        m_failNextSave = false;
        return failure(QStringLiteral("the disk refused the write."));
    }
    if (!sqliteExecute(m_database, "COMMIT")) {
        return failure(sqliteMessage(m_database));
    }

    // Written: bring the records in memory in line with the store.
    QSet<QString> touched;
    for (Registration* registration : deletions) {
        PersistentModel& object = *registration->object;
        touched.insert(object.m_entity->name);
        m_byKey[object.m_entity->name].erase(object.m_key);
        detach(object, true);
        m_registered.erase(&object);
    }
    for (auto& [registration, values] : updates) {
        touched.insert(registration->object->m_entity->name);
        registration->saved = std::move(values);
    }
    for (std::size_t i = 0; i < insertions.size(); ++i) {
        Registration* registration = insertions[i].first;
        PersistentModel& object = *registration->object;
        touched.insert(object.m_entity->name);
        object.m_key = insertedKeys[i];
        registration->state = State::persisted;
        registration->saved = std::move(insertions[i].second);
        m_byKey[object.m_entity->name][object.m_key] = &object;
    }

    QStringList names(touched.begin(), touched.end());
    names.sort();
    emit didSave(names);
    return {};
}

void ModelContext::rollback()
{
    bool discarded = false;
    for (auto it = m_registered.begin(); it != m_registered.end();) {
        Registration& registration = it->second;
        PersistentModel& object = *registration.object;
        if (registration.state == State::inserted) {
            detach(object, false);
            it = m_registered.erase(it);
            discarded = true;
            continue;
        }
        const bool wasDeleted = registration.state == State::deleted;
        registration.state = State::persisted;
        if (wasDeleted || isChanged(registration)) {
            const EntityDescription& entity = *object.m_entity;
            for (std::size_t i = 0; i < entity.fields.size(); ++i) {
                entity.fields[i].set(object, decodeField(entity.fields[i].type, registration.saved[i]));
            }
            discarded = true;
        }
        ++it;
    }
    if (discarded) {
        emit didRollback();
    }
}

std::shared_ptr<PersistentModel> ModelContext::materialize(const EntityDescription& entity, qint64 key,
                                                           std::vector<StoredValue> values)
{
    auto& keyed = m_byKey[entity.name];
    if (auto found = keyed.find(key); found != keyed.end()) {
        return m_registered.at(found->second).object;
    }
    std::shared_ptr<PersistentModel> object = entity.make();
    for (std::size_t i = 0; i < entity.fields.size(); ++i) {
        entity.fields[i].set(*object, decodeField(entity.fields[i].type, values[i]));
    }
    object->m_context = this;
    object->m_entity = &entity;
    object->m_key = key;
    Registration registration;
    registration.object = object;
    registration.state = State::persisted;
    // The saved state is what the record reads as, so a value repaired while
    // decoding does not count as a change.
    registration.saved = currentValues(*object);
    m_registered.emplace(object.get(), std::move(registration));
    keyed[key] = object.get();
    return object;
}

tl::expected<std::vector<std::shared_ptr<PersistentModel>>, ObjectStoreError> ModelContext::fetchObjects(
    const EntityDescription& entity, const Predicate& predicate, const std::vector<SortDescriptor>& sortBy,
    std::optional<qsizetype> limit)
{
    if (!isKnownEntity(entity)) {
        return tl::unexpected(queryError(ObjectStoreError::Kind::invalidQuery,
                                         QStringLiteral("%1 is not a record type of this store.").arg(entity.name)));
    }
    std::vector<std::size_t> sortIndexes;
    for (const SortDescriptor& sort : sortBy) {
        const auto index = entity.fieldIndex(sort.field);
        if (!index) {
            return tl::unexpected(queryError(ObjectStoreError::Kind::invalidQuery,
                                             QStringLiteral("%1 has no field named %2.").arg(entity.name, sort.field)));
        }
        sortIndexes.push_back(*index);
    }
    auto compiled = compile(entity, predicate);
    if (!compiled) {
        return tl::unexpected(compiled.error());
    }
    if (limit && *limit <= 0) {
        return std::vector<std::shared_ptr<PersistentModel>>{};
    }

    // Pending changes of this type take part in the result as they are in
    // memory, not as they are in the file.
    std::vector<PersistentModel*> pending;
    std::unordered_set<const PersistentModel*> pendingDeletions;
    qint64 displaced = 0;
    for (auto& [pointer, registration] : m_registered) {
        if (registration.object->m_entity != &entity) {
            continue;
        }
        if (registration.state == State::deleted) {
            pendingDeletions.insert(pointer);
            ++displaced;
        } else if (registration.state == State::inserted) {
            pending.push_back(registration.object.get());
        } else if (isChanged(registration)) {
            pending.push_back(registration.object.get());
            ++displaced;
        }
    }

    QByteArray sql = "SELECT " + columnList(entity) + " FROM " + quotedIdentifier(entity.name) + " WHERE " + compiled->sql;
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < sortBy.size(); ++i) {
        sql += quotedIdentifier(sortBy[i].field) + (sortBy[i].ascending ? " ASC, " : " DESC, ");
    }
    sql += keyColumn;
    if (limit) {
        sql += " LIMIT ?";
    }
    SqliteStatement statement(m_database, sql);
    if (!statement.isValid()) {
        return tl::unexpected(queryError(ObjectStoreError::Kind::fetch,
                                         QStringLiteral("The data store could not be read: %1").arg(sqliteMessage(m_database))));
    }
    int parameter = 1;
    for (const StoredValue& value : compiled->bindings) {
        statement.bind(parameter++, value);
    }
    if (limit) {
        statement.bind(parameter, StoredValue::ofInteger(static_cast<qint64>(*limit) + displaced));
    }

    std::vector<std::shared_ptr<PersistentModel>> candidates;
    std::unordered_set<const PersistentModel*> seen;
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        const qint64 key = statement.column(0).integer;
        std::vector<StoredValue> values;
        values.reserve(entity.fields.size());
        for (std::size_t i = 0; i < entity.fields.size(); ++i) {
            values.push_back(statement.column(static_cast<int>(i + 1)));
        }
        auto object = materialize(entity, key, std::move(values));
        if (pendingDeletions.count(object.get()) || !seen.insert(object.get()).second) {
            continue;
        }
        candidates.push_back(std::move(object));
    }
    if (rc != SQLITE_DONE) {
        return tl::unexpected(queryError(ObjectStoreError::Kind::fetch,
                                         QStringLiteral("The data store could not be read: %1").arg(sqliteMessage(m_database))));
    }
    for (PersistentModel* object : pending) {
        if (seen.insert(object).second) {
            candidates.push_back(m_registered.at(object).object);
        }
    }

    // Re-check the records whose values in memory differ from the file.
    std::unordered_set<const PersistentModel*> pendingSet(pending.begin(), pending.end());
    std::vector<std::pair<std::shared_ptr<PersistentModel>, std::vector<StoredValue>>> matches;
    matches.reserve(candidates.size());
    for (auto& object : candidates) {
        auto values = currentValues(*object);
        if (pendingSet.count(object.get()) && !evaluate(entity, predicate, values)) {
            continue;
        }
        matches.emplace_back(std::move(object), std::move(values));
    }

    auto order = [&](const auto& a, const auto& b) {
        for (std::size_t i = 0; i < sortIndexes.size(); ++i) {
            const int result = compareStored(a.second[sortIndexes[i]], b.second[sortIndexes[i]]);
            if (result != 0) {
                return sortBy[i].ascending ? result < 0 : result > 0;
            }
        }
        const PersistentModel& x = *a.first;
        const PersistentModel& y = *b.first;
        if ((x.m_key == 0) != (y.m_key == 0)) {
            return x.m_key != 0;
        }
        if (x.m_key != 0) {
            return x.m_key < y.m_key;
        }
        return m_registered.at(&x).insertSequence < m_registered.at(&y).insertSequence;
    };
    std::stable_sort(matches.begin(), matches.end(), order);
    if (limit && static_cast<qsizetype>(matches.size()) > *limit) {
        matches.resize(static_cast<std::size_t>(*limit));
    }

    std::vector<std::shared_ptr<PersistentModel>> result;
    result.reserve(matches.size());
    for (auto& match : matches) {
        result.push_back(std::move(match.first));
    }
    return result;
}

tl::expected<qint64, ObjectStoreError> ModelContext::countObjects(const EntityDescription& entity,
                                                                  const Predicate& predicate)
{
    const bool hasPending = std::any_of(m_registered.begin(), m_registered.end(), [&](const auto& entry) {
        return entry.second.object->m_entity == &entity
               && (entry.second.state != State::persisted || isChanged(entry.second));
    });
    if (hasPending) {
        auto objects = fetchObjects(entity, predicate, {}, std::nullopt);
        if (!objects) {
            return tl::unexpected(objects.error());
        }
        return static_cast<qint64>(objects->size());
    }
    if (!isKnownEntity(entity)) {
        return tl::unexpected(queryError(ObjectStoreError::Kind::invalidQuery,
                                         QStringLiteral("%1 is not a record type of this store.").arg(entity.name)));
    }
    auto compiled = compile(entity, predicate);
    if (!compiled) {
        return tl::unexpected(compiled.error());
    }
    SqliteStatement statement(m_database,
                              "SELECT COUNT(*) FROM " + quotedIdentifier(entity.name) + " WHERE " + compiled->sql);
    if (!statement.isValid()) {
        return tl::unexpected(queryError(ObjectStoreError::Kind::fetch,
                                         QStringLiteral("The data store could not be read: %1").arg(sqliteMessage(m_database))));
    }
    int parameter = 1;
    for (const StoredValue& value : compiled->bindings) {
        statement.bind(parameter++, value);
    }
    if (statement.step() != SQLITE_ROW) {
        return tl::unexpected(queryError(ObjectStoreError::Kind::fetch,
                                         QStringLiteral("The data store could not be read: %1").arg(sqliteMessage(m_database))));
    }
    return statement.column(0).integer;
}

std::shared_ptr<PersistentModel> ModelContext::objectWithIdentifier(const EntityDescription& entity,
                                                                    const PersistentIdentifier& identifier)
{
    if (!isKnownEntity(entity) || identifier.entityName != entity.name || identifier.isTemporary()) {
        return nullptr;
    }
    auto& keyed = m_byKey[entity.name];
    if (auto found = keyed.find(identifier.key); found != keyed.end()) {
        const Registration& registration = m_registered.at(found->second);
        return registration.state == State::deleted ? nullptr : registration.object;
    }
    SqliteStatement statement(m_database, "SELECT " + columnList(entity) + " FROM " + quotedIdentifier(entity.name)
                                              + " WHERE " + keyColumn + " = ?");
    if (!statement.isValid() || !statement.bind(1, StoredValue::ofInteger(identifier.key))
        || statement.step() != SQLITE_ROW) {
        return nullptr;
    }
    std::vector<StoredValue> values;
    for (std::size_t i = 0; i < entity.fields.size(); ++i) {
        values.push_back(statement.column(static_cast<int>(i + 1)));
    }
    return materialize(entity, identifier.key, std::move(values));
}

}  // namespace lirva
