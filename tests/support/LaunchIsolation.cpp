/*
 * Tries to leave the shared network namespace and, when refused, holds an exclusive lock on a
 * per-user file until destruction.
 */
#include "LaunchIsolation.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

namespace lirva::test {

LaunchIsolation::LaunchIsolation()
{
    if (::unshare(CLONE_NEWNET) == 0) {
        m_private = true;
        return;
    }
    const QByteArray path =
        QFile::encodeName(QDir::temp().filePath(QStringLiteral("lirva-launch-tests-%1.lock").arg(::getuid())));
    // Close-on-exec keeps launched programs from inheriting the descriptor, which would hold the
    // lock after the destructor closed it here.
    m_lock = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lock >= 0) {
        while (::flock(m_lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

LaunchIsolation::~LaunchIsolation()
{
    if (m_lock >= 0) {
        ::close(m_lock);
    }
}

}  // namespace lirva::test
