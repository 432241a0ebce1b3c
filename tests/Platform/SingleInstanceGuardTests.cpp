/*
 * Exercises SingleInstanceGuard through real kernel objects: abstract socket names, lock files,
 * small mounted disks, symbolic links and processes of a second user. Most tests build one guard
 * as the first launch, then a second one, often in the same process, and compare outcome, message
 * and warnings. The fixture gives each test a fresh folder and a fresh name, so the locks of one
 * test cannot reach another. Guards release what they hold on destruction, so the lifetime of each
 * guard object is part of what is tested. Tests that need root for mounting or for acting as
 * another user skip themselves, or leave out that case.
 */
#include "Instance/SingleInstanceGuard.hpp"

#include "HoldingProcess.hpp"
#include "Paths/AppPaths.hpp"
#include "SmallDisk.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using lirva::SingleInstanceGuard;
using lirva::test::HoldingProcess;
using lirva::test::SmallDisk;
using lirva::test::TemporaryXdgFolders;

namespace {

using Outcome = SingleInstanceGuard::Outcome;
using LockFile = SingleInstanceGuard::LockFile;

/// A name of this test's own: tests run side by side, and beside a Lirva.
QString uniqueName()
{
    // The process id separates test programs running at once, and the counter separates calls
    // inside one program, so a test may ask for several names that do not collide.
    static std::atomic<int> count{0};
    return QStringLiteral("com.morvinctal.lirva.test.%1.%2").arg(::getpid()).arg(count++);
}

// Both launches in most tests are guards inside this one process. A lock owned by the process as a
// whole, such as a classic fcntl record lock, would not conflict here, so the tests rely on each
// guard's hold being its own.
class SingleInstanceGuardTest : public ::testing::Test {
protected:
    // Declared first because lockFile below is built from it, and members are initialised in
    // declaration order.
    QTemporaryDir folder;
    QString lockFile = folder.filePath(QStringLiteral("lirva.lock"));
    QString name = uniqueName();

