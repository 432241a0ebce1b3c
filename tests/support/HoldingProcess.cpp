/*
 * Runs `sleep` as a child that takes a socket name and file locks before it starts, and supplies
 * the change of user that other test processes can use too. The taking happens in a modifier that
 * QProcess runs in the child between fork and exec. The descriptors opened there are not
 * close-on-exec, so `sleep` inherits them and the kernel keeps the name and locks until the
 * destructor kills it.
 */
#include "HoldingProcess.hpp"

#include <QDirIterator>
#include <QFile>

#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lirva::test {
namespace {

/// In the child, between fork and exec: only system calls.
bool becomeOtherUser()
{
    // The user id changes last: once it is no longer root's, the two group calls would be refused.
    return ::setgroups(0, nullptr) == 0 && ::setgid(otherUserId) == 0 && ::setuid(otherUserId) == 0;
}

}  // namespace

bool canActAsOtherUser()
{
    return ::geteuid() == 0;
}

bool giveToOtherUser(const QString& path)
{
    const auto give = [](const QString& one) {
        // Changes a symbolic link itself, so nothing outside the tree that a link points to
        // changes owner.
        return ::lchown(QFile::encodeName(one).constData(), otherUserId, otherUserId) == 0;
    };
    bool given = give(path);
    QDirIterator each(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (each.hasNext()) {
        // The call stands before `&&`, so one failure is remembered without leaving the remaining
        // entries untouched.
        given = give(each.next()) && given;
    }
    return given;
}

void runAsOtherUser(QProcess& process)
{
    process.setChildProcessModifier([] {
        if (!becomeOtherUser()) {
            ::_exit(126);
        }
    });
}

HoldingProcess::HoldingProcess(const Holds& holds)
{
    // Everything the child reads is made here, before the fork.
    const QByteArray name = holds.abstractName;
    const QList<QByteArray> paths = holds.lockedPaths;
    const bool asOtherUser = holds.asOtherUser;
    m_process.setChildProcessModifier([name, paths, asOtherUser] {
        if (asOtherUser && !becomeOtherUser()) {
            ::_exit(126);
        }
        if (!name.isEmpty()) {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
            // An abstract name starts with a zero byte, left by the initialiser, and ends where
            // the length says: a 5-byte name gives the offset plus 6. The full structure size
            // would make the trailing zeros part of the name.
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0
                || ::listen(listener, 16) != 0) {
                ::_exit(125);
            }
        }
        for (const QByteArray& path : paths) {
            // Succeeds for folders only; a file or a missing path falls through to the second
            // open, which creates what is missing.
            int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
            if (descriptor < 0) {
                descriptor = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
            }
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
                ::_exit(124);
            }
        }
    });
    m_process.start(QStringLiteral("sleep"), {QStringLiteral("3600")});
    // Started means exec'd, which comes after everything above is held.
    m_holding = m_process.waitForStarted(60000);
}

HoldingProcess::~HoldingProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(60000);
    }
}

}  // namespace lirva::test
