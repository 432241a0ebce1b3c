#include "Instance/SingleInstanceGuard.hpp"

#include "Paths/AppPaths.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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

/// Whether a lock file that could not be made may be left out until it
/// can: for want of room, or on a read-only disk, where nothing that it
/// guards is written either.
bool mayWaitFor(int code)
{
    return paths::isWantOfRoom(code) || code == EROFS;
}

/// Why the session's runtime folder cannot hold a lock, as the end of a
/// sentence that starts with the folder; none when it can.
std::optional<QString> unusableRuntimeFolder(const QString& folder)
{
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0) {
        const int code = errno;
        if (code == ENOENT) {
            return QStringLiteral("does not exist");
        }
        return QStringLiteral("cannot be reached (%1)").arg(systemError(code));
    }
    if (!S_ISDIR(status.st_mode)) {
        return QStringLiteral("is not a folder");
    }
    if (status.st_uid != ::geteuid()) {
        return QStringLiteral("belongs to another user");
    }
    return std::nullopt;
}

/// Whether `descriptor` is open on a file or folder that one of `held` is
/// open on too.
bool isAmong(int descriptor, const std::vector<FileDescriptor>& held)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return false;
    }
    return std::any_of(held.begin(), held.end(), [&](const FileDescriptor& other) {
        struct stat otherStatus {};
        return ::fstat(other.get(), &otherStatus) == 0 && otherStatus.st_dev == status.st_dev
            && otherStatus.st_ino == status.st_ino;
    });
}

enum class Locking {
    now,         ///< locked, and moved into the taken ones
    already,     ///< this guard holds it through another path
    byAnother,   ///< another process holds it
    impossible,  ///< the file system refused the lock; see the error code
};

/// Locks `descriptor` unless `held` or `taken` hold its file or folder
/// already (two of the paths lead to one), since a second lock on it would
/// be refused by the first.
Locking lockOnce(FileDescriptor& descriptor, const std::vector<FileDescriptor>& held,
                 std::vector<FileDescriptor>& taken, int* errorCode)
{
    if (isAmong(descriptor.get(), held) || isAmong(descriptor.get(), taken)) {
        return Locking::already;
    }
    if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        *errorCode = errno;
        return *errorCode == EWOULDBLOCK ? Locking::byAnother : Locking::impossible;
    }
    taken.push_back(std::move(descriptor));
    return Locking::now;
}

/// Whether `inner` is `outer` or inside it; both full paths without links.
bool isWithin(const QString& inner, const QString& outer)
{
    return inner == outer || outer == u'/' || inner.startsWith(outer + u'/');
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
    std::vector<FileDescriptor> taken;
    for (const LockFile& lockFile : lockFiles) {
        const Taking taking = take(lockFile, taken);
        switch (taking.result) {
        case Taking::Result::held:
            break;
        case Taking::Result::leftOut:
            m_unheldLocks.push_back(taking.reason);
            m_leftOut.push_back(lockFile);
            break;
        case Taking::Result::skipped:
            m_unheldLocks.push_back(taking.reason);
            break;
        case Taking::Result::anotherInstance:
            // Whatever was taken goes with the attempt.
            m_outcome = Outcome::anotherInstance;
            m_unheldLocks.clear();
            m_leftOut.clear();
            return;
        case Taking::Result::failed:
            m_failureReason = taking.reason;
            m_unheldLocks.clear();
            m_leftOut.clear();
            return;
        }
    }
    if (taken.empty()) {
        // Nothing would keep a second instance out.
        m_failureReason = m_unheldLocks.isEmpty() ? QStringLiteral("No instance lock was given.") : m_unheldLocks.first();
        m_unheldLocks.clear();
        m_leftOut.clear();
        return;
    }
    m_held = std::move(taken);
    m_outcome = Outcome::primary;
}

