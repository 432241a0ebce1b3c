#include "ObjectStore/ObjectStore.hpp"

#include "ObjectStore/SqliteStatement.hpp"
#include "Paths/AppPaths.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lirva {
namespace {

// "LIRV": marks a SQLite file as ours.
constexpr qint64 applicationId = 0x4C495256;
// The newest layout this build writes and reads.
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

QString indexName(const EntityDescription& entity, const std::vector<IndexedField>& fields)
{
    QString name = entity.name;
    for (const IndexedField& field : fields) {
        name += u'_' + field.name + (field.descending ? QStringLiteral("_desc") : QString());
    }
    return name;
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
        for (const auto& index : entity->indexes) {
            if (index.empty()) {
                return QStringLiteral("An index of %1 names no field.").arg(entity->name);
            }
            for (const IndexedField& field : index) {
                if (!fields.contains(field.name)) {
                    return QStringLiteral("An index of %1 names the unknown field \"%2\".").arg(entity->name, field.name);
                }
            }
        }
    }
    return std::nullopt;
}

/// Creates an empty store file readable by its owner only, unless one is
/// there already. SQLite takes an empty file as an empty database.
std::optional<QString> createPrivateFile(const QString& path, int* errorCode)
{
    *errorCode = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (errno == EEXIST) {
        return std::nullopt;
    }
    *errorCode = errno;
    return QStringLiteral("The data store %1 could not be created: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

using paths::isWantOfRoom;

/// What to do about a disk that is full or read-only, as a sentence that
/// follows the one saying what failed in `folder` with the system error
/// `systemError` (0 when none is known); none when neither holds. The error
/// decides where it tells; otherwise the disk itself is asked.
/// Whether what failed in `folder` with the system error `systemError` (0
/// when none is known) failed for want of room: the error says so, or the
/// disk, asked, is writable and has no free block or inode left.
bool lacksRoom(const QString& folder, int systemError)
{
    if (isWantOfRoom(systemError)) {
        return true;
    }
    struct statvfs disk {};
    if (systemError == EROFS || ::statvfs(QFile::encodeName(folder).constData(), &disk) != 0
        || (disk.f_flag & ST_RDONLY) != 0) {
        return false;
    }
    // A file system without a count of files reports none free.
    return (disk.f_files > 0 && disk.f_favail == 0) || (disk.f_blocks > 0 && disk.f_bavail == 0);
}

std::optional<QString> diskAdvice(const QString& folder, int systemError)
{
    const bool full = lacksRoom(folder, systemError);
    bool readOnly = systemError == EROFS;
    struct statvfs disk {};
    if (!full && !readOnly && ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0) {
        readOnly = (disk.f_flag & ST_RDONLY) != 0;
    }
    if (readOnly) {
        return QStringLiteral("The disk it is on is read-only: Lirva starts once it can write there, so make it "
                              "writable and open Lirva again.");
    }
    if (full) {
        return QStringLiteral("The disk it is on is full: Lirva starts once it has room, so free some space on it "
                              "and open Lirva again.");
    }
    return std::nullopt;
}

/// `sentence`, followed by what to do when the disk of `folder` is full or
/// read-only.
QString withDiskAdvice(QString sentence, const QString& folder, int systemError)
{
    if (const auto advice = diskAdvice(folder, systemError)) {
        if (!sentence.endsWith(u'.')) {
            sentence += u'.';
        }
        sentence += u' ' + *advice;
    }
    return sentence;
}

/// Whether the SQLite error `extendedCode` is one a full or read-only disk
/// causes: a file that cannot be opened or made (the journal, the log or its
/// index beside the store), a failed read or write, or a refused write.
bool mayBeDiskFailure(int extendedCode)
{
    const int primary = extendedCode & 0xff;
    return primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL
        || primary == SQLITE_READONLY;
}

/// Keeps a store that earlier versions left readable by others to its owner,
/// with its journal files.
void restrictToOwner(const QString& path)
{
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        ::chmod(QFile::encodeName(file).constData(), 0600);
    }
}

/// Whether reading the file's header failed in a way that an exclusive open
/// can get around: on a full disk the shared-memory index of the write-ahead
/// log cannot be made, which SQLite reports as an I/O error of one kind or
/// another. An error that has another cause fails the exclusive try as well.
bool mayBeSharedMemoryFailure(int extendedCode)
{
    const int primary = extendedCode & 0xff;
    return primary == SQLITE_IOERR || primary == SQLITE_FULL;
}

/// SQLite's quick check on an open connection; none when it could not run
/// for a reason other than damage.
std::optional<ObjectStore::IntegrityReport> quickCheck(sqlite3* database)
{
    using Outcome = ObjectStore::IntegrityReport::Outcome;
    auto failure = [database]() -> std::optional<ObjectStore::IntegrityReport> {
        const int primary = sqlite3_extended_errcode(database) & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            return ObjectStore::IntegrityReport{Outcome::damaged, sqliteMessage(database)};
        }
        return std::nullopt;
    };
    SqliteStatement check(database, "PRAGMA quick_check(5)");
    if (!check.isValid()) {
        return failure();
    }
    QStringList problems;
    int rc = SQLITE_ROW;
    while ((rc = check.step()) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(check.column(0).bytes);
        if (line != QLatin1String("ok")) {
            problems << line;
        }
    }
    if (rc != SQLITE_DONE) {
        return failure();
    }
    if (problems.isEmpty()) {
        return ObjectStore::IntegrityReport{Outcome::sound, {}};
    }
    return ObjectStore::IntegrityReport{Outcome::damaged, problems.join(QStringLiteral("; "))};
}

