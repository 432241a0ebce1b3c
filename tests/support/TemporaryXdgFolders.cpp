/*
 * Swaps environment variables of the running process for test values and puts the earlier ones
 * back on destruction, with m_saved holding the value each changed variable had at first.
 */
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>

namespace lirva::test {

TemporaryXdgFolders::TemporaryXdgFolders()
{
    const std::map<QByteArray, QString> folders{
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_RUNTIME_DIR", runtimeDir()},
    };
    for (const auto& [name, path] : folders) {
        // An unset variable is saved as nullopt, apart from one set to an empty string, so that
        // the destructor can unset it again.
        m_saved[name] = qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt;
        QDir().mkpath(path);
        qputenv(name.constData(), QFile::encodeName(path));
    }
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TemporaryXdgFolders::~TemporaryXdgFolders()
{
    for (const auto& [name, value] : m_saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

void TemporaryXdgFolders::setVariable(const QByteArray& name, const std::optional<QString>& value)
{
    // Only the first change saves the value: a second call for the same name would otherwise store
    // the test's own value as the one to put back.
    if (!m_saved.contains(name)) {
        m_saved[name] = qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt;
    }
    if (value) {
        qputenv(name.constData(), QFile::encodeName(*value));
    } else {
        qunsetenv(name.constData());
    }
}

QString TemporaryXdgFolders::preferencesFile() const
{
    return QDir(configHome()).filePath(QStringLiteral("com.morvinctal.lirva.plist"));
}

QString TemporaryXdgFolders::storeFile() const
{
    return QDir(dataHome()).filePath(QStringLiteral("com.morvinctal.lirva/default.store"));
}

QProcessEnvironment TemporaryXdgFolders::processEnvironment() const
{
    // Read at the time of the call, so changes made by setVariable() are passed on, save for the
    // variables overwritten below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.remove(QStringLiteral("XCTestConfigurationFilePath"));
    return environment;
}

}  // namespace lirva::test