    // An ASSERT in a helper returns from the helper alone, so the calling test runs on after a
    // failed open, though it is marked as failed. The data reaches the disk when the QFile is
    // destroyed on return.
    void write(const QByteArray& contents)
    {
        QFile file(lockFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // The placeholder keeps a file that cannot be opened apart from an empty one, which one test
    // expects as the right result.
    static QByteArray contentsOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    // The form a held lock file must have: decimal digits and a newline, so process 4321 gives
    // "4321\n".
    static QByteArray ownPid() { return QByteArray::number(static_cast<qint64>(::getpid())) + '\n'; }

    // The expected process id is this program's own, since the guard or socket that keeps the
    // launch out belongs to the test process itself.
    static QString alreadyRunning() { return QStringLiteral("Lirva is already running (process %1)").arg(::getpid()); }

    /// A guard on lock files alone, as a launch that cannot see the name.
    static std::unique_ptr<SingleInstanceGuard> onFiles(const std::vector<LockFile>& lockFiles)
    {
        // An empty name leaves the lock files to decide the outcome. The pointer lets a test end
        // the hold at a chosen moment with reset().
        return std::make_unique<SingleInstanceGuard>(QString(), lockFiles);
    }
};

TEST_F(SingleInstanceGuardTest, TheNameAloneKeepsASecondCopyOutAndGoesWithItsHolder)
{
    // The two launches share no folder at all.
    const QString firstLock = folder.filePath(QStringLiteral("first/lirva.lock"));
    const QString secondLock = folder.filePath(QStringLiteral("second/lirva.lock"));
    // The true after the path lets the guard make the lock's missing folder. Tests pass false when
    // the folder already stands or must not be made.
    auto first = std::make_unique<SingleInstanceGuard>(name, std::vector<LockFile>{{firstLock, true}});
    ASSERT_TRUE(first->isPrimary()) << qPrintable(first->message());
    EXPECT_TRUE(first->warnings().isEmpty()) << qPrintable(first->warnings().join(u'\n'));
    EXPECT_GE(first->launchSocket(), 0);

    SingleInstanceGuard second(name, {{secondLock, true}});
    EXPECT_EQ(second.outcome(), Outcome::anotherInstance);
    EXPECT_EQ(second.message(), alreadyRunning());
    EXPECT_EQ(second.launchSocket(), -1);
    // It stopped at the name: nothing of its own was made.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(secondLock).absolutePath()));
    first->dismissLaunches();

    // Destroying the holder is what frees the name. The third launch repeats the second one's
    // arguments exactly, so the changed outcome can come from nothing but that release.
    first.reset();
    SingleInstanceGuard third(name, {{secondLock, true}});
    EXPECT_TRUE(third.isPrimary()) << qPrintable(third.message());
}

TEST_F(SingleInstanceGuardTest, LaunchesAtTheSameInstantLeaveOneCopy)
{
    // Some of them find the name bound before its holder listens.
    constexpr int launches = 10;
    // Sized before any thread starts, so the vector never reallocates and each thread writes its
    // own slot without a lock. The guards also outlive the threads: were a winner destroyed early,
    // the name would be free again and a late thread could become a second primary.
    std::vector<std::unique_ptr<SingleInstanceGuard>> guards(launches);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < launches; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            // A starting gate: no thread passes until all ten have counted themselves in. Without
            // it the first guard could be finished before the last thread exists, and the race
            // would not be tried.
            while (ready < launches) {
                std::this_thread::yield();
            }
            // With no lock files in the list, the name alone has to settle the race.
            guards[i] = std::make_unique<SingleInstanceGuard>(name, std::vector<LockFile>{});
        });
    }
    // Joining comes before the slots are read, so every pointer is set and visible to this thread.
    for (std::thread& thread : threads) {
        thread.join();
    }
    int primaries = 0;
    for (const auto& guard : guards) {
        if (guard->isPrimary()) {
            ++primaries;
            EXPECT_TRUE(guard->warnings().isEmpty()) << qPrintable(guard->warnings().join(u'\n'));
        } else {
            EXPECT_EQ(guard->outcome(), Outcome::anotherInstance);
            EXPECT_EQ(guard->message(), alreadyRunning());
        }
    }
    EXPECT_EQ(primaries, 1);
}

TEST_F(SingleInstanceGuardTest, ANameBoundButNotAnsweredYetIsAskedAgain)
{
    // Its holder has bound it and listens only once the launch has found
    // no one answering; one that never listens is given up on.
    const QByteArray bytes = name.toUtf8();
    // The zero initialisation matters: a first byte of zero in sun_path marks an abstract Linux
    // name, which has no file on disk. The name is therefore copied from the second byte on.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
    const lirva::FileDescriptor holder(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The length is part of an abstract name, so it must count just the family field, the leading
    // zero and the name. A name of 40 bytes gives 2 + 1 + 40 = 43; passing sizeof(address) would
    // bind a different name, padded with zeros.
    ASSERT_EQ(::bind(holder.get(), reinterpret_cast<const sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + bytes.size())),
              0);

    // The callback stands in for the guard's wait between attempts. It counts and returns at once,
    // so the test runs through the whole retry without sleeping, and more than one call shows that
    // the guard asked repeatedly.
    int pauses = 0;
    SingleInstanceGuard neverAnswered(name, {}, [&](std::chrono::milliseconds) { ++pauses; });
    EXPECT_TRUE(neverAnswered.isPrimary());
    EXPECT_GT(pauses, 1);
    ASSERT_EQ(neverAnswered.warnings().size(), 1);
    EXPECT_TRUE(neverAnswered.warnings()[0].contains(QStringLiteral("is taken, but its holder does not answer")))
        << qPrintable(neverAnswered.warnings()[0]);

    // The first attempt finds the socket bound but not listening. The pause after it starts the
    // listening, so a later attempt gets through and the launch learns that a copy is there.
    SingleInstanceGuard answeredLater(name, {}, [&](std::chrono::milliseconds) { ::listen(holder.get(), 4); });
    EXPECT_EQ(answeredLater.outcome(), Outcome::anotherInstance);
    EXPECT_EQ(answeredLater.message(), alreadyRunning());
}

