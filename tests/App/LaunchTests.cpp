// Starts the real Lirva binary with temporary XDG folders.

#include "ControllerFixture.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

/// How long a launch may take to start or to end. A sanitizer build starting
/// on a loaded machine can take most of a minute; the bound only ends a wait
/// for a launch that never comes.
constexpr int launchWaitMs = 120000;

using lirva::test::TemporaryXdgFolders;
using lirva::test::waitUntil;

class LaunchTest : public ::testing::Test {
protected:
    TemporaryXdgFolders folders;

    QString lockFile() const { return QDir(folders.runtimeDir()).filePath("com.morvinctal.lirva.lock"); }

    std::unique_ptr<QProcess> launch(const QStringList& arguments = {},
                                     const QList<std::pair<QString, QString>>& extraEnvironment = {})
    {
        return launchOn(folders, arguments, extraEnvironment);
    }

    static std::unique_ptr<QProcess> launchOn(const TemporaryXdgFolders& on, const QStringList& arguments = {},
                                              const QList<std::pair<QString, QString>>& extraEnvironment = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = on.processEnvironment();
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
        ASSERT_TRUE(process.waitForFinished(launchWaitMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

TEST_F(LaunchTest, CreatesTheStoreAndQuitsCleanlyOnSigterm)
{
    auto lirva = launch({"--show"});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));
    terminate(*lirva);
}

TEST_F(LaunchTest, UnderTheTestHarnessVariableNoStoreIsCreated)
{
    auto lirva = launch({}, {{"XCTestConfigurationFilePath", "/dev/null"}});
    // The lock is taken before launching finishes, and launching finishes
    // before the termination request is handled.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(lockFile()); }, launchWaitMs));
    terminate(*lirva);
    EXPECT_FALSE(QFile::exists(folders.storeFile()));
    EXPECT_FALSE(QDir(folders.dataHome()).exists("com.morvinctal.lirva"));
}

TEST_F(LaunchTest, ASecondInstanceExitsAtOnce)
{
    auto first = launch();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));

    // The second copy shares the lock but gets a data folder of its own, so
    // any store it opened would show there.
    const QString otherData = QDir(folders.root()).filePath("other-data");
    QDir().mkpath(otherData);
    auto second = launch({"--show"}, {{"XDG_DATA_HOME", otherData}});
    ASSERT_TRUE(second->waitForFinished(launchWaitMs));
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
    ASSERT_TRUE(lirva->waitForFinished(launchWaitMs));
    EXPECT_EQ(lirva->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(lirva->exitCode(), 0);
    EXPECT_TRUE(lirva->readAllStandardError().contains("Unable to configure Lirva's local data store: "));
}

TEST_F(LaunchTest, ALockThatCannotBeTakenIsFatalWithItsReason)
{
    const QString missing = QDir(folders.root()).filePath("no-such-runtime");
    auto lirva = launch({}, {{"XDG_RUNTIME_DIR", missing}});
    ASSERT_TRUE(lirva->waitForFinished(launchWaitMs));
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
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(otherData + "/com.morvinctal.lirva/default.store"); }, launchWaitMs));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(QDir(folders.dataHome()).filePath("com.morvinctal.lirva.lock")));
    EXPECT_TRUE(QFile::exists(QDir(folders.configHome()).filePath("com.morvinctal.lirva.lock")));
    EXPECT_TRUE(QFile::exists(QDir(otherData).filePath("com.morvinctal.lirva.lock")));
    terminate(*first);
    terminate(*second);
}

TEST_F(LaunchTest, LaunchesThatDisagreeOnTheRuntimeFolderStillMeetAndTheSecondTouchesNothing)
{
    // A null value takes the variable out; "other" names a folder of the
    // case's own that the first launch does not use.
    const QString other = QStringLiteral("other");
    const struct Case {
        const char* name;
        QList<std::pair<QString, QString>> first;
        QList<std::pair<QString, QString>> second;
    } cases[] = {
        {"runtime folder set, then unset", {}, {{"XDG_RUNTIME_DIR", QString()}}},
        {"runtime folder unset, then set", {{"XDG_RUNTIME_DIR", QString()}}, {}},
        {"two different runtime folders", {}, {{"XDG_RUNTIME_DIR", other}}},
        {"sharing only the settings", {}, {{"XDG_RUNTIME_DIR", QString()}, {"XDG_DATA_HOME", other}}},
        {"sharing only the store", {{"XDG_RUNTIME_DIR", QString()}}, {{"XDG_CONFIG_HOME", other}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryXdgFolders shared;
        const QString otherFolder = QDir(shared.root()).filePath(other);
        ASSERT_TRUE(QDir().mkpath(otherFolder));
        QFile::setPermissions(otherFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto environment = c.second;
        for (auto& [name, value] : environment) {
            if (value == other) {
                value = otherFolder;
            }
        }

        // The first cleans up what an earlier run left, then runs.
        const QDir settingsFolder(shared.configHome());
        const QString leftover = settingsFolder.filePath(".com.morvinctal.lirva.plist.Ab12Cd");
        QFile(leftover).open(QIODevice::WriteOnly);
        auto first = launchOn(shared, {}, c.first);
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(shared.storeFile()) && !QFile::exists(leftover); }, launchWaitMs));

        // A write of the first one's settings in flight, as the second starts.
        const QString inFlight = settingsFolder.filePath(".com.morvinctal.lirva.plist.Zz9Yx8");
        {
            QFile file(inFlight);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("half the first one's settings");
        }
        // Lirva's own files only: the audio library of a Lirva without a
        // runtime folder keeps its own folder here, whenever it first
        // connects.
        const auto entries = [](const QString& path) {
            return QDir(path).entryList({QStringLiteral("com.morvinctal.lirva*"),
                                         QStringLiteral(".com.morvinctal.lirva*")},
                                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        // The first writes no settings while it sits idle; the store is its
        // own to change meanwhile.
        const QStringList settingsBefore = entries(shared.configHome());

        auto second = launchOn(shared, {"--show"}, environment);
        ASSERT_TRUE(second->waitForFinished(launchWaitMs));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(second->readAllStandardError(), QByteArray());
        EXPECT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(inFlight));
        EXPECT_EQ(entries(shared.configHome()), settingsBefore);
        // Where the second one's folders are its own, it made no settings
        // file and no data folder there.
        EXPECT_FALSE(QFile::exists(QDir(otherFolder).filePath("com.morvinctal.lirva.plist")));
        EXPECT_FALSE(QFile::exists(QDir(otherFolder).filePath("com.morvinctal.lirva")));
        terminate(*first);
    }
}

TEST_F(LaunchTest, ADamagedStoreIsFatalAndLeftByteForByte)
{
    // A store Lirva made, then one page in its middle overwritten.
    auto lirva = launch();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));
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
    ASSERT_TRUE(again->waitForFinished(launchWaitMs));
    EXPECT_EQ(again->exitCode(), 1);
    const QByteArray error = again->readAllStandardError();
    EXPECT_TRUE(error.contains("Unable to configure Lirva's local data store: ")) << error.toStdString();
    EXPECT_TRUE(error.contains("is damaged")) << error.toStdString();
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(store.readAll(), QCryptographicHash::Sha256), before);
}

}  // namespace
