#pragma once

#include <QString>

namespace lirva {

/// Keeps a second copy of the application from running for the same user.
///
/// Holds an advisory lock (flock) on a file for as long as it lives. The
/// kernel lets the lock go when its holder ends, however it ends, so a file
/// left behind by a killed process, an empty one or one with garbage in it is
/// simply taken over. Only a lock held by a live process means another
/// instance; any other failure to take it is an error with its reason.
class SingleInstanceGuard {
public:
    enum class Outcome {
        primary,          ///< this process holds the lock
        anotherInstance,  ///< a live process holds it
        failed,           ///< the lock could not be taken; see failureReason()
    };

    explicit SingleInstanceGuard(const QString& lockFilePath);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    /// The lock in the user's runtime folder, or in the application's own
    /// data folder when the session names no runtime folder.
    static QString defaultLockFilePath();

    Outcome outcome() const { return m_outcome; }
    /// True when this process holds the lock.
    bool isPrimary() const { return m_outcome == Outcome::primary; }
    /// Why the lock could not be taken, as a sentence; empty otherwise.
    const QString& failureReason() const { return m_failureReason; }

private:
    int m_fd = -1;
    Outcome m_outcome = Outcome::failed;
    QString m_failureReason;
};

}  // namespace lirva
