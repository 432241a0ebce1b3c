// The folder remover on real folders, files, pipes and symbolic links in a
// temporary folder: what it removes, and that it never reaches through a
// link to what lies outside.

#include "Files/FolderRemover.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lirva;

namespace {

// The POSIX calls below take bytes in the file system's own encoding. Each caller uses constData()
// on the returned temporary, which lives just until the end of that full expression, so the
// pointer must not be kept.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Missing parent folders are made first, so a test can name a deep file directly. A failed ASSERT
// returns from this helper alone: the test is marked failed but carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The target is stored as given and never looked up, so it may be relative or lead nowhere. The
// folder that holds `at` must already exist, and nothing may be at `at` yet.
void link(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(encoded(target).constData(), encoded(at).constData()), 0) << at.toStdString();
}

bool somethingAt(const QString& path)
{
    struct stat status {};
    // lstat looks at the entry itself, so a dangling link still counts as something, where a check
    // that follows links would miss it. A folder on the way that may not be searched also gives
    // false.
    return ::lstat(encoded(path).constData(), &status) == 0;
}

/// Every entry under `root` with its kind and a file's bytes; links are not
/// followed.
std::map<QString, QByteArray> snapshot(const QString& root)
{
    std::map<QString, QByteArray> entries;
    // QDir::System is what makes the iterator list pipes and broken links.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status {};
        ::lstat(encoded(path).constData(), &status);
        QByteArray value = S_ISDIR(status.st_mode) ? "folder" : S_ISLNK(status.st_mode) ? "link" : "other";
        // Only regular files are opened, since opening a pipe for reading would wait for a writer.
        if (S_ISREG(status.st_mode)) {
            QFile file(path);
            value = "file:" + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
        }
        entries[QDir(root).relativeFilePath(path)] = value;
    }
    return entries;
}

// "outside" and "mine" are siblings in one temporary folder, and tests remove things only under
// "mine". The constructor does not create "mine"; each test does so, directly or through
// writeFile. The snapshot is taken after the last outside file is written, and later comparisons
// cover names, kinds and file bytes, not permissions or times.
class FolderRemoverTest : public ::testing::Test {
protected:
    FolderRemoverTest()
    {
        // The user's own files, outside the folder being removed.
        writeFile(outside("documents/letter.txt"), "dear");
        writeFile(outside("documents/drafts/draft.txt"), "draft");
        writeFile(outside("notes.txt"), "notes");
        m_outsideBefore = snapshot(outside({}));
    }

    QString outside(const QString& name) const { return QDir(m_root.filePath(QStringLiteral("outside"))).filePath(name); }
    QString inside(const QString& name) const { return QDir(m_root.filePath(QStringLiteral("mine"))).filePath(name); }

    void expectOutsideUnchanged() const { EXPECT_EQ(snapshot(outside({})), m_outsideBefore); }

    QTemporaryDir m_root;
    std::map<QString, QByteArray> m_outsideBefore;
};

TEST_F(FolderRemoverTest, AFolderGoesWithEverythingInItAndLinksInsideGoAsLinks)
{
    const QString folder = inside(QStringLiteral("staging"));
    writeFile(QDir(folder).filePath(QStringLiteral("settings.plist")), "settings");
    writeFile(QDir(folder).filePath(QStringLiteral("A/me.caf")), "me");
    writeFile(QDir(folder).filePath(QStringLiteral("A/deeper/still/them.caf")), "them");
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("empty")));
    link(outside(QStringLiteral("documents")), QDir(folder).filePath(QStringLiteral("replaced-A")));
    link(outside(QStringLiteral("documents")), QDir(folder).filePath(QStringLiteral("A/deeper/to-documents")));
    link(outside(QStringLiteral("notes.txt")), QDir(folder).filePath(QStringLiteral("to-notes")));
    // A relative target is resolved from the link's own folder, so this one means "nowhere" inside
    // "mine", which does not exist.
    link(QStringLiteral("../nowhere"), QDir(folder).filePath(QStringLiteral("dangling")));
    ASSERT_EQ(::mkfifo(encoded(QDir(folder).filePath(QStringLiteral("pipe"))).constData(), 0600), 0);

    EXPECT_EQ(removeFolder(folder), std::nullopt);
    EXPECT_FALSE(somethingAt(folder));
    EXPECT_TRUE(somethingAt(inside({})));
    expectOutsideUnchanged();
}