/// A record type's table: its name and columns, long texts last.
QByteArray tableDefinition(const EntityDescription& entity)
{
    QByteArray definition = quotedIdentifier(entity.name) + " (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const bool deferred : {false, true}) {
        for (const FieldDescription& field : entity.fields) {
            if (static_cast<bool>(field.deferredText) == deferred) {
                definition += ", " + quotedIdentifier(field.name) + " " + columnType(field.type);
            }
        }
    }
    return definition + ")";
}

/// What the store's file says about itself before anything is written.
struct FileFacts {
    qint64 applicationId = 0;
    qint64 userVersion = 0;
    qint64 schemaObjects = 0;
};

class StoreOpening {
public:
    StoreOpening(sqlite3* database, const ObjectStore::Configuration& configuration)
        : m_database(database)
        , m_configuration(configuration)
    {
    }

    /// The SQLite error of the last failed step, for the caller's retry.
    int lastErrorCode() const { return m_lastErrorCode; }

    tl::expected<FileFacts, ObjectStoreError> readFacts()
    {
        // Each commit reaches the disk before it counts as saved, whatever
        // this SQLite build's default is. (The first statement that reads the
        // file.)
        if (!sqliteExecute(m_database, "PRAGMA synchronous=FULL")) {
            return tl::unexpected(readFailure());
        }
        FileFacts facts;
        auto id = integer("PRAGMA application_id");
        if (!id) {
            return tl::unexpected(readFailure());
        }
        facts.applicationId = *id;
        auto version = integer("PRAGMA user_version");
        auto objects = integer("SELECT count(*) FROM sqlite_master");
        if (!version || !objects) {
            return tl::unexpected(readFailure());
        }
        facts.userVersion = *version;
        facts.schemaObjects = *objects;
        return facts;
    }

    std::optional<ObjectStoreError> checkOwnership(const FileFacts& facts) const
    {
        // A file with SQLite's default id of 0 is ours only while it is empty:
        // anything else with tables belongs to another program.
        const bool ours = facts.applicationId == applicationId || (facts.applicationId == 0 && facts.schemaObjects == 0);
        if (!ours) {
            return error(ObjectStoreError::Kind::foreign,
                         QStringLiteral("%1 is not a Lirva data store. It was left as it is.").arg(location()));
        }
        if (facts.userVersion > formatVersion) {
            return error(ObjectStoreError::Kind::newerVersion,
                         QStringLiteral("The data store %1 was written by a newer version of Lirva (format %2; this "
                                        "version reads up to format %3). It was left as it is.")
                             .arg(location())
                             .arg(facts.userVersion)
                             .arg(formatVersion));
        }
        return std::nullopt;
    }

