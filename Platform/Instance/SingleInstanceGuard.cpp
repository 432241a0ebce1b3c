#include "Instance/SingleInstanceGuard.hpp"

#include "Paths/AppPaths.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace lirva {

struct SingleInstanceGuard::Taking {
    enum class Result {
        held,      ///< taken, or left out without harm
        leftOut,   ///< not taken; `sentence` says why
        another,   ///< the user's copy holds it; `sentence` says so
        notLirva,  ///< a process that is not Lirva holds it; `sentence` says so
    };
    Result result = Result::held;
    QString sentence{};
};

namespace {

using Taking = SingleInstanceGuard::Taking;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

/// The name of the lock files in the runtime and settings folders.
QString lockFileName()
{
    return QString::fromLatin1(paths::bundleIdentifier) + QStringLiteral(".lock");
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

/// The command name of a process ("self" for this one); empty when it
/// cannot be read.
QString commandName(const QString& process)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(process));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

/// What a launch says of the process `pid` (0 when it cannot be seen from
/// here) that holds `what`, which only one copy of the user's may hold.
Taking heldBy(pid_t pid, const QString& what)
{
    if (pid <= 0) {
        // Another computer, or a container, that shares the folder.
        return {Taking::Result::another,
                QStringLiteral("Lirva is already running: a process this computer cannot see holds %1").arg(what)};
    }
    const QString name = commandName(QString::number(pid));
    // A holder gone in the meantime was a copy that just quit.
    if (name.isEmpty() || name == commandName(QStringLiteral("self"))) {
        return {Taking::Result::another, QStringLiteral("Lirva is already running (process %1)").arg(pid)};
    }
    return {Taking::Result::notLirva,
            QStringLiteral("Lirva could not start: process %1 (%2) holds %3, which keeps Lirva to one copy per user, "
                           "and it is not Lirva. End that process, then open Lirva again.")
                .arg(QString::number(pid), name, what)};
}

/// The process that holds an advisory lock (flock) on the file open as
/// `descriptor`, as /proc/locks names it; 0 when none is listed, as for a
/// holder on another computer.
pid_t flockHolder(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return 0;
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2f:5678 0 EOF"; a waiter's line
    // has "->" after the number.
    const QByteArray file = QByteArray::number(major(status.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(minor(status.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(static_cast<qulonglong>(status.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file) {
            return static_cast<pid_t>(fields[4].toLongLong());
        }
    }
    return 0;
}

/// Whether `descriptor` is open on a file that one of `held` is open on too.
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
        // The text is only for reading; the lock is held all the same.
    }
}

/// `name` as an address in the abstract namespace (a leading zero byte).
std::pair<sockaddr_un, socklen_t> abstractAddress(const QByteArray& name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const size_t length = std::min(static_cast<size_t>(name.size()), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.constData(), length);
    return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)};
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString name, const std::vector<LockFile>& lockFiles,
                                         std::function<void(std::chrono::milliseconds)> pause)
    : m_nameText(std::move(name))
{
    if (!pause) {
        pause = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    }
    if (!m_nameText.isEmpty()) {
        finish(takeName(pause));
    }
    for (const LockFile& lockFile : lockFiles) {
        if (m_outcome != Outcome::primary) {
            break;
        }
        finish(takeLockFile(lockFile));
    }
    if (m_outcome != Outcome::primary) {
        // Whatever was taken goes with the attempt.
        m_name = FileDescriptor();
        m_lockFiles.clear();
        m_warnings.clear();
    }
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::finish(Taking taking)
{
    switch (taking.result) {
    case Taking::Result::held:
        break;
    case Taking::Result::leftOut:
        m_warnings.push_back(taking.sentence);
        break;
    case Taking::Result::another:
        m_outcome = Outcome::anotherInstance;
        m_message = taking.sentence;
        break;
    case Taking::Result::notLirva:
        m_outcome = Outcome::heldByAnotherProgram;
        m_message = taking.sentence;
        break;
    }
}

SingleInstanceGuard::Taking SingleInstanceGuard::takeName(const std::function<void(std::chrono::milliseconds)>& pause)
{
    const QByteArray name = m_nameText.toUtf8();
    const auto [address, length] = abstractAddress(name);
    const auto* socketAddress = reinterpret_cast<const sockaddr*>(&address);
    const QString shown = QStringLiteral("the name @%1").arg(m_nameText);
    const auto goesOnWithout = [&](const QString& why) {
        return Taking{Taking::Result::leftOut,
                      QStringLiteral("The name @%1, which keeps Lirva to one copy per user, %2; Lirva starts all the "
                                     "same, kept to one copy by its lock files alone.")
                          .arg(m_nameText, why)};
    };

    // The holder binds, then listens: a launch that comes in between finds
    // the name taken but no one answering, and asks again. So does one that
    // comes as the holder quits, which lets the name go.
    auto wait = std::chrono::milliseconds(1);
    for (int attempt = 0; attempt < 40; ++attempt) {
        FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!listener.isOpen()) {
            return goesOnWithout(QStringLiteral("could not be taken (%1)").arg(systemError(errno)));
        }
        if (::bind(listener.get(), socketAddress, length) == 0) {
            if (::listen(listener.get(), SOMAXCONN) != 0) {
                return goesOnWithout(QStringLiteral("could not be taken (%1)").arg(systemError(errno)));
            }
            m_name = std::move(listener);
            return {};
        }
        if (errno != EADDRINUSE) {
            return goesOnWithout(QStringLiteral("could not be taken (%1)").arg(systemError(errno)));
        }

        FileDescriptor asking(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!asking.isOpen()) {
            return goesOnWithout(QStringLiteral("could not be asked who holds it (%1)").arg(systemError(errno)));
        }
        if (::connect(asking.get(), socketAddress, length) == 0) {
            ucred holder {};
            socklen_t size = sizeof(holder);
            if (::getsockopt(asking.get(), SOL_SOCKET, SO_PEERCRED, &holder, &size) != 0) {
                return goesOnWithout(QStringLiteral("could not be asked who holds it (%1)").arg(systemError(errno)));
            }
            if (holder.uid != ::geteuid()) {
                const QString process =
                    holder.pid > 0 ? QStringLiteral("process %1").arg(holder.pid) : QStringLiteral("a process");
                return goesOnWithout(
                    QStringLiteral("is held by %1 of another user (user id %2)").arg(process).arg(holder.uid));
            }
            return heldBy(holder.pid, shown);
        }
        // Refused: no one listens yet, or any more. Would block: the
        // holder's queue is full for the moment.
        if (errno != ECONNREFUSED && errno != EAGAIN) {
            return goesOnWithout(QStringLiteral("could not be asked who holds it (%1)").arg(systemError(errno)));
        }
        pause(wait);
        wait = std::min(wait * 2, std::chrono::milliseconds(50));
    }
    return goesOnWithout(QStringLiteral("is taken, but its holder does not answer"));
}

SingleInstanceGuard::Taking SingleInstanceGuard::takeLockFile(const LockFile& lockFile)
{
    const QString folder = QFileInfo(lockFile.path).absolutePath();
    // Only worth a word while the name is not held: the name keeps a second
    // copy out without any of the files.
    const auto leftOut = [&](const QString& why) {
        if (m_name.isOpen()) {
            return Taking{};
        }
        return Taking{Taking::Result::leftOut, QStringLiteral("The instance lock %1 was left out: %2").arg(lockFile.path, why)};
    };
    if (lockFile.runtimeFolder) {
        if (const auto unusable = unusableRuntimeFolder(folder)) {
            return {Taking::Result::leftOut,
                    QStringLiteral("The runtime folder %1 (XDG_RUNTIME_DIR) %2; Lirva goes on without it, as when "
                                   "none is set.")
                        .arg(folder, *unusable)};
        }
    }
    if (lockFile.makeFolders) {
        if (auto problem = paths::makePrivateFolders(folder)) {
            return leftOut(*problem);
        }
    }

    // A lock that another user could open could be held by them: only a
    // folder of the user's own, and only a file of theirs in it.
    const FileDescriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen()) {
        return leftOut(QStringLiteral("its folder could not be opened (%1).").arg(systemError(errno)));
    }
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0 || status.st_uid != ::geteuid()) {
        return leftOut(QStringLiteral("its folder belongs to another user."));
    }
    const QByteArray name = QFile::encodeName(QFileInfo(lockFile.path).fileName());
    FileDescriptor file(::openat(directory.get(), name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.isOpen()) {
        return leftOut(QStringLiteral("it could not be opened (%1).").arg(systemError(errno)));
    }
    if (::fstat(file.get(), &status) != 0 || status.st_uid != ::geteuid()) {
        return leftOut(QStringLiteral("the file belongs to another user."));
    }
    if ((status.st_mode & 07777) != 0600) {
        // An earlier copy may have left it open to others.
        ::fchmod(file.get(), 0600);
    }
    if (isAmong(file.get(), m_lockFiles)) {
        return {};
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EWOULDBLOCK) {
            // One that another user opened while the file let them is theirs,
            // not a copy of ours.
            const pid_t holder = flockHolder(file.get());
            struct stat process {};
            if (holder > 0 && ::stat(QByteArray("/proc/" + QByteArray::number(holder)).constData(), &process) == 0
                && process.st_uid != ::geteuid()) {
                return leftOut(QStringLiteral("process %1 of another user holds it.").arg(holder));
            }
            return heldBy(holder, QStringLiteral("the instance lock %1").arg(lockFile.path));
        }
        return leftOut(QStringLiteral("it could not be locked (%1).").arg(systemError(code)));
    }
    // The lock is what counts: whether the id fits on the disk does not.
    writeHolder(file.get());
    m_lockFiles.push_back(std::move(file));
    return {};
}

void SingleInstanceGuard::dismissLaunches() const
{
    if (!m_name.isOpen()) {
        return;
    }
    for (;;) {
        const int connection = ::accept4(m_name.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        ::close(connection);
    }
}

QString SingleInstanceGuard::defaultName()
{
    return QStringLiteral("%1.%2").arg(QString::fromLatin1(paths::bundleIdentifier)).arg(::geteuid());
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
    lockFiles.push_back({QDir(paths::resolvedPath(paths::configHome())).filePath(lockFileName()), true, false});
    // Beside the data folder and named after it, where the store really is
    // (usually "com.morvinctal.lirva.lock" in the data home).
    lockFiles.push_back({paths::resolvedPath(paths::applicationSupportDirectory()) + QStringLiteral(".lock"), true, false});
    return lockFiles;
}

}  // namespace lirva
