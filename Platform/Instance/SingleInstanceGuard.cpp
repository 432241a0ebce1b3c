#include "Instance/SingleInstanceGuard.hpp"

#include "Paths/AppPaths.hpp"

#include <QDir>

namespace lirva {

SingleInstanceGuard::SingleInstanceGuard(const QString& lockFilePath)
    : m_lock(std::make_unique<QLockFile>(lockFilePath))
{
    // Never stale by age: only a lock whose owner is gone is taken over.
    m_lock->setStaleLockTime(0);
    m_isPrimary = m_lock->tryLock(0);
}

QString SingleInstanceGuard::defaultLockFilePath()
{
    return QDir(paths::runtimeDirectory()).filePath(QString::fromLatin1(paths::bundleIdentifier) + QStringLiteral(".lock"));
}

}  // namespace lirva
