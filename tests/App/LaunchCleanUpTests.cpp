// What the real Lirva binary clears up at launch, before it reads its
// settings or its store: temporary settings files a killed write left, a
// settings file too large to read, and an import cut short whose staging
// folder is a link to the user's own files.

#include "ControllerFixture.hpp"
#include "LaunchIsolation.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

/// How long a launch may take to start or to end. A sanitizer build starting
/// on a loaded machine can take most of a minute; the bound only ends a wait
/// for a launch that never comes.
constexpr int launchWaitMs = 120000;

using lirva::test::TemporaryXdgFolders;
using lirva::test::waitUntil;

class LaunchCleanUpTest : public ::testing::Test {
protected:
    lirva::test::LaunchIsolation isolation;
    TemporaryXdgFolders folders;

    /// Starts Lirva on the temporary folders and stops it once `ready` holds;
    /// returns what it wrote on standard error.
    QByteArray launchUntil(const std::function<bool()>& ready)
    {
        QProcess lirva;
        QProcessEnvironment environment = folders.processEnvironment();
        lirva.setProcessEnvironment(environment);
        lirva.start(LIRVA_EXECUTABLE, QStringList{});
        EXPECT_TRUE(lirva.waitForStarted());
        EXPECT_TRUE(waitUntil(ready, launchWaitMs));
        lirva.terminate();
        EXPECT_TRUE(lirva.waitForFinished(launchWaitMs));
        EXPECT_EQ(lirva.exitCode(), 0);
        return lirva.readAllStandardError();
    }

    QString settingsFolderEntry(const QString& name) const { return QDir(folders.configHome()).filePath(name); }
};

TEST_F(LaunchCleanUpTest, TemporarySettingsFilesLeftByAKilledWriteAreRemoved)
{
    QDir().mkpath(folders.configHome());
    const QStringList left{".com.morvinctal.lirva.plist.Ab12Cd", ".com.morvinctal.lirva.plist.zz9XY0"};
    for (const QString& name : left) {
        QFile file(settingsFolderEntry(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a settings file");
    }
    launchUntil([&] { return QFile::exists(folders.storeFile()); });
    for (const QString& name : left) {
        EXPECT_FALSE(QFile::exists(settingsFolderEntry(name))) << name.toStdString();
    }
}

TEST_F(LaunchCleanUpTest, ASettingsFileTooLargeToReadIsSetAsideAndSaidSo)
{
    QDir().mkpath(folders.configHome());
    {
        QFile file(folders.preferencesFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30));  // sparse
    }
    const auto setAside = [&] {
        return QDir(folders.configHome()).entryList({"com.morvinctal.lirva.plist.damaged-*"}, QDir::Files);
    };
    const QByteArray error = launchUntil([&] { return !setAside().isEmpty() && QFile::exists(folders.storeFile()); });
    EXPECT_TRUE(error.contains("The file is larger than 8 MiB and was not read.")) << error.toStdString();
    ASSERT_EQ(setAside().size(), 1);
    EXPECT_EQ(QFileInfo(settingsFolderEntry(setAside().first())).size(), qint64(1) << 30);
}

TEST_F(LaunchCleanUpTest, AnImportStagingFolderThatLinksToTheUsersFilesLeavesThemAlone)
{
    const QString documents = QDir(folders.root()).filePath("Documents");
    QDir().mkpath(documents + "/photos");
    for (const QString& name : {QString("report.txt"), QString("photos/summer.jpg")}) {
        QFile file(QDir(documents).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's");
    }
    const QString meetings = QDir(folders.dataHome()).filePath("com.morvinctal.lirva/Meetings");
    QDir().mkpath(meetings);
    const QString staging = QDir(meetings).filePath(".import-in-progress");
    ASSERT_EQ(::symlink(QFile::encodeName(documents).constData(), QFile::encodeName(staging).constData()), 0);

    launchUntil([&] { return QFile::exists(folders.storeFile()) && !QFileInfo(staging).isSymLink(); });
    EXPECT_FALSE(QFileInfo(staging).isSymLink());
    EXPECT_TRUE(QFile::exists(documents + "/report.txt"));
    EXPECT_TRUE(QFile::exists(documents + "/photos/summer.jpg"));
}

}  // namespace
