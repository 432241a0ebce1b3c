#include "Paths/AppPaths.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lirva::paths {

QString applicationSupportDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QString::fromLatin1(bundleIdentifier));
}

QString preferencesFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".plist"));
}

QString runtimeDirectory()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))) {
        return QString::fromLocal8Bit(runtime);
    }
    // A shared folder such as /tmp would let one user's lock stand in the
    // way of everyone else's; the data folder is the user's own.
    return applicationSupportDirectory();
}

QString defaultStoreFile()
{
    return QDir(applicationSupportDirectory()).filePath(QStringLiteral("default.store"));
}

std::optional<QString> makePrivateFolders(const QString& path)
{
    const QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        if (::mkdir(QFile::encodeName(current).constData(), 0700) == 0 || errno == EEXIST) {
            continue;
        }
        return QStringLiteral("The folder %1 could not be created: %2")
            .arg(current, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!QFileInfo(path).isDir()) {
        return QStringLiteral("The folder %1 could not be created: a file stands in its place.").arg(path);
    }
    return std::nullopt;
}

}  // namespace lirva::paths