TEST_F(FolderRemoverTest, WhateverIsNotAFolderAtThePathGoesAsItselfAndNothingThereIsNoError)
{
    const struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"a link to a folder of the user's", [this](const QString& at) { link(outside(QStringLiteral("documents")), at); }},
        {"a link to a file of the user's", [this](const QString& at) { link(outside(QStringLiteral("notes.txt")), at); }},
        {"a file", [](const QString& at) { writeFile(at, "in the way"); }},
        {"a pipe", [](const QString& at) { ASSERT_EQ(::mkfifo(encoded(at).constData(), 0600), 0); }},
        {"nothing", [](const QString&) {}},
    };
    // symlink and mkfifo do not create parent folders as writeFile does.
    QDir().mkpath(inside({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share this path, so each relies on the one before having been removed: symlink
        // and mkfifo fail if an entry is left there.
        const QString at = inside(QStringLiteral(".import-in-progress"));
        c.make(at);
        EXPECT_EQ(removeFolder(at), std::nullopt);
        EXPECT_FALSE(somethingAt(at));
        expectOutsideUnchanged();
    }
    // Nor is a path whose folder does not exist.
    EXPECT_EQ(removeFolder(inside(QStringLiteral("missing/staging"))), std::nullopt);
    expectOutsideUnchanged();
}

TEST_F(FolderRemoverTest, AFolderThatCannotBeReadIsReportedAndEverythingElseGoes)
{
    const QString folder = inside(QStringLiteral("staging"));
    const QString locked = QDir(folder).filePath(QStringLiteral("locked"));
    writeFile(QDir(locked).filePath(QStringLiteral("kept.caf")), "kept");
    writeFile(QDir(folder).filePath(QStringLiteral("B/me.caf")), "me");

    // Root reads through permissions: the files are handed to another user,
    // who becomes this thread's file-system user while it removes them.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // A QTemporaryDir is open to its owner alone; the other user needs search permission on it
        // to reach anything below.
        ASSERT_EQ(::chmod(encoded(m_root.path()).constData(), 0711), 0);
        QDirIterator it(inside({}), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // "mine" itself is handed over too, because removing "staging" needs write permission on
        // its parent.
        ASSERT_EQ(::lchown(encoded(inside({})).constData(), 65534, 65534), 0);
        while (it.hasNext()) {
            ASSERT_EQ(::lchown(encoded(it.next()).constData(), 65534, 65534), 0);
        }
    }
    ASSERT_EQ(::chmod(encoded(locked).constData(), 0), 0);
    std::optional<QString> problem;
    if (asRoot) {
        ::setfsuid(65534);
        // setfsuid returns the previous id whether or not it succeeds, so a second identical call
        // tells whether the first took effect.
        const bool dropped = ::setfsuid(65534) == 65534;
        problem = removeFolder(folder);
        ::setfsuid(0);
        // Checked only once root's access is back. With root's access kept, "locked" could be
        // removed like any other folder, so the result would say nothing and the chmod below could
        // fail.
        if (!dropped) {
            GTEST_SKIP() << "this process cannot give up root's access to files";
        }
    } else {
        problem = removeFolder(folder);
    }
    // Without search permission on "locked", the lstat for "kept.caf" would fail and look like a
    // missing file.
    ASSERT_EQ(::chmod(encoded(locked).constData(), 0700), 0);

    ASSERT_TRUE(problem.has_value());
    // The message names the folder that caused the failure, not "staging", which has to stay as
    // well because it still holds "locked".
    EXPECT_EQ(*problem, QStringLiteral("The folder %1 could not be removed: Permission denied.").arg(locked));
    EXPECT_FALSE(somethingAt(QDir(folder).filePath(QStringLiteral("B"))));
    EXPECT_TRUE(somethingAt(QDir(locked).filePath(QStringLiteral("kept.caf"))));
}

TEST_F(FolderRemoverTest, FoldersNestedBeyondTheLimitAreReportedNotFollowedForever)
{
    const QString folder = inside(QStringLiteral("deep"));
    QString path = folder;
    // Counting from 0 through the limit plus 1 adds two levels more than the limit: a limit of 10
    // would give 12 folders below "deep".
    for (int level = 0; level <= maximumFolderRemovalDepth + 1; ++level) {
        path += QStringLiteral("/d");
    }
    ASSERT_TRUE(QDir().mkpath(path));
    const auto problem = removeFolder(folder);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(QStringLiteral("more than %1 deep").arg(maximumFolderRemovalDepth)))
        << problem->toStdString();

    // Within the limit it all goes.
    QDir(folder).removeRecursively();
    // Exactly as many levels below "deep" as the limit allows, which must still succeed.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/d").repeated(maximumFolderRemovalDepth)));
    // An empty string stands for success here, so a failure prints the remover's own message.
    EXPECT_EQ(removeFolder(folder).value_or(QString()), QString());
    EXPECT_FALSE(somethingAt(folder));
}

TEST_F(FolderRemoverTest, APathThatNamesNoSingleEntryIsRefused)
{
    writeFile(inside(QStringLiteral("kept.txt")), "kept");
    // filePath does not tidy the name, so the last two reach the remover ending in "/.." and "/.".
    // They mean the temporary folder itself and "mine"; the surviving "kept.txt" and outside files
    // show that neither was emptied.
    for (const QString& path : {QStringLiteral("/"), QString(), inside(QStringLiteral("..")), inside(QStringLiteral("."))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(removeFolder(path).has_value());
    }
    EXPECT_TRUE(somethingAt(inside(QStringLiteral("kept.txt"))));
    expectOutsideUnchanged();
}

}  // namespace
