#include "Instance/SingleInstanceGuard.hpp"

#include "Paths/AppPaths.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lirva {
namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& lockFilePath)
{
    const QByteArray path = QFile::encodeName(lockFilePath);
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        const int code = errno;
        m_failureReason = QStringLiteral("The instance lock %1 could not be opened: %2").arg(lockFilePath, systemError(code));
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(m_fd);
        m_fd = -1;
        if (code == EWOULDBLOCK) {
            m_outcome = Outcome::anotherInstance;
        } else {
            m_failureReason =
                QStringLiteral("The instance lock %1 could not be taken: %2").arg(lockFilePath, systemError(code));
        }
        return;
    }
    // The holder's process id, for people looking at the file; the lock itself
    // is what counts. A failure to write it is an error like any other, so a
    // full runtime folder is reported rather than half-working.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, pid.constData(), static_cast<size_t>(pid.size()), 0) != pid.size()) {
        const int code = errno;
        ::close(m_fd);
        m_fd = -1;
        m_failureReason =
            QStringLiteral("The instance lock %1 could not be written: %2").arg(lockFilePath, systemError(code));
        return;
    }
    m_outcome = Outcome::primary;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

QString SingleInstanceGuard::defaultLockFilePath()
{
    return QDir(paths::runtimeDirectory()).filePath(QString::fromLatin1(paths::bundleIdentifier) + QStringLiteral(".lock"));
}

}  // namespace lirva