TEST_F(SingleInstanceGuardTest, LockFilesKeepOutALaunchThatCannotSeeTheNameAndTheFirstHeldEndsIt)
{
    // Three places, as a runtime folder, the settings' folder and the data
    // folder would be; a launch holding any one of them is another copy.
    const QString places[] = {folder.filePath("runtime/lirva.lock"), folder.filePath("config/lirva.lock"),
                              folder.filePath("data/lirva.lock")};
    for (int held = 0; held < 3; ++held) {
        SCOPED_TRACE(held);
        // Each round checks which folders were made, so leftovers of the round before would spoil
        // it. removeRecursively() takes the temporary folder away as well, hence the mkpath()
        // after it.
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        auto holder = onFiles({{places[held], true}});
        ASSERT_TRUE(holder->isPrimary()) << qPrintable(holder->message());

        // Its own name is free, as from another network namespace.
        const QString ownName = uniqueName();
        // With held at 1, this guard takes places[0], is stopped at places[1] and must not touch
        // places[2]. The two loops below check both sides of that stop.
        SingleInstanceGuard second(ownName, {{places[0], true}, {places[1], true}, {places[2], true}});
        EXPECT_EQ(second.outcome(), Outcome::anotherInstance);
        EXPECT_EQ(second.message(), alreadyRunning());
        // Nothing past the held lock was made, and what it took was let go,
        // the name too.
        for (int later = held + 1; later < 3; ++later) {
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(places[later]).absolutePath())) << later;
        }
        // The second guard is still alive here, so these probes show that a refused launch lets go
        // at once and not on destruction. Each probe is a temporary that frees its lock at the end
        // of the statement.
        for (int earlier = 0; earlier < held; ++earlier) {
            EXPECT_TRUE(onFiles({{places[earlier], false}})->isPrimary()) << earlier;
        }
        EXPECT_TRUE(SingleInstanceGuard(ownName, {}).isPrimary());

        holder.reset();
        auto third = onFiles({{places[0], true}, {places[1], true}, {places[2], true}});
        EXPECT_TRUE(third->isPrimary()) << qPrintable(third->message());
        // A primary holds every lock in its list, not just the first: any single one of them is
        // enough to refuse a later launch.
        for (const QString& place : places) {
            EXPECT_EQ(onFiles({{place, false}})->outcome(), Outcome::anotherInstance) << qPrintable(place);
        }
    }
}