    /// SQLite's quick check: every page readable and well formed. A check
    /// made beforehand on another connection counts when it has an answer.
    std::optional<ObjectStoreError> checkIntegrity()
    {
        if (m_configuration.integrity.valid()) {
            const ObjectStore::IntegrityReport& report = m_configuration.integrity.get();
            if (report.outcome == ObjectStore::IntegrityReport::Outcome::sound) {
                return std::nullopt;
            }
            if (report.outcome == ObjectStore::IntegrityReport::Outcome::damaged) {
                return damaged(report.detail);
            }
        }
        const auto report = quickCheck(m_database);
        if (!report) {
            return readFailure();
        }
        if (report->outcome == ObjectStore::IntegrityReport::Outcome::damaged) {
            return damaged(report->detail);
        }
        return std::nullopt;
    }

    /// True when the file already has every table, column and index this
    /// build needs and is marked with the current version, so opening it
    /// needs no write at all.
    tl::expected<bool, ObjectStoreError> isCurrent(const FileFacts& facts)
    {
        if (facts.applicationId != applicationId || facts.userVersion != formatVersion) {
            return false;
        }
        if (!m_configuration.inMemoryOnly) {
            SqliteStatement journal(m_database, "PRAGMA journal_mode");
            if (!journal.isValid() || journal.step() != SQLITE_ROW) {
                return tl::unexpected(readFailure());
            }
            if (QString::fromUtf8(journal.column(0).bytes).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
                return false;
            }
        }
        for (const EntityDescription* entity : m_configuration.entities) {
            auto columns = columnsInOrder(entity->name);
            if (!columns) {
                return tl::unexpected(columns.error());
            }
            if (columns->isEmpty()) {
                return false;
            }
            for (const FieldDescription& field : entity->fields) {
                if (!columns->contains(field.name)) {
                    return false;
                }
            }
            for (const auto& index : entity->indexes) {
                SqliteStatement found(m_database, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
                if (!found.isValid() || !found.bind(1, StoredValue::ofText(indexName(*entity, index).toUtf8()))) {
                    return tl::unexpected(readFailure());
                }
                const int rc = found.step();
                if (rc == SQLITE_DONE) {
                    return false;
                }
                if (rc != SQLITE_ROW) {
                    return tl::unexpected(readFailure());
                }
            }
        }
        return true;
    }

    /// Marks the file as ours and brings its tables, columns and indexes up
    /// to date, all in one transaction.
    std::optional<ObjectStoreError> prepareSchema()
    {
        if (auto problem = prepareSchemaInFile()) {
            ObjectStoreError failure = preparationFailure(*problem);
            if (!m_configuration.inMemoryOnly && mayBeDiskFailure(m_lastErrorCode)) {
                failure.message = withDiskAdvice(failure.message, folder(), m_lastSystemError);
            }
            return failure;
        }
        return std::nullopt;
    }

    /// The same, with SQLite's own words for what failed.
    std::optional<QString> prepareSchemaInFile()
    {
        // What failed is noted before anything else runs over SQLite's codes.
        auto failed = [this](QString problem) {
            noteFailure();
            return std::optional<QString>(std::move(problem));
        };
        if (!m_configuration.inMemoryOnly) {
            SqliteStatement journal(m_database, "PRAGMA journal_mode=WAL");
            if (!journal.isValid() || journal.step() != SQLITE_ROW) {
                return failed(sqliteMessage(m_database));
            }
        }
        if (!sqliteExecute(m_database, "BEGIN IMMEDIATE")) {
            return failed(sqliteMessage(m_database));
        }
        const QByteArray stamp = QByteArray("PRAGMA application_id = ") + QByteArray::number(applicationId)
                                 + "; PRAGMA user_version = " + QByteArray::number(formatVersion);
        std::optional<QString> problem;
        if (!sqliteExecute(m_database, stamp.constData())) {
            problem = failed(sqliteMessage(m_database));
        } else {
            problem = createTables();
            if (problem) {
                noteFailure();
            }
        }
        if (!problem && !sqliteExecute(m_database, "COMMIT")) {
            problem = failed(sqliteMessage(m_database));
        }
        if (problem) {
            if (!sqliteExecute(m_database, "ROLLBACK") && sqlite3_get_autocommit(m_database) == 0) {
                *problem += QStringLiteral(" (and undoing the change failed: %1)").arg(sqliteMessage(m_database));
            }
            return problem;
        }
        return std::nullopt;
    }

    /// Whether the last failed step failed for want of room: no free block
    /// or inode on the disk, or the user's quota used up.
    bool lastFailureWasWantOfRoom() const
    {
        return (m_lastErrorCode & 0xff) == SQLITE_FULL || m_lastSystemError == ENOSPC || m_lastSystemError == EDQUOT;
    }

    /// Lays the tables out in this connection's temporary schema, kept in
    /// memory, where they stand in for the file's while the file has no room
    /// for them: unqualified names find them first, so every query reads
    /// them, and finds nothing.
    std::optional<ObjectStoreError> layOutInMemory()
    {
        if (!sqliteExecute(m_database, "PRAGMA temp_store = MEMORY")) {
            return preparationFailure(sqliteMessage(m_database));
        }
        for (const EntityDescription* entity : m_configuration.entities) {
            const QByteArray create = "CREATE TEMP TABLE IF NOT EXISTS " + tableDefinition(*entity);
            if (!sqliteExecute(m_database, create.constData())) {
                return preparationFailure(sqliteMessage(m_database));
            }
        }
        return std::nullopt;
    }

    /// Drops the stand-in tables of `layOutInMemory`; queries then read the
    /// file's own.
    void dropInMemoryTables()
    {
        for (const EntityDescription* entity : m_configuration.entities) {
            const QByteArray drop = "DROP TABLE IF EXISTS temp." + quotedIdentifier(entity->name);
            sqliteExecute(m_database, drop.constData());
        }
    }

    /// Moves the long texts of tables an earlier version laid out with them
    /// first (see needsLongTextsMovedLast), each table in a transaction of
    /// its own. Only reading speed depends on it: a table that cannot be
    /// rewritten now (a full disk, a lock) stays as it is and is tried again
    /// at the next open.
    void moveLongTextsLast()
    {
        for (const EntityDescription* entity : m_configuration.entities) {
            auto columns = columnsInOrder(entity->name);
            if (!columns || !needsLongTextsMovedLast(*entity, *columns)) {
                continue;
            }
            if (!sqliteExecute(m_database, "BEGIN IMMEDIATE")) {
                continue;
            }
            std::optional<QString> problem = rewriteWithLongTextsLast(*entity);
            if (!problem && !sqliteExecute(m_database, "COMMIT")) {
                problem = sqliteMessage(m_database);
            }
            if (problem) {
                std::fprintf(stderr, "Lirva: the data store %s keeps its older layout of %s for now: %s\n",
                             qPrintable(location()), qPrintable(entity->name), qPrintable(*problem));
                sqliteExecute(m_database, "ROLLBACK");
            }
        }
    }

private:
    QString location() const
    {
        return m_configuration.inMemoryOnly ? QStringLiteral("in memory") : m_configuration.path;
    }

    QString folder() const { return QFileInfo(m_configuration.path).absolutePath(); }

    std::optional<qint64> integer(const char* sql)
    {
        SqliteStatement statement(m_database, sql);
        if (!statement.isValid()) {
            m_lastErrorCode = sqlite3_extended_errcode(m_database);
            return std::nullopt;
        }
        if (statement.step() != SQLITE_ROW) {
            m_lastErrorCode = sqlite3_extended_errcode(m_database);
            return std::nullopt;
        }
        return statement.column(0).integer;
    }

    ObjectStoreError damaged(const QString& reason) const
    {
        return error(ObjectStoreError::Kind::damaged,
                     QStringLiteral("The data store %1 is damaged (%2). It was left as it is.").arg(location(), reason));
    }

    /// A read that failed: damage when SQLite says so, else a plain failure.
    ObjectStoreError readFailure()
    {
        m_lastErrorCode = sqlite3_extended_errcode(m_database);
        const int primary = m_lastErrorCode & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            return damaged(sqliteMessage(m_database));
        }
        QString sentence =
            QStringLiteral("The data store %1 could not be read: %2").arg(location(), sqliteMessage(m_database));
        if (!m_configuration.inMemoryOnly && mayBeDiskFailure(m_lastErrorCode)) {
            sentence = withDiskAdvice(sentence, folder(), sqlite3_system_errno(m_database));
        }
        return error(ObjectStoreError::Kind::open, sentence);
    }

