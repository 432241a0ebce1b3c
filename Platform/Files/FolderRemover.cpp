#include "Files/FolderRemover.hpp"

#include "Files/FileDescriptor.hpp"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lirva {
namespace {

QString failure(const char* kind, const QString& path, int error)
{
    return QStringLiteral("The %1 %2 could not be removed: %3.")
        .arg(QString::fromLatin1(kind), path, QString::fromLocal8Bit(std::strerror(error)));
}


/// Removes the entry `name` of the open folder `parent`; `path` names it in
/// messages and `depth` counts the folders above it.
std::optional<QString> removeEntry(int parent, const QByteArray& name, const QString& path, int depth)
{
    struct stat status {};
    if (::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::nullopt : std::optional(failure("file", path, errno));
    }
    const auto unlinkEntry = [&]() -> std::optional<QString> {
        if (::unlinkat(parent, name.constData(), 0) != 0 && errno != ENOENT) {
            return failure("file", path, errno);
        }
        return std::nullopt;
    };
    if (!S_ISDIR(status.st_mode)) {
        return unlinkEntry();
    }

    const FileDescriptor folder(
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!folder.isOpen()) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            return unlinkEntry();  // no longer a folder: replaced since it was looked at
        }
        return error == ENOENT ? std::nullopt : std::optional(failure("folder", path, error));
    }
    if (depth > maximumFolderRemovalDepth) {
        return QStringLiteral("The folder %1 could not be removed: it holds folders more than %2 deep.")
            .arg(path)
            .arg(maximumFolderRemovalDepth);
    }
    int error = 0;
    const auto names = folderEntryNames(folder.get(), error);
    if (!names) {
        return failure("folder", path, error);
    }
    // Everything that can go goes; the first problem is the one reported.
    std::optional<QString> problem;
    for (const QByteArray& entry : *names) {
        auto entryProblem = removeEntry(folder.get(), entry, path + u'/' + QFile::decodeName(entry), depth + 1);
        if (entryProblem && !problem) {
            problem = std::move(entryProblem);
        }
    }
    if (problem) {
        return problem;
    }
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return failure("folder", path, errno);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<QByteArray>> folderEntryNames(int folder, int& error)
{
    // The stream gets a descriptor of its own: closing it leaves `folder` open.
    const int streamDescriptor = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (streamDescriptor < 0) {
        error = errno;
        return std::nullopt;
    }
    DIR* stream = ::fdopendir(streamDescriptor);
    if (!stream) {
        error = errno;
        ::close(streamDescriptor);
        return std::nullopt;
    }
    std::vector<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(stream);
    if (error != 0) {
        return std::nullopt;
    }
    return names;
}

std::optional<QString> removeFolder(const QString& path)
{
    // The path as given, not cleaned: "a/b/.." must not become "a".
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const QString parentPath = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    const QString name = trimmed.mid(slash + 1);
    if (name.isEmpty() || name == u"." || name == u"..") {
        return QStringLiteral("The folder %1 could not be removed: it names no single folder.").arg(path);
    }
    // Links in the folders above are the user's own arrangement and are
    // followed; only the entry itself and what is inside it are not.
    const FileDescriptor parent(::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return std::nullopt;  // nothing is there
        }
        return failure("folder", path, error);
    }
    return removeEntry(parent.get(), QFile::encodeName(name), path, 0);
}

}  // namespace lirva
