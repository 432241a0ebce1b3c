/*
 * Keeps records in memory in step with rows of an SQLite database. Fetches turn a predicate into
 * SQL and hand out one object per row while it lives; rows with unsaved changes are left out of
 * the query and judged from memory instead. A first write, an insertion or a removal enters the
 * record in `m_pending`, with its saved values if it has a row; `save` writes the differences in
 * one transaction, `rollback` puts those values back. Row counts are kept between calls and
 * adjusted after a commit. Long texts may be held as a preview until they are loaded.
 */
#include "ObjectStore/ModelContext.hpp"

#include "ObjectStore/SqliteStatement.hpp"

#include <QSet>

#include <algorithm>
#include <limits>

namespace lirva {
namespace {

// Already quoted, so it goes into SQL as it stands. `RowReader::columns` puts it first, which is
// why field i is read from column i + 1.
constexpr const char* keyColumn = "\"_pk\"";

ObjectStoreError queryError(ObjectStoreError::Kind kind, const QString& message)
{
    return ObjectStoreError{kind, message};
}

/// A predicate checked against the record type and turned into SQL.
struct CompiledPredicate {
    // Has a `?` in place of a value; `bindings` lists the values in the order of their marks, so
    // further parameters have to be bound after these.
    QByteArray sql;
    std::vector<StoredValue> bindings;
};

// Walks the tree and returns SQL in brackets, so that parts can be joined without a change of
// precedence. With a equal to 1 and b less than 2 under `all`, the result is ((a IS ?) AND (b <
// ?)) with bindings 1, 2. An unknown field or a value of the wrong kind ends the whole walk with
// an error, before anything reaches SQLite.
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
        // `IS` and `IS NOT` treat NULL as an ordinary value. With `=` a search for records without
        // a value would find no rows, and with `<>` the rows holding NULL would drop out of a
        // search for other values.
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
            // `()` is not valid SQL. Without terms nothing can fail for `all`, hence 1, and
            // nothing can match for `any`, hence 0, as `std::all_of` and `std::any_of` answer in
            // `evaluate`.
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
        // Both lookups are dereferenced without a test: `compile` must have accepted this
        // predicate for the same entity first.
        const std::size_t index = *entity.fieldIndex(predicate.field());
        const StoredValue& left = values[index];
        const StoredValue right = *encodeField(entity.fields[index].type, predicate.value());
        // Two missing values count as equal and one missing value as different, which is what `IS`
        // gives in SQL.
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

/// The failure of a read, with SQLite's message.
ObjectStoreError readError(sqlite3* database)
{
    return queryError(ObjectStoreError::Kind::fetch,
                      QStringLiteral("The data store could not be read: %1").arg(sqliteMessage(database)));
}

/// Binds `values` from parameter `first` on; false when one did not bind.
bool bindAll(SqliteStatement& statement, int first, const std::vector<StoredValue>& values)
{
    // `first` is a copy: the caller has to add `values.size()` itself before binding what follows.
    // SQLite counts parameters from 1.
    for (const StoredValue& value : values) {
        if (!statement.bind(first++, value)) {
            return false;
        }
    }
    return true;
}

/// Keys as a JSON array, for "NOT IN (SELECT value FROM json_each(?))": one
/// parameter however many records are pending.
StoredValue keyList(const std::vector<qint64>& keys)
{
    // Keys 3 and 7 give `[3,7]`, no keys give `[]`.
    QByteArray json = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            json += ',';
        }
        json += QByteArray::number(keys[i]);
    }
    json += ']';
    return StoredValue::ofText(json);
}

/// How much of a long text a fetch reads: several thousand characters, more
/// than any list shows of one text.
constexpr int previewBytes = 16 * 1024;

