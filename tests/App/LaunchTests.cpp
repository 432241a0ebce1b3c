// Starts the real Lirva binary with temporary XDG folders.

#include "ControllerFixture.hpp"
#include "HoldingProcess.hpp"
#include "LaunchIsolation.hpp"
#include "PrivateSessionBus.hpp"
#include "SmallDisk.hpp"
#include "TemporaryXdgFolders.hpp"
#include "XvfbServer.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

/// How long a launch may take to start or to end. A sanitizer build starting
/// on a loaded machine can take most of a minute; the bound only ends a wait
/// for a launch that never comes.
constexpr int launchWaitMs = 120000;

using lirva::test::HoldingProcess;
using lirva::test::SmallDisk;
using lirva::test::TemporaryXdgFolders;
using lirva::test::waitUntil;

/// How a launch is run: as this user, or as the other one.
enum class As { thisUser, otherUser };

/// What a launch that finds the user's Lirva running says.
QByteArray alreadyRunning(const QProcess& running)
{
    // Callers compare a launch's whole standard error with this text, newline included, so one
    // extra line of output fails them. The process id must be asked for while `running` still
    // runs, since QProcess gives 0 once the process has ended.
    return "Lirva is already running (process " + QByteArray::number(running.processId()) + ")\n";
}

// The launchers without "On" in their names use this fixture's own folders. The static ones take
// the folders as an argument, so a test that goes through a table of cases can give each case
// fresh ones. Launches are handed out as unique_ptr<QProcess>, whose destructor kills a process
// still running, so a test that ends early at a failed ASSERT leaves none behind.
class LaunchTest : public ::testing::Test {
protected:
    lirva::test::LaunchIsolation isolation;
    TemporaryXdgFolders folders;

    // The lock in the runtime folder only. Tests that care about the lock files in the settings or
    // data home build those paths themselves.
    QString lockFile() const { return QDir(folders.runtimeDir()).filePath("com.morvinctal.lirva.lock"); }

    std::unique_ptr<QProcess> launch(const QStringList& arguments = {},
                                     const QList<std::pair<QString, QString>>& extraEnvironment = {})
    {
        return launchOn(folders, arguments, extraEnvironment);
    }

