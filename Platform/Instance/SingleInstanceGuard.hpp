#pragma once

#include "Files/FileDescriptor.hpp"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lirva {

/// Keeps a second copy of the application from running for the same user.
///
/// Each of its locks is an advisory lock (flock) on a folder and on a lock
/// file in it, held for as long as the guard lives. The kernel lets a lock go
/// when its holder ends, however it ends, so a file left behind by a killed
/// process, an empty one or one with garbage in it is simply taken over. Only
/// a lock held by a live process means another instance. The locks are taken
/// in the order given, the folder before its file, and the first one held by
/// another process ends the attempt, so a second instance creates nothing
/// past it.
///
/// The folder's lock needs no room and no right to write: on a full or
/// read-only disk the folder is locked all the same, and a lock file that
/// cannot be made there is left out silently (the file is kept for earlier
/// versions, which look only at it). The holder's process id is written into
/// each file for people reading it; when it cannot be written the file is
/// left empty and the lock held all the same.
///
/// A folder that cannot even be made for want of room (no free block or
/// inode, a quota) is left out, with neither lock, as long as another of the
/// locks is held; `unheldLocks()` says which, and `takeLeftOutLocks()` takes
/// them before anything is written there. So is a lock whose folder cannot
/// be locked (a file system without locks on folders) and whose file cannot
/// be made for want of room or on a read-only disk, and the lock of the
/// session's runtime folder when that folder is missing, not a folder or not
/// this user's. Any other failure to take a lock, or no lock held at all, is
/// an error with its reason.
class SingleInstanceGuard {
public:
    enum class Outcome {
        primary,          ///< this process holds every lock
        anotherInstance,  ///< a live process holds one of them
        failed,           ///< a lock could not be taken; see failureReason()
    };

    /// One lock: its file, and the folder the file is in.
    struct LockFile {
        QString path;
        /// Whether the missing folders of `path` are made (owner only) before
        /// the lock is taken; otherwise a missing folder is a failure.
        bool makeFolders = false;
        /// Whether the folder is the session's runtime folder, which may be
        /// missing: when it is missing, is not a folder or is another user's,
        /// the lock is left out with a warning instead of failing.
        bool runtimeFolder = false;
        /// The folder as it was named, where that is a link (or lies behind
        /// one) that leads to the lock's folder; said when the folder
        /// cannot be made.
        QString linkedFrom{};
    };

    /// One lock in an existing folder.
    explicit SingleInstanceGuard(const QString& lockFilePath);
    /// Several locks, all of which must be taken. Two paths that name the
    /// same file or folder are one lock.
    explicit SingleInstanceGuard(const std::vector<LockFile>& lockFiles);
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    /// The application's locks, one in each folder two launches of the same
    /// user could share, whatever their environments say: the session's
    /// runtime folder when it names a usable one (otherwise Lirva goes on
    /// without it, as when it is unset, and says so), the settings' folder
    /// and the folder the data folder is in (both made when missing). Each is
    /// placed where its folder really is, every link followed, so launches
    /// that reach one settings folder or one data folder through different
    /// links take the same lock. Two launches that disagree on
    /// `XDG_RUNTIME_DIR` still meet at the settings or the data; two that
    /// share neither folder nor runtime folder share no lock either.
    static std::vector<LockFile> defaultLockFiles();

    Outcome outcome() const { return m_outcome; }
    /// True when this process holds every lock.
    bool isPrimary() const { return m_outcome == Outcome::primary; }
    /// Why a lock could not be taken, as a sentence; empty otherwise.
    const QString& failureReason() const { return m_failureReason; }
    /// For a primary instance, why each lock was left out, as sentences;
    /// the other locks are held.
    const QStringList& unheldLocks() const { return m_unheldLocks; }

    /// Takes the locks left out at launch (not the runtime folder's), as far
    /// as they can be made now, in the order they were given. Returns why
    /// nothing may be written in `folder`: another process holds one of them
    /// (and those taken by this call are let go again), or the lock of a
    /// folder that holds `folder` still cannot be taken, unless its disk is
    /// read-only (which refuses every write by itself). Called before the
    /// first write in a folder that was missing at launch.
    std::optional<QString> takeLeftOutLocks(const QString& folder);

private:
    /// What became of one lock.
    struct Taking {
        enum class Result { held, leftOut, skipped, anotherInstance, failed };
        Result result = Result::held;
        /// For a lock left out, skipped or failed: why, as a sentence.
        QString reason{};
        /// For a lock left out: why its folder or file could not be made,
        /// in the words of the folder or the file alone.
        QString cause{};
        /// The system's error number for what failed; 0 when none.
        int errorCode = 0;
    };

    /// Takes one lock's folder and file; what it takes goes into `taken`.
    Taking take(const LockFile& lockFile, std::vector<FileDescriptor>& taken);

    std::vector<FileDescriptor> m_held;
    Outcome m_outcome = Outcome::failed;
    QString m_failureReason;
    QStringList m_unheldLocks;
    /// The locks left out that takeLeftOutLocks still has to take.
    std::vector<LockFile> m_leftOut;
};

}  // namespace lirva
