// Starts the real Lirva binary with temporary XDG folders.

#include "ControllerFixture.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using lirva::test::TemporaryXdgFolders;
using lirva::test::waitUntil;

class LaunchTest : public ::testing::Test {
protected:
    TemporaryXdgFolders folders;

    QString lockFile() const { return QDir(folders.runtimeDir()).filePath("com.morvinctal.lirva.lock"); }

    std::unique_ptr<QProcess> launch(const QStringList& arguments = {},
                                     const QList<std::pair<QString, QString>>& extraEnvironment = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", folders.configHome());
        environment.insert("XDG_DATA_HOME", folders.dataHome());
        environment.insert("XDG_RUNTIME_DIR", folders.runtimeDir());
        environment.remove("XCTestConfigurationFilePath");
        for (const auto& [name, value] : extraEnvironment) {
            environment.insert(name, value);
        }
        process->setProcessEnvironment(environment);
        process->start(LIRVA_EXECUTABLE, arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    static void terminate(QProcess& process)
    {
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

TEST_F(LaunchTest, CreatesTheStoreAndQuitsCleanlyOnSigterm)
{
    auto lirva = launch({"--show"});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, 20000));
    terminate(*lirva);
}

TEST_F(LaunchTest, UnderTheTestHarnessVariableNoStoreIsCreated)
{
    auto lirva = launch({}, {{"XCTestConfigurationFilePath", "/dev/null"}});
    // The lock is taken before launching finishes, and launching finishes
    // before the termination request is handled.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(lockFile()); }, 20000));
    terminate(*lirva);
    EXPECT_FALSE(QFile::exists(folders.storeFile()));
    EXPECT_FALSE(QDir(folders.dataHome()).exists("com.morvinctal.lirva"));
}

TEST_F(LaunchTest, ASecondInstanceExitsAtOnce)
{
    auto first = launch();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, 20000));

    // The second copy shares the lock but gets a data folder of its own, so
    // any store it opened would show there.
    const QString otherData = QDir(folders.root()).filePath("other-data");
    QDir().mkpath(otherData);
    auto second = launch({"--show"}, {{"XDG_DATA_HOME", otherData}});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(QDir(otherData).isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);
    terminate(*first);
}

TEST_F(LaunchTest, AnUnusableDataFolderIsFatal)
{
    // A file where the data folder should be: no user can create the store.
    QFile blocker(QDir(folders.dataHome()).filePath("com.morvinctal.lirva"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto lirva = launch();
    ASSERT_TRUE(lirva->waitForFinished(20000));
    EXPECT_EQ(lirva->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(lirva->exitCode(), 0);
    EXPECT_TRUE(lirva->readAllStandardError().contains("Unable to configure Lirva's local data store: "));
}

}  // namespace
