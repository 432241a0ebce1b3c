#pragma once

#include "ObjectStore/StoredValue.hpp"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace lirva {

/// A prepared statement that finalises itself. Values are always bound,
/// never spliced into the SQL text.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* database, const QByteArray& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_statement != nullptr; }
    bool bind(int index, const StoredValue& value);
    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    bool reset();
    StoredValue column(int index) const;
    sqlite3_stmt* handle() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

/// The database's latest error message, as text.
QString sqliteMessage(sqlite3* database);

/// Whether the database's latest error came from want of room: SQLite found
/// the disk full, or a file operation failed with ENOSPC or EDQUOT.
bool sqliteFailedForWantOfRoom(sqlite3* database);

/// Runs SQL that takes no parameters and returns no rows.
bool sqliteExecute(sqlite3* database, const char* sql);

/// Quotes an identifier for SQL ("name" with inner quotes doubled).
QByteArray quotedIdentifier(const QString& name);

}  // namespace lirva