/// Drops the bytes of a character cut off at the end of `utf8`.
void cutToWholeCharacter(QByteArray& utf8)
{
    // Steps back over continuation bytes (10xxxxxx), at most three, to the byte that starts the
    // last character. For `a` followed by E2 82, the first two bytes of a three-byte character,
    // `lead` goes from 2 to 1. An empty array starts at -1 and is left alone.
    qsizetype lead = utf8.size() - 1;
    while (lead > 0 && utf8.size() - lead < 4 && (static_cast<uchar>(utf8[lead]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead < 0) {
        return;
    }
    const auto first = static_cast<uchar>(utf8[lead]);
    // The lead byte tells how long the character should be. In the example E2 means 3 bytes, 1 + 3
    // is more than the 3 bytes present, and the text is cut to `a`. With the third byte there, the
    // size would be 4 and nothing would be cut.
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead + length > utf8.size()) {
        utf8.truncate(lead);
    }
}

/// The whole value of one field of the row with key `key`; none when it
/// could not be read.
std::optional<StoredValue> readField(sqlite3* database, const EntityDescription& entity, std::size_t index, qint64 key)
{
    // Reads through SQL, hence the column in full whatever its length. A missing row, a failed
    // bind and a read error all come back as none.
    SqliteStatement statement(database, "SELECT " + quotedIdentifier(entity.fields[index].name) + " FROM "
                                            + quotedIdentifier(entity.name) + " WHERE " + keyColumn + " = ?");
    if (!statement.isValid() || !statement.bind(1, StoredValue::ofInteger(key)) || statement.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return statement.column(0);
}

/// True when the predicate compares a field whose value is only a preview.
bool comparesPreview(const EntityDescription& entity, const Predicate& predicate,
                     const std::vector<StoredValue>& values)
{
    if (predicate.kind() == Predicate::Kind::comparison) {
        const auto index = entity.fieldIndex(predicate.field());
        return index && values[*index].kind == StoredValue::Kind::preview;
    }
    return std::any_of(predicate.terms().begin(), predicate.terms().end(),
                       [&](const Predicate& term) { return comparesPreview(entity, term, values); });
}

}  // namespace

/// Reads rows of one record type: the key, then every field. A text that may
/// be long is selected as its type only and read apart through SQLite's
/// incremental I/O, which reads the pages it needs and no more (a column read
/// in SQL is read whole, however long): whole when it is short, else its
/// start, as a preview.
class ModelContext::RowReader {
public:
    // `entity` is kept by reference and must outlive the reader. `inPart` has an entry per field
    // and decides both the column list and how `values` interprets it, so a reader has to serve a
    // statement built from its own `columns`.
    RowReader(sqlite3* database, const EntityDescription& entity, std::vector<bool> inPart)
        : m_database(database)
        , m_entity(entity)
        , m_inPart(std::move(inPart))
    {
    }
    ~RowReader() { sqlite3_blob_close(m_blob); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    QByteArray columns() const
    {
        QByteArray columns = keyColumn;
        for (std::size_t i = 0; i < m_entity.fields.size(); ++i) {
            const QByteArray column = quotedIdentifier(m_entity.fields[i].name);
            columns += ", " + (m_inPart[i] ? "typeof(" + column + ")" : column);
        }
        return columns;
    }

    /// The values of the row `statement` stands on; none when one could not
    /// be read.
    std::optional<std::vector<StoredValue>> values(const SqliteStatement& statement, qint64 key)
    {
        std::vector<StoredValue> values;
        values.reserve(m_entity.fields.size());
        for (std::size_t i = 0; i < m_entity.fields.size(); ++i) {
            StoredValue value = statement.column(static_cast<int>(i + 1));
            if (m_inPart[i]) {
                // Starts as a stored NULL, which stays for the type `null`. An empty optional
                // means something else: the read failed, and the whole row is given up.
                std::optional<StoredValue> read = StoredValue::null();
                if (value.bytes == "text") {
                    read = textStart(i, key);
                } else if (value.bytes != "null") {
                    read = readField(m_database, m_entity, i, key);  // not text: short, and only in files made elsewhere
                }
                if (!read) {
                    return std::nullopt;
                }
                value = std::move(*read);
            }
            values.push_back(std::move(value));
        }
        return values;
    }

private:
    // Reads at most `previewBytes` of one text. While the field stays the same, the open handle is
    // moved to the next row instead of being opened anew; a change of field closes it and opens
    // another. `key` serves as the rowid here.
    std::optional<StoredValue> textStart(std::size_t index, qint64 key)
    {
        if (m_blob != nullptr && m_blobField == index) {
            if (sqlite3_blob_reopen(m_blob, key) != SQLITE_OK) {
                return std::nullopt;
            }
        } else {
            sqlite3_blob_close(m_blob);
            m_blob = nullptr;
            if (sqlite3_blob_open(m_database, "main", m_entity.name.toUtf8().constData(),
                                  m_entity.fields[index].name.toUtf8().constData(), key, 0, &m_blob)
                != SQLITE_OK) {
                return std::nullopt;
            }
            m_blobField = index;
        }
        const int size = sqlite3_blob_bytes(m_blob);
        QByteArray bytes(std::min(size, previewBytes), Qt::Uninitialized);
        if (sqlite3_blob_read(m_blob, bytes.data(), static_cast<int>(bytes.size()), 0) != SQLITE_OK) {
            return std::nullopt;
        }
        // A text of exactly 16384 bytes is whole, since the buffer took all of it; at 16385 the
        // last byte is missing and the result becomes a preview.
        if (size <= previewBytes) {
            return StoredValue::ofText(std::move(bytes));
        }
        // The cut fell at a fixed byte, perhaps within a character; decoding such a tail would end
        // the preview in a replacement character.
        cutToWholeCharacter(bytes);
        return StoredValue::ofPreview(std::move(bytes));
    }

    sqlite3* m_database;
    const EntityDescription& m_entity;
    std::vector<bool> m_inPart;
    sqlite3_blob* m_blob = nullptr;
    std::size_t m_blobField = 0;
};

ModelContext::ModelContext(sqlite3* database, const std::vector<const EntityDescription*>& entities)
    : m_database(database)
    , m_entities(entities)
{
    // Incremental I/O hands back the bytes as they lie in the file, and the preview code takes
    // them for UTF-8. For a database in UTF-16 the flag stays false, and `fieldsReadInPart` then
    // has texts read whole through SQL, which converts them.
    SqliteStatement encoding(m_database, "PRAGMA encoding");
    m_readsTextStarts = encoding.isValid() && encoding.step() == SQLITE_ROW && encoding.column(0).bytes == "UTF-8";
}

// Switches to another connection while records and pending changes stay as they are. The kept
// counts came from the old database, and `data_version` numbers can be compared within one
// connection only, so both start afresh.
void ModelContext::useDatabase(sqlite3* database)
{
    m_database = database;
    m_storedCounts.clear();
    m_dataVersion = -1;
    SqliteStatement encoding(m_database, "PRAGMA encoding");
    m_readsTextStarts = encoding.isValid() && encoding.step() == SQLITE_ROW && encoding.column(0).bytes == "UTF-8";
}

ModelContext::~ModelContext()
{
    // Objects may outlive the context, so their pointer back to it is cleared. The raw pointers of
    // `m_residents` are followed here, so an entry has to be gone before its object is.
    for (auto& [entity, residents] : m_residents) {
        for (auto& [key, resident] : residents) {
            detach(*resident.object, false);
        }
    }
    // Inserted records have no entry in `m_residents` and are reached through the pending set; for
    // the others a second `detach` changes nothing.
    for (auto& [pointer, pending] : m_pending) {
        detach(*pending.object, false);
    }
    // Records only this context held end here, already detached.
    m_pending.clear();
}

bool ModelContext::isKnownEntity(const EntityDescription& entity) const
{
    // Compares addresses, not names: a copy of a description is a different entity here.
    return std::find(m_entities.begin(), m_entities.end(), &entity) != m_entities.end();
}

std::vector<StoredValue> ModelContext::currentValues(const PersistentModel& model) const
{
    std::vector<StoredValue> values;
    values.reserve(model.m_entity->fields.size());
    for (const FieldDescription& field : model.m_entity->fields) {
        // An unread text is passed on as a preview, without loading it. It compares equal to the
        // same preview in `Pending::saved`, so a text nobody read or wrote does not look changed
        // to `save`.
        if (field.deferredText && field.deferredText(model).m_isPreview) {
            values.push_back(StoredValue::ofPreview(field.deferredText(model).m_value.toUtf8()));
            continue;
        }
        values.push_back(encodeField(field.type, field.get(model)).value_or(StoredValue::null()));
    }
    return values;
}

std::vector<StoredValue> ModelContext::completeValues(const PersistentModel& model)
{
    for (const FieldDescription& field : model.m_entity->fields) {
        if (field.deferredText) {
            field.deferredText(model).load();
        }
    }
    return currentValues(model);
}

void ModelContext::assign(const EntityDescription& entity, PersistentModel& model, std::size_t index,
                          const StoredValue& value)
{
    const FieldDescription& field = entity.fields[index];
    // Fills the members directly, because `field.set` would store the start as if it were the
    // whole text. `m_field` tells `loadText` which column to read later.
    if (value.kind == StoredValue::Kind::preview && field.deferredText) {
        const DeferredText& text = field.deferredText(model);
        text.m_value = QString::fromUtf8(value.bytes);
        text.m_isPreview = true;
        text.m_field = index;
        return;
    }
    field.set(model, decodeField(field.type, value));
}

std::vector<bool> ModelContext::fieldsReadInPart(const EntityDescription& entity,
                                                 const std::vector<std::size_t>& sortIndexes) const
{
    std::vector<bool> inPart(entity.fields.size(), false);
    for (std::size_t i = 0; i < entity.fields.size(); ++i) {
        // A sort reads the text whole anyway, and orders records in memory by it.
        inPart[i] = m_readsTextStarts && entity.fields[i].deferredText
                    && std::find(sortIndexes.begin(), sortIndexes.end(), i) == sortIndexes.end();
    }
    return inPart;
}

// Swaps a preview for the whole text. True means that the text is complete, also when it already
// was; on failure the preview remains.
bool ModelContext::loadText(const PersistentModel& model, const DeferredText& text)
{
    if (!text.m_isPreview) {
        return true;
    }
    // Without this context or without a row (key 0) there is nowhere to read the rest from. It
    // also rules out insertions for the pending entry found below: their `saved` list is empty and
    // could not be indexed.
    if (model.m_context != this || model.m_key == 0) {
        return false;
    }
    const std::optional<StoredValue> stored = readField(m_database, *model.m_entity, text.m_field, model.m_key);
    if (!stored) {
        return false;
    }
    const QVariant value = decodeField(FieldType::text, *stored);
    // Assigned to the member itself, so that reading a text does not register as a write of the
    // record.
    text.m_value = value.isValid() ? value.toString() : QString();
    text.m_isPreview = false;
    // A record with unsaved changes keeps the preview among its saved values:
    // the text just read is that value.
    if (auto pending = m_pending.find(&model); pending != m_pending.end()) {
        // Were the preview left here, the loaded text would differ from it and `save` would write
        // back a text nobody changed.
        StoredValue& saved = pending->second.saved[text.m_field];
        if (saved.kind == StoredValue::Kind::preview) {
            saved = StoredValue::ofText(text.m_value.toUtf8());
        }
    }
    return true;
}

// Key and entity stay as they were. With `deleted` set, `insertObject` refuses the record from
// then on; otherwise it can be inserted again.
void ModelContext::detach(PersistentModel& model, bool deleted)
{
    model.m_context = nullptr;
    model.m_deleted = deleted;
    model.m_isPending = false;
}

// `values` must have an entry per field, in field order, as `currentValues` returns them.
void ModelContext::restore(PersistentModel& model, const std::vector<StoredValue>& values)
{
    const EntityDescription& entity = *model.m_entity;
    for (std::size_t i = 0; i < entity.fields.size(); ++i) {
        assign(entity, model, i, values[i]);
    }
}

// Enters a saved record in the pending set, with a snapshot of its values. The entry owns the
// object, so a changed record lives until `save` or `rollback` even when nobody else holds it.
// Returns null, and records nothing, when the object is not the one registered under its key or is
// already ending.
ModelContext::Pending* ModelContext::makePending(PersistentModel& model, Change change)
{
    auto& residents = m_residents[model.m_entity];
    const auto found = residents.find(model.m_key);
    if (found == residents.end() || found->second.object != &model) {
        return nullptr;
    }
    std::shared_ptr<PersistentModel> object = found->second.handle.lock();
    if (!object) {
        return nullptr;  // the record is ending
    }
    Pending pending;
    pending.object = std::move(object);
    pending.change = change;
    // Until now the record held its saved values.
    pending.saved = currentValues(model);
    model.m_isPending = true;
    return &m_pending.insert_or_assign(&model, std::move(pending)).first->second;
}

// Has to run before the new value is in place, because `makePending` takes the present values as
// the saved ones. Later writes return early and leave the first snapshot alone: going from 1 to 2
// to 3 keeps 1.
void ModelContext::willChange(PersistentModel& model)
{
    if (model.m_isPending || model.m_context != this) {
        return;
    }
    makePending(model, Change::written);
}

// Drops the registry entry if it still belongs to this object. `materialize` may have put a newer
// object under the same key, and that entry has to stay.
void ModelContext::forget(PersistentModel& model)
{
    auto residents = m_residents.find(model.m_entity);
    if (residents == m_residents.end()) {
        return;
    }
    const auto found = residents->second.find(model.m_key);
    if (found != residents->second.end() && found->second.object == &model) {
        residents->second.erase(found);
    }
}

// Turns a fresh or detached record into a pending insertion. A record of another context, one
// whose deletion was saved and an unknown entity are ignored without an error.
void ModelContext::insertObject(const std::shared_ptr<PersistentModel>& model, const EntityDescription& entity)
{
    if (!model || !isKnownEntity(entity)) {
        return;
    }
    if (model->m_context == this) {
        auto found = m_pending.find(model.get());
        if (found != m_pending.end() && found->second.change == Change::deleted) {
            // Back from a pending deletion; compared with its saved values
            // like any written record.
            found->second.change = Change::written;
        }
        return;
    }
    if (model->m_context != nullptr || model->m_deleted) {
        return;
    }
    model->m_context = this;
    model->m_entity = &entity;
    // Key 0 marks a record without a row until `save` assigns the real key; `loadText` and the
    // ordering in `fetchObjects` test for it.
    model->m_key = 0;
    model->m_isPending = true;
    Pending pending;
    pending.object = model;
    pending.change = Change::inserted;
    // The pending set is keyed by address, which says nothing of age; this number is what `save`
    // and fetches sort by.
    pending.sequence = m_nextInsertSequence++;
    m_pending.emplace(model.get(), std::move(pending));
}

// An unchanged saved record becomes pending with its values as they are, a changed one keeps its
// earlier snapshot and switches to deleted, and an unsaved one leaves the context without any SQL.
// The row itself goes in `save`.
void ModelContext::remove(const std::shared_ptr<PersistentModel>& model)
{
    if (!model || model->m_context != this) {
        return;
    }
    auto found = m_pending.find(model.get());
    if (found == m_pending.end()) {
        makePending(*model, Change::deleted);
        return;
    }
    if (found->second.change == Change::inserted) {
        detach(*model, false);
        m_pending.erase(found);  // `model` still holds the record
        return;
    }
    found->second.change = Change::deleted;
}

bool ModelContext::hasChanges() const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [this](const auto& entry) {
        const Pending& pending = entry.second;
        // Being pending is not enough: a field set from 1 to 2 and back to 1 equals its snapshot
        // and is no change.
        return pending.change != Change::written || currentValues(*pending.object) != pending.saved;
    });
}