    // Returns once the program runs, which says nothing of how far Lirva has come: callers then
    // poll for a file or a message. A failed start is recorded but not fatal, so the caller still
    // gets a process object, in the state NotRunning.
    static std::unique_ptr<QProcess> launchOn(const TemporaryXdgFolders& on, const QStringList& arguments = {},
                                              const QList<std::pair<QString, QString>>& extraEnvironment = {},
                                              const QString& workingDirectory = {}, As as = As::thisUser)
    {
        auto process = std::make_unique<QProcess>();
        // The user, the working directory and the environment all have to be set before start(),
        // as they apply to the child when it is created.
        if (as == As::otherUser) {
            lirva::test::runAsOtherUser(*process);
        }
        if (!workingDirectory.isEmpty()) {
            process->setWorkingDirectory(workingDirectory);
        }
        // The folders' environment comes first and the extra entries are applied over it in order,
        // so the last entry for a name wins. A caller can therefore append an override to a list
        // that already sets the same variable.
        QProcessEnvironment environment = on.processEnvironment();
        // A null value takes the variable out.
        for (const auto& [name, value] : extraEnvironment) {
            // Null is not the same as empty here: QString() removes the variable, while an empty
            // but non-null string would set it to nothing.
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

    // Runs one launch from start to end on the given folders. The two results come apart by code:
    // a launch that ended by itself gives its own exit code, and one that hung or crashed gives
    // -1, which no exit code on Linux can equal.
    static std::pair<int, QByteArray> launchToTheEndOn(const TemporaryXdgFolders& on,
                                                       const QList<std::pair<QString, QString>>& extraEnvironment,
                                                       const QString& workingDirectory = {}, As as = As::thisUser)
    {
        // A copy, because callers pass the same list to several launches and must not find the
        // exit variable in it afterwards.
        auto environment = extraEnvironment;
        environment.push_back({QStringLiteral("LIRVA_EXIT_AFTER_LAUNCH"), QStringLiteral("1")});
        auto process = launchOn(on, {}, environment, workingDirectory, as);
        // A crash counts as not having ended properly, because the exit code means nothing after
        // one. A launch that runs out of time is killed when `process` goes out of scope on
        // return.
        if (!process->waitForFinished(launchWaitMs) || process->exitStatus() != QProcess::NormalExit) {
            return {-1, process->readAllStandardError()};
        }
        return {process->exitCode(), process->readAllStandardError()};
    }

    // Sends SIGTERM and expects an orderly end: NormalExit with code 0 means that Lirva handled
    // the signal and was not killed by it. The ASSERT leaves only this function, so a calling test
    // goes on after a failure here.
    static void terminate(QProcess& process)
    {
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(launchWaitMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

// The store file serves as the sign that the launch got far enough to be stopped; terminate() then
// checks how it ends.
TEST_F(LaunchTest, CreatesTheStoreAndQuitsCleanlyOnSigterm)
{
    auto lirva = launch({"--show"});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));
    terminate(*lirva);
}

// With this variable set the launch must run and quit as usual but leave the data home untouched.
// The wait is therefore for the lock file, since a wait for the store would last until its bound.
TEST_F(LaunchTest, UnderTheTestHarnessVariableNoStoreIsCreated)
{
    auto lirva = launch({}, {{"XCTestConfigurationFilePath", "/dev/null"}});
    // The lock is taken before launching finishes, and launching finishes
    // before the termination request is handled.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(lockFile()); }, launchWaitMs));
    terminate(*lirva);
    // Looked at only after the process has ended, so that nothing can still be on its way to the
    // disk. The second check covers the folder too, in case it was made without a store.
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
    // Made beforehand so that the second launch has a data home it could use: if the folder stays
    // empty, that is because the launch held back, not because it had nowhere to write.
    QDir().mkpath(otherData);
    auto second = launch({"--show"}, {{"XDG_DATA_HOME", otherData}});
    ASSERT_TRUE(second->waitForFinished(launchWaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardError(), alreadyRunning(*first));
    EXPECT_TRUE(QDir(otherData).isEmpty());
    // The second launch must not have ended or replaced the first, which is why this is checked
    // before the first is told to stop.
    EXPECT_EQ(first->state(), QProcess::Running);
    terminate(*first);
}

// Each launch() returns as soon as its program runs, so later copies start while earlier ones are
// still starting up. Which of the ten stays is left open; the test finds out afterwards.
TEST_F(LaunchTest, TenLaunchesAtTheSameInstantLeaveOneLirva)
{
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < 10; ++i) {
        launches.push_back(launch());
    }
    // Nine of them find the tenth running and leave.
    const auto finished = [&] {
        return std::count_if(launches.begin(), launches.end(),
                             [](const auto& lirva) { return lirva->state() == QProcess::NotRunning; });
    };
    // Waits for nine or more, then asserts exactly nine. If all ten left, the wait still ends at
    // once and the next line reports 10, instead of the test waiting out the whole bound.
    ASSERT_TRUE(waitUntil([&] { return finished() >= 9; }, launchWaitMs));
    ASSERT_EQ(finished(), 9);
    // Dereferencing the result is sound only because exactly nine of the ten were just found
    // finished, so the search cannot reach the end of the list.
    QProcess* running = std::find_if(launches.begin(), launches.end(), [](const auto& lirva) {
                            return lirva->state() != QProcess::NotRunning;
                        })->get();
    for (auto& lirva : launches) {
        if (lirva.get() != running) {
            EXPECT_EQ(lirva->exitCode(), 0);
            EXPECT_EQ(lirva->readAllStandardError(), alreadyRunning(*running));
        }
    }
    // The copy that stayed may still be starting when the others have left, so its store is waited
    // for before it is told to quit.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));
    terminate(*running);
}

// The counterpart of finding a running Lirva: there the launch leaves with code 0, here with code
// 1 and a message that names the process in the way. The holder runs as this same user; a holder
// of another user's does not stop a launch, as a later test shows.
TEST_F(LaunchTest, AProgramThatIsNotLirvaHoldingItsNameIsNamed)
{
    // A process of this user's, not Lirva, holds the name a running Lirva
    // would hold.
    HoldingProcess holder({false, "com.morvinctal.lirva." + QByteArray::number(::geteuid()), {}});
    // If the holder had not got the name, Lirva would simply start, and the failures below would
    // point at the wrong cause.
    ASSERT_TRUE(holder.isHolding());
    const auto [code, errors] = launchToTheEnd({});
    EXPECT_EQ(code, 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Lirva could not start: process " + QByteArray::number(holder.pid())
                                + " (sleep) holds the name @com.morvinctal.lirva." + QByteArray::number(::geteuid())
                                + ", which keeps Lirva to one copy per user, and it is not Lirva. End that process, "
                                  "then open Lirva again."))
        << errors.toStdString();
    // The launch has to give up before it opens or makes the store.
    EXPECT_FALSE(QFile::exists(folders.storeFile()));
}

TEST_F(LaunchTest, AnUnusableDataFolderIsFatal)
{
    // A file where the data folder should be: no user can create the store.
    QFile blocker(QDir(folders.dataHome()).filePath("com.morvinctal.lirva"));
    // Opening for writing is enough to create the file, which stays after close(). It takes the
    // very name Lirva needs for its folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto lirva = launch();
    ASSERT_TRUE(lirva->waitForFinished(launchWaitMs));
    EXPECT_EQ(lirva->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(lirva->exitCode(), 0);
    EXPECT_TRUE(lirva->readAllStandardError().contains("Unable to configure Lirva's local data store: "));
}

// Runs a table of cases. Each case's `prepare` lays out folders, links or a disk and may redirect
// the launch through `environment`; the loop at the end then does a single launch and checks its
// exit code, its messages and, where one is named, the file it made. To add a case, add a row.
TEST_F(LaunchTest, WhereLirvaCannotStartItSaysWhyAndWhatToDoAndWhereItCanItStarts)
{
    // Each case on folders of its own: the data or the settings on a small
    // disk of its own where the case needs one.
    using Environment = QList<std::pair<QString, QString>>;
    const QString dataFolderName = QStringLiteral("com.morvinctal.lirva");
    // Takes its arguments in the order of symlink(2): what the link says, then where it lies. The
    // target need not exist. The ASSERT leaves only the lambda, so the loop below asks for fatal
    // failures itself.
    const auto link = [](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
            << qPrintable(at);
    };
    const struct Case {
        const char* name;
        /// Lays the case out; `disk` is a small disk of the case's own.
        std::function<void(TemporaryXdgFolders& on, const SmallDisk& disk, Environment& environment)> prepare;
        // 1 where Lirva must refuse to start, 0 where it must start despite the obstacle.
        int exitCode;
        // Pieces that must each occur somewhere in standard error. A message is split where it
        // holds a path that differs from run to run.
        QStringList says;
        /// A file the launch made; empty for none.
        std::function<QString(const TemporaryXdgFolders& on)> made;
    } cases[] = {
        {"a store on a disk with no inode left",
         [&](TemporaryXdgFolders& on, const SmallDisk& disk, Environment& environment) {
             // `environment` is the list the launch under test gets as well, so this assignment
             // points both the launch here and the later one at the small disk.
             environment = {{"XDG_DATA_HOME", QDir(disk.path()).filePath("data")}};
             // A first launch makes the store while the disk still has room. Only then are the
             // inodes used up, so the case is about a store that is there on a disk where no new
             // file can be made beside it.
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
             // Has to come after the launch that makes the store, as nothing can be written to the
             // disk from here on.
             ASSERT_TRUE(disk.setReadOnly(true));
         },
         1,
         {"Unable to configure Lirva's local data store: ",
          "The disk it is on is read-only: Lirva starts once it can write there, so make it writable and open Lirva "
          "again."},
         {}},
        {"a data folder that links to itself",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment&) {
             // The target is a bare name, so it is looked up in the folder the link lies in and
             // leads back to the link itself.
             link(dataFolderName, QDir(on.dataHome()).filePath(dataFolderName));
         },
         1,
         {"Unable to configure Lirva's local data store: ", "is a link that leads nowhere",
          "Remove the link or point it at a folder."},
         {}},
        {"a data folder in a loop of links",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment&) {
             // Two links that name each other: com.morvinctal.lirva leads to loop, and loop leads
             // back to com.morvinctal.lirva.
             link(QStringLiteral("loop"), QDir(on.dataHome()).filePath(dataFolderName));
             link(dataFolderName, QDir(on.dataHome()).filePath(QStringLiteral("loop")));
         },
         1,
         {"Unable to configure Lirva's local data store: ", "is a link that leads nowhere"},
         {}},
        {"a data folder that links to a folder not made yet",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment&) {
             // Only the parent folder is made. The link dangles until the launch makes
             // elsewhere/lirva through it, and the store is expected at the far end.
             ASSERT_TRUE(QDir().mkpath(QDir(on.root()).filePath("elsewhere")));
             link(QDir(on.root()).filePath("elsewhere/lirva"), QDir(on.dataHome()).filePath(dataFolderName));
         },
         0,
         {},
         [](const TemporaryXdgFolders& on) { return QDir(on.root()).filePath("elsewhere/lirva/default.store"); }},
        {"a data folder that links where no folder can be made",
         [&](TemporaryXdgFolders& on, const SmallDisk& disk, Environment&) {
             // The link lies in the writable data home and only its target is on the read-only
             // disk. Both missing and missing/lirva are absent, and the error is expected to name
             // missing, the first folder that cannot be made.
             ASSERT_TRUE(disk.setReadOnly(true));
             link(QDir(disk.path()).filePath("missing/lirva"), QDir(on.dataHome()).filePath(dataFolderName));
         },
         1,
         {"Unable to configure Lirva's local data store: ", "missing could not be created: Read-only file system.",
          "The disk it is on is read-only: Lirva starts once it can write there"},
         {}},
        {"a data folder not made yet on a read-only disk",
         [&](TemporaryXdgFolders&, const SmallDisk& disk, Environment& environment) {
             // No launch goes before this one, unlike in the read-only case above: the data home
             // itself does not exist, so what fails is making a folder, not opening a store.
             ASSERT_TRUE(disk.setReadOnly(true));
             environment = {{"XDG_DATA_HOME", QDir(disk.path()).filePath("datasub")}};
         },
         1,
         {"Unable to configure Lirva's local data store: ", "datasub could not be created: Read-only file system.",
          "The disk it is on is read-only: Lirva starts once it can write there, so make it writable and open Lirva "
          "again."},
         {}},
        {"a settings folder not made yet on a read-only disk",
         [&](TemporaryXdgFolders&, const SmallDisk& disk, Environment& environment) {
             // Settings that cannot be saved do not stop a launch. The data home is left as it
             // was, so the store is expected in its usual place.
             ASSERT_TRUE(disk.setReadOnly(true));
             environment = {{"XDG_CONFIG_HOME", QDir(disk.path()).filePath("cfgsub")}};
         },
         0,
         {},
         [](const TemporaryXdgFolders& on) { return on.storeFile(); }},
        {"a file where the settings folder should be",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment& environment) {
             // The variable names an existing plain file, so neither a settings file nor a lock
             // file can be made under it; the launch must start all the same.
             const QString blocker = QDir(on.root()).filePath("not-a-folder");
             QFile file(blocker);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             environment = {{"XDG_CONFIG_HOME", blocker}};
         },
         0,
         {},
         [](const TemporaryXdgFolders& on) { return on.storeFile(); }},
        {"a read-only settings folder",
         [&](TemporaryXdgFolders&, const SmallDisk& disk, Environment& environment) {
             const QString config = QDir(disk.path()).filePath("config");
             // Unlike the case with cfgsub, the folder exists before the disk turns read-only, so
             // the launch finds it but can put nothing in it.
             ASSERT_TRUE(QDir().mkpath(config));
             ASSERT_TRUE(disk.setReadOnly(true));
             environment = {{"XDG_CONFIG_HOME", config}};
         },
         0,
         {},
         [](const TemporaryXdgFolders& on) { return on.storeFile(); }},
        {"a runtime folder that does not exist",
         [&](TemporaryXdgFolders& on, const SmallDisk&, Environment& environment) {
             // The one case that expects both a message and exit code 0: Lirva tells the user of
             // the missing folder and goes on.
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
        // New folders for each case, so that no store, lock or link of one case reaches the next.
        TemporaryXdgFolders on;
        // Declared after `on` and so destroyed before it, while the folder that holds the mount
        // point still exists. The numbers leave room for a store at first and are low enough to
        // use up quickly: 4 MiB and 64 inodes.
        SmallDisk disk(QDir(on.root()).filePath(QStringLiteral("disk-%1").arg(round++)), "size=4m,nr_inodes=64");
        // Ends the whole test, not just this case, since the next case could not mount a disk
        // either.
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        Environment environment;
        c.prepare(on, disk, environment);
        // An ASSERT inside `prepare` or `link` returns only from that lambda. Without this check
        // the launch would run on a half-made layout and report misleading failures.
        if (HasFatalFailure()) {
            return;
        }
        const auto [code, errors] = launchToTheEndOn(on, environment);
        EXPECT_EQ(code, c.exitCode) << errors.toStdString();
        for (const QString& part : c.says) {
            EXPECT_TRUE(errors.contains(part.toUtf8())) << part.toStdString() << "\n" << errors.toStdString();
        }
        // No launch stops at, or speaks of, its lock files.
        EXPECT_FALSE(errors.contains("instance lock")) << errors.toStdString();
        // A launch that goes on may still write to standard error, as with the missing runtime
        // folder, but not in the words used for a failed start.
        if (c.exitCode == 0) {
            EXPECT_FALSE(errors.contains("could not start")) << errors.toStdString();
            EXPECT_FALSE(errors.contains("Unable to configure")) << errors.toStdString();
        }
        // An empty std::function tests as false, which is how the cases that expect no file skip
        // this.
        if (c.made) {
            EXPECT_TRUE(QFile::exists(c.made(on))) << qPrintable(c.made(on));
        }
    }
}

// The first launch starts where it may be unable to make its lock files, its store or both, and
// must keep running. The disk is then made writable again, so that the second launch could make
// everything it needs, and it must still find the first and leave without a trace.
TEST_F(LaunchTest, ASecondLaunchFindsTheFirstWhereverTheFirstCouldNotWrite)
{
    // The first launch's settings or data folder (or both) lie on a disk
    // that takes nothing new, made before or not yet. The second comes once
    // the disk takes files again, from another environment.
    enum class Disk { noInode, full, readOnly };
    const struct Case {
        const char* name;
        bool settingsOnDisk;
        bool dataOnDisk;
        Disk disk;
        // When false, the settings and data paths lead two levels into folders that do not exist,
        // so the first launch would have to make them itself.
        bool foldersMade;
    } cases[] = {
        {"settings and data, no inode, folders made", true, true, Disk::noInode, true},
        {"settings and data, no inode, folders not made yet", true, true, Disk::noInode, false},
        {"only the data, no inode, folder made", false, true, Disk::noInode, true},
        {"only the data, no inode, folder not made yet", false, true, Disk::noInode, false},
        {"only the settings, no inode, folder made", true, false, Disk::noInode, true},
        {"only the settings, no inode, folder not made yet", true, false, Disk::noInode, false},
        {"settings and data, full, folders made", true, true, Disk::full, true},
        {"settings and data, full, folders not made yet", true, true, Disk::full, false},
        {"only the data, full, folder not made yet", false, true, Disk::full, false},
        {"only the settings, full, folder not made yet", true, false, Disk::full, false},
        {"only the settings, read-only, folder made", true, false, Disk::readOnly, true},
        {"only the settings, read-only, folder not made yet", true, false, Disk::readOnly, false},
    };
    // The second launch's environment, one after the other. A null value
    // takes the variable out; "own" folders are the second's alone.
    const QString own = QStringLiteral("own");
    // Each entry changes only what it names: a variable not listed keeps the value the first
    // launch had.
    const struct Second {
        const char* name;
        QList<std::pair<QString, QString>> environment;
    } seconds[] = {
        {"without a runtime folder", {{"XDG_RUNTIME_DIR", QString()}}},
        {"with another runtime folder", {{"XDG_RUNTIME_DIR", own}}},
        {"as after su -, sharing nothing",
         {{"HOME", own}, {"XDG_RUNTIME_DIR", QString()}, {"XDG_CONFIG_HOME", QString()}, {"XDG_DATA_HOME", QString()}}},
        {"sharing only the data", {{"XDG_RUNTIME_DIR", QString()}, {"XDG_CONFIG_HOME", own}}},
    };
    size_t round = 0;
    for (const Case& c : cases) {
        // Pairs each case with one environment instead of running all 48 combinations: with 12
        // cases and 4 environments, each environment comes up three times. The case at index 5
        // gets 5 % 4 = 1, the other runtime folder. `round` goes up only where the disk is named,
        // after this line. Adding or moving a case shifts the pairs after it.
        const Second& second = seconds[round % std::size(seconds)];
        SCOPED_TRACE(std::string(c.name) + ", then a launch " + second.name);
        TemporaryXdgFolders on;
        SmallDisk disk(QDir(on.root()).filePath(QStringLiteral("disk-%1").arg(round++)), "size=4m,nr_inodes=64");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        const QDir onDisk(disk.path());
        // Without folders made beforehand a path ends as in config/sub, where neither config nor
        // sub exists.
        const QString sub = c.foldersMade ? QString() : QStringLiteral("/sub");
        // Must happen before the disk is filled or made read-only. Both folders are made even if
        // the case uses only one, which does no harm.
        if (c.foldersMade) {
            ASSERT_TRUE(onDisk.mkpath(QStringLiteral("config")));
            ASSERT_TRUE(onDisk.mkpath(QStringLiteral("data")));
        }
        // Whichever of the two is not on the small disk stays in the ordinary folders, where the
        // first launch can write.
        const QString config = c.settingsOnDisk ? onDisk.filePath(QStringLiteral("config")) + sub : on.configHome();
        const QString data = c.dataOnDisk ? onDisk.filePath(QStringLiteral("data")) + sub : on.dataHome();
        switch (c.disk) {
        case Disk::noInode:
            disk.useUpInodes();
            break;
        case Disk::full:
            disk.fill();
            break;
        case Disk::readOnly:
            ASSERT_TRUE(disk.setReadOnly(true));
            break;
        }

        auto first = launchOn(on, {}, {{"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}});
        // Started once its store is made, or said to wait for room.
        QByteArray firstErrors;
        // Worked out from `data`, because the store moves with the data home given to the launch
        // and on.storeFile() knows nothing of that.
        const QString store = QDir(data).filePath(QStringLiteral("com.morvinctal.lirva/default.store"));
        // Three things end the wait: a store with something in it, the message that the disk is
        // full, or the end of the process. The last saves waiting out the bound for a launch that
        // failed, and is told apart by the ASSERT that follows.
        ASSERT_TRUE(waitUntil(
            [&] {
                // Reading empties the buffer, so the pieces are gathered over the polls; otherwise
                // a message seen in one round would be lost to the checks below.
                firstErrors += first->readAllStandardError();
                // The size is asked for, not just whether the file exists, because a full disk can
                // hold a file that was created but never got any content. A missing file also
                // gives 0.
                return QFileInfo(store).size() > 0 || firstErrors.contains("Lirva: the disk is full.")
                       || first->state() == QProcess::NotRunning;
            },
            launchWaitMs));
        ASSERT_EQ(first->state(), QProcess::Running) << firstErrors.toStdString();
        EXPECT_FALSE(firstErrors.contains("instance lock")) << firstErrors.toStdString();
        // Undoes what the switch above did, while the first launch keeps running. From here on the
        // second could write to the disk, so only finding the first can stop it.
        if (c.disk == Disk::readOnly) {
            ASSERT_TRUE(disk.setReadOnly(false));
        } else {
            disk.makeRoom();
        }

        const QString ownFolder = QDir(on.root()).filePath(own);
        ASSERT_TRUE(QDir().mkpath(ownFolder));
        // This folder may serve as the second launch's runtime folder, and such a folder is meant
        // to be open to its owner alone.
        ASSERT_TRUE(QFile::setPermissions(ownFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Starts from the first launch's settings and data homes; the entries of `second` are
        // appended and win. For the launch that shares nothing, XDG_CONFIG_HOME is first set to
        // `config` and then taken out by the null entry.
        QList<std::pair<QString, QString>> environment{{"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}};
        for (const auto& [name, value] : second.environment) {
            // The table cannot know the folder's path, so the word "own" stands in for it until
            // here. Null values pass through unchanged and still remove their variable.
            environment.push_back({name, value == own ? ownFolder : value});
        }
        // The working folder is `ownFolder` as well, so that anything written to a relative path
        // would show up there too.
        auto later = launchOn(on, {"--show"}, environment, ownFolder);
        ASSERT_TRUE(later->waitForFinished(launchWaitMs));
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0);
        EXPECT_EQ(later->readAllStandardError(), alreadyRunning(*first));
        // It made nothing where its folders were its own.
        EXPECT_TRUE(QDir(ownFolder).isEmpty());
        // The first must have lived through both the change to its disk and the second launch.
        EXPECT_EQ(first->state(), QProcess::Running) << (firstErrors + first->readAllStandardError()).toStdString();
        terminate(*first);
    }
}

// Two users each run a Lirva at the same time, with data folders side by side in one shared
// folder. Meanwhile a process of the other user holds both our name and locks on our folders. Ours
// must say so and start, and must still keep out a second launch of our own.
TEST_F(LaunchTest, EachUserHasALirvaOfTheirOwnAndNothingAnotherUserHoldsStopsIt)
{
    if (!lirva::test::canActAsOtherUser()) {
        GTEST_SKIP() << "acting as a second user needs root here";
    }
    // Both users' data folders lie in one shared parent that everyone may
    // write in; our settings and data homes are readable by all, as under
    // umask 022.
    const auto readableByAll = [](const QString& path) {
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                               | QFile::ExeOther);
    };
    // The root folder has to be open as well: without the right to pass through it, the other user
    // could not reach the homes below.
    ASSERT_TRUE(readableByAll(folders.root()));
    ASSERT_TRUE(readableByAll(folders.configHome()));
    ASSERT_TRUE(readableByAll(folders.dataHome()));
    const QString shared = QDir(folders.root()).filePath(QStringLiteral("srv-lirva"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // Everyone may add entries, but the sticky bit lets users remove or rename only their own. The
    // mode is set by chmod because mkpath gives no say in these bits.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const auto link = [](const QString& target, const QString& at) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
    };
    // The target does not exist yet: each launch makes its own folder, ours or theirs, through its
    // link.
    ASSERT_TRUE(link(QDir(shared).filePath("ours"), QDir(folders.dataHome()).filePath("com.morvinctal.lirva")));

    TemporaryXdgFolders theirs;
    ASSERT_TRUE(readableByAll(theirs.root()));
    ASSERT_TRUE(link(QDir(shared).filePath("theirs"), QDir(theirs.dataHome()).filePath("com.morvinctal.lirva")));
    // Comes after the folder's mode and link are in place, so that what is handed over is
    // complete.
    ASSERT_TRUE(lirva::test::giveToOtherUser(theirs.root()));

    // The other user locks our folders and takes the name that carries our
    // user id.
    HoldingProcess other({true, "com.morvinctal.lirva." + QByteArray::number(::geteuid()),
                          {QFile::encodeName(folders.configHome()), QFile::encodeName(folders.dataHome()),
                           QFile::encodeName(shared)}});
    // Without this, both launches would pass for the plain reason that nothing stood in their way.
    ASSERT_TRUE(other.isHolding());

    auto ours = launch();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(QDir(shared).filePath("ours/default.store")); }, launchWaitMs))
        << ours->readAllStandardError().toStdString();
    // HOME is set along with the folders, so that a path taken from the home folder falls in the
    // other user's own tree and not in ours.
    auto theirLirva = launchOn(theirs, {}, {{"HOME", theirs.root()}}, {}, As::otherUser);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(QDir(shared).filePath("theirs/default.store")); }, launchWaitMs))
        << theirLirva->readAllStandardError().toStdString();
    // Checked while both are up, since the point is that neither keeps out the other.
    EXPECT_EQ(ours->state(), QProcess::Running);
    EXPECT_EQ(theirLirva->state(), QProcess::Running);
    // Read once into a variable, as reading empties the buffer and the text is needed for both the
    // check and the failure message.
    const QByteArray ourErrors = ours->readAllStandardError();
    EXPECT_TRUE(ourErrors.contains("Lirva: The name @com.morvinctal.lirva." + QByteArray::number(::geteuid())
                                   + ", which keeps Lirva to one copy per user, is held by process "
                                   + QByteArray::number(other.pid()) + " of another user (user id "
                                   + QByteArray::number(lirva::test::otherUserId)
                                   + "); Lirva starts all the same, kept to one copy by its lock files alone."))
        << ourErrors.toStdString();

    // Our own lock files keep our second launch out all the same.
    auto again = launch({}, {{"XDG_RUNTIME_DIR", QString()}});
    ASSERT_TRUE(again->waitForFinished(launchWaitMs));
    EXPECT_EQ(again->exitCode(), 0);
    // Only the end is compared, unlike in other tests, because the message about the name held by
    // another user may come before it.
    EXPECT_TRUE(again->readAllStandardError().endsWith(alreadyRunning(*ours)));
    terminate(*ours);
    terminate(*theirLirva);
}

TEST_F(LaunchTest, AUsersReadOnlySettingsFolderDoesNotStopTheLaunch)
{
    if (!lirva::test::canActAsOtherUser()) {
        GTEST_SKIP() << "acting as a second user needs root here";
    }
    // A user who is not root: the folder's permissions refuse the lock file
    // and the settings.
    TemporaryXdgFolders theirs;
    // Others need to get into the root folder, which still belongs to us at this point.
    ASSERT_TRUE(QFile::setPermissions(theirs.root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(lirva::test::giveToOtherUser(theirs.root()));
    // Takes away the owner's right to write. This works only for an ordinary user, since root is
    // not held back by such permission bits; hence the launch as the other user.
    ASSERT_EQ(::chmod(QFile::encodeName(theirs.configHome()).constData(), 0555), 0);
    const auto [code, errors] = launchToTheEndOn(theirs, {{"HOME", theirs.root()}}, {}, As::otherUser);
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("could not start")) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(theirs.storeFile()));
    // Shows that the folder really refused the lock file, so the launch did succeed without it.
    EXPECT_FALSE(QFile::exists(QDir(theirs.configHome()).filePath(QStringLiteral("com.morvinctal.lirva.lock"))));
}

// The launch fails for want of a usable data folder and shows a dialog, which would otherwise wait
// for someone to close it. Either signal must end it in an orderly way with the failure's own exit
// code.
TEST_F(LaunchTest, AStartupFailureDialogClosesOnATerminationRequest)
{
    // A session that logs out sends SIGTERM; a terminal, SIGINT.
    lirva::test::XvfbServer display;
    if (!display.isRunning()) {
        GTEST_SKIP() << "no X server: " << display.errorString().toStdString();
    }
    // A session bus of its own: on a display without one, the D-Bus library
    // would start one itself, by forking a process that a sanitizer build
    // can leave waiting for ever.
    lirva::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorString().toStdString();
    // Stays in place for both rounds, so each launch fails in the same way.
    QFile blocker(QDir(folders.dataHome()).filePath("com.morvinctal.lirva"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // The xcb platform on the private display makes the dialog a real window, without needing
        // or disturbing the screen of whoever runs the tests.
        auto lirva = launch({}, {{"QT_QPA_PLATFORM", "xcb"},
                                 {"DISPLAY", display.displayName()},
                                 {"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        // The failure is on standard error as the dialog opens.
        QByteArray errors;
        // Stops at the message or at the end of the process. Output is gathered across polls, as
        // reading it empties the buffer.
        ASSERT_TRUE(waitUntil(
            [&] {
                errors += lirva->readAllStandardError();
                return errors.contains("Unable to configure Lirva's local data store: ")
                       || lirva->state() == QProcess::NotRunning;
            },
            launchWaitMs));
        // Still running after it reported the failure means that the dialog is holding it open; a
        // launch that had merely printed and quit would end the test here.
        ASSERT_EQ(lirva->state(), QProcess::Running) << errors.toStdString();
        // Sent with kill(), since QProcess::terminate() can send SIGTERM but not SIGINT.
        ASSERT_EQ(::kill(static_cast<pid_t>(lirva->processId()), signalNumber), 0);
        ASSERT_TRUE(lirva->waitForFinished(launchWaitMs));
        EXPECT_EQ(lirva->exitStatus(), QProcess::NormalExit);
        // Code 1 with a normal exit: the signal closes the dialog, and the launch still reports
        // that it failed to start.
        EXPECT_EQ(lirva->exitCode(), 1);
    }
}

// Each case starts a first Lirva and then a second whose environment shares all, some or none of
// the first one's folders. The second must find the first in every case and leave the disk as it
// was, including files that look like leftovers it would clean up if it were the only one.
TEST_F(LaunchTest, LaunchesThatDisagreeOnTheRuntimeFolderStillMeetAndTheSecondTouchesNothing)
{
    // A null value takes the variable out; "other" names a folder of the
    // case's own that the first launch does not use.
    const QString other = QStringLiteral("other");
    const struct Case {
        const char* name;
        QList<std::pair<QString, QString>> first;
        QList<std::pair<QString, QString>> second;
        // Has a default, so only the one case that needs it has to give a value.
        bool staleLocks = false;  ///< lock files a killed Lirva left, before the first
    } cases[] = {
        {"runtime folder set, then unset", {}, {{"XDG_RUNTIME_DIR", QString()}}},
        {"runtime folder unset, then set", {{"XDG_RUNTIME_DIR", QString()}}, {}},
        {"neither with a runtime folder", {{"XDG_RUNTIME_DIR", QString()}}, {{"XDG_RUNTIME_DIR", QString()}}},
        {"two different runtime folders", {}, {{"XDG_RUNTIME_DIR", other}}},
        {"sharing only the settings", {}, {{"XDG_RUNTIME_DIR", QString()}, {"XDG_DATA_HOME", other}}},
        {"sharing only the store", {{"XDG_RUNTIME_DIR", QString()}}, {{"XDG_CONFIG_HOME", other}}},
        {"sharing nothing, as after su -",
         {},
         {{"HOME", other}, {"XDG_RUNTIME_DIR", QString()}, {"XDG_CONFIG_HOME", QString()}, {"XDG_DATA_HOME", QString()}}},
        {"sharing nothing, with relative folders",
         {},
         {{"HOME", other}, {"XDG_RUNTIME_DIR", "runtime"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}}},
        {"the same folders named with a dot", {}, {{"XDG_DATA_HOME", "./data"}, {"XDG_CONFIG_HOME", "./config"}}},
        {"stale lock files before the first", {}, {{"XDG_RUNTIME_DIR", QString()}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryXdgFolders shared;
        const QString otherFolder = QDir(shared.root()).filePath(other);
        ASSERT_TRUE(QDir().mkpath(otherFolder));
        // The folder stands in for a runtime folder in one case, so only its owner may enter it.
        QFile::setPermissions(otherFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A copy, because the placeholders in it are replaced by real paths and the table is
        // const.
        auto environment = c.second;
        for (auto& [name, value] : environment) {
            if (value == other) {
                value = otherFolder;
            } else if (value.startsWith(QStringLiteral("./"))) {
                // Names the same folder by another spelling. For a root of /tmp/x, "./data" loses
                // its first character and becomes /tmp/x/./data. Values such as "runtime", with no
                // leading dot, stay relative on purpose.
                value = shared.root() + QStringLiteral("/.") + value.mid(1);
            }
        }
        // The files exist in all three folders but no process holds a lock on them, so the first
        // launch must not take their mere presence for a running Lirva.
        if (c.staleLocks) {
            for (const QString& folder : {shared.runtimeDir(), shared.configHome(), shared.dataHome()}) {
                QFile stale(QDir(folder).filePath(QStringLiteral("com.morvinctal.lirva.lock")));
                ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
                stale.write("999999999\n");
            }
        }

        // The first cleans up what an earlier run left, then runs.
        const QDir settingsFolder(shared.configHome());
        const QString leftover = settingsFolder.filePath(".com.morvinctal.lirva.plist.Ab12Cd");
        // The temporary QFile creates the file and closes it again at the end of the statement.
        QFile(leftover).open(QIODevice::WriteOnly);
        auto first = launchOn(shared, {}, c.first);
        // The second condition matters for what follows: the first launch must be done with its
        // clean-up before `inFlight` is made, or it could remove that file itself and the second
        // launch would get the blame.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(shared.storeFile()) && !QFile::exists(leftover); }, launchWaitMs));

        // A write of the first one's settings in flight, as the second starts.
        const QString inFlight = settingsFolder.filePath(".com.morvinctal.lirva.plist.Zz9Yx8");
        {
            // The inner block closes the file, so its content is on disk before the second launch
            // starts.
            QFile file(inFlight);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("half the first one's settings");
        }
        // Lirva's own files only: the audio library of a Lirva without a
        // runtime folder keeps its own folder here, whenever it first
        // connects.
        const auto entries = [](const QString& path) {
            // Hidden entries have to be asked for because the temporary settings files begin with
            // a dot. The result holds names only, so a change in a file's content would not show.
            return QDir(path).entryList({QStringLiteral("com.morvinctal.lirva*"),
                                         QStringLiteral(".com.morvinctal.lirva*")},
                                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        // The first writes no settings while it sits idle; the store is its
        // own to change meanwhile.
        const QStringList settingsBefore = entries(shared.configHome());

        auto second = launchOn(shared, {"--show"}, environment, otherFolder);
        ASSERT_TRUE(second->waitForFinished(launchWaitMs));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(second->readAllStandardError(), alreadyRunning(*first));
        EXPECT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
        // The second launch must learn that another Lirva runs before it clears up temporary
        // settings files; in the other order it would destroy a write in progress.
        EXPECT_TRUE(QFile::exists(inFlight));
        EXPECT_EQ(entries(shared.configHome()), settingsBefore);
        // Where the second one's folders are its own (its home, its working
        // folder), it made nothing there.
        EXPECT_TRUE(QDir(otherFolder).isEmpty());
        terminate(*first);
    }
}

// The refusal must be free of side effects: the store is hashed after it is damaged and again
// after the failed launch, so any attempt to repair, replace or rewrite it would show.
TEST_F(LaunchTest, ADamagedStoreIsFatalAndLeftByteForByte)
{
    // A store Lirva made, then one page in its middle overwritten.
    auto lirva = launch();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));
    // Lirva has to be gone before the file is changed, or it could still write to the store
    // itself.
    terminate(*lirva);
    QFile store(folders.storeFile());
    ASSERT_TRUE(store.open(QIODevice::ReadWrite));
    // With at least 3 * 4096 = 12288 bytes, the overwrite of bytes 8192 to 12287 falls wholly
    // inside the file and damages it without making it longer.
    ASSERT_GE(store.size(), 3 * 4096);
    store.seek(2 * 4096);
    store.write(QByteArray(4096, char(0x5A)));
    // Closing writes out what QFile still buffers, so that the hash below is taken from the
    // damaged file as the next launch finds it.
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

// Each case goes through three stages on one disk: prepare it while there is room, launch twice
// while it is full, then make room and launch once more. A full disk must neither stop a launch
// nor leave anything behind that stops a later one.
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
        // Smaller than in the other tests at 1 MiB. The disks lie under the fixture's own root,
        // which all cases share, so the number in the name keeps them apart.
        SmallDisk disk(QDir(folders.root()).filePath(QStringLiteral("disk-%1").arg(round++)), "size=1m,nr_inodes=64");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        const QString data = QDir(disk.path()).filePath(QStringLiteral("data"));
        const QString config = QDir(disk.path()).filePath(QStringLiteral("config"));
        const QString store = QDir(data).filePath(QStringLiteral("com.morvinctal.lirva/default.store"));
        // The same two overrides go to all launches of the case, so they meet the same store and
        // lock files.
        const QList<std::pair<QString, QString>> onDisk{{"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", config}};
        if (c.storeBefore) {
            const auto [code, errors] = launchToTheEnd(onDisk);
            ASSERT_EQ(code, 0) << errors.toStdString();
            ASSERT_GT(QFileInfo(store).size(), 0);
        }
        if (c.emptyLocksBefore) {
            for (const QString& lock : {QDir(data).filePath("com.morvinctal.lirva.lock"),
                                        QDir(config).filePath("com.morvinctal.lirva.lock")}) {
                // Neither home exists yet on a fresh disk, so the parent has to be made first.
                // Opening the file and writing nothing leaves it with a length of zero.
                QDir().mkpath(QFileInfo(lock).absolutePath());
                QFile file(lock);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        // Comes after all preparation, as none of the files above could be relied on to fit
        // afterwards.
        disk.fill();
        if (c.inodesUsedUp) {
            disk.useUpInodes();
        }

        // Twice: a launch on the full disk leaves nothing that stops the next.
        for (int launch = 0; launch < 2; ++launch) {
            // In this loop `launch` is the round number and hides the fixture's method of that
            // name; launches go through launchToTheEnd.
            SCOPED_TRACE(launch);
            const auto [code, errors] = launchToTheEnd(onDisk);
            EXPECT_EQ(code, 0) << errors.toStdString();
            EXPECT_FALSE(errors.contains("could not start")) << errors.toStdString();
            EXPECT_FALSE(errors.contains("Unable to configure")) << errors.toStdString();
            // Without a store the launch says that nothing can be saved yet.
            EXPECT_EQ(errors.contains("Lirva: the disk is full."), !c.storeBefore) << errors.toStdString();
            // Lock files that could not be made go unsaid: Lirva's name
            // keeps a second one out without them.
            EXPECT_FALSE(errors.contains("instance lock")) << errors.toStdString();
        }

        // With room again, the store is there and whole.
        disk.makeRoom();
        const auto [code, errors] = launchToTheEnd(onDisk);
        EXPECT_EQ(code, 0) << errors.toStdString();
        // A size above zero is asked for, because an empty file left from the full disk would pass
        // a mere test for existence.
        EXPECT_GT(QFileInfo(store).size(), 0);
    }
}

// Relative values count as unset, so the data and settings go to the default places under HOME.
// The launch runs in a folder of its own, where a relative path would be created if it were
// followed after all.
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
    // Hidden and special entries are included so that nothing slips by. Comparing with an empty
    // list, rather than asking whether the folder is empty, makes a failure print the names found.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}

// Here the two launches have different data homes, settings homes and lock file places; what they
// have in common on disk is the data folder, reached by the second through a link.
TEST_F(LaunchTest, ASecondLaunchThatReachesTheDataFolderThroughALinkExitsAtOnce)
{
    auto first = launch({}, {{"XDG_RUNTIME_DIR", QString()}});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folders.storeFile()); }, launchWaitMs));

    // Another data home and settings folder, no runtime folder: only the data
    // folder is shared, through a link.
    const QString otherData = QDir(folders.root()).filePath(QStringLiteral("other-data"));
    // Only named, not made: the second launch is expected to leave before it needs the folder.
    const QString otherConfig = QDir(folders.root()).filePath(QStringLiteral("other-config"));
    ASSERT_TRUE(QDir().mkpath(otherData));
    const QString dataFolder = QDir(folders.dataHome()).filePath(QStringLiteral("com.morvinctal.lirva"));
    // The link carries the name Lirva uses for its data folder, so the second launch comes upon
    // the first one's folder without being told of it.
    ASSERT_EQ(::symlink(QFile::encodeName(dataFolder).constData(),
                        QFile::encodeName(QDir(otherData).filePath(QStringLiteral("com.morvinctal.lirva"))).constData()),
              0);
    auto second = launch({"--show"}, {{"XDG_RUNTIME_DIR", QString()}, {"XDG_DATA_HOME", otherData},
                                      {"XDG_CONFIG_HOME", otherConfig}});
    ASSERT_TRUE(second->waitForFinished(launchWaitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardError(), alreadyRunning(*first));
    // The data home is the second launch's own, so a lock file there would show that it wrote
    // something before leaving.
    EXPECT_FALSE(QFile::exists(QDir(otherData).filePath(QStringLiteral("com.morvinctal.lirva.lock"))));
    EXPECT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
    terminate(*first);
}

}  // namespace
