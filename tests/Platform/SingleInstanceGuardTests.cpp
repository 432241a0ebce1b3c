#include "Instance/SingleInstanceGuard.hpp"

#include "Paths/AppPaths.hpp"
#include "SmallDisk.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using lirva::SingleInstanceGuard;
using lirva::test::SmallDisk;
using lirva::test::TemporaryXdgFolders;

namespace {

using Outcome = SingleInstanceGuard::Outcome;
using LockFile = SingleInstanceGuard::LockFile;

class SingleInstanceGuardTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString lockFile = folder.filePath(QStringLiteral("lirva.lock"));

    void write(const QByteArray& contents)
    {
        QFile file(lockFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    static QByteArray contentsOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    static QByteArray ownPid() { return QByteArray::number(static_cast<qint64>(::getpid())) + '\n'; }
};

TEST_F(SingleInstanceGuardTest, LeftoverLockFilesAreTakenOver)
{
    // What a killed process, a full disk or another program may leave behind.
    for (const QByteArray& contents : {QByteArray(), QByteArray("garbage\n\x01\x02"), QByteArray("999999999\n")}) {
        write(contents);
        SingleInstanceGuard guard(lockFile);
        EXPECT_EQ(guard.outcome(), Outcome::primary) << contents.toStdString() << ": " << qPrintable(guard.failureReason());
    }
}

TEST_F(SingleInstanceGuardTest, OnlyALiveHolderMeansAnotherInstance)
{
    auto first = std::make_unique<SingleInstanceGuard>(lockFile);
    ASSERT_TRUE(first->isPrimary());
    SingleInstanceGuard second(lockFile);
    EXPECT_EQ(second.outcome(), Outcome::anotherInstance);
    EXPECT_TRUE(second.failureReason().isEmpty());

    first.reset();
    SingleInstanceGuard third(lockFile);
    EXPECT_TRUE(third.isPrimary());
}

TEST_F(SingleInstanceGuardTest, AFolderThatCannotHoldTheLockIsAFailureWithItsReason)
{
    // A missing folder, and a file standing where the folder should be.
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& path : {folder.filePath(QStringLiteral("missing/lirva.lock")),
                                folder.filePath(QStringLiteral("file/lirva.lock"))}) {
        SingleInstanceGuard guard(path);
        EXPECT_EQ(guard.outcome(), Outcome::failed) << qPrintable(path);
        EXPECT_TRUE(guard.failureReason().contains(path)) << qPrintable(guard.failureReason());
    }
}

TEST_F(SingleInstanceGuardTest, EveryLockMustBeTakenAndTheFirstHeldOneEndsTheAttempt)
{
    // Three places, as a runtime folder, the settings' folder and the data
    // folder would be; a launch holding any one of them is another instance.
    const QString places[] = {folder.filePath("runtime/lirva.lock"), folder.filePath("config/lirva.lock"),
                              folder.filePath("data/lirva.lock")};
    for (int held = 0; held < 3; ++held) {
        SCOPED_TRACE(held);
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        auto holder = std::make_unique<SingleInstanceGuard>(std::vector<LockFile>{{places[held], true}});
        ASSERT_TRUE(holder->isPrimary()) << qPrintable(holder->failureReason());

        SingleInstanceGuard second({{places[0], true}, {places[1], true}, {places[2], true}});
        EXPECT_EQ(second.outcome(), Outcome::anotherInstance);
        EXPECT_TRUE(second.failureReason().isEmpty());
        // Nothing past the held lock was made, and what came before it was let go.
        for (int later = held + 1; later < 3; ++later) {
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(places[later]).absolutePath())) << later;
        }
        for (int earlier = 0; earlier < held; ++earlier) {
            EXPECT_TRUE(SingleInstanceGuard(places[earlier]).isPrimary()) << earlier;
        }

        holder.reset();
        SingleInstanceGuard third({{places[0], true}, {places[1], true}, {places[2], true}});
        EXPECT_TRUE(third.isPrimary()) << qPrintable(third.failureReason());
        for (const QString& place : places) {
            EXPECT_EQ(SingleInstanceGuard(place).outcome(), Outcome::anotherInstance) << qPrintable(place);
        }
    }
}