SingleInstanceGuard::Taking SingleInstanceGuard::take(const LockFile& lockFile, std::vector<FileDescriptor>& taken)
{
    using Result = Taking::Result;
    const QString& lockFilePath = lockFile.path;
    const QString folder = QFileInfo(lockFilePath).absolutePath();
    if (lockFile.runtimeFolder) {
        if (const auto unusable = unusableRuntimeFolder(folder)) {
            return {Result::skipped,
                    QStringLiteral("The runtime folder %1 (XDG_RUNTIME_DIR) %2; Lirva goes on without it, as when "
                                   "none is set.")
                        .arg(folder, *unusable),
                    {},
                    0};
        }
    }
    if (lockFile.makeFolders) {
        int code = 0;
        if (auto problem = paths::makePrivateFolders(folder, &code)) {
            QString reason = QStringLiteral("The instance lock %1 could not be opened. %2").arg(lockFilePath, *problem);
            if (!lockFile.linkedFrom.isEmpty()) {
                reason += (reason.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". "))
                          + QStringLiteral("It lies where %1 leads, through a link.").arg(lockFile.linkedFrom);
            }
            return {paths::isWantOfRoom(code) ? Result::leftOut : Result::failed, reason, *problem, code};
        }
    }

    // The folder first: locking it needs no room and no right to write, so
    // it holds where the file cannot be made. A file system without locks
    // on folders leaves it to the file.
    int code = 0;
    const QByteArray folderPath = QFile::encodeName(folder);
    FileDescriptor directory(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Locking folderLocking = Locking::impossible;
    if (directory.isOpen()) {
        folderLocking = lockOnce(directory, m_held, taken, &code);
        if (folderLocking == Locking::byAnother) {
            return {Result::anotherInstance, {}, {}};
        }
    }
    const bool folderHeld = folderLocking == Locking::now || folderLocking == Locking::already;

    // Then the file, which earlier versions look for.
    const QByteArray path = QFile::encodeName(lockFilePath);
    FileDescriptor file(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.isOpen()) {
        code = errno;
        if (folderHeld) {
            return {};
        }
        const QString problem = QStringLiteral("could not be opened: %1").arg(systemError(code));
        return {mayWaitFor(code) ? Result::leftOut : Result::failed,
                QStringLiteral("The instance lock %1 %2").arg(lockFilePath, problem),
                QStringLiteral("The file %1 %2").arg(lockFilePath, problem), code};
    }
    const int descriptor = file.get();
    switch (lockOnce(file, m_held, taken, &code)) {
    case Locking::now:
        // The lock is what counts: whether the id fits on the disk does not.
        writeHolder(descriptor);
        return {};
    case Locking::already:
        return {};
    case Locking::byAnother:
        return {Result::anotherInstance, {}, {}};
    case Locking::impossible:
        break;
    }
    if (folderHeld) {
        return {};
    }
    return {Result::failed,
            QStringLiteral("The instance lock %1 could not be taken: %2").arg(lockFilePath, systemError(code)),
            {}, code};
}

std::optional<QString> SingleInstanceGuard::takeLeftOutLocks(const QString& folder)
{
    if (m_outcome != Outcome::primary) {
        return m_failureReason.isEmpty() ? QStringLiteral("Another Lirva is running.") : m_failureReason;
    }
    const QString target = paths::resolvedPath(QDir::cleanPath(folder));
    std::vector<FileDescriptor> taken;
    std::vector<LockFile> stillLeftOut;
    std::optional<QString> problem;
    for (const LockFile& lockFile : m_leftOut) {
        const Taking taking = take(lockFile, taken);
        switch (taking.result) {
        case Taking::Result::held:
            break;
        case Taking::Result::anotherInstance:
            // What this call took is let go again with `taken`.
            return QStringLiteral("Another Lirva, started while this one could not take the instance lock %1, holds "
                                  "it now. Quit the other Lirva, and this one saves with the next change.")
                .arg(lockFile.path);
        case Taking::Result::leftOut:
        case Taking::Result::skipped:
        case Taking::Result::failed:
            stillLeftOut.push_back(lockFile);
            // Nothing is written on a read-only disk either: whoever tries
            // is refused by the disk.
            if (!problem && taking.errorCode != EROFS
                && isWithin(target, paths::resolvedPath(QFileInfo(lockFile.path).absolutePath()))) {
                problem = taking.cause.isEmpty() ? taking.reason : taking.cause;
            }
            break;
        }
    }
    for (FileDescriptor& descriptor : taken) {
        m_held.push_back(std::move(descriptor));
    }
    m_leftOut = std::move(stillLeftOut);
    return problem;
}

std::vector<SingleInstanceGuard::LockFile> SingleInstanceGuard::defaultLockFiles()
{
    // Always in this order, so that two launches racing for them cannot each
    // hold one the other needs and both leave. Each folder is taken where it
    // really is: a link followed, also one to a folder not made yet.
    std::vector<LockFile> lockFiles;
    if (const auto runtime = paths::runtimeDirectory()) {
        lockFiles.push_back({QDir(paths::resolvedPath(*runtime)).filePath(lockFileName()), false, true});
    }
    const auto linkedFrom = [](const QString& named, const QString& resolved) {
        return resolved == QDir::cleanPath(named) ? QString() : named;
    };
    const QString configHome = paths::configHome();
    const QString resolvedConfigHome = paths::resolvedPath(configHome);
    lockFiles.push_back(
        {QDir(resolvedConfigHome).filePath(lockFileName()), true, false, linkedFrom(configHome, resolvedConfigHome)});
    // Beside the data folder and named after it, where the store really is
    // (usually "com.morvinctal.lirva.lock" in the data home).
    const QString data = paths::applicationSupportDirectory();
    const QString resolvedData = paths::resolvedPath(data);
    lockFiles.push_back({resolvedData + QStringLiteral(".lock"), true, false, linkedFrom(data, resolvedData)});
    return lockFiles;
}

}  // namespace lirva