// Sorts the pending records into groups, writes them in one transaction and updates the
// bookkeeping in memory after COMMIT has succeeded. A failure before that leaves `m_pending`, the
// keys and the field values as they were, so the caller can save again or roll back.
SaveResult ModelContext::save()
{
    std::vector<Pending*> deletions;
    std::vector<std::pair<Pending*, std::vector<StoredValue>>> updates;
    std::vector<std::pair<Pending*, std::vector<StoredValue>>> insertions;
    std::vector<Pending*> unchanged;
    for (auto& [pointer, pending] : m_pending) {
        switch (pending.change) {
        case Change::deleted:
            deletions.push_back(&pending);
            break;
        case Change::inserted:
            insertions.emplace_back(&pending, currentValues(*pending.object));
            break;
        case Change::written: {
            auto values = currentValues(*pending.object);
            if (values != pending.saved) {
                updates.emplace_back(&pending, std::move(values));
            } else {
                unchanged.push_back(&pending);
            }
            break;
        }
        }
    }

    // Settled records leave the pending set; those no one else holds end
    // when `released` does, after the bookkeeping.
    std::vector<std::shared_ptr<PersistentModel>> released;
    auto settle = [&](Pending* pending) {
        // Taken first, because moving the `shared_ptr` empties the entry and this pointer is also
        // the key to erase. After the call `pending` dangles.
        PersistentModel* object = pending->object.get();
        object->m_isPending = false;
        released.push_back(std::move(pending->object));
        m_pending.erase(object);
    };

    // Nothing to write, so no transaction and no `didSave`. Records that went through a write and
    // back still leave the pending set.
    if (deletions.empty() && updates.empty() && insertions.empty()) {
        for (Pending* pending : unchanged) {
            settle(pending);
        }
        return {};
    }
    // Fetches break ties by key, and rows normally get rising keys in the order of the INSERTs, so
    // inserting by `sequence` keeps equal records in the order in which they were added.
    std::sort(insertions.begin(), insertions.end(),
              [](const auto& a, const auto& b) { return a.first->sequence < b.first->sequence; });

    const auto saveError = [](const QString& detail, bool wantOfRoom) {
        ObjectStoreError error = queryError(ObjectStoreError::Kind::save,
                                            QStringLiteral("The data store could not save the change: %1").arg(detail));
        error.wantOfRoom = wantOfRoom;
        return error;
    };
    auto failure = [this, &saveError](const QString& detail) {
        m_storedCounts.clear();
        // Read before the ROLLBACK, which replaces the database's error.
        ObjectStoreError error = saveError(detail, sqliteFailedForWantOfRoom(m_database));
        // SQLite may have ended the transaction itself; only a transaction
        // still open after a failed ROLLBACK is worth reporting.
        if (!sqliteExecute(m_database, "ROLLBACK") && sqlite3_get_autocommit(m_database) == 0) {
            error.message += QStringLiteral(" Undoing the partial save failed as well: %1").arg(sqliteMessage(m_database));
        }
        return tl::unexpected(error);
    };

    if (m_prepareBeforeSave) {
        // Only a store that had no room for its folder, file or tables has
        // anything to prepare. What still keeps them from being made may be
        // the same want of room, or something else by now (a disk made
        // read-only, say): the refusal says which.
        if (auto refused = m_prepareBeforeSave()) {
            return tl::unexpected(saveError(refused->description(), refused->wantOfRoom));
        }
    }
    // IMMEDIATE takes the write lock now. After a plain BEGIN a conflict with another writer would
    // surface at the first write statement instead of here. Nothing is open yet on failure, so no
    // ROLLBACK is needed.
    if (!sqliteExecute(m_database, "BEGIN IMMEDIATE")) {
        return tl::unexpected(saveError(sqliteMessage(m_database), sqliteFailedForWantOfRoom(m_database)));
    }

    for (Pending* pending : deletions) {
        const PersistentModel& object = *pending->object;
        SqliteStatement statement(m_database, "DELETE FROM " + quotedIdentifier(object.m_entity->name) + " WHERE "
                                                  + keyColumn + " = ?");
        if (!statement.isValid() || !statement.bind(1, StoredValue::ofInteger(object.m_key))
            || statement.step() != SQLITE_DONE) {
            return failure(sqliteMessage(m_database));
        }
    }

    for (auto& [pending, values] : updates) {
        const PersistentModel& object = *pending->object;
        const EntityDescription& entity = *object.m_entity;
        // Only the fields that changed: a text never read stays as stored.
        QByteArray sql;
        std::vector<StoredValue> changed;
        for (std::size_t i = 0; i < entity.fields.size(); ++i) {
            if (values[i] != pending->saved[i] && values[i].kind != StoredValue::Kind::preview) {
                sql += (changed.empty() ? "" : ", ") + quotedIdentifier(entity.fields[i].name) + " = ?";
                changed.push_back(values[i]);
            }
        }
        // `UPDATE ... SET` without a column would not be valid SQL.
        if (changed.empty()) {
            continue;
        }
        sql = "UPDATE " + quotedIdentifier(entity.name) + " SET " + sql + " WHERE " + keyColumn + " = ?";
        SqliteStatement statement(m_database, sql);
        // The changed values take parameters 1 to n and the key n + 1: with two changed fields the
        // key is parameter 3.
        const bool ok = statement.isValid() && bindAll(statement, 1, changed)
                        && statement.bind(static_cast<int>(changed.size() + 1), StoredValue::ofInteger(object.m_key));
        if (!ok || statement.step() != SQLITE_DONE) {
            return failure(sqliteMessage(m_database));
        }
    }

    // Kept aside until COMMIT, in the order of `insertions`. Written to the records at once, the
    // keys would name rows that a rollback takes away.
    std::vector<qint64> insertedKeys;
    for (auto& [pending, values] : insertions) {
        const EntityDescription& entity = *pending->object->m_entity;
        QByteArray columns;
        QByteArray placeholders;
        for (std::size_t i = 0; i < entity.fields.size(); ++i) {
            columns += (i ? ", " : "") + quotedIdentifier(entity.fields[i].name);
            placeholders += i ? ", ?" : "?";
        }
        // SQLite accepts no empty column list; DEFAULT VALUES makes a row for a type without
        // fields.
        const QByteArray sql = entity.fields.empty()
                                   ? "INSERT INTO " + quotedIdentifier(entity.name) + " DEFAULT VALUES"
                                   : "INSERT INTO " + quotedIdentifier(entity.name) + " (" + columns + ") VALUES ("
                                         + placeholders + ")";
        SqliteStatement statement(m_database, sql);
        if (!statement.isValid() || !bindAll(statement, 1, values) || statement.step() != SQLITE_DONE) {
            return failure(sqliteMessage(m_database));
        }
        insertedKeys.push_back(sqlite3_last_insert_rowid(m_database));
    }

    // Makes one save fail after its statements ran, through the same path as a real failure. The
    // flag is cleared first, so the next save goes ahead.
    if (m_failNextSave) {
        m_failNextSave = false;
        return failure(QStringLiteral("the disk refused the write."));
    }
    // A failed COMMIT can leave the transaction open, so it needs the ROLLBACK in `failure` too.
    if (!sqliteExecute(m_database, "COMMIT")) {
        return failure(sqliteMessage(m_database));
    }

    // The kept counts follow what was just written.
    for (auto kept = m_storedCounts.begin(); kept != m_storedCounts.end();) {
        // The snapshot says whether a row was counted before, the written values whether it counts
        // now. If a count of 5 covers rows with done equal to 0, an update of done from 0 to 1
        // adds 0 - 1 and leaves 4; inserting a row with 0 adds 1, deleting one takes 1 away.
        StoredCount& count = *kept;
        const EntityDescription& entity = *count.entity;
        // A count over a text left unread is counted again when next asked.
        bool known = true;
        auto matches = [&](const std::vector<StoredValue>& values) {
            known = known && !comparesPreview(entity, count.predicate, values);
            return evaluate(entity, count.predicate, values) ? 1 : 0;
        };
        for (Pending* pending : deletions) {
            if (pending->object->m_entity == &entity) {
                count.rows -= matches(pending->saved);
            }
        }
        for (auto& [pending, values] : updates) {
            if (pending->object->m_entity == &entity) {
                count.rows += matches(values) - matches(pending->saved);
            }
        }
        for (auto& [pending, values] : insertions) {
            if (pending->object->m_entity == &entity) {
                count.rows += matches(values);
            }
        }
        kept = known ? std::next(kept) : m_storedCounts.erase(kept);
    }

    // Written: bring the records in memory in line with the store.
    QSet<QString> touched;
    for (Pending* pending : deletions) {
        PersistentModel& object = *pending->object;
        touched.insert(object.m_entity->name);
        // Removed from the registry so that a later lookup by this key goes to the database
        // instead of finding a deleted object.
        forget(object);
        detach(object, true);
        released.push_back(std::move(pending->object));
        m_pending.erase(&object);
    }
    for (auto& [pending, values] : updates) {
        touched.insert(pending->object->m_entity->name);
        settle(pending);
    }
    for (std::size_t i = 0; i < insertions.size(); ++i) {
        Pending* pending = insertions[i].first;
        PersistentModel& object = *pending->object;
        touched.insert(object.m_entity->name);
        object.m_key = insertedKeys[i];
        // Registered before `settle`, which moves the shared pointer out of the entry. From now on
        // a fetch that meets this row returns this same object.
        m_residents[object.m_entity][object.m_key] = Resident{&object, pending->object};
        settle(pending);
    }
    for (Pending* pending : unchanged) {
        settle(pending);
    }
    // Records held by nothing else end here, before observers run.
    released.clear();

    QStringList names(touched.begin(), touched.end());
    names.sort();
    emit didSave(names);
    return {};
}

