/*
 * Works out where the application's files live from the XDG variables, resolves links along paths
 * and creates private folders. The data and settings paths are built from one base folder each,
 * which falls back to a place under the home folder when its variable is ignored. Link resolution
 * works on path components and accepts targets that do not exist yet, which lets folder creation
 * make the place a link points to. Folder creation returns a message on failure and nothing on
 * success, with the error number as an optional extra.
 */
#include "Paths/AppPaths.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lirva::paths {
namespace {

/// The variables that name one folder each.
constexpr const char* singleFolderVariables[] = {
    "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
};
/// The variables that name a colon-separated list of folders.
constexpr const char* folderListVariables[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};

bool isFullPath(const QByteArray& value)
{
    // An unset variable reads as an empty array, so this one test rejects unset, empty and
    // relative values alike.
    return value.startsWith('/');
}

/// As many links as the kernel follows in one path before it gives up.
constexpr int maximumLinksFollowed = 40;

}  // namespace

std::optional<QString> baseDirectoryVariable(const char* name)
{
    const QByteArray value = qgetenv(name);
    if (!isFullPath(value)) {
        return std::nullopt;
    }
    return QFile::decodeName(value);
}

void dropRelativeBaseDirectories()
{
    for (const char* name : singleFolderVariables) {
        // A variable set to an empty value counts as set, so it is removed as well.
        if (qEnvironmentVariableIsSet(name) && !baseDirectoryVariable(name)) {
            qunsetenv(name);
        }
    }
    for (const char* name : folderListVariables) {
        if (!qEnvironmentVariableIsSet(name)) {
            continue;
        }
        // Empty entries go along with relative ones: "/usr/share::share:/opt" becomes
        // "/usr/share:/opt".
        const QList<QByteArray> entries = qgetenv(name).split(':');
        QList<QByteArray> kept;
        for (const QByteArray& entry : entries) {
            if (isFullPath(entry)) {
                kept.push_back(entry);
            }
        }
        // With no entry left the variable is removed, not set to an empty list, so readers see it
        // as unset.
        if (kept.isEmpty()) {
            qunsetenv(name);
        } else if (kept.size() != entries.size()) {
            qputenv(name, kept.join(':'));
        }
    }
}

QString dataHome()
{
    return baseDirectoryVariable("XDG_DATA_HOME").value_or(QDir::homePath() + QStringLiteral("/.local/share"));
}

QString configHome()
{
    return baseDirectoryVariable("XDG_CONFIG_HOME").value_or(QDir::homePath() + QStringLiteral("/.config"));
}

QString applicationSupportDirectory()
{
    return QDir(dataHome()).filePath(QString::fromLatin1(bundleIdentifier));
}

QString preferencesFile()
{
    return QDir(configHome()).filePath(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".plist"));
}

std::optional<QString> runtimeDirectory()
{
    return baseDirectoryVariable("XDG_RUNTIME_DIR");
}

QString defaultStoreFile()
{
    return QDir(applicationSupportDirectory()).filePath(QStringLiteral("default.store"));
}

