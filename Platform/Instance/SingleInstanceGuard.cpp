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

/// The name of the lock files in the runtime and settings folders.
QString lockFileName()
{
    return QString::fromLatin1(paths::bundleIdentifier) + QStringLiteral(".lock");
}

/// Whether a file or folder could not be made for want of room: no free
/// block or inode on its disk, or the user's quota used up.
bool isWantOfRoom(int code)
{
    return code == ENOSPC || code == EDQUOT;
}

/// Puts the holder's process id into the lock file, for people reading it.
/// The new text goes over the old one in place, which needs no room where
/// the old one was as long, and the file is then cut to its length. When
/// the id cannot be written the file is emptied rather than left naming
/// another process; cutting a file never needs room.
void writeHolder(int descriptor)
{
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    const ssize_t written = ::pwrite(descriptor, pid.constData(), static_cast<size_t>(pid.size()), 0);
    const off_t length = written == static_cast<ssize_t>(pid.size()) ? static_cast<off_t>(pid.size()) : 0;
    if (::ftruncate(descriptor, length) != 0) {
        // Cutting needs no room; should it fail all the same, the text is
        // only for reading and the lock is held.
    }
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
            m_unheldLocks.clear();
            return;
        }
    }
    if (m_held.empty() && !m_unheldLocks.isEmpty()) {
        // Nothing would keep a second instance out.
        m_failureReason = m_unheldLocks.first();
        m_unheldLocks.clear();
        return;
    }
    m_outcome = Outcome::primary;
}

bool SingleInstanceGuard::take(const LockFile& lockFile)
{
    const QString& lockFilePath = lockFile.path;
    // A lock file that cannot be made for want of room is left out; whether
    // the others are enough is decided once all were tried.
    const auto notMade = [this](int code, const QString& reason) {
        if (isWantOfRoom(code)) {
            m_unheldLocks.push_back(reason);
            return true;
        }
        m_failureReason = reason;
        return false;
    };
    if (lockFile.makeFolders) {
        int code = 0;
        if (auto problem = paths::makePrivateFolders(QFileInfo(lockFilePath).absolutePath(), &code)) {
            return notMade(code,
                           QStringLiteral("The instance lock %1 could not be opened. %2").arg(lockFilePath, *problem));
        }
    }
    const QByteArray path = QFile::encodeName(lockFilePath);
    FileDescriptor descriptor(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!descriptor.isOpen()) {
        const int code = errno;
        return notMade(code,
                       QStringLiteral("The instance lock %1 could not be opened: %2").arg(lockFilePath, systemError(code)));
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
    // The lock is what counts: whether the id fits on the disk does not.
    writeHolder(descriptor.get());
    m_held.push_back(std::move(descriptor));
    return true;
}

std::vector<SingleInstanceGuard::LockFile> SingleInstanceGuard::defaultLockFiles()
{
    // Always in this order, so that two launches racing for them cannot each
    // hold one the other needs and both leave. Each folder is taken where it
    // really is: a link followed, also one to a folder not made yet.
    std::vector<LockFile> lockFiles;
    if (const auto runtime = paths::runtimeDirectory()) {
        lockFiles.push_back({QDir(paths::resolvedPath(*runtime)).filePath(lockFileName()), false});
    }
    lockFiles.push_back({QDir(paths::resolvedPath(paths::configHome())).filePath(lockFileName()), true});
    // Beside the data folder and named after it, where the store really is
    // (usually "com.morvinctal.lirva.lock" in the data home).
    lockFiles.push_back({paths::resolvedPath(paths::applicationSupportDirectory()) + QStringLiteral(".lock"), true});
    return lockFiles;
}

}  // namespace lirva
