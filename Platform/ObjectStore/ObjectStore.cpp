#include "ObjectStore/ObjectStore.hpp"

#include "ObjectStore/SqliteStatement.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

namespace lirva {
namespace {

// "LIRV": marks a SQLite file as ours.
constexpr qint64 applicationId = 0x4C495256;
constexpr qint64 formatVersion = 1;

const char* columnType(FieldType type)
{
    switch (type) {
    case FieldType::text:
        return "TEXT";
    case FieldType::integer:
    case FieldType::boolean:
    case FieldType::date:
        return "INTEGER";
    case FieldType::real:
        return "REAL";
    case FieldType::data:
        return "BLOB";
    }
    return "";
}

ObjectStoreError error(ObjectStoreError::Kind kind, const QString& message)
{
    return ObjectStoreError{kind, message};
}

std::optional<qint64> pragmaInteger(sqlite3* database, const char* sql)
{
    SqliteStatement statement(database, sql);
    if (!statement.isValid() || statement.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return statement.column(0).integer;
}

std::optional<QString> validateSchema(const std::vector<const EntityDescription*>& entities)
{
    QSet<QString> names;
    for (const EntityDescription* entity : entities) {
        if (entity->name.isEmpty() || entity->name.startsWith(u'_') || entity->name.startsWith(QStringLiteral("sqlite_"))
            || names.contains(entity->name)) {
            return QStringLiteral("The record type name \"%1\" cannot be used.").arg(entity->name);
        }
        names.insert(entity->name);
        QSet<QString> fields;
        for (const FieldDescription& field : entity->fields) {
            if (field.name.isEmpty() || field.name.startsWith(u'_') || fields.contains(field.name)) {
                return QStringLiteral("The field name \"%1\" of %2 cannot be used.").arg(field.name, entity->name);
            }
            fields.insert(field.name);
        }
    }
    return std::nullopt;
}

std::optional<QString> createTables(sqlite3* database, const std::vector<const EntityDescription*>& entities)
{
    for (const EntityDescription* entity : entities) {
        const QByteArray table = quotedIdentifier(entity->name);
        QByteArray create = "CREATE TABLE IF NOT EXISTS " + table + " (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const FieldDescription& field : entity->fields) {
            create += ", " + quotedIdentifier(field.name) + " " + columnType(field.type);
        }
        create += ")";
        if (!sqliteExecute(database, create.constData())) {
            return sqliteMessage(database);
        }
        // Fields added since the table was made become new columns.
        QSet<QString> existing;
        SqliteStatement columns(database, "SELECT name FROM pragma_table_info(?)");
        if (!columns.isValid() || !columns.bind(1, StoredValue::ofText(entity->name.toUtf8()))) {
            return sqliteMessage(database);
        }
        while (columns.step() == SQLITE_ROW) {
            existing.insert(QString::fromUtf8(columns.column(0).bytes));
        }
        for (const FieldDescription& field : entity->fields) {
            if (existing.contains(field.name)) {
                continue;
            }
            const QByteArray alter =
                "ALTER TABLE " + table + " ADD COLUMN " + quotedIdentifier(field.name) + " " + columnType(field.type);
            if (!sqliteExecute(database, alter.constData())) {
                return sqliteMessage(database);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

tl::expected<std::unique_ptr<ObjectStore>, ObjectStoreError> ObjectStore::open(Configuration configuration)
{
    if (auto problem = validateSchema(configuration.entities)) {
        return tl::unexpected(error(ObjectStoreError::Kind::schema, *problem));
    }

    QByteArray location = ":memory:";
    int flags = SQLITE_OPEN_NOMUTEX;
    if (configuration.inMemoryOnly) {
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else {
        const QFileInfo file(configuration.path);
        if (configuration.path.isEmpty() || !file.isAbsolute()) {
            return tl::unexpected(error(ObjectStoreError::Kind::open,
                                        QStringLiteral("The data store location \"%1\" is not a full path.").arg(configuration.path)));
        }
        if (configuration.readOnly) {
            flags |= SQLITE_OPEN_READONLY;
        } else {
            if (!QDir().mkpath(file.absolutePath())) {
                return tl::unexpected(error(ObjectStoreError::Kind::open,
                                            QStringLiteral("The folder %1 could not be created.").arg(file.absolutePath())));
            }
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        }
        location = QFile::encodeName(file.absoluteFilePath());
    }

    sqlite3* database = nullptr;
    const int rc = sqlite3_open_v2(location.constData(), &database, flags, nullptr);
    auto fail = [&](ObjectStoreError::Kind kind, const QString& message) {
        sqlite3_close(database);
        return tl::unexpected(error(kind, message));
    };
    if (rc != SQLITE_OK) {
        return fail(ObjectStoreError::Kind::open, QStringLiteral("The data store %1 could not be opened: %2")
                                                      .arg(configuration.path, database ? sqliteMessage(database)
                                                                                         : QString::fromUtf8(sqlite3_errstr(rc))));
    }
    sqlite3_busy_timeout(database, 5000);
    sqlite3_extended_result_codes(database, 1);

    const auto existingId = pragmaInteger(database, "PRAGMA application_id");
    if (!existingId) {
        return fail(ObjectStoreError::Kind::open,
                    QStringLiteral("The data store %1 could not be read: %2").arg(configuration.path, sqliteMessage(database)));
    }
    if (*existingId != 0 && *existingId != applicationId) {
        return fail(ObjectStoreError::Kind::open, QStringLiteral("%1 is not a Lirva data store.").arg(configuration.path));
    }

    if (!configuration.readOnly) {
        if (!configuration.inMemoryOnly) {
            SqliteStatement journal(database, "PRAGMA journal_mode=WAL");
            if (!journal.isValid() || journal.step() != SQLITE_ROW) {
                return fail(ObjectStoreError::Kind::open, QStringLiteral("The data store %1 could not be opened: %2")
                                                              .arg(configuration.path, sqliteMessage(database)));
            }
        }
        if (!sqliteExecute(database, "BEGIN IMMEDIATE")) {
            return fail(ObjectStoreError::Kind::open, QStringLiteral("The data store %1 could not be opened: %2")
                                                          .arg(configuration.path, sqliteMessage(database)));
        }
        const QByteArray stamp = QByteArray("PRAGMA application_id = ") + QByteArray::number(applicationId)
                                 + "; PRAGMA user_version = " + QByteArray::number(formatVersion);
        std::optional<QString> problem;
        if (!sqliteExecute(database, stamp.constData())) {
            problem = sqliteMessage(database);
        } else {
            problem = createTables(database, configuration.entities);
        }
        if (problem || !sqliteExecute(database, "COMMIT")) {
            const QString message = problem.value_or(sqliteMessage(database));
            sqliteExecute(database, "ROLLBACK");
            return fail(ObjectStoreError::Kind::schema,
                        QStringLiteral("The data store %1 could not be prepared: %2").arg(configuration.path, message));
        }
    }

    return std::unique_ptr<ObjectStore>(new ObjectStore(std::move(configuration), database));
}

ObjectStore::ObjectStore(Configuration configuration, sqlite3* database)
    : m_configuration(std::move(configuration))
    , m_database(database)
    , m_context(new ModelContext(database, m_configuration.entities))
{
}

ObjectStore::~ObjectStore()
{
    m_context.reset();
    sqlite3_close(m_database);
}

}  // namespace lirva