    ObjectStoreError preparationFailure(const QString& detail) const
    {
        return error(ObjectStoreError::Kind::schema,
                     QStringLiteral("The data store %1 could not be prepared: %2").arg(location(), detail));
    }

    /// The table's columns as they stand in its rows.
    tl::expected<QStringList, ObjectStoreError> columnsInOrder(const QString& table)
    {
        QStringList columns;
        SqliteStatement statement(m_database, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
        if (!statement.isValid() || !statement.bind(1, StoredValue::ofText(table.toUtf8()))) {
            return tl::unexpected(readFailure());
        }
        int rc = SQLITE_ROW;
        while ((rc = statement.step()) == SQLITE_ROW) {
            columns.push_back(QString::fromUtf8(statement.column(0).bytes));
        }
        if (rc != SQLITE_DONE) {
            return tl::unexpected(readFailure());
        }
        return columns;
    }

    /// A long text stored before other columns makes every read of those walk
    /// the text's whole chain of overflow pages, one page read per 4 KiB of
    /// text: a list of short fields then reads all of a 64 MiB text. Tables
    /// made here keep such texts last; an older table laid out otherwise is
    /// rewritten once.
    static bool isLongText(const EntityDescription& entity, const QString& column)
    {
        const auto index = entity.fieldIndex(column);
        return index && static_cast<bool>(entity.fields[*index].deferredText);
    }

    static bool needsLongTextsMovedLast(const EntityDescription& entity, const QStringList& columns)
    {
        const bool keyed = std::any_of(columns.begin(), columns.end(),
                                       [](const QString& column) { return column == QLatin1String("_pk"); });
        bool textSeen = false;
        for (const QString& column : columns) {
            if (isLongText(entity, column)) {
                textSeen = true;
            } else if (textSeen) {
                // A table without our key was not laid out here: left alone.
                return keyed;
            }
        }
        return false;
    }

    /// Rewrites the table with its long texts after every other column,
    /// keeping every row, its key, its indexes and the next key to be given.
    /// Runs inside a transaction, so a failure leaves the table as it was.
    std::optional<QString> rewriteWithLongTextsLast(const EntityDescription& entity)
    {
        auto columns = columnsInOrder(entity.name);
        if (!columns) {
            return columns.error().description();
        }
        if (!needsLongTextsMovedLast(entity, *columns)) {
            return std::nullopt;
        }
        std::stable_partition(columns->begin(), columns->end(),
                              [&entity](const QString& column) { return !isLongText(entity, column); });
        const QByteArray table = quotedIdentifier(entity.name);
        // Record type names never start with "_": this is no record type's table.
        const QByteArray rewritten = quotedIdentifier(QStringLiteral("_rewrite_") + entity.name);
        QByteArray definitions;
        QByteArray names;
        for (const QString& column : *columns) {
            if (column == QLatin1String("_pk")) {
                continue;
            }
            // Our fields keep the type we give them; a column of no field
            // (from elsewhere) takes none, which keeps its values as stored.
            const auto index = entity.fieldIndex(column);
            definitions += ", " + quotedIdentifier(column)
                           + (index ? QByteArray(" ") + columnType(entity.fields[*index].type) : QByteArray());
            names += ", " + quotedIdentifier(column);
        }
        std::optional<qint64> nextKeyAfter;
        {
            SqliteStatement sequence(m_database, "SELECT seq FROM sqlite_sequence WHERE name = ?");
            if (sequence.isValid() && sequence.bind(1, StoredValue::ofText(entity.name.toUtf8()))
                && sequence.step() == SQLITE_ROW) {
                nextKeyAfter = sequence.column(0).integer;
            }
        }
        const QByteArray steps[] = {
            "DROP TABLE IF EXISTS " + rewritten,
            "CREATE TABLE " + rewritten + " (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT" + definitions + ")",
            "INSERT INTO " + rewritten + " (\"_pk\"" + names + ") SELECT \"_pk\"" + names + " FROM " + table,
            "DROP TABLE " + table,
            "ALTER TABLE " + rewritten + " RENAME TO " + table,
        };
        for (const QByteArray& step : steps) {
            if (!sqliteExecute(m_database, step.constData())) {
                return sqliteMessage(m_database);
            }
        }
        if (auto problem = createIndexes(entity)) {
            return problem;
        }
        if (nextKeyAfter) {
            // Keys of deleted records are never given again.
            SqliteStatement raise(m_database, "UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1");
            SqliteStatement add(m_database, "INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)");
            for (SqliteStatement* statement : {&raise, &add}) {
                if (statement == &add && sqlite3_changes(m_database) > 0) {
                    break;
                }
                if (!statement->isValid() || !statement->bind(1, StoredValue::ofText(entity.name.toUtf8()))
                    || !statement->bind(2, StoredValue::ofInteger(*nextKeyAfter)) || statement->step() != SQLITE_DONE) {
                    return sqliteMessage(m_database);
                }
            }
        }
        return std::nullopt;
    }

    std::optional<QString> createTables()
    {
        for (const EntityDescription* entity : m_configuration.entities) {
            const QByteArray table = quotedIdentifier(entity->name);
            const QByteArray create = "CREATE TABLE IF NOT EXISTS " + tableDefinition(*entity);
            if (!sqliteExecute(m_database, create.constData())) {
                return sqliteMessage(m_database);
            }
            // Fields added since the table was made become new columns.
            auto existing = columnsInOrder(entity->name);
            if (!existing) {
                return existing.error().description();
            }
            for (const FieldDescription& field : entity->fields) {
                if (existing->contains(field.name)) {
                    continue;
                }
                const QByteArray alter = "ALTER TABLE " + table + " ADD COLUMN " + quotedIdentifier(field.name) + " "
                                         + columnType(field.type);
                if (!sqliteExecute(m_database, alter.constData())) {
                    return sqliteMessage(m_database);
                }
            }
            if (auto problem = createIndexes(*entity)) {
                return problem;
            }
        }
        return std::nullopt;
    }

    std::optional<QString> createIndexes(const EntityDescription& entity)
    {
        for (const auto& index : entity.indexes) {
            QByteArray sql = "CREATE INDEX IF NOT EXISTS " + quotedIdentifier(indexName(entity, index)) + " ON "
                             + quotedIdentifier(entity.name) + " (";
            for (std::size_t i = 0; i < index.size(); ++i) {
                sql += (i == 0 ? "" : ", ") + quotedIdentifier(index[i].name) + (index[i].descending ? " DESC" : "");
            }
            sql += ")";
            if (!sqliteExecute(m_database, sql.constData())) {
                return sqliteMessage(m_database);
            }
        }
        return std::nullopt;
    }

    void noteFailure()
    {
        m_lastErrorCode = sqlite3_extended_errcode(m_database);
        m_lastSystemError = sqlite3_system_errno(m_database);
    }

    sqlite3* m_database;
    const ObjectStore::Configuration& m_configuration;
    int m_lastErrorCode = SQLITE_OK;
    int m_lastSystemError = 0;
};

void closeDatabase(sqlite3* database)
{
    if (database == nullptr) {
        return;
    }
    const int rc = sqlite3_close(database);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "Lirva: the data store did not close cleanly: %s\n", sqlite3_errstr(rc));
    }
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
            // A folder or file that the disk has no room for yet: the store
            // stands in memory until a save finds room (see prepareWhenRoom).
            int code = 0;
            auto problem = paths::makePrivateFoldersWhereLinksLead(file.absolutePath(), &code);
            if (!problem) {
                problem = createPrivateFile(file.absoluteFilePath(), &code);
            }
            if (problem) {
                if (!isWantOfRoom(code)) {
                    if (code == EROFS) {
                        problem = withDiskAdvice(*problem, file.absolutePath(), code);
                    }
                    return tl::unexpected(error(ObjectStoreError::Kind::open, *problem));
                }
                return standInMemory(std::move(configuration), *problem);
            }
            flags |= SQLITE_OPEN_READWRITE;
        }
        location = QFile::encodeName(file.absoluteFilePath());
    }

    // On a full disk the write-ahead log's shared index cannot be made and
    // even reading fails; holding the file exclusively keeps that index in
    // memory, so a current store still opens and only its writes fail.
    const bool mayRetryExclusively = !configuration.inMemoryOnly && !configuration.readOnly;
    for (bool exclusive : {false, true}) {
        sqlite3* database = nullptr;
        const int rc = sqlite3_open_v2(location.constData(), &database, flags, nullptr);
        auto fail = [&](const ObjectStoreError& failure) {
            closeDatabase(database);
            return tl::unexpected(failure);
        };
        if (rc != SQLITE_OK) {
            QString sentence = QStringLiteral("The data store %1 could not be opened: %2")
                                   .arg(configuration.path,
                                        database ? sqliteMessage(database) : QString::fromUtf8(sqlite3_errstr(rc)));
            if (!configuration.inMemoryOnly && database && mayBeDiskFailure(sqlite3_extended_errcode(database))) {
                sentence = withDiskAdvice(sentence, QFileInfo(configuration.path).absolutePath(),
                                          sqlite3_system_errno(database));
            }
            return fail(error(ObjectStoreError::Kind::open, sentence));
        }
        sqlite3_busy_timeout(database, 5000);
        sqlite3_extended_result_codes(database, 1);
        // A file opened only to be read may come from elsewhere: what its
        // schema declares (views, triggers, defaults) may call only harmless
        // functions, and no statement may alter the file's structure.
        if (configuration.readOnly) {
            sqlite3_db_config(database, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(database, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        }
        // Before anything reads the file, or it is too late for the log's index.
        if (exclusive) {
            sqliteExecute(database, "PRAGMA locking_mode=EXCLUSIVE");
        }

        StoreOpening opening(database, configuration);
        auto facts = opening.readFacts();
        if (!facts) {
            if (!exclusive && mayRetryExclusively && mayBeSharedMemoryFailure(opening.lastErrorCode())) {
                closeDatabase(database);
                continue;
            }
            return fail(facts.error());
        }
        if (auto refused = opening.checkOwnership(*facts)) {
            return fail(*refused);
        }
        if (!configuration.inMemoryOnly && facts->schemaObjects > 0) {
            if (auto damage = opening.checkIntegrity()) {
                return fail(*damage);
            }
        }
        bool waitsForRoom = false;
        if (!configuration.readOnly) {
            auto current = opening.isCurrent(*facts);
            if (!current) {
                return fail(current.error());
            }
            if (!*current) {
                if (auto problem = opening.prepareSchema()) {
                    // A new store on a disk without room for its tables still
                    // opens: they stand in memory, empty, and each save first
                    // tries to lay them out in the file, failing as a full
                    // disk makes any save fail until there is room. A store
                    // with records in it is never stood in for.
                    const bool newStore = !configuration.inMemoryOnly && facts->schemaObjects == 0;
                    if (!newStore || !opening.lastFailureWasWantOfRoom()) {
                        return fail(*problem);
                    }
                    if (auto standIn = opening.layOutInMemory()) {
                        return fail(*standIn);
                    }
                    waitsForRoom = true;
                }
            }
            if (!waitsForRoom) {
                opening.moveLongTextsLast();
            }
            if (!configuration.inMemoryOnly) {
                restrictToOwner(QFile::decodeName(location));
            }
        }
        std::unique_ptr<ObjectStore> store(new ObjectStore(std::move(configuration), database));
        if (waitsForRoom) {
            store->m_waitsForRoom = true;
            store->m_context->m_prepareBeforeSave = [object = store.get()] { return object->prepareWhenRoom(); };
        }
        return store;
    }
    return tl::unexpected(error(ObjectStoreError::Kind::open,
                                QStringLiteral("The data store %1 could not be opened.").arg(configuration.path)));
}

ObjectStore::IntegrityReport ObjectStore::checkIntegrity(const QString& path)
{
    IntegrityReport unknown;
    if (!QFileInfo(path).isFile()) {
        return unknown;
    }
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        closeDatabase(database);
        return unknown;
    }
    sqlite3_busy_timeout(database, 5000);
    sqlite3_extended_result_codes(database, 1);
    // A damaged file may already fail here; the open tells that apart itself.
    const auto report = quickCheck(database);
    closeDatabase(database);
    return report.value_or(unknown);
}