TEST_F(SingleInstanceGuardTest, FoldersAreMadeForTheOwnerOnlyWhereAsked)
{
    const QString made = folder.filePath("made/deeper/lirva.lock");
    const QString notMade = folder.filePath("not-made/lirva.lock");
    SingleInstanceGuard guard({{made, true}, {notMade, false}});
    EXPECT_EQ(guard.outcome(), Outcome::failed);
    EXPECT_TRUE(guard.failureReason().contains(notMade)) << qPrintable(guard.failureReason());
    for (const QString& created : {folder.filePath("made"), folder.filePath("made/deeper")}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(created).constData(), &status), 0) << qPrintable(created);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << qPrintable(created);
    }
    // The failed attempt holds nothing.
    EXPECT_TRUE(SingleInstanceGuard(made).isPrimary());
}

TEST_F(SingleInstanceGuardTest, TwoPathsToOneFileAreOneLock)
{
    // Two of the folders may be one, by the same name or through a link.
    ASSERT_EQ(::symlink(QFile::encodeName(folder.path()).constData(),
                        QFile::encodeName(folder.filePath("alias")).constData()),
              0);
    SingleInstanceGuard guard({{lockFile, false}, {lockFile, false}, {folder.filePath("alias/lirva.lock"), false}});
    EXPECT_TRUE(guard.isPrimary()) << qPrintable(guard.failureReason());
    EXPECT_EQ(SingleInstanceGuard(lockFile).outcome(), Outcome::anotherInstance);
}

TEST_F(SingleInstanceGuardTest, AFullDiskNeitherStopsTheLockNorLeavesAFileThatStopsTheNextLaunch)
{
    // What is there before the disk fills: nothing (the first launch of a
    // version with this lock), an empty file, and an id longer than ours.
    const std::optional<QByteArray> before[] = {std::nullopt, QByteArray(), QByteArray("123456789012345678\n")};
    int round = 0;
    for (const auto& contents : before) {
        SCOPED_TRACE(contents ? contents->toStdString() : "no file");
        SmallDisk disk(folder.filePath(QStringLiteral("disk-%1").arg(round++)));
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        const QString path = QDir(disk.path()).filePath(QStringLiteral("lirva.lock"));
        if (contents) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*contents);
        }
        disk.fill();

        for (int launch = 0; launch < 2; ++launch) {
            SCOPED_TRACE(launch);
            auto guard = std::make_unique<SingleInstanceGuard>(std::vector<LockFile>{{path, true}});
            ASSERT_EQ(guard->outcome(), Outcome::primary) << qPrintable(guard->failureReason());
            EXPECT_TRUE(guard->unheldLocks().isEmpty());
            // The id where it fitted over the old one, else nothing: never
            // another process's id.
            const QByteArray text = contentsOf(path);
            EXPECT_TRUE(text.isEmpty() || text == ownPid()) << text.toStdString();
            if (contents && contents->size() >= ownPid().size()) {
                EXPECT_EQ(text, ownPid());
            }
            EXPECT_EQ(SingleInstanceGuard(path).outcome(), Outcome::anotherInstance);
        }
    }
}

TEST_F(SingleInstanceGuardTest, AnIdThatCannotBeWrittenForAnyReasonStillLeavesTheLockHeld)
{
    // No file may grow past zero bytes: writing the id fails as on a full
    // disk, without needing one.
    for (const QByteArray& contents : {QByteArray(), QByteArray("42\n")}) {
        write(contents);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit none = previous;
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        std::optional<SingleInstanceGuard> guard;
        guard.emplace(lockFile);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(guard->outcome(), Outcome::primary) << qPrintable(guard->failureReason());
        // Emptied rather than left naming another process.
        EXPECT_EQ(contentsOf(lockFile), QByteArray());
        EXPECT_EQ(SingleInstanceGuard(lockFile).outcome(), Outcome::anotherInstance);
    }
}