TEST_F(SingleInstanceGuardTest, LeftoverLockFilesAreTakenOverAndMadeTheOwnersAlone)
{
    // What a killed process, a full disk or another program may leave behind.
    for (const QByteArray& contents : {QByteArray(), QByteArray("garbage\n\x01\x02"), QByteArray("999999999\n")}) {
        write(contents);
        // This sets mode 0604, readable by others, so that the 0600 checked below has to come from
        // the guard.
        ASSERT_TRUE(QFile::setPermissions(lockFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        auto guard = onFiles({{lockFile, false}});
        EXPECT_EQ(guard->outcome(), Outcome::primary) << contents.toStdString() << ": " << qPrintable(guard->message());
        // The old text must be gone, not merely overwritten from the start: writing "4321\n" over
        // "999999999\n" without truncating would leave "4321\n9999\n".
        EXPECT_EQ(contentsOf(lockFile), ownPid());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &status), 0);
        // The mask 07777 takes in the set-id and sticky bits too, so none of those may be set
        // either.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
}

TEST_F(SingleInstanceGuardTest, TwoPathsToOneFileAreOneLock)
{
    // Two of the folders may be one, by the same name or through a link.
    ASSERT_EQ(::symlink(QFile::encodeName(folder.path()).constData(),
                        QFile::encodeName(folder.filePath("alias")).constData()),
              0);
    // The link points back at the folder that contains it, so all three paths lead to one file.
    // The guard must recognise its own hold here, or it would refuse itself as another instance.
    auto guard = onFiles({{lockFile, false}, {lockFile, false}, {folder.filePath("alias/lirva.lock"), false}});
    EXPECT_TRUE(guard->isPrimary()) << qPrintable(guard->message());
    // Meeting the same file again must not have dropped the lock, so a separate guard is still
    // refused.
    EXPECT_EQ(onFiles({{lockFile, false}})->outcome(), Outcome::anotherInstance);
}

TEST_F(SingleInstanceGuardTest, AHolderThatIsNotLirvaIsNamedAndKeepsTheLaunchOut)
{
    // A process of this user's that is not Lirva (here `sleep`) holds the
    // name, or one of the lock files.
    const struct Case {
        const char* name;
        bool holdsName;
    } cases[] = {{"the name", true}, {"a lock file", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper process keeps this user's id (false) and holds either the name or the lock
        // file, with the other left empty. Here name is the fixture's, while c.name is just the
        // label for the trace.
        HoldingProcess holder({false, c.holdsName ? name.toUtf8() : QByteArray(),
                               c.holdsName ? QList<QByteArray>{} : QList<QByteArray>{QFile::encodeName(lockFile)}});
        // Checked before the guard is made, since a launch that came ahead of the holder would win
        // and say nothing about the case.
        ASSERT_TRUE(holder.isHolding());
        // The guard is given both the name and the lock file in either round, so the message also
        // shows which of the two stopped it.
        SingleInstanceGuard guard(name, {{lockFile, false}});
        EXPECT_EQ(guard.outcome(), Outcome::heldByAnotherProgram);
        const QString held = c.holdsName ? QStringLiteral("the name @") + name : QStringLiteral("the instance lock ") + lockFile;
        EXPECT_EQ(guard.message(),
                  QStringLiteral("Lirva could not start: process %1 (sleep) holds %2, which keeps Lirva to one copy "
                                 "per user, and it is not Lirva. End that process, then open Lirva again.")
                      .arg(holder.pid())
                      .arg(held));
    }
    // Once it is gone, the launch is the one copy.
    EXPECT_TRUE(SingleInstanceGuard(name, {{lockFile, false}}).isPrimary());
}

TEST_F(SingleInstanceGuardTest, NothingAnotherUserHoldsCountsAsACopyOfOurs)
{
    if (!lirva::test::canActAsOtherUser()) {
        GTEST_SKIP() << "acting as a second user needs root here";
    }
    // Our settings and data folders, readable by all as with umask 022; a
    // shared parent of data folders that belongs to no one of us; and a
    // folder of ours that everyone may write in.
    const QDir root(folder.path());
    // QTemporaryDir makes its folder for the owner alone. This opens it to 0705, without which the
    // other user could not reach anything inside.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(root.mkpath(QStringLiteral("config")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("shared")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("open")));
    ASSERT_TRUE(lirva::test::giveToOtherUser(root.filePath(QStringLiteral("shared"))));
    // Set by chmod because mkpath() is subject to the umask, which would usually take the write
    // bit for others away.
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(QStringLiteral("open"))).constData(), 0777), 0);
    const QString settings = root.filePath(QStringLiteral("config/lirva.lock"));
    const QString inShared = root.filePath(QStringLiteral("shared/ours.lock"));
    const QString planted = root.filePath(QStringLiteral("open/lirva.lock"));

    // A lock file of ours that the other user could open for a while.
    const QString opened = root.filePath(QStringLiteral("config/opened.lock"));
    {
        QFile file(opened);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Mode 0666 lets the other user open and lock the file although it stays ours.
    ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), 0666), 0);

    // The other user locks our folders and that file, takes the name that
    // carries our user id, and plants a lock file of theirs where they can.
    {
        // This process ends with the block, but the file it made stays, owned by the other user.
        // The next helper then locks it along with the rest.
        HoldingProcess planting({true, {}, {QFile::encodeName(planted)}});
        ASSERT_TRUE(planting.isHolding());
    }
    // The locks on config and shared are on the folders themselves. They must not keep us from
    // locking a file of our own inside config.
    HoldingProcess other({true, name.toUtf8(),
                          {QFile::encodeName(root.filePath(QStringLiteral("config"))),
                           QFile::encodeName(root.filePath(QStringLiteral("shared"))), QFile::encodeName(planted),
                           QFile::encodeName(opened)}});
    ASSERT_TRUE(other.isHolding());

    // Of the four places just settings can be used: the folder of inShared has another owner,
    // planted is the other user's file, and opened is ours but locked by them. The launch must
    // still become primary on that one lock.
    auto first = std::make_unique<SingleInstanceGuard>(
        name, std::vector<LockFile>{{settings, true}, {inShared, true}, {planted, true}, {opened, false}});
    ASSERT_TRUE(first->isPrimary()) << qPrintable(first->message());
    const QString warnings = first->warnings().join(u'\n');
    EXPECT_TRUE(warnings.contains(QStringLiteral("The name @%1, which keeps Lirva to one copy per user, is held by "
                                                 "process %2 of another user (user id %3); Lirva starts all the same")
                                      .arg(name)
                                      .arg(other.pid())
                                      .arg(lirva::test::otherUserId)))
        << qPrintable(warnings);
    EXPECT_TRUE(warnings.contains(inShared + QStringLiteral(" was left out: its folder belongs to another user.")))
        << qPrintable(warnings);
    EXPECT_TRUE(warnings.contains(planted + QStringLiteral(" was left out: ")));
    EXPECT_TRUE(warnings.contains(opened + QStringLiteral(" was left out: process %1 of another user holds it.")
                                               .arg(other.pid())))
        << qPrintable(warnings);
    EXPECT_FALSE(QFileInfo::exists(inShared));

    // Our own lock file keeps our second launch out all the same.
    SingleInstanceGuard second(name, {{settings, true}, {inShared, true}, {planted, true}, {opened, false}});
    EXPECT_EQ(second.outcome(), Outcome::anotherInstance);
    EXPECT_EQ(second.message(), alreadyRunning());
}

