// Starts the real Lirva binary with temporary XDG folders.

#include "ControllerFixture.hpp"
#include "SmallDisk.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

/// How long a launch may take to start or to end. A sanitizer build starting
/// on a loaded machine can take most of a minute; the bound only ends a wait
/// for a launch that never comes.
constexpr int launchWaitMs = 120000;

using lirva::test::SmallDisk;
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
                                              const QList<std::pair<QString, QString>>& extraEnvironment = {},
                                              const QString& workingDirectory = {})
    {
        auto process = std::make_unique<QProcess>();
        if (!workingDirectory.isEmpty()) {
            process->setWorkingDirectory(workingDirectory);
        }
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

    /// Launches and lets the launch quit as soon as it has finished starting;
    /// returns its exit code (-1 when it did not end) and its errors.
    std::pair<int, QByteArray> launchToTheEnd(const QList<std::pair<QString, QString>>& extraEnvironment,
                                              const QString& workingDirectory = {})
    {
        return launchToTheEndOn(folders, extraEnvironment, workingDirectory);
    }

    static std::pair<int, QByteArray> launchToTheEndOn(const TemporaryXdgFolders& on,
                                                       const QList<std::pair<QString, QString>>& extraEnvironment,
                                                       const QString& workingDirectory = {})
    {
        auto environment = extraEnvironment;
        environment.push_back({QStringLiteral("LIRVA_EXIT_AFTER_LAUNCH"), QStringLiteral("1")});
        auto process = launchOn(on, {}, environment, workingDirectory);
        if (!process->waitForFinished(launchWaitMs) || process->exitStatus() != QProcess::NormalExit) {
            return {-1, process->readAllStandardError()};
        }
        return {process->exitCode(), process->readAllStandardError()};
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
    // A file where the settings' folder should be.
    const QString blocker = QDir(folders.root()).filePath("not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto lirva = launch({}, {{"XDG_CONFIG_HOME", blocker}});
    ASSERT_TRUE(lirva->waitForFinished(launchWaitMs));
    EXPECT_EQ(lirva->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lirva->exitCode(), 1);
    const QByteArray error = lirva->readAllStandardError();
    EXPECT_TRUE(error.contains("Lirva could not start: ")) << error.toStdString();
    EXPECT_TRUE(error.contains(QFile::encodeName(blocker))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(folders.storeFile()));
}

TEST_F(LaunchTest, WhereLirvaCannotStartItSaysWhyAndWhatToDoAndWhereItCanItStarts)
{
    // Each case on folders of its own: the data or the settings on a small
    // disk of its own where the case needs one.
    using Environment = QList<std::pair<QString, QString>>;
    const QString dataFolderName = QStringLiteral("com.morvinctal.lirva");
    const auto link = [](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
            << qPrintable(at);
    };
    const struct Case {
        const char* name;
        /// Lays the case out; `disk` is a small disk of the case's own.
        std::function<void(TemporaryXdgFolders& on, const SmallDisk& disk, Environment& environment)> prepare;
        int exitCode;
        QStringList says;
        /// A file the launch made; empty for none.
        std::function<QString(const TemporaryXdgFolders& on)> made;
    } cases[] = {
        {"a store on a disk with no inode left",
         [&](TemporaryXdgFolders& on, const SmallDisk& disk, Environment& environment) {
             environment = {{"XDG_DATA_HOME", QDir(disk.path()).filePath("data")}};
             const auto [code, errors] = launchToTheEndOn(on, environment);
             ASSERT_EQ(code, 0) << errors.toStdString();
             disk.useUpInodes();
         },
         1,
         {"Unable to configure Lirva's local data store: ", "default.store could not be read",
          "The disk it is on is full: Lirva starts once it has room, so free some space on it and open Lirva again."},
         {}},
        {"a store on a read-only disk",
         [&](TemporaryXdgFolders& on, const SmallDisk& disk, Environment& environment) {
             environment = {{"XDG_DATA_HOME", QDir(disk.path()).filePath("data")}};
             const auto [code, errors] = launchToTheEndOn(on, environment);
             ASSERT_EQ(code, 0) << errors.toStdString();
             ASSERT_TRUE(disk.setReadOnly(true));
         },
         1,
         {"Unable to configure Lirva's local data store: ",
          "The disk it is on is read-only: Lirva starts once it can write there, so make it writable and open Lirva "
          "again."},
         {}},
        {"a data folder that links to itself",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment&) {
             link(dataFolderName, QDir(on.dataHome()).filePath(dataFolderName));
         },
         1,
         {"Unable to configure Lirva's local data store: ", "is a link that leads nowhere",
          "Remove the link or point it at a folder."},
         {}},
        {"a data folder in a loop of links",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment&) {
             link(QStringLiteral("loop"), QDir(on.dataHome()).filePath(dataFolderName));
             link(dataFolderName, QDir(on.dataHome()).filePath(QStringLiteral("loop")));
         },
         1,
         {"Unable to configure Lirva's local data store: ", "is a link that leads nowhere"},
         {}},
        {"a data folder that links to a folder not made yet",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment&) {
             ASSERT_TRUE(QDir().mkpath(QDir(on.root()).filePath("elsewhere")));
             link(QDir(on.root()).filePath("elsewhere/lirva"), QDir(on.dataHome()).filePath(dataFolderName));
         },
         0,
         {},
         [](const TemporaryXdgFolders& on) { return QDir(on.root()).filePath("elsewhere/lirva/default.store"); }},
        {"a data folder that links where no folder can be made",
         [&](TemporaryXdgFolders& on, const SmallDisk& disk, Environment&) {
             ASSERT_TRUE(disk.setReadOnly(true));
             link(QDir(disk.path()).filePath("missing/lirva"), QDir(on.dataHome()).filePath(dataFolderName));
         },
         1,
         {"Lirva could not start: ", "missing could not be created: Read-only file system.",
          "com.morvinctal.lirva leads, through a link."},
         {}},
        {"a read-only settings folder",
         [&](TemporaryXdgFolders&, const SmallDisk& disk, Environment& environment) {
             const QString config = QDir(disk.path()).filePath("config");
             ASSERT_TRUE(QDir().mkpath(config));
             ASSERT_TRUE(disk.setReadOnly(true));
             environment = {{"XDG_CONFIG_HOME", config}};
         },
         0,
         {},
         [](const TemporaryXdgFolders& on) { return on.storeFile(); }},
        {"a runtime folder that does not exist",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment& environment) {
             environment = {{"XDG_RUNTIME_DIR", QDir(on.root()).filePath("no-such-runtime")}};
         },
         0,
         {"Lirva: The runtime folder ", "no-such-runtime (XDG_RUNTIME_DIR) does not exist; Lirva goes on without it, "
                                        "as when none is set."},
         [](const TemporaryXdgFolders& on) { return on.storeFile(); }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryXdgFolders on;
        SmallDisk disk(QDir(on.root()).filePath(QStringLiteral("disk-%1").arg(round++)), "size=4m,nr_inodes=64");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        Environment environment;
        c.prepare(on, disk, environment);
        if (HasFatalFailure()) {
            return;
        }
        const auto [code, errors] = launchToTheEndOn(on, environment);
        EXPECT_EQ(code, c.exitCode) << errors.toStdString();
        for (const QString& part : c.says) {
            EXPECT_TRUE(errors.contains(part.toUtf8())) << part.toStdString() << "\n" << errors.toStdString();
        }
        if (c.exitCode == 0) {
            EXPECT_FALSE(errors.contains("could not start")) << errors.toStdString();
            EXPECT_FALSE(errors.contains("Unable to configure")) << errors.toStdString();
            // Every folder's lock is held, a read-only one's too.
            EXPECT_FALSE(errors.contains("The instance lock")) << errors.toStdString();
        }
        if (c.made) {
            EXPECT_TRUE(QFile::exists(c.made(on))) << qPrintable(c.made(on));
        }
    }
}