namespace {

/// Where the full path `path` leads (see resolvedPath); none when its links
/// go round in a loop or a link cannot be read.
std::optional<QString> followLinks(const QString& path)
{
    // `pending` holds the components still to walk and `current` the part already resolved. For
    // /a/link/b with link pointing to ../c, `current` is "/a" when the link is met and `pending`
    // becomes "..", "c", "b"; ".." takes `current` back to the root, and the result is "/c/b".
    QStringList pending = path.split(u'/', Qt::SkipEmptyParts);
    // Without its leading "/": empty for the root.
    QString current;
    // Past an entry that is not there, nothing further is looked up.
    bool lookingUp = true;
    int linksFollowed = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u'.') {
            continue;
        }
        if (part == QLatin1String("..")) {
            // Links before this point are already replaced, so the parent is that of the folder
            // really reached. At the root lastIndexOf gives -1, and the clamp to 0 keeps the path
            // there.
            current.truncate(std::max<qsizetype>(0, current.lastIndexOf(u'/')));
            continue;
        }
        const QString next = current + u'/' + part;
        if (lookingUp) {
            const QByteArray encoded = QFile::encodeName(next);
            struct stat status {};
            // lstat reports on the link itself, where stat would follow it and fail for a link
            // whose target is not made yet.
            if (::lstat(encoded.constData(), &status) != 0) {
                lookingUp = false;
            } else if (S_ISLNK(status.st_mode)) {
                char target[PATH_MAX];
                const ssize_t length = ::readlink(encoded.constData(), target, sizeof target);
                // readlink cuts a long target without saying so, so a completely filled buffer is
                // treated as a failure. The count covers the whole walk: the 41st link ends it,
                // which is how a loop is detected.
                if (length <= 0 || length == static_cast<ssize_t>(sizeof target)
                    || ++linksFollowed > maximumLinksFollowed) {
                    return std::nullopt;
                }
                // Its target in place of the link, from the root when it is a
                // full path and from the link's own folder otherwise.
                const QString followed = QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length)));
                if (followed.startsWith(u'/')) {
                    current.clear();
                }
                // The target goes in front of the remaining components, so links inside it are
                // followed too. `current` stays at the link's folder, which is where a relative
                // target starts.
                pending = followed.split(u'/', Qt::SkipEmptyParts) + pending;
                continue;
            }
        }
        current = next;
    }
    return current.isEmpty() ? QStringLiteral("/") : current;
}

}  // namespace

QString resolvedPath(const QString& path)
{
    if (!QDir::isAbsolutePath(path)) {
        return QDir::cleanPath(path);
    }
    // When the links cannot be followed the path is only tidied as text, so the caller still gets
    // a usable string.
    return followLinks(path).value_or(QDir::cleanPath(path));
}

bool isWantOfRoom(int errorCode)
{
    return errorCode == ENOSPC || errorCode == EDQUOT;
}

std::optional<QString> makePrivateFolders(const QString& path, int* errorCode)
{
    if (errorCode) {
        *errorCode = 0;
    }
    const QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        // Each prefix is tried in turn: /a, then /a/b. An existing entry is accepted whatever it
        // is, and folders already there keep their permissions; 0700 applies only to new ones.
        if (::mkdir(QFile::encodeName(current).constData(), 0700) == 0 || errno == EEXIST) {
            continue;
        }
        // Saved at once, because building the message below may overwrite errno.
        const int code = errno;
        if (errorCode) {
            *errorCode = code;
        }
        return QStringLiteral("The folder %1 could not be created: %2")
            .arg(current, QString::fromLocal8Bit(std::strerror(code)));
    }
    // Catches a last component that mkdir reported as existing but that is no folder. No system
    // call failed here, so the error code stays 0.
    if (!QFileInfo(path).isDir()) {
        return QStringLiteral("The folder %1 could not be created: a file stands in its place.").arg(path);
    }
    return std::nullopt;
}

std::optional<QString> makePrivateFoldersWhereLinksLead(const QString& path, int* errorCode)
{
    if (errorCode) {
        *errorCode = 0;
    }
    const QString cleaned = QDir::cleanPath(path);
    // A relative path is used as it stands, since links are followed only from the root.
    const std::optional<QString> target = QDir::isAbsolutePath(cleaned) ? followLinks(cleaned) : cleaned;
    // Every failure to follow the links is reported as ELOOP, a link that could not be read
    // included.
    if (!target) {
        if (errorCode) {
            *errorCode = ELOOP;
        }
        return QStringLiteral("The folder %1 could not be created: it is a link that leads nowhere (back to itself, or "
                              "round a loop of links). Remove the link or point it at a folder.")
            .arg(cleaned);
    }
    // No link changed the path, so the plain message is enough and needs no mention of a target.
    if (*target == cleaned) {
        return makePrivateFolders(cleaned, errorCode);
    }
    int code = 0;
    auto problem = makePrivateFolders(*target, &code);
    if (errorCode) {
        *errorCode = code;
    }
    if (!problem) {
        return std::nullopt;
    }
    // Named by where the link leads, as well as by the folder asked for.
    return QStringLiteral("The folder %1 is a link to %2. %3").arg(cleaned, *target, *problem);
}

}  // namespace lirva::paths
