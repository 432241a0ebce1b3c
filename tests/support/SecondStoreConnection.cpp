/*
 * Opens a separate SQLite handle on a store's file and runs statements on it, keeping the text of
 * the latest failure, from the open or from a statement, in m_error; the table renames and
 * runSql() go through execute().
 */
#include "SecondStoreConnection.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace lirva::test {

SecondStoreConnection::SecondStoreConnection(const QString& file)
{
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_database));
    }
    // Waits up to 5000 ms for a lock the store itself holds, where SQLite would otherwise report
    // busy at once.
    sqlite3_busy_timeout(m_database, 5000);
}

SecondStoreConnection::~SecondStoreConnection()
{
    // SQLite usually hands back a handle even when opening fails, so it is closed either way.
    sqlite3_close(m_database);
}

bool SecondStoreConnection::execute(const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_database, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        m_error = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(m_database));
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool SecondStoreConnection::hideTable(const QString& name)
{
    return execute(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%1_hidden\"").arg(name));
}

bool SecondStoreConnection::restoreTable(const QString& name)
{
    return execute(QStringLiteral("ALTER TABLE \"%1_hidden\" RENAME TO \"%1\"").arg(name));
}

void runSql(const QString& file, const QString& sql)
{
    SecondStoreConnection connection(file);
    EXPECT_TRUE(connection.execute(sql)) << connection.errorString().toStdString();
}

}  // namespace lirva::test