TEST_F(LaunchTest, ASecondLaunchFindsTheFirstHeldWhereTheFirstCouldNotMakeItsLockFiles)
{
    // The first launch's settings and data folders (or one of them) lie on
    // a disk that takes no new file; the second comes once it does, without
    // the first one's runtime folder, sharing only the folders on that disk.
    const struct Case {
        const char* name;
        bool settingsOnDisk;
        bool dataOnDisk;
        bool readOnly;  ///< the disk is read-only, rather than out of inodes
    } cases[] = {
        {"settings and data with no inode left", true, true, false},
        {"only the data with no inode left", false, true, false},
        {"only the settings on a read-only disk", true, false, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryXdgFolders on;
        SmallDisk disk(QDir(on.root()).filePath(QStringLiteral("disk-%1").arg(round++)), "size=4m,nr_inodes=64");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        const QDir onDisk(disk.path());
        ASSERT_TRUE(onDisk.mkpath(QStringLiteral("config")));
        ASSERT_TRUE(onDisk.mkpath(QStringLiteral("data")));
        const QString config = c.settingsOnDisk ? onDisk.filePath(QStringLiteral("config")) : on.configHome();
        const QString data = c.dataOnDisk ? onDisk.filePath(QStringLiteral("data")) : on.dataHome();
        const QString ownConfig = QDir(on.root()).filePath(QStringLiteral("second-config"));
        const QString ownData = QDir(on.root()).filePath(QStringLiteral("second-data"));
        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(true));
        } else {
            disk.useUpInodes();
        }

        auto first = launchOn(on, {}, {{"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}});
        // Started once its store is made, or said to wait for room.
        QByteArray firstErrors;
        const QString store = QDir(data).filePath(QStringLiteral("com.morvinctal.lirva/default.store"));
        ASSERT_TRUE(waitUntil(
            [&] {
                firstErrors += first->readAllStandardError();
                return QFile::exists(store) || firstErrors.contains("Lirva: the disk is full.");
            },
            launchWaitMs))
            << firstErrors.toStdString();
        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(false));
        } else {
            disk.makeRoom();
        }

        auto second = launchOn(on, {"--show"},
                               {{"XDG_RUNTIME_DIR", QString()},
                                {"XDG_CONFIG_HOME", c.settingsOnDisk ? config : ownConfig},
                                {"XDG_DATA_HOME", c.dataOnDisk ? data : ownData}});
        ASSERT_TRUE(second->waitForFinished(launchWaitMs));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(second->readAllStandardError(), QByteArray());
        EXPECT_FALSE(QFile::exists(QDir(ownData).filePath(QStringLiteral("com.morvinctal.lirva"))));
        EXPECT_FALSE(QFile::exists(QDir(ownConfig).filePath(QStringLiteral("com.morvinctal.lirva.plist"))));
        EXPECT_EQ(first->state(), QProcess::Running) << (firstErrors + first->readAllStandardError()).toStdString();
        terminate(*first);
    }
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

TEST_F(LaunchTest, OnAFullDiskLirvaStartsAndTheNextLaunchWithRoomMakesTheStore)
{
    // The data and the settings on one full disk; the runtime folder apart.
    const struct Case {
        const char* name;
        bool storeBefore;       ///< a launch with room made the store first
        bool emptyLocksBefore;  ///< empty lock files, as a refused launch left them
        bool inodesUsedUp;      ///< no folder or file can be made either
    } cases[] = {
        {"store made before", true, false, false},
        {"no store yet", false, false, false},
        {"no store yet, empty lock files left", false, true, false},
        {"no store yet, no inode left", false, false, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(QDir(folders.root()).filePath(QStringLiteral("disk-%1").arg(round++)), "size=1m,nr_inodes=64");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        const QString data = QDir(disk.path()).filePath(QStringLiteral("data"));
        const QString config = QDir(disk.path()).filePath(QStringLiteral("config"));
        const QString store = QDir(data).filePath(QStringLiteral("com.morvinctal.lirva/default.store"));
        const QList<std::pair<QString, QString>> onDisk{{"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", config}};
        if (c.storeBefore) {
            const auto [code, errors] = launchToTheEnd(onDisk);
            ASSERT_EQ(code, 0) << errors.toStdString();
            ASSERT_GT(QFileInfo(store).size(), 0);
        }
        if (c.emptyLocksBefore) {
            for (const QString& lock : {QDir(data).filePath("com.morvinctal.lirva.lock"),
                                        QDir(config).filePath("com.morvinctal.lirva.lock")}) {
                QDir().mkpath(QFileInfo(lock).absolutePath());
                QFile file(lock);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        disk.fill();
        if (c.inodesUsedUp) {
            disk.useUpInodes();
        }

        // Twice: a launch on the full disk leaves nothing that stops the next.
        for (int launch = 0; launch < 2; ++launch) {
            SCOPED_TRACE(launch);
            const auto [code, errors] = launchToTheEnd(onDisk);
            EXPECT_EQ(code, 0) << errors.toStdString();
            EXPECT_FALSE(errors.contains("could not start")) << errors.toStdString();
            EXPECT_FALSE(errors.contains("Unable to configure")) << errors.toStdString();
            // Without a store the launch says that nothing can be saved yet.
            EXPECT_EQ(errors.contains("Lirva: the disk is full."), !c.storeBefore) << errors.toStdString();
            // Lock files that could not be made are named; the runtime
            // folder's lock is held.
            EXPECT_EQ(errors.contains("Lirva: The instance lock "), c.inodesUsedUp) << errors.toStdString();
        }

        // With room again, the store is there and whole.
        disk.makeRoom();
        const auto [code, errors] = launchToTheEnd(onDisk);
        EXPECT_EQ(code, 0) << errors.toStdString();
        EXPECT_GT(QFileInfo(store).size(), 0);
    }
}

TEST_F(LaunchTest, RelativeXdgFoldersAreIgnoredInFavourOfTheDefaults)
{
    const QString home = QDir(folders.root()).filePath(QStringLiteral("home"));
    const QString work = QDir(folders.root()).filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(work));
    const auto [code, errors] = launchToTheEnd({{"HOME", home},
                                                {"XDG_DATA_HOME", "data"},
                                                {"XDG_CONFIG_HOME", "config"},
                                                {"XDG_CACHE_HOME", "cache"},
                                                {"XDG_STATE_HOME", "state"},
                                                {"XDG_RUNTIME_DIR", "runtime"}},
                                               work);
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(home + "/.local/share/com.morvinctal.lirva/default.store"));
    EXPECT_TRUE(QFile::exists(home + "/.local/share/com.morvinctal.lirva.lock"));
    EXPECT_TRUE(QFile::exists(home + "/.config/com.morvinctal.lirva.lock"));
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(LaunchTest, ASecondLaunchThatReachesTheDataFolderThroughALinkExitsAtOnce)
{
    auto first = launch({}, {{"XDG_RUNTIME_DIR", QString()}});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));

    // Another data home and settings folder, no runtime folder: only the data
    // folder is shared, through a link.
    const QString otherData = QDir(folders.root()).filePath(QStringLiteral("other-data"));
    const QString otherConfig = QDir(folders.root()).filePath(QStringLiteral("other-config"));
    ASSERT_TRUE(QDir().mkpath(otherData));
    const QString dataFolder = QDir(folders.dataHome()).filePath(QStringLiteral("com.morvinctal.lirva"));
    ASSERT_EQ(::symlink(QFile::encodeName(dataFolder).constData(),
                        QFile::encodeName(QDir(otherData).filePath(QStringLiteral("com.morvinctal.lirva"))).constData()),
              0);
    auto second = launch({"--show"}, {{"XDG_RUNTIME_DIR", QString()}, {"XDG_DATA_HOME", otherData},
                                      {"XDG_CONFIG_HOME", otherConfig}});
    ASSERT_TRUE(second->waitForFinished(launchWaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardError(), QByteArray());
    EXPECT_FALSE(QFile::exists(QDir(otherData).filePath(QStringLiteral("com.morvinctal.lirva.lock"))));
    EXPECT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
    terminate(*first);
}

}  // namespace