TEST_F(SingleInstanceGuardTest, LockFilesThatCannotBeMadeAreLeftOutAndSaidOnlyWithoutTheName)
{
    const struct Case {
        const char* name;
        bool readOnly;  ///< read-only, rather than out of inodes
        bool folderExists;
    } cases[] = {
        {"no inode, no folder", false, false},
        {"no inode, folder made before", false, true},
        {"read-only, no folder", true, false},
        {"read-only, folder made before", true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each round a mount folder of its own. The small limits on size and
        // inodes let the disk be used up quickly.
        SmallDisk disk(folder.filePath(QStringLiteral("disk-%1").arg(round++)), "size=512k,nr_inodes=16");
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a small tmpfs needs root here";
        }
        const QString settings = QDir(disk.path()).filePath(QStringLiteral("config/lirva.lock"));
        const QString data = QDir(disk.path()).filePath(QStringLiteral("data/sub/lirva.lock"));
        // The folders have to be made now, while the disk still accepts new entries.
        if (c.folderExists) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(data).absolutePath()));
        }
        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(true));
        } else {
            disk.fill();
            disk.useUpInodes();
        }
        const std::vector<LockFile> locks{{settings, true}, {data, true}};

        auto first = std::make_unique<SingleInstanceGuard>(name, locks);
        ASSERT_TRUE(first->isPrimary()) << qPrintable(first->message());
        // As long as the name is held it keeps second copies out by itself, so the lost lock files
        // are not worth a warning.
        EXPECT_TRUE(first->warnings().isEmpty()) << qPrintable(first->warnings().join(u'\n'));
        SingleInstanceGuard second(name, locks);
        EXPECT_EQ(second.outcome(), Outcome::anotherInstance);
        first.reset();

        // Without the name, each lock file left out is said, and the launch
        // goes on.
        auto withoutName = onFiles(locks);
        ASSERT_TRUE(withoutName->isPrimary()) << qPrintable(withoutName->message());
        // One warning for each lock file, in the order of the list: settings first, then data.
        ASSERT_EQ(withoutName->warnings().size(), 2) << qPrintable(withoutName->warnings().join(u'\n'));
        EXPECT_TRUE(withoutName->warnings()[0].startsWith(QStringLiteral("The instance lock ") + settings
                                                          + QStringLiteral(" was left out: ")))
            << qPrintable(withoutName->warnings()[0]);
        EXPECT_TRUE(withoutName->warnings()[1].contains(data)) << qPrintable(withoutName->warnings()[1]);
    }
}

