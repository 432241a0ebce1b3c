#include "Paths/AppPaths.hpp"

#include <QDir>
#include <QStandardPaths>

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
    return QDir::tempPath();
}

QString defaultStoreFile()
{
    return QDir(applicationSupportDirectory()).filePath(QStringLiteral("default.store"));
}

}  // namespace lirva::paths
