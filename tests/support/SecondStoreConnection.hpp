#pragma once

#include <QString>

struct sqlite3;

namespace lirva::test {

/// A second SQLite connection to a store's file (made when missing), to
/// change the file behind the store's back: rename a table away so that the
/// store's fetches fail, then back.
class SecondStoreConnection {
public:
    explicit SecondStoreConnection(const QString& file);
    ~SecondStoreConnection();
    SecondStoreConnection(const SecondStoreConnection&) = delete;
    SecondStoreConnection& operator=(const SecondStoreConnection&) = delete;

    /// Runs `sql`; false, with SQLite's message in `errorString()`, when it fails.
    bool execute(const QString& sql);
    const QString& errorString() const { return m_error; }

    /// Renames the table of the entity `name` away, or back.
    bool hideTable(const QString& name);
    bool restoreTable(const QString& name);

private:
    sqlite3* m_database = nullptr;
    QString m_error;
};

/// Runs `sql` on `file` (made when missing) over a connection of its own, as
/// another program would; a failure fails the test with SQLite's message.
void runSql(const QString& file, const QString& sql);

}  // namespace lirva::test
