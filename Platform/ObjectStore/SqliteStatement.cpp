/*
 * Wraps one prepared SQLite statement and adds helpers for plain SQL, identifier quoting and
 * reading a connection's last error. A statement is compiled on construction, then runs in rounds:
 * bind its parameters, step it, read the columns of the current row, and reset it before binding
 * again. Failures come back as false or a result code, so the reason has to be asked of the
 * connection before another call on it replaces the error.
 */
#include "ObjectStore/SqliteStatement.hpp"

#include <cerrno>

namespace lirva {

SqliteStatement::SqliteStatement(sqlite3* database, const QByteArray& sql)
{
    // Only the first statement in `sql` is compiled, because the tail pointer is not asked for. A
    // failure leaves the handle null, which is what isValid() tests.
    if (sqlite3_prepare_v2(database, sql.constData(), static_cast<int>(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    // Finalizing a null handle does nothing, so a statement that failed to compile needs no check
    // here.
    sqlite3_finalize(m_statement);
}

// Parameters count from 1, while column() counts from 0. SQLite refuses a binding on a statement
// that has been stepped and not yet reset.
bool SqliteStatement::bind(int index, const StoredValue& value)
{
    int rc = SQLITE_OK;
    switch (value.kind) {
    case StoredValue::Kind::null:
        rc = sqlite3_bind_null(m_statement, index);
        break;
    case StoredValue::Kind::integer:
        rc = sqlite3_bind_int64(m_statement, index, value.integer);
        break;
    case StoredValue::Kind::real:
        rc = sqlite3_bind_double(m_statement, index, value.real);
        break;
    case StoredValue::Kind::text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `value` may be
        // destroyed before the statement is stepped.
        rc = sqlite3_bind_text64(m_statement, index, value.bytes.constData(),
                                 static_cast<sqlite3_uint64>(value.bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case StoredValue::Kind::blob:
        rc = sqlite3_bind_blob64(m_statement, index, value.bytes.constData(),
                                 static_cast<sqlite3_uint64>(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    case StoredValue::Kind::preview:
        // Only the start of a stored text: writing it would cut the text.
        rc = SQLITE_MISUSE;
        break;
    }
    return rc == SQLITE_OK;
}

int SqliteStatement::step()
{
    return sqlite3_step(m_statement);
}

bool SqliteStatement::reset()
{
    // sqlite3_reset keeps the bindings, so without this a parameter left unbound in the next round
    // would reuse its old value.
    sqlite3_clear_bindings(m_statement);
    // sqlite3_reset repeats the error of the last step, so false can mean that the step failed.
    return sqlite3_reset(m_statement) == SQLITE_OK;
}

StoredValue SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return StoredValue::ofInteger(sqlite3_column_int64(m_statement, index));
    case SQLITE_FLOAT:
        return StoredValue::ofReal(sqlite3_column_double(m_statement, index));
    case SQLITE_TEXT: {
        // The text is fetched before its length, since fetching may convert it and change the byte
        // count. The pointer lasts only until the statement moves on, hence the copy.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        return StoredValue::ofText(QByteArray(text, sqlite3_column_bytes(m_statement, index)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, index));
        return StoredValue::ofBlob(QByteArray(data, sqlite3_column_bytes(m_statement, index)));
    }
    default:
        return StoredValue::null();
    }
}

QString sqliteMessage(sqlite3* database)
{
    return QString::fromUtf8(sqlite3_errmsg(database));
}

bool sqliteFailedForWantOfRoom(sqlite3* database)
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff is 10, SQLITE_IOERR.
    const int primary = sqlite3_extended_errcode(database) & 0xff;
    if (primary == SQLITE_FULL) {
        return true;
    }
    // SQLite keeps the system's error of the last failed file operation
    // until another replaces it: it speaks for this error only when this one
    // was a file operation's.
    if (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN) {
        return false;
    }
    const int system = sqlite3_system_errno(database);
    return system == ENOSPC || system == EDQUOT;
}

bool sqliteExecute(sqlite3* database, const char* sql)
{
    return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QByteArray quotedIdentifier(const QString& name)
{
    QByteArray utf8 = name.toUtf8();
    // An inner quote is doubled before the outer ones are added: a"b becomes "a""b".
    utf8.replace("\"", "\"\"");
    return "\"" + utf8 + "\"";
}

}  // namespace lirva
