#pragma once

#include "Files/FileDescriptor.hpp"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

namespace lirva {

/// Keeps a second copy of the application from running for the same user.
///
/// What decides is a name in the abstract socket namespace that carries the
/// user's id (`defaultName()`). It needs no file and no room on any disk,
/// every launch on this computer meets it whatever its environment says, and
/// the kernel lets it go when its holder ends, however it ends. The first
/// launch binds it and listens; a later one connects and asks the kernel who
/// holds it (`SO_PEERCRED`). A name held by another user never counts as
/// another copy: that is said, and the launch goes on.
///
/// Lock files (`flock`) stand as a second line, for launches that cannot see
/// the name: from another network namespace, or from another computer that
/// shares the home folder. Each is taken only in a folder the user owns, and
/// only on a file the user owns (made for the owner alone), so no other user
/// can hold one. A lock file that cannot be made (no room, a read-only disk,
/// a folder that is not the user's) is simply left out; the name does not
/// need it. A lock held by another process means another copy, unless that
/// process is plainly not Lirva.
///
/// Everything is taken in one fixed order, the name first, and the first one
/// held by another copy ends the attempt: a second launch creates nothing
/// past it, and lets go of what it took.
class SingleInstanceGuard {
public:
    enum class Outcome {
        primary,               ///< this process is the user's one copy
        anotherInstance,       ///< the user's copy runs already; see message()
        heldByAnotherProgram,  ///< a process of the user's that is not Lirva holds the name or a lock
    };

    /// One lock file.
    struct LockFile {
        QString path;
        /// Whether the missing folders of `path` are made (owner only) first.
        bool makeFolders = false;
        /// Whether the folder is the session's runtime folder, which may be
        /// missing: when it is missing, is not a folder or is another user's,
        /// that is said as a warning.
        bool runtimeFolder = false;
    };

    /// Takes `name` (in the abstract namespace; empty for none) and then the
    /// lock files, in the order given. Two paths that name one file are one
    /// lock. A name that is bound but not answered yet (its holder between
    /// binding and listening) is asked again after `pause`, which by default
    /// waits a few milliseconds, longer each time.
    SingleInstanceGuard(QString name, const std::vector<LockFile>& lockFiles,
                        std::function<void(std::chrono::milliseconds)> pause = {});
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    /// "com.morvinctal.lirva.<user id>".
    static QString defaultName();

    /// The application's lock files: in the session's runtime folder when it
    /// names one, beside the settings, and beside the data folder. Each is
    /// placed where its folder really is, every link followed, so launches
    /// that reach one settings folder or one data folder through different
    /// links take the same lock.
    static std::vector<LockFile> defaultLockFiles();

    Outcome outcome() const { return m_outcome; }
    bool isPrimary() const { return m_outcome == Outcome::primary; }

    /// For a launch that is not the primary: one line that says what runs
    /// already, e.g. "Lirva is already running (process 1234)", or which
    /// process that is not Lirva keeps it from starting.
    const QString& message() const { return m_message; }

    /// For the primary: what it goes on without, as sentences (a runtime
    /// folder that cannot be used, a name another user holds, and, when the
    /// name is not held, each lock file that could not be taken).
    const QStringList& warnings() const { return m_warnings; }

    /// The listening socket that holds the name; -1 when the name is not
    /// held. Readable when a later launch has asked.
    int launchSocket() const { return m_name.get(); }

    /// Answers the launches that asked: each connection is taken and closed
    /// at once, so that none waits and the queue never fills.
    void dismissLaunches() const;

    /// What became of one step of taking the name or a lock file.
    struct Taking;

private:

    Taking takeName(const std::function<void(std::chrono::milliseconds)>& pause);
    Taking takeLockFile(const LockFile& lockFile);
    void finish(Taking taking);

    QString m_nameText;
    FileDescriptor m_name;
    std::vector<FileDescriptor> m_lockFiles;
    Outcome m_outcome = Outcome::primary;
    QString m_message;
    QStringList m_warnings;
};

}  // namespace lirva