// Works without the database: inserted records are let go with their values intact, deleted and
// changed ones get their snapshot back. `didRollback` is emitted when something was actually
// undone, not for a record whose values already equal its snapshot.
void ModelContext::rollback()
{
    bool discarded = false;
    std::vector<std::shared_ptr<PersistentModel>> released;
    released.reserve(m_pending.size());
    for (auto& [pointer, pending] : m_pending) {
        PersistentModel& object = *pending.object;
        switch (pending.change) {
        case Change::inserted:
            detach(object, false);
            discarded = true;
            break;
        case Change::deleted:
            restore(object, pending.saved);
            discarded = true;
            break;
        case Change::written:
            if (currentValues(object) != pending.saved) {
                restore(object, pending.saved);
                discarded = true;
            }
            break;
        }
        // Cleared after `restore`: with the flag off, its assignments could count as new writes
        // and add to the set inside this loop.
        object.m_isPending = false;
        released.push_back(std::move(pending.object));
    }
    m_pending.clear();
    released.clear();
    if (discarded) {
        emit didRollback();
    }
}

// Makes the object for a row and registers it under its key. Callers have to look for a live
// object first: a second one for the same row would take over the entry, and `makePending` would
// then ignore writes to the first.
std::shared_ptr<PersistentModel> ModelContext::materialize(const EntityDescription& entity, qint64 key,
                                                           const std::vector<StoredValue>& values)
{
    std::shared_ptr<PersistentModel> object = entity.make();
    // Written before the record joins the context, so this is no change.
    for (std::size_t i = 0; i < entity.fields.size(); ++i) {
        assign(entity, *object, i, values[i]);
    }
    object->m_context = this;
    object->m_entity = &entity;
    object->m_key = key;
    m_residents[&entity][key] = Resident{object.get(), object};
    return object;
}

