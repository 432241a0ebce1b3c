#include "Instance/SingleInstanceGuard.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using lirva::SingleInstanceGuard;

namespace {

using Outcome = SingleInstanceGuard::Outcome;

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

}  // namespace
