#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace lirva::test {

/// Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR at fresh
/// folders inside one temporary folder for as long as it lives, then puts
/// the environment back.
class TemporaryXdgFolders {
public:
    TemporaryXdgFolders();
    ~TemporaryXdgFolders();
    TemporaryXdgFolders(const TemporaryXdgFolders&) = delete;
    TemporaryXdgFolders& operator=(const TemporaryXdgFolders&) = delete;

    QString root() const { return m_root.path(); }
    QString configHome() const { return m_root.filePath(QStringLiteral("config")); }
    QString dataHome() const { return m_root.filePath(QStringLiteral("data")); }
    QString runtimeDir() const { return m_root.filePath(QStringLiteral("runtime")); }

    QString preferencesFile() const;
    QString storeFile() const;

    /// Sets the environment variable `name` to `value` (none takes it out)
    /// for as long as the folders live; it is put back with the others.
    void setVariable(const QByteArray& name, const std::optional<QString>& value);

    /// The environment for a Lirva process started on these folders: this
    /// process's own, offscreen, with the test-only store switch taken out.
    QProcessEnvironment processEnvironment() const;

private:
    QTemporaryDir m_root;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

}  // namespace lirva::test
