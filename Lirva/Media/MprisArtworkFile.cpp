#include "Media/MprisArtworkFile.hpp"

#include "Files/FileDescriptor.hpp"

#include <QDir>
#include <QFile>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lirva {

std::optional<QString> mprisArtworkFilePath(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    return path;
}

namespace {

/// Opens the regular file at the absolute `path` for reading without
/// following a symbolic link anywhere on the way: each folder is opened
/// from the one before it, by name, refusing links, and so is the file.
/// A "." or ".." step, or an empty one, is refused too.
FileDescriptor openWithoutLinks(const QByteArray& path)
{
    if (!path.startsWith('/')) {
        return {};
    }
    FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QList<QByteArray> steps = path.mid(1).split('/');
    for (qsizetype i = 0; i < steps.size() && folder.isOpen(); ++i) {
        const QByteArray& step = steps[i];
        if (step.isEmpty() || step == "." || step == "..") {
            return {};
        }
        if (i + 1 == steps.size()) {
            // The file itself: never waits (a FIFO is refused, not waited
            // on), never becomes a controlling terminal.
            return FileDescriptor(
                ::openat(folder.get(), step.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        }
        folder = FileDescriptor(::openat(folder.get(), step.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return {};
}

}  // namespace

std::optional<QByteArray> readMprisArtworkFile(const QString& path, qint64 limit)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.contains('\0') || limit <= 0) {
        return std::nullopt;
    }
    // Devices are never opened: opening one can have effects of its own. The
    // check looks at the name itself, links included, before anything opens.
    struct stat named {};
    if (::lstat(encoded.constData(), &named) != 0 || !S_ISREG(named.st_mode)) {
        return std::nullopt;
    }
    const FileDescriptor file = openWithoutLinks(encoded);
    if (file.get() < 0) {
        return std::nullopt;
    }
    // What was opened must be the file that was checked.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_dev != named.st_dev
        || status.st_ino != named.st_ino || status.st_size <= 0 || status.st_size > limit) {
        return std::nullopt;
    }

    // Read one byte past the limit, in case the file grew after the check.
    QByteArray bytes(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t count = ::read(file.get(), bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        total += count;
        if (total > limit) {
            return std::nullopt;
        }
        if (total == bytes.size()) {
            // It grew: make room for what follows, up to one byte past the limit.
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, limit + 1));
        }
    }
    if (total == 0) {
        return std::nullopt;
    }
    bytes.truncate(total);
    return bytes;
}

}  // namespace lirva
