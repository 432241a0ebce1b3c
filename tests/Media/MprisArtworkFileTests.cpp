// The artwork file a media player names: which addresses are taken, and
// which files are read, on real files, links (never followed), a FIFO and
// devices.

#include "Media/MprisArtworkFile.hpp"

#include "Media/AppleMusicClient.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lirva;

namespace {

// Checks the two steps from an artwork address to its bytes. mprisArtworkFilePath turns the
// address into a local path, and readMprisArtworkFile takes a path and a largest size and returns
// the content; both answer nullopt for whatever they refuse, without a reason. The address test
// works on text alone, while the reading tests create their files in a temporary folder that
// belongs to a single test.
constexpr qint64 limit = AppleMusicControlling::largestArtworkBytes;

TEST(MprisArtworkFilePath, OnlyLocalFileAddressesWithAnAbsolutePath)
{
    struct Row {
        const char* url;
        std::optional<QString> expected;
    };
    // The scheme matches in either case, the host must be empty or localhost, and percent escapes
    // are decoded. An address with a query is refused, and so is an encoded null byte, which would
    // end the path early in a C call.
    for (const Row& row : {
             Row{"file:///home/user/cover.png", QStringLiteral("/home/user/cover.png")},
             Row{"file://localhost/tmp/a.jpg", QStringLiteral("/tmp/a.jpg")},
             Row{"FILE:///tmp/a.jpg", QStringLiteral("/tmp/a.jpg")},
             Row{"file:///tmp/cover%20art.png", QStringLiteral("/tmp/cover art.png")},
             Row{"file://otherhost/tmp/a.jpg", std::nullopt},
             Row{"file:relative/a.jpg", std::nullopt},
             Row{"file:///tmp/a.jpg?size=1", std::nullopt},
             Row{"file:///tmp/a%00.jpg", std::nullopt},
             Row{"https://example.com/a.jpg", std::nullopt},
             Row{"/tmp/a.jpg", std::nullopt},
             Row{"", std::nullopt},
         }) {
        EXPECT_EQ(mprisArtworkFilePath(QString::fromLatin1(row.url)), row.expected) << row.url;
    }
}

class MprisArtworkFileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;

    QString write(const QString& name, qint64 size)
    {
        const QString path = folder.filePath(name);
        // Closed by its destructor on return, so the bytes are written out before the caller reads
        // the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    // Makes a symbolic link called `name` that points to `target` and returns the link's own path.
    // The target need not exist, which the dangling row relies on.
    QString link(const QString& name, const QString& target)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(QFile::link(target, path));
        return path;
    }
};

TEST_F(MprisArtworkFileTest, ReadsRegularFilesUpToTheLimit)
{
    ASSERT_TRUE(folder.isValid());
    // The limit is inclusive: a file of exactly this size is read whole, and one byte more is
    // refused.
    const QString atLimit = write(QStringLiteral("at-limit.png"), limit);
    const QString overLimit = write(QStringLiteral("over-limit.png"), limit + 1);
    const QString small = write(QStringLiteral("small.png"), 3);
    const QString empty = write(QStringLiteral("empty.png"), 0);

    const auto read = readMprisArtworkFile(atLimit, limit);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), limit);
    EXPECT_EQ(readMprisArtworkFile(overLimit, limit), std::nullopt);
    EXPECT_EQ(readMprisArtworkFile(small, limit), QByteArray("xxx"));
    // Three bytes against a limit of two give nothing at all, not the first two bytes.
    EXPECT_EQ(readMprisArtworkFile(small, 2), std::nullopt);
    // An empty file counts as no artwork, so the answer is nullopt and not an empty array.
    EXPECT_EQ(readMprisArtworkFile(empty, limit), std::nullopt);
    EXPECT_EQ(readMprisArtworkFile(folder.filePath(QStringLiteral("missing.png")), limit), std::nullopt);
}

TEST_F(MprisArtworkFileTest, ReadsOnlyARegularFileReachedWithoutLinks)
{
    ASSERT_TRUE(folder.isValid());
    const QString small = write(QStringLiteral("small.png"), 3);
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));

    struct Row {
        const char* name;
        QString path;
        bool read;
    };
    // The links are created while the array is initialised, so they all exist before the first
    // read. The paths through "folder-link" and "sub/.." both end at the same small.png that the
    // first row reads, which shows that the whole path counts and not only the file it leads to.
    const Row rows[] = {
        {"a regular file", small, true},
        {"a link to a file", link(QStringLiteral("to-file"), small), false},
        {"a link to a link to a file", link(QStringLiteral("to-link"), folder.filePath(QStringLiteral("to-file"))),
         false},
        {"a path through a folder link", link(QStringLiteral("folder-link"), folder.path()) + "/small.png", false},
        {"a link to a file outside", link(QStringLiteral("to-passwd"), QStringLiteral("/etc/passwd")), false},
        {"a path with a parent step", folder.filePath(QStringLiteral("sub")) + "/../small.png", false},
        {"a FIFO (never waited on)", fifo, false},
        {"a link to a FIFO", link(QStringLiteral("to-fifo"), fifo), false},
        {"a folder", folder.filePath(QStringLiteral("sub")), false},
        {"a link to a folder", link(QStringLiteral("to-folder"), folder.filePath(QStringLiteral("sub"))), false},
        {"a device", QStringLiteral("/dev/zero"), false},
        {"a link to a device", link(QStringLiteral("to-device"), QStringLiteral("/dev/zero")), false},
        {"a dangling link", link(QStringLiteral("dangling"), folder.filePath(QStringLiteral("nothing"))), false},
    };
    for (const Row& row : rows) {
        const auto bytes = readMprisArtworkFile(row.path, limit);
        EXPECT_EQ(bytes.has_value(), row.read) << row.name;
        // The check above does not stop the test on failure, so the content is looked at only if
        // there is some.
        if (row.read && bytes) {
            EXPECT_EQ(*bytes, QByteArray("xxx")) << row.name;
        }
    }
}

}  // namespace