// Returns the live object for a key, or makes one from the row. `values` is a callback, so for a
// record already in memory no long text is read and its fields are left alone. Null means that the
// row could not be read.
template <class ReadValues>
std::shared_ptr<PersistentModel> ModelContext::resident(const EntityDescription& entity, qint64 key,
                                                        ReadValues&& values)
{
    auto& residents = m_residents[&entity];
    if (auto found = residents.find(key); found != residents.end()) {
        if (auto object = found->second.handle.lock()) {
            return object;
        }
    }
    const std::optional<std::vector<StoredValue>> read = values();
    return read ? materialize(entity, key, *read) : nullptr;
}

// One record on its way through the merge in `fetchObjects`. `sortValues` runs parallel to the
// sort descriptors and stays empty for stored rows when there is nothing to merge them with.
struct ModelContext::Candidate {
    std::shared_ptr<PersistentModel> object;
    std::vector<StoredValue> sortValues;
    qint64 key = 0;         ///< 0 for a record not yet saved
    quint64 sequence = 0;   ///< order of insertion, unsaved records only
};

// Joins rows selected by SQLite with pending records judged in memory. Names and predicate are
// checked first, so a faulty query fails even with a limit of 0. Both lists come in the same
// order, and their merge is cut to the window asked for.
tl::expected<std::vector<std::shared_ptr<PersistentModel>>, ObjectStoreError> ModelContext::fetchObjects(
    const EntityDescription& entity, const Predicate& predicate, const std::vector<SortDescriptor>& sortBy,
    std::optional<qsizetype> limit, std::optional<qsizetype> offset)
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
    const qint64 skip = offset ? std::max<qint64>(*offset, 0) : 0;

    // Has to agree with the ORDER BY built below, or the merge would interleave wrongly: sort
    // fields first, then saved before unsaved, then rising key, or rising sequence among the
    // unsaved.
    auto order = [&](const Candidate& a, const Candidate& b) {
        for (std::size_t i = 0; i < sortIndexes.size(); ++i) {
            const int result = compareStored(a.sortValues[i], b.sortValues[i]);
            if (result != 0) {
                return sortBy[i].ascending ? result < 0 : result > 0;
            }
        }
        if ((a.key == 0) != (b.key == 0)) {
            return a.key != 0;
        }
        return a.key != 0 ? a.key < b.key : a.sequence < b.sequence;
    };
    auto sortValuesOf = [&](const std::vector<StoredValue>& values) {
        std::vector<StoredValue> sortValues;
        sortValues.reserve(sortIndexes.size());
        for (std::size_t index : sortIndexes) {
            sortValues.push_back(values[index]);
        }
        return sortValues;
    };

    // Pending records of this type take part as they are in memory: their
    // rows are left out of the query and they are checked and ordered here.
    std::vector<Candidate> inMemory;
    std::vector<qint64> displacedKeys;
    for (auto& [pointer, pending] : m_pending) {
        const PersistentModel& object = *pending.object;
        if (object.m_entity != &entity) {
            continue;
        }
        // An inserted record has no row to leave out. The row of a written or deleted one still
        // shows the old values and could match the predicate by them.
        if (pending.change != Change::inserted) {
            displacedKeys.push_back(object.m_key);
        }
        if (pending.change == Change::deleted) {
            continue;
        }
        // Loads previews first, since the predicate or the sort may need the whole text.
        const auto values = completeValues(object);
        if (evaluate(entity, predicate, values)) {
            inMemory.push_back({pending.object, sortValuesOf(values), object.m_key, pending.sequence});
        }
    }
    std::sort(inMemory.begin(), inMemory.end(), order);

    // The stored rows come in the store's order. Merged with the records
    // above, a stored row can only move later, by at most inMemory.size()
    // places, so every stored row before `storedSkip` falls before the
    // window and every one after `skip + limit` falls after it.
    const auto memoryCount = static_cast<qint64>(inMemory.size());
    // With skip 10, limit 5 and 3 records in memory, reading starts after 7 rows and takes 15 - 7
    // = 8. In the merged list of up to 11 the window starts at 10 - 7 = 3 and ends before 8. With
    // skip 2 reading starts at the first row, takes 7 and drops 2 after the merge.
    const qint64 storedSkip = std::max<qint64>(skip - memoryCount, 0);
    std::optional<qint64> storedLimit;
    if (limit) {
        // A huge offset plus the limit could overflow, so the end is held at the largest qint64.
        const qint64 end = skip > std::numeric_limits<qint64>::max() - *limit ? std::numeric_limits<qint64>::max()
                                                                                : skip + *limit;
        storedLimit = end - storedSkip;
    }

    RowReader reader(m_database, entity, fieldsReadInPart(entity, sortIndexes));
    QByteArray sql = "SELECT " + reader.columns() + " FROM " + quotedIdentifier(entity.name) + " WHERE " + compiled->sql;
    if (!displacedKeys.empty()) {
        sql += QByteArray(" AND ") + keyColumn + " NOT IN (SELECT value FROM json_each(?))";
    }
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < sortBy.size(); ++i) {
        sql += quotedIdentifier(sortBy[i].field) + (sortBy[i].ascending ? " ASC, " : " DESC, ");
    }
    // The key settles ties, so rows with equal sort values have a fixed order from page to page.
    // It also completes the clause when no sort was asked for.
    sql += keyColumn;
    // SQLite has no OFFSET without LIMIT; an offset alone therefore binds -1, which SQLite takes
    // as no limit.
    if (storedLimit || storedSkip > 0) {
        sql += " LIMIT ? OFFSET ?";
    }
    SqliteStatement statement(m_database, sql);
    if (!statement.isValid()) {
        return tl::unexpected(readError(m_database));
    }
    // Binding follows the text of the statement: predicate values, key list, limit, offset. With
    // two predicate values and no displaced keys, the limit is parameter 3.
    int parameter = 1;
    bool bound = bindAll(statement, parameter, compiled->bindings);
    parameter += static_cast<int>(compiled->bindings.size());
    if (!displacedKeys.empty()) {
        bound = bound && statement.bind(parameter++, keyList(displacedKeys));
    }
    if (storedLimit || storedSkip > 0) {
        bound = bound && statement.bind(parameter++, StoredValue::ofInteger(storedLimit.value_or(-1)))
                && statement.bind(parameter++, StoredValue::ofInteger(storedSkip));
    }
    if (!bound) {
        return tl::unexpected(readError(m_database));
    }

    std::vector<Candidate> stored;
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        Candidate candidate;
        candidate.key = statement.column(0).integer;
        candidate.object = resident(entity, candidate.key, [&] { return reader.values(statement, candidate.key); });
        if (!candidate.object) {
            return tl::unexpected(readError(m_database));
        }
        if (!inMemory.empty()) {
            // Ordered by the row's stored values, as the store ordered it.
            for (std::size_t index : sortIndexes) {
                candidate.sortValues.push_back(statement.column(static_cast<int>(index + 1)));
            }
        }
        stored.push_back(std::move(candidate));
    }
    // The loop also ends on an error, and the rows read so far are then not the full answer.
    if (rc != SQLITE_DONE) {
        return tl::unexpected(readError(m_database));
    }

    std::vector<Candidate> merged;
    if (inMemory.empty()) {
        merged = std::move(stored);
    } else {
        merged.reserve(stored.size() + inMemory.size());
        std::merge(std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()),
                   std::make_move_iterator(inMemory.begin()), std::make_move_iterator(inMemory.end()),
                   std::back_inserter(merged), order);
    }

    // merged[i] stands at place storedSkip + i of the whole result, or before
    // the window for records that come ahead of the first stored row.
    const auto first = static_cast<std::size_t>(std::min<qint64>(skip - storedSkip, static_cast<qint64>(merged.size())));
    std::size_t last = merged.size();
    if (limit) {
        // `first` is capped at the size of the list, so an offset past the end gives an empty
        // result and `last - first` cannot be negative.
        last = std::min(last, first + static_cast<std::size_t>(*limit));
    }
    std::vector<std::shared_ptr<PersistentModel>> result;
    result.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        result.push_back(std::move(merged[i].object));
    }
    return result;
}

