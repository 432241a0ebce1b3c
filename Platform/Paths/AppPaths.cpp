#include "Paths/AppPaths.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lirva::paths {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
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
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) {
        return std::nullopt;
    }
    return runtime;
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