TEST_F(SingleInstanceGuardTest, ALockThatCannotBeMadeForWantOfRoomIsLeftOutWhileAnotherIsHeld)
{
    SmallDisk disk(folder.filePath(QStringLiteral("disk")), "size=512k,nr_inodes=16");
    if (!disk.isMounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root here";
    }
    // A lock file made before the disk ran out of inodes opens all the same.
    const QString existing = QDir(disk.path()).filePath(QStringLiteral("existing.lock"));
    write({});
    ASSERT_TRUE(QFile::copy(lockFile, existing));
    disk.fill();
    disk.useUpInodes();

    // The folders of the settings' and the data's locks cannot be made; the
    // disk's own folder holds a lock although no file can be made in it.
    const QString runtime = folder.filePath(QStringLiteral("runtime/lirva.lock"));
    const QString settings = QDir(disk.path()).filePath(QStringLiteral("config/lirva.lock"));
    const QString data = QDir(disk.path()).filePath(QStringLiteral("data/lirva.lock"));
    const QString beside = QDir(disk.path()).filePath(QStringLiteral("beside.lock"));
    const std::vector<LockFile> locks{{runtime, true}, {settings, true}, {data, true}, {beside, true}, {existing, false}};
    SingleInstanceGuard first(locks);
    ASSERT_EQ(first.outcome(), Outcome::primary) << qPrintable(first.failureReason());
    ASSERT_EQ(first.unheldLocks().size(), 2) << qPrintable(first.unheldLocks().join(u'\n'));
    const QString noRoom = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_TRUE(first.unheldLocks()[0].contains(settings)) << qPrintable(first.unheldLocks()[0]);
    EXPECT_TRUE(first.unheldLocks()[1].contains(data)) << qPrintable(first.unheldLocks()[1]);
    for (const QString& reason : first.unheldLocks()) {
        EXPECT_TRUE(reason.contains(noRoom)) << qPrintable(reason);
    }
    EXPECT_FALSE(QFileInfo::exists(beside));
    EXPECT_EQ(SingleInstanceGuard(locks).outcome(), Outcome::anotherInstance);
    EXPECT_EQ(SingleInstanceGuard(existing).outcome(), Outcome::anotherInstance);
    EXPECT_EQ(SingleInstanceGuard(std::vector<LockFile>{{beside, true}}).outcome(), Outcome::anotherInstance);

    // With none of its locks held, nothing would keep a second launch out.
    SingleInstanceGuard nothingHeld({{settings, true}, {data, true}});
    EXPECT_EQ(nothingHeld.outcome(), Outcome::failed);
    EXPECT_TRUE(nothingHeld.failureReason().contains(settings)) << qPrintable(nothingHeld.failureReason());
    EXPECT_TRUE(nothingHeld.failureReason().contains(noRoom)) << qPrintable(nothingHeld.failureReason());
    EXPECT_TRUE(nothingHeld.unheldLocks().isEmpty());
}