TEST_F(SingleInstanceGuardTest, AnIdThatCannotBeWrittenForAnyReasonStillLeavesTheLockHeld)
{
    // No file may grow past zero bytes: writing the id fails as on a full
    // disk, without needing one.
    for (const QByteArray& contents : {QByteArray(), QByteArray("42\n")}) {
        write(contents);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error that the guard can handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit none = previous;
        // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards, even without root.
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        // The guard is built under the limit, and both limit and handler are put back before the
        // checks, since test output sent to a file would meet the same limit.
        auto guard = onFiles({{lockFile, false}});
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(guard->outcome(), Outcome::primary) << qPrintable(guard->message());
        // Emptied rather than left naming another process.
        EXPECT_EQ(contentsOf(lockFile), QByteArray());
        // The file is empty and names nobody, so the refusal rests on the lock and not on the
        // text.
        EXPECT_EQ(onFiles({{lockFile, false}})->outcome(), Outcome::anotherInstance);
    }
}

TEST_F(SingleInstanceGuardTest, ARuntimeFolderThatCannotBeUsedIsLeftOutWithAWarning)
{
    QFile standing(folder.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(standing.open(QIODevice::WriteOnly));
    standing.close();
    const QString othersFolder = folder.filePath(QStringLiteral("someone-else"));
    ASSERT_TRUE(QDir().mkpath(othersFolder));
    // The ownership is changed only if the first test passes, and the result is kept so that the
    // loop can leave this case out while the other two still run.
    const bool othersFolderMade = lirva::test::canActAsOtherUser() && lirva::test::giveToOtherUser(othersFolder);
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
        // The third value marks the entry as the runtime folder, which gets the warning checked
        // below. The settings lock is still taken, so exactly one warning is expected. A fresh
        // name in each round keeps the cases apart.
        SingleInstanceGuard guard(uniqueName(), {{runtimeLock, false, true}, {settings, true}});
        ASSERT_TRUE(guard.isPrimary()) << qPrintable(guard.message());
        ASSERT_EQ(guard.warnings().size(), 1);
        EXPECT_EQ(guard.warnings()[0], QStringLiteral("The runtime folder %1 (XDG_RUNTIME_DIR) %2; Lirva goes on "
                                                      "without it, as when none is set.")
                                           .arg(c.runtime, QLatin1String(c.warning)));
        EXPECT_FALSE(QFileInfo::exists(runtimeLock));
    }
    // The missing runtime folder must not be made either, unlike the folder for settings.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing"))));
}