tl::expected<qint64, ObjectStoreError> ModelContext::countObjects(const EntityDescription& entity,
                                                                  const Predicate& predicate)
{
    if (!isKnownEntity(entity)) {
        return tl::unexpected(queryError(ObjectStoreError::Kind::invalidQuery,
                                         QStringLiteral("%1 is not a record type of this store.").arg(entity.name)));
    }
    auto compiled = compile(entity, predicate);
    if (!compiled) {
        return tl::unexpected(compiled.error());
    }

    // Pending records count as they are in memory, their rows not at all.
    qint64 inMemory = 0;
    std::vector<qint64> displacedKeys;
    for (auto& [pointer, pending] : m_pending) {
        const PersistentModel& object = *pending.object;
        if (object.m_entity != &entity) {
            continue;
        }
        if (pending.change != Change::inserted) {
            displacedKeys.push_back(object.m_key);
        }
        if (pending.change != Change::deleted && evaluate(entity, predicate, completeValues(object))) {
            ++inMemory;
        }
    }

    // With no row to leave out, the number can come from the kept counts; unsaved insertions are
    // added on top and do not enter the kept number.
    if (displacedKeys.empty()) {
        auto rows = storedCount(entity, predicate, compiled->sql, compiled->bindings);
        if (!rows) {
            return rows;
        }
        return *rows + inMemory;
    }

    // Rows with unsaved writes or deletions are left out of the count.
    const QByteArray sql = "SELECT COUNT(*) FROM " + quotedIdentifier(entity.name) + " WHERE " + compiled->sql
                           + " AND " + keyColumn + " NOT IN (SELECT value FROM json_each(?))";
    SqliteStatement statement(m_database, sql);
    if (!statement.isValid()) {
        return tl::unexpected(readError(m_database));
    }
    const bool bound = bindAll(statement, 1, compiled->bindings)
                       && statement.bind(static_cast<int>(compiled->bindings.size() + 1), keyList(displacedKeys));
    if (!bound || statement.step() != SQLITE_ROW) {
        return tl::unexpected(readError(m_database));
    }
    return statement.column(0).integer + inMemory;
}

