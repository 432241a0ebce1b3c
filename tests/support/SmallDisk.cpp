/*
 * Mounts a small tmpfs and drives it into the states a test wants: no bytes left, no inodes left,
 * or read-only; fill() and useUpInodes() leave files under fixed names, by which makeRoom() finds
 * them again.
 */
#include "SmallDisk.hpp"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace lirva::test {

SmallDisk::SmallDisk(const QString& mountPoint, const QByteArray& options)
    : m_path(mountPoint)
{
    QDir().mkpath(mountPoint);
    const QByteArray all = options + ",mode=0700";
    m_mounted = ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, all.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    // A failed mount leaves nothing to unmount. MNT_DETACH takes the disk away even while a file
    // on it is still open.
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
}

void SmallDisk::fill() const
{
    QFile filler(QDir(m_path).filePath(QStringLiteral("filler")));
    filler.open(QIODevice::Append);
    const QByteArray block(4096, '\0');
    // QFile buffers writes, so flushing after each block is what makes a full disk show.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // The last block may have been refused whole where a smaller one fits.
    const QByteArray byte(1, '\0');
    while (filler.write(byte) == 1 && filler.flush()) {
    }
}

void SmallDisk::useUpInodes() const
{
    const QDir folder(m_path);
    for (int i = 0;; ++i) {
        const QByteArray name = QFile::encodeName(folder.filePath(QStringLiteral("inode-%1").arg(i)));
        const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            // Files left by an earlier call keep their numbers, so go on to the next; another
            // error ends the loop.
            if (errno == EEXIST) {
                continue;
            }
            return;
        }
        ::close(descriptor);
    }
}

void SmallDisk::makeRoom() const
{
    QDir folder(m_path);
    for (const QString& name : folder.entryList({QStringLiteral("filler"), QStringLiteral("inode-*")}, QDir::Files)) {
        folder.remove(name);
    }
}

bool SmallDisk::setReadOnly(bool readOnly) const
{
    // MS_REMOUNT changes the mount in place and keeps its files; without it a second, empty tmpfs
    // would cover the first.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return m_mounted && ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", flags, nullptr) == 0;
}

}  // namespace lirva::test
