#include "Instance/SingleInstanceGuard.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using lirva::SingleInstanceGuard;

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

}  // namespace