TEST_F(SingleInstanceGuardTest, AFolderIsHeldWhereItsLockFileCannotBeMadeUntilItsHolderEnds)
{
    // The settings' and the data's folders exist on a disk where no file can
    // be made; the runtime folder is elsewhere, as another launch may not
    // share it.
    const struct Case {
        const char* name;
        bool readOnly;  ///< read-only, rather than out of inodes
    } cases[] = {{"no inode left", false}, {"read-only disk", true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(folder.filePath(QStringLiteral("disk-%1").arg(round++)), "size=512k,nr_inodes=16");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        const QDir onDisk(disk.path());
        ASSERT_TRUE(onDisk.mkpath(QStringLiteral("config")));
        ASSERT_TRUE(onDisk.mkpath(QStringLiteral("data")));
        const QString settings = onDisk.filePath(QStringLiteral("config/lirva.lock"));
        const QString data = onDisk.filePath(QStringLiteral("data/lirva.lock"));
        const auto makeNoFiles = [&] {
            if (c.readOnly) {
                ASSERT_TRUE(disk.setReadOnly(true));
            } else {
                disk.useUpInodes();
            }
        };
        const auto makeRoom = [&] {
            if (c.readOnly) {
                ASSERT_TRUE(disk.setReadOnly(false));
            } else {
                disk.makeRoom();
            }
        };
        makeNoFiles();

        const QString runtime = folder.filePath(QStringLiteral("runtime-%1/lirva.lock").arg(round));
        auto first = std::make_unique<SingleInstanceGuard>(
            std::vector<LockFile>{{runtime, true}, {settings, true}, {data, true}});
        ASSERT_TRUE(first->isPrimary()) << qPrintable(first->failureReason());
        // Neither lock was left out: each folder is held.
        EXPECT_TRUE(first->unheldLocks().isEmpty()) << qPrintable(first->unheldLocks().join(u'\n'));
        EXPECT_FALSE(QFileInfo::exists(settings));
        EXPECT_FALSE(QFileInfo::exists(data));

        // A second launch sharing one folder, before and after the disk
        // takes files again, finds the folder held.
        for (const bool room : {false, true}) {
            SCOPED_TRACE(room ? "with room" : "without room");
            if (room) {
                makeRoom();
            }
            for (const QString& shared : {settings, data}) {
                SingleInstanceGuard second(std::vector<LockFile>{{shared, true}});
                EXPECT_EQ(second.outcome(), Outcome::anotherInstance) << qPrintable(shared);
            }
        }

        first.reset();
        SingleInstanceGuard third({{settings, true}, {data, true}});
        EXPECT_TRUE(third.isPrimary()) << qPrintable(third.failureReason());
        EXPECT_EQ(contentsOf(data), ownPid());
    }
}

TEST_F(SingleInstanceGuardTest, ALockLeftOutIsTakenBeforeItsFolderIsWritten)
{
    // The data's folder cannot be made at launch; it can later, when either
    // this launch takes its lock first or another launch does.
    const struct Case {
        const char* name;
        bool room;          ///< the disk has room again
        bool anotherFirst;  ///< another launch takes the lock first
    } cases[] = {
        {"still no room", false, false},
        {"room, and this launch first", true, false},
        {"room, and another launch first", true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(folder.filePath(QStringLiteral("disk-%1").arg(round++)), "size=512k,nr_inodes=16");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        disk.useUpInodes();
        const QString runtime = folder.filePath(QStringLiteral("runtime-%1/lirva.lock").arg(round));
        const QString dataFolder = QDir(disk.path()).filePath(QStringLiteral("data"));
        const QString data = QDir(dataFolder).filePath(QStringLiteral("lirva.lock"));
        const QString store = QDir(dataFolder).filePath(QStringLiteral("store"));
        SingleInstanceGuard first({{runtime, true}, {data, true}});
        ASSERT_TRUE(first.isPrimary()) << qPrintable(first.failureReason());
        ASSERT_EQ(first.unheldLocks().size(), 1);

        // A folder no lock left out holds may be written at once.
        EXPECT_EQ(first.takeLeftOutLocks(folder.filePath(QStringLiteral("elsewhere"))), std::nullopt);
        if (c.room) {
            disk.makeRoom();
        }
        std::optional<SingleInstanceGuard> another;
        if (c.anotherFirst) {
            another.emplace(std::vector<LockFile>{{data, true}});
            ASSERT_TRUE(another->isPrimary()) << qPrintable(another->failureReason());
        }

        const auto refused = first.takeLeftOutLocks(store);
        if (!c.room) {
            ASSERT_TRUE(refused.has_value());
            EXPECT_TRUE(refused->contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << qPrintable(*refused);
            EXPECT_EQ(SingleInstanceGuard(std::vector<LockFile>{{data, true}}).outcome(), Outcome::failed);
        } else if (c.anotherFirst) {
            ASSERT_TRUE(refused.has_value());
            EXPECT_TRUE(refused->contains(QStringLiteral("Another Lirva"))) << qPrintable(*refused);
            EXPECT_TRUE(refused->contains(data)) << qPrintable(*refused);
            // Once the other one ends, the lock is this launch's.
            another.reset();
            EXPECT_EQ(first.takeLeftOutLocks(store), std::nullopt);
            EXPECT_EQ(SingleInstanceGuard(std::vector<LockFile>{{data, true}}).outcome(), Outcome::anotherInstance);
        } else {
            EXPECT_EQ(refused, std::nullopt);
            EXPECT_EQ(contentsOf(data), ownPid());
            EXPECT_EQ(SingleInstanceGuard(std::vector<LockFile>{{data, true}}).outcome(), Outcome::anotherInstance);
            // Taken once: asking again changes nothing.
            EXPECT_EQ(first.takeLeftOutLocks(store), std::nullopt);
        }
    }
}

TEST_F(SingleInstanceGuardTest, ARuntimeFolderThatCannotBeUsedIsLeftOutWithAWarning)
{
    QFile standing(folder.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(standing.open(QIODevice::WriteOnly));
    standing.close();
    const QString othersFolder = folder.filePath(QStringLiteral("someone-else"));
    ASSERT_TRUE(QDir().mkpath(othersFolder));
    const bool othersFolderMade = ::geteuid() == 0 && ::chown(QFile::encodeName(othersFolder).constData(), 65534, 65534) == 0;
    const struct Case {
        QString runtime;
        const char* warning;
    } cases[] = {
        {folder.filePath(QStringLiteral("missing")), "does not exist"},
        {standing.fileName(), "is not a folder"},
        {othersFolder, "belongs to another user"},
    };
    const QString settings = folder.filePath(QStringLiteral("config/lirva.lock"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        if (c.runtime == othersFolder && !othersFolderMade) {
            continue;  // only root can give a folder away
        }
        const QString runtimeLock = QDir(c.runtime).filePath(QStringLiteral("lirva.lock"));
        SingleInstanceGuard guard({{runtimeLock, false, true}, {settings, true}});
        ASSERT_TRUE(guard.isPrimary()) << qPrintable(guard.failureReason());
        ASSERT_EQ(guard.unheldLocks().size(), 1);
        EXPECT_TRUE(guard.unheldLocks()[0].contains(c.runtime)) << qPrintable(guard.unheldLocks()[0]);
        EXPECT_TRUE(guard.unheldLocks()[0].contains(QLatin1String(c.warning))) << qPrintable(guard.unheldLocks()[0]);
        EXPECT_FALSE(QFileInfo::exists(runtimeLock));
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing"))));

    // Without another lock nothing would keep a second launch out.
    SingleInstanceGuard alone({{folder.filePath(QStringLiteral("missing/lirva.lock")), false, true}});
    EXPECT_EQ(alone.outcome(), Outcome::failed);
    EXPECT_TRUE(alone.failureReason().contains(QStringLiteral("does not exist"))) << qPrintable(alone.failureReason());
}

TEST_F(SingleInstanceGuardTest, LaunchesThatReachOneDataFolderThroughDifferentLinksTakeTheSameLock)
{
    // Each launch has a settings folder and a data home of its own, and no
    // runtime folder: only the data folder is shared, through a link.
    const struct Case {
        const char* name;
        bool madeBeforehand;  ///< whether the shared data folder exists yet
        bool relativeLink;
        bool wholeDataHomeLinked;  ///< the second data home is itself a link
    } cases[] = {
        {"data folder linked from a second data home", true, false, false},
        {"data folder linked before it is made", false, false, false},
        {"data folder linked relatively", true, true, false},
        {"second data home a link to the first", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryXdgFolders xdg;
        const QDir root(xdg.root());
        const QString firstData = root.filePath(QStringLiteral("first/data"));
        const QString secondData = root.filePath(QStringLiteral("second/data"));
        const QString shared = QDir(firstData).filePath(QString::fromLatin1(lirva::paths::bundleIdentifier));
        ASSERT_TRUE(QDir().mkpath(c.madeBeforehand ? shared : firstData));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(secondData).absolutePath()));
        QString link = secondData;
        QString target = firstData;
        if (!c.wholeDataHomeLinked) {
            ASSERT_TRUE(QDir().mkpath(secondData));
            link = QDir(secondData).filePath(QString::fromLatin1(lirva::paths::bundleIdentifier));
            target = c.relativeLink ? QStringLiteral("../../first/data/") + QString::fromLatin1(lirva::paths::bundleIdentifier)
                                    : shared;
        }
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

        const auto launchOn = [&](const QString& data, const QString& config) {
            xdg.setVariable("XDG_DATA_HOME", data);
            xdg.setVariable("XDG_CONFIG_HOME", config);
            xdg.setVariable("XDG_RUNTIME_DIR", std::nullopt);
            return std::make_unique<SingleInstanceGuard>(SingleInstanceGuard::defaultLockFiles());
        };
        auto first = launchOn(firstData, root.filePath(QStringLiteral("first/config")));
        ASSERT_TRUE(first->isPrimary()) << qPrintable(first->failureReason());
        const auto firstLocks = SingleInstanceGuard::defaultLockFiles();
        auto second = launchOn(secondData, root.filePath(QStringLiteral("second/config")));
        EXPECT_EQ(second->outcome(), Outcome::anotherInstance) << qPrintable(second->failureReason());
        EXPECT_EQ(SingleInstanceGuard::defaultLockFiles().back().path, firstLocks.back().path);
        // Nothing was made in the shared data folder by taking its lock.
        EXPECT_EQ(QFileInfo::exists(shared), c.madeBeforehand);
    }
}

TEST_F(SingleInstanceGuardTest, RelativeXdgFoldersAreIgnoredInFavourOfTheDefaults)
{
    TemporaryXdgFolders xdg;
    const QDir root(xdg.root());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString work = root.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(work));
    xdg.setVariable("HOME", home);
    xdg.setVariable("XDG_DATA_HOME", QStringLiteral("data"));
    xdg.setVariable("XDG_CONFIG_HOME", QStringLiteral("config"));
    xdg.setVariable("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    const QString previousFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));

    std::vector<QString> paths;
    for (const LockFile& lock : SingleInstanceGuard::defaultLockFiles()) {
        paths.push_back(lock.path);
    }
    std::optional<SingleInstanceGuard> guard;
    guard.emplace(SingleInstanceGuard::defaultLockFiles());
    QDir::setCurrent(previousFolder);

    EXPECT_EQ(paths, (std::vector<QString>{home + "/.config/com.morvinctal.lirva.lock",
                                           home + "/.local/share/com.morvinctal.lirva.lock"}));
    EXPECT_TRUE(guard->isPrimary()) << qPrintable(guard->failureReason());
    EXPECT_TRUE(QDir(work).isEmpty());
}

}  // namespace