tl::expected<std::unique_ptr<ObjectStore>, ObjectStoreError> ObjectStore::standInMemory(Configuration configuration,
                                                                                       const QString& problem)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(":memory:", &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        closeDatabase(database);
        return tl::unexpected(error(ObjectStoreError::Kind::open, problem));
    }
    sqlite3_extended_result_codes(database, 1);
    StoreOpening opening(database, configuration);
    if (auto standIn = opening.layOutInMemory()) {
        closeDatabase(database);
        return tl::unexpected(error(ObjectStoreError::Kind::open, problem));
    }
    std::unique_ptr<ObjectStore> store(new ObjectStore(std::move(configuration), database));
    store->m_waitsForRoom = true;
    store->m_onFile = false;
    store->m_context->m_prepareBeforeSave = [object = store.get()] { return object->prepareWhenRoom(); };
    return store;
}

std::optional<ObjectStoreError> ObjectStore::prepareWhenRoom()
{
    if (!m_waitsForRoom) {
        return std::nullopt;
    }
    const QFileInfo location(m_configuration.path);
    // Only what the disk's want of room causes is said to be that.
    const auto refusal = [](const QString& problem, bool wantOfRoom) {
        ObjectStoreError failure = error(ObjectStoreError::Kind::save, problem);
        failure.wantOfRoom = wantOfRoom;
        return failure;
    };
    if (!m_onFile) {
        // The folder and the file first, then the store opened as at launch,
        // its connection taken over.
        int code = 0;
        auto problem = paths::makePrivateFoldersWhereLinksLead(location.absolutePath(), &code);
        if (!problem) {
            problem = createPrivateFile(location.absoluteFilePath(), &code);
        }
        if (problem) {
            return refusal(*problem, isWantOfRoom(code));
        }
        auto opened = open(m_configuration);
        if (!opened) {
            return refusal(opened.error().description(), lacksRoom(location.absolutePath(), 0));
        }
        ObjectStore& file = **opened;
        sqlite3* standIn = m_database;
        m_database = std::exchange(file.m_database, nullptr);
        m_context->useDatabase(m_database);
        closeDatabase(standIn);
        m_onFile = true;
        m_waitsForRoom = file.m_waitsForRoom;
        if (!m_waitsForRoom) {
            return std::nullopt;
        }
    }
    // The stand-ins go first, or the file's indexes would be made on them.
    StoreOpening opening(m_database, m_configuration);
    opening.dropInMemoryTables();
    if (auto problem = opening.prepareSchemaInFile()) {
        const bool wantOfRoom = opening.lastFailureWasWantOfRoom();
        if (auto standIn = opening.layOutInMemory()) {
            *problem += QStringLiteral(" (%1)").arg(standIn->description());
        }
        return refusal(*problem, wantOfRoom);
    }
    m_waitsForRoom = false;
    restrictToOwner(m_configuration.path);
    return std::nullopt;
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
    closeDatabase(m_database);
}

}  // namespace lirva
