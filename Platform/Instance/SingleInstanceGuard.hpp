#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace lirva {

/// Keeps a second copy of the application from running for the same user.
/// Holds a lock file in the runtime folder for as long as it lives; a lock
/// left by a process that died is taken over.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& lockFilePath);

    /// The lock in the user's runtime folder.
    static QString defaultLockFilePath();

    /// True when this process holds the lock.
    bool isPrimary() const { return m_isPrimary; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_isPrimary = false;
};

}  // namespace lirva