tl::expected<qint64, ObjectStoreError> ModelContext::storedCount(const EntityDescription& entity,
                                                                 const Predicate& predicate, const QByteArray& sql,
                                                                 const std::vector<StoredValue>& bindings)
{
    // Joins type, SQL and bound values. Kind and length are included so that neighbouring values
    // cannot run together, and 17 digits tell different doubles apart.
    QByteArray key = entity.name.toUtf8() + '\0' + sql;
    for (const StoredValue& value : bindings) {
        key += '\0' + QByteArray::number(static_cast<int>(value.kind)) + ':' + QByteArray::number(value.integer) + ':'
               + QByteArray::number(value.real, 'g', 17) + ':' + QByteArray::number(value.bytes.size()) + ':'
               + value.bytes;
    }
    // Has to come before the lookup, or a count from before another connection's commit could be
    // returned.
    dropCountsChangedElsewhere();
    if (const auto found = m_storedCounts.constFind(key); found != m_storedCounts.constEnd()) {
        return found->rows;
    }

    SqliteStatement statement(m_database,
                              "SELECT COUNT(*) FROM " + quotedIdentifier(entity.name) + " WHERE " + sql);
    if (!statement.isValid() || !bindAll(statement, 1, bindings) || statement.step() != SQLITE_ROW) {
        return tl::unexpected(readError(m_database));
    }
    const qint64 rows = statement.column(0).integer;
    // Pages ask for a handful of counts; a bound keeps odd callers in check.
    if (m_storedCounts.size() >= 64) {
        m_storedCounts.clear();
    }
    // The predicate is stored with the number because `save` evaluates it against the records it
    // wrote.
    m_storedCounts.insert(key, StoredCount{&entity, predicate, rows});
    return rows;
}

