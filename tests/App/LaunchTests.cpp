// Starts the real Lirva binary with temporary XDG folders.

#include "ControllerFixture.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QCryptographicHash>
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
        QProcessEnvironment environment = folders.processEnvironment();
        // A null value takes the variable out.
        for (const auto& [name, value] : extraEnvironment) {
            if (value.isNull()) {
                environment.remove(name);
            } else {
                environment.insert(name, value);
            }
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

TEST_F(LaunchTest, ALockThatCannotBeTakenIsFatalWithItsReason)
{
    const QString missing = QDir(folders.root()).filePath("no-such-runtime");
    auto lirva = launch({}, {{"XDG_RUNTIME_DIR", missing}});
    ASSERT_TRUE(lirva->waitForFinished(20000));
    EXPECT_EQ(lirva->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lirva->exitCode(), 1);
    const QByteArray error = lirva->readAllStandardError();
    EXPECT_TRUE(error.contains("Lirva could not start: ")) << error.toStdString();
    EXPECT_TRUE(error.contains(QFile::encodeName(missing))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(folders.storeFile()));
}

TEST_F(LaunchTest, WithoutARuntimeFolderEachUserHasALockOfTheirOwn)
{
    const QString otherHome = QDir(folders.root()).filePath("other-user");
    const QString otherData = QDir(otherHome).filePath("data");
    QDir().mkpath(otherData);
    auto first = launch({}, {{"XDG_RUNTIME_DIR", QString()}});
    auto second = launch({}, {{"XDG_RUNTIME_DIR", QString()}, {"XDG_DATA_HOME", otherData},
                              {"XDG_CONFIG_HOME", QDir(otherHome).filePath("config")}, {"HOME", otherHome}});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(otherData + "/com.morvinctal.lirva/default.store"); }, 20000));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(QDir(folders.dataHome()).filePath("com.morvinctal.lirva/com.morvinctal.lirva.lock")));
    terminate(*first);
    terminate(*second);
}

TEST_F(LaunchTest, ADamagedStoreIsFatalAndLeftByteForByte)
{
    // A store Lirva made, then one page in its middle overwritten.
    auto lirva = launch();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, 20000));
    terminate(*lirva);
    QFile store(folders.storeFile());
    ASSERT_TRUE(store.open(QIODevice::ReadWrite));
    ASSERT_GE(store.size(), 3 * 4096);
    store.seek(2 * 4096);
    store.write(QByteArray(4096, char(0x5A)));
    store.close();
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray before = QCryptographicHash::hash(store.readAll(), QCryptographicHash::Sha256);
    store.close();

    auto again = launch();
    ASSERT_TRUE(again->waitForFinished(20000));
    EXPECT_EQ(again->exitCode(), 1);
    const QByteArray error = again->readAllStandardError();
    EXPECT_TRUE(error.contains("Unable to configure Lirva's local data store: ")) << error.toStdString();
    EXPECT_TRUE(error.contains("is damaged")) << error.toStdString();
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(store.readAll(), QCryptographicHash::Sha256), before);
}

}  // namespace
