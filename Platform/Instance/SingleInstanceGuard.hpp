#pragma once

#include "Files/FileDescriptor.hpp"

#include <QString>
#include <QStringList>

#include <vector>

namespace lirva {

/// Keeps a second copy of the application from running for the same user.
///
/// Holds an advisory lock (flock) on each of its lock files for as long as it
/// lives. The kernel lets a lock go when its holder ends, however it ends, so
/// a file left behind by a killed process, an empty one or one with garbage
/// in it is simply taken over. Only a lock held by a live process means
/// another instance. The locks are taken in the order given and the first one
/// held by another process ends the attempt, so a second instance creates
/// nothing past it.
///
/// A full disk does not stop a launch: the holder's process id is written
/// into each file for people reading it, and when it cannot be written the
/// file is left empty and the lock held all the same. A lock file that cannot
/// even be created for want of room (no free block or inode, a quota) is left
/// out, as long as another of the locks is held; `unheldLocks()` says which.
/// Any other failure to take a lock, or no lock held at all, is an error
/// with its reason.
class SingleInstanceGuard {
public:
    enum class Outcome {
        primary,          ///< this process holds every lock
        anotherInstance,  ///< a live process holds one of them
        failed,           ///< a lock could not be taken; see failureReason()
    };

    /// One lock file.
    struct LockFile {
        QString path;
        /// Whether the missing folders of `path` are made (owner only) before
        /// the lock is taken; otherwise a missing folder is a failure.
        bool makeFolders = false;
    };

    /// One lock in an existing folder.
    explicit SingleInstanceGuard(const QString& lockFilePath);
    /// Several locks, all of which must be taken. Two paths that name the
    /// same file are one lock.
    explicit SingleInstanceGuard(const std::vector<LockFile>& lockFiles);
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    /// The application's locks, one beside each thing two launches of the
    /// same user could share, whatever their environments say: in the
    /// session's runtime folder when it names one (which must exist), beside
    /// the settings file and beside the data folder (both made when missing).
    /// Each is placed where its folder really is, every link followed, so
    /// launches that reach one settings folder or one data folder through
    /// different links take the same lock. Two launches that disagree on
    /// `XDG_RUNTIME_DIR` still meet at the settings or the data; two that
    /// share neither folder nor runtime folder share no file either.
    static std::vector<LockFile> defaultLockFiles();

    Outcome outcome() const { return m_outcome; }
    /// True when this process holds every lock.
    bool isPrimary() const { return m_outcome == Outcome::primary; }
    /// Why a lock could not be taken, as a sentence; empty otherwise.
    const QString& failureReason() const { return m_failureReason; }
    /// For a primary instance, why each lock left out for want of room could
    /// not be created, as sentences; the other locks are held.
    const QStringList& unheldLocks() const { return m_unheldLocks; }

private:
    /// Takes one lock; false when the attempt ends here (outcome set).
    bool take(const LockFile& lockFile);

    std::vector<FileDescriptor> m_held;
    Outcome m_outcome = Outcome::failed;
    QString m_failureReason;
    QStringList m_unheldLocks;
};

}  // namespace lirva