void ModelContext::dropCountsChangedElsewhere()
{
    // data_version moves only when another connection commits.
    SqliteStatement statement(m_database, "PRAGMA data_version");
    const qint64 version =
        statement.isValid() && statement.step() == SQLITE_ROW ? statement.column(0).integer : -1;
    // A version that could not be read is -1 and would equal a stored -1 the next time; the second
    // test drops the counts then too.
    if (version != m_dataVersion || version < 0) {
        m_storedCounts.clear();
        m_dataVersion = version;
    }
}

// Finds one saved record by key. An object in memory is returned with its unsaved changes; one
// pending deletion counts as absent, although its row is still there. A wrong entity, a temporary
// identifier, a missing row and a failed read all give null.
std::shared_ptr<PersistentModel> ModelContext::objectWithIdentifier(const EntityDescription& entity,
                                                                    const PersistentIdentifier& identifier)
{
    if (!isKnownEntity(entity) || identifier.entityName != entity.name || identifier.isTemporary()) {
        return nullptr;
    }
    auto& residents = m_residents[&entity];
    if (auto found = residents.find(identifier.key); found != residents.end()) {
        if (auto object = found->second.handle.lock()) {
            const auto pending = m_pending.find(object.get());
            const bool deleted = pending != m_pending.end() && pending->second.change == Change::deleted;
            return deleted ? nullptr : object;
        }
    }
    RowReader reader(m_database, entity, fieldsReadInPart(entity));
    SqliteStatement statement(m_database, "SELECT " + reader.columns() + " FROM " + quotedIdentifier(entity.name)
                                              + " WHERE " + keyColumn + " = ?");
    if (!statement.isValid() || !statement.bind(1, StoredValue::ofInteger(identifier.key))
        || statement.step() != SQLITE_ROW) {
        return nullptr;
    }
    const auto values = reader.values(statement, identifier.key);
    return values ? materialize(entity, identifier.key, *values) : nullptr;
}

}  // namespace lirva
