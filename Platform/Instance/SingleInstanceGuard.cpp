#include "Instance/SingleInstanceGuard.hpp"

#include "Paths/AppPaths.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirva {
namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

/// The name of every lock file, in each of its folders.
QString lockFileName()
{
    return QString::fromLatin1(paths::bundleIdentifier) + QStringLiteral(".lock");
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& lockFilePath)
    : SingleInstanceGuard(std::vector<LockFile>{{lockFilePath, false}})
{
}

SingleInstanceGuard::SingleInstanceGuard(const std::vector<LockFile>& lockFiles)
{
    for (const LockFile& lockFile : lockFiles) {
        if (!take(lockFile)) {
            // Whatever was taken goes with the attempt.
            m_held.clear();
            return;
        }
    }
    m_outcome = Outcome::primary;
}

bool SingleInstanceGuard::take(const LockFile& lockFile)
{
    const QString& lockFilePath = lockFile.path;
    if (lockFile.makeFolders) {
        if (auto problem = paths::makePrivateFolders(QFileInfo(lockFilePath).absolutePath())) {
            m_failureReason = QStringLiteral("The instance lock %1 could not be opened. %2").arg(lockFilePath, *problem);
            return false;
        }
    }
    const QByteArray path = QFile::encodeName(lockFilePath);
    FileDescriptor descriptor(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!descriptor.isOpen()) {
        const int code = errno;
        m_failureReason = QStringLiteral("The instance lock %1 could not be opened: %2").arg(lockFilePath, systemError(code));
        return false;
    }

    // The same file reached by two paths (two of the folders are one) is
    // locked once: a second lock on it would be refused by the first.
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        const int code = errno;
        m_failureReason = QStringLiteral("The instance lock %1 could not be opened: %2").arg(lockFilePath, systemError(code));
        return false;
    }
    const bool alreadyHeld = std::any_of(m_held.begin(), m_held.end(), [&](const FileDescriptor& held) {
        struct stat heldStatus {};
        return ::fstat(held.get(), &heldStatus) == 0 && heldStatus.st_dev == status.st_dev
            && heldStatus.st_ino == status.st_ino;
    });
    if (alreadyHeld) {
        return true;
    }

    if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK) {
            m_outcome = Outcome::anotherInstance;
        } else {
            m_failureReason =
                QStringLiteral("The instance lock %1 could not be taken: %2").arg(lockFilePath, systemError(code));
        }
        return false;
    }
    // The holder's process id, for people looking at the file; the lock itself
    // is what counts. A failure to write it is an error like any other, so a
    // full folder is reported rather than half-working.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(descriptor.get(), 0) != 0
        || ::pwrite(descriptor.get(), pid.constData(), static_cast<size_t>(pid.size()), 0) != pid.size()) {
        const int code = errno;
        m_failureReason =
            QStringLiteral("The instance lock %1 could not be written: %2").arg(lockFilePath, systemError(code));
        return false;
    }
    m_held.push_back(std::move(descriptor));
    return true;
}

std::vector<SingleInstanceGuard::LockFile> SingleInstanceGuard::defaultLockFiles()
{
    // Always in this order, so that two launches racing for them cannot each
    // hold one the other needs and both leave.
    std::vector<LockFile> lockFiles;
    if (const auto runtime = paths::runtimeDirectory()) {
        lockFiles.push_back({QDir(*runtime).filePath(lockFileName()), false});
    }
    lockFiles.push_back({QDir(paths::configHome()).filePath(lockFileName()), true});
    lockFiles.push_back({QDir(paths::dataHome()).filePath(lockFileName()), true});
    return lockFiles;
}

}  // namespace lirva