TEST_F(SingleInstanceGuardTest, LaunchesThatReachOneDataFolderThroughDifferentLinksTakeTheSameLock)
{
    // Each launch has a settings folder and a data home of its own, no
    // runtime folder, and cannot see the other's name: only the data folder
    // is shared, through a link.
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
        // If the shared folder is not made beforehand, its parent alone exists and the link
        // created below points at nothing yet. Both launches must still arrive at the same lock.
        ASSERT_TRUE(QDir().mkpath(c.madeBeforehand ? shared : firstData));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(secondData).absolutePath()));
        QString link = secondData;
        QString target = firstData;
        if (!c.wholeDataHomeLinked) {
            ASSERT_TRUE(QDir().mkpath(secondData));
            link = QDir(secondData).filePath(QString::fromLatin1(lirva::paths::bundleIdentifier));
            // A relative target is resolved from the folder that holds the link: from second/data,
            // "../../" leads to the root, and "first/data/" down to the shared folder.
            target = c.relativeLink ? QStringLiteral("../../first/data/") + QString::fromLatin1(lirva::paths::bundleIdentifier)
                                    : shared;
        }
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

        // The variables must be set before defaultLockFiles() is called, as its paths follow the
        // environment of that moment. Each launch gets a new name, so the name cannot be what
        // stops the second one.
        const auto launchOn = [&](const QString& data, const QString& config) {
            xdg.setVariable("XDG_DATA_HOME", data);
            xdg.setVariable("XDG_CONFIG_HOME", config);
            xdg.setVariable("XDG_RUNTIME_DIR", std::nullopt);
            return std::make_unique<SingleInstanceGuard>(uniqueName(), SingleInstanceGuard::defaultLockFiles());
        };
        auto first = launchOn(firstData, root.filePath(QStringLiteral("first/config")));
        ASSERT_TRUE(first->isPrimary()) << qPrintable(first->message());
        // Taken while the variables still describe the first launch; the next launchOn() replaces
        // them.
        const auto firstLocks = SingleInstanceGuard::defaultLockFiles();
        auto second = launchOn(secondData, root.filePath(QStringLiteral("second/config")));
        EXPECT_EQ(second->outcome(), Outcome::anotherInstance) << qPrintable(second->message());
        // The last entry is the lock for the data folder. Equal paths show that the link was
        // resolved when the path was built, even when its target did not exist yet.
        EXPECT_EQ(SingleInstanceGuard::defaultLockFiles().back().path, firstLocks.back().path);
        // Nothing was made in the shared data folder by taking its lock.
        EXPECT_EQ(QFileInfo::exists(shared), c.madeBeforehand);
    }
}

TEST_F(SingleInstanceGuardTest, TheDefaultsCarryTheUserAndIgnoreRelativeXdgFolders)
{
    // The effective user id ends the name, so user 1000 gets "com.morvinctal.lirva.1000" and
    // different users do not compete for one name.
    EXPECT_EQ(SingleInstanceGuard::defaultName(), QStringLiteral("com.morvinctal.lirva.%1").arg(::geteuid()));

    TemporaryXdgFolders xdg;
    const QDir root(xdg.root());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString work = root.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(work));
    xdg.setVariable("HOME", home);
    // The XDG base directory specification calls for relative values to be ignored, so these three
    // must have no effect on the paths.
    xdg.setVariable("XDG_DATA_HOME", QStringLiteral("data"));
    xdg.setVariable("XDG_CONFIG_HOME", QStringLiteral("config"));
    xdg.setVariable("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    const QString previousFolder = QDir::currentPath();
    // Anything made from a relative value would land in the current folder. Making that an empty
    // folder lets the isEmpty() check below expose it.
    ASSERT_TRUE(QDir::setCurrent(work));

    std::vector<QString> paths;
    for (const LockFile& lock : SingleInstanceGuard::defaultLockFiles()) {
        paths.push_back(lock.path);
    }
    // The locks are taken while work is still the current folder. It is changed back before the
    // checks, because it belongs to the whole process and this one is only temporary.
    auto guard = onFiles(SingleInstanceGuard::defaultLockFiles());
    QDir::setCurrent(previousFolder);

    // Just two paths: a relative runtime folder counts as none, and the other two fall back to
    // their places under HOME.
    EXPECT_EQ(paths, (std::vector<QString>{home + "/.config/com.morvinctal.lirva.lock",
                                           home + "/.local/share/com.morvinctal.lirva.lock"}));
    EXPECT_TRUE(guard->isPrimary()) << qPrintable(guard->message());
    EXPECT_TRUE(QDir(work).isEmpty());
    // Folders made for a lock are the owner's alone.
    struct stat status {};
    // HOME started out empty, so .local/share was made by the guard itself and its mode is the
    // guard's choice.
    ASSERT_EQ(::stat(QFile::encodeName(home + "/.local/share").constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace
