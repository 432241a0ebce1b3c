/*
 * Exercises the settings store and what it rests on: the property list reader and writer, the
 * nesting scan and the atomic file writer. Tests commonly write through one DefaultsStore and open
 * a second on the same path, so that the file is checked and not the first store's memory. The
 * fixture gives its tests a configuration folder of their own, where kept-aside copies and
 * leftover temporary files can be counted. Failures are provoked by a per-step hook that returns
 * an errno value, by real folders, pipes and permissions, or on a small tmpfs in a child process.
 */
#include "Defaults/AtomicFileWriter.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Defaults/PropertyList.hpp"
#include "Defaults/PropertyListNesting.hpp"

#include "TemporaryXdgFolders.hpp"
#include "ThreadCpuTime.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lirva;

namespace {

/// Sends this process's standard error to a temporary file while it lives.
class CapturedStderr {
public:
    // Works on the descriptor and not on the stdio stream, so direct writes to descriptor 2 are
    // caught as well as those that go through stderr.
    CapturedStderr()
    {
        m_file.open();
        // Text already buffered belongs to the old destination; unflushed, it would turn up in the
        // file later.
        std::fflush(stderr);
        // dup2 closes what descriptor 2 refers to, so this duplicate is what keeps the old
        // destination reachable for restore().
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }

    /// Everything written so far.
    QString text()
    {
        std::fflush(stderr);
        // Opens the file a second time by name. Reading through m_file would move the offset it
        // shares with descriptor 2, and later output would land in the wrong place.
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // May be called more than once: m_saved becomes -1 after the first time, so the destructor
    // does nothing after an explicit call. The text captured so far can still be read.
    void restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }

private:
    QTemporaryFile m_file;
    // The duplicate of the former standard error, or -1 when there is nothing to put back.
    int m_saved = -1;
};

// GoogleTest builds a new fixture object for each test, so no file carries over from one to the
// next. `folders` must stay declared before `path`, whose initializer asks it for the settings
// file's place.
class DefaultsStoreTest : public ::testing::Test {
protected:
    test::TemporaryXdgFolders folders;
    QString path = folders.preferencesFile();

    void writeFile(const QByteArray& bytes)
    {
        // Closed on return, so the bytes are in the file by the time a store opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Finds the copies by the ".damaged-" in their names, beside the settings file. Folders and
    // names that begin with a dot are not listed.
    QStringList damagedCopies() const
    {
        return QDir(folders.configHome()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
    }
};

TEST_F(DefaultsStoreTest, EveryValueTypeSurvivesAReopenWithItsType)
{
    // The milliseconds end in 123, so a format or reader that kept whole seconds would fail the
    // comparison below.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1765888888123, Qt::UTC);
    {
        DefaultsStore store(path);
        store.set("flag", true);
        store.set("count", -3);
        // Needs more than 32 bits, so a narrowing anywhere on the way to the file or back would
        // show.
        store.set("big", QVariant(qlonglong(1) << 40));
        store.set("ratio", 2.5);
        store.set("name", QStringLiteral("Deep work \u2728"));
        // The length is passed because the first byte is zero, where a constructor that looks for
        // the end of the text would stop.
        store.set("blob", QByteArray("\x00\x01\xff", 3));
        store.set("when", date);
        store.set("list", QVariantList{1, QStringLiteral("two"), false});
        store.set("nested", QVariantMap{{"inner", QVariantList{3.5}}});
    }
    DefaultsStore reopened(path);
    EXPECT_FALSE(reopened.loadProblem());
    EXPECT_EQ(reopened.object("flag"), QVariant(true));
    // The value went in as an int and comes back as a qlonglong: the file keeps that it is an
    // integer, but not its C++ width.
    EXPECT_EQ(reopened.object("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(reopened.integer("count"), -3);
    EXPECT_EQ(reopened.integer("big"), qlonglong(1) << 40);
    EXPECT_EQ(reopened.object("ratio"), QVariant(2.5));
    EXPECT_EQ(reopened.string("name"), QStringLiteral("Deep work \u2728"));
    EXPECT_EQ(reopened.data("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reopened.object("when").toDateTime(), date);
    EXPECT_EQ(reopened.array("list"), (QVariantList{qlonglong(1), QStringLiteral("two"), false}));
    EXPECT_EQ(reopened.dictionary("nested"), (QVariantMap{{"inner", QVariantList{3.5}}}));
}

TEST_F(DefaultsStoreTest, IntegerAndBooleanReadingsFollowTheStoredKind)
{
    DefaultsStore store(path);
    struct Case {
        const char* key;
        QVariant value;
        qint64 integer;
        bool boolean;
    };
    // Reals are cut toward zero: 3.9 reads as 3 and -3.9 as -3. Text gives the number it starts
    // with after blanks, so "-7 minutes" reads as -7, and 0 where there is none. "YES" and "true"
    // are true as booleans although their integer reading is 0, and a list reads as 0 and false
    // even when it holds a 1.
    const Case cases[] = {
        {"absent", QVariant(), 0, false},
        {"number", 42, 42, true},
        {"zero", 0, 0, false},
        {"real", 3.9, 3, true},
        {"negativeReal", -3.9, -3, true},
        {"true", true, 1, true},
        {"false", false, 0, false},
        {"numericText", QStringLiteral(" 42"), 42, true},
        {"signedText", QStringLiteral("-7 minutes"), -7, true},
        {"zeroText", QStringLiteral("0"), 0, false},
        {"yesText", QStringLiteral("YES"), 0, true},
        {"trueText", QStringLiteral("true"), 0, true},
        {"wordText", QStringLiteral("abc"), 0, false},
        {"list", QVariantList{1}, 0, false},
    };
    for (const Case& c : cases) {
        // An invalid QVariant marks the key that is to stay absent, so it is not stored at all.
        if (c.value.isValid()) {
            store.set(c.key, c.value);
        }
    }
    for (const Case& c : cases) {
        EXPECT_EQ(store.integer(c.key), c.integer) << c.key;
        EXPECT_EQ(store.boolean(c.key), c.boolean) << c.key;
    }
    EXPECT_FALSE(store.object("absent").isValid());
    EXPECT_FALSE(store.string("list").has_value());
}

TEST_F(DefaultsStoreTest, AssignmentsWriteThroughAtOnceWithoutLeavingTemporaryFiles)
{
    DefaultsStore store(path);
    // Opening a store on a missing file creates nothing; the first assignment does.
    EXPECT_FALSE(QFile::exists(path));
    store.set("defaultFocusMinutes", 45);
    ASSERT_TRUE(QFile::exists(path));
    // A second store reads the file while the first is still open, so the value must have been
    // written by set() itself and not by the destructor.
    EXPECT_EQ(DefaultsStore(path).integer("defaultFocusMinutes"), 45);
    store.remove("defaultFocusMinutes");
    EXPECT_FALSE(DefaultsStore(path).contains("defaultFocusMinutes"));
    EXPECT_EQ(QDir(folders.configHome()).entryList(QDir::Files), QStringList{"com.morvinctal.lirva.plist"});
}

TEST_F(DefaultsStoreTest, ReadsAnXmlPropertyListWrittenElsewhere)
{
    // An XML declaration counts only at the very start of a document, so the literal begins right
    // after the parenthesis with no line break.
    writeFile(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>defaultTimerDuration</key><string>custom</string>
  <key>defaultCustomMinutes</key><integer>-5</integer>
  <key>focusPresetMinutes</key><array><integer>10</integer><string>x</string></array>
</dict></plist>
)");
    DefaultsStore store(path);
    EXPECT_FALSE(store.loadProblem());
    EXPECT_EQ(store.string("defaultTimerDuration"), QStringLiteral("custom"));
    EXPECT_EQ(store.integer("defaultCustomMinutes"), -5);
    // The array comes back as it is, with its integer and its text side by side. Judging whether
    // the items suit the setting is left to whoever reads it.
    EXPECT_EQ(store.array("focusPresetMinutes"), (QVariantList{qlonglong(10), QStringLiteral("x")}));
}

TEST_F(DefaultsStoreTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    const QByteArray damaged[] = {
        // cut short: libplist would accept the first key alone
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>animationsEnabled</key><false/>)",
        "not a property list at all",
        // a valid document whose root is not a dictionary
        R"(<?xml version="1.0"?><plist version="1.0"><array><integer>1</integer></array></plist>)",
    };
    for (const QByteArray& bytes : damaged) {
        // Clears the copy kept in the round before, so that the single copy counted below is this
        // round's.
        for (const QString& old : damagedCopies()) {
            QFile::remove(QDir(folders.configHome()).filePath(old));
        }
        writeFile(bytes);
        DefaultsStore store(path);
        EXPECT_TRUE(store.loadProblem().has_value()) << bytes.constData();
        EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
        const QStringList copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1);
        QFile copy(QDir(folders.configHome()).filePath(copies.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy must hold the damaged bytes unchanged, since it is all that remains of the
        // user's settings once the store writes again.
        EXPECT_EQ(copy.readAll(), bytes);

        store.set("animationsEnabled", true);
        EXPECT_TRUE(DefaultsStore(path).boolean("animationsEnabled"));
        // The file written after the damage reads cleanly, so opening it must not add another
        // copy.
        EXPECT_EQ(damagedCopies().size(), 1);
    }
}

TEST_F(DefaultsStoreTest, ALongArrayIsReadAndWrittenInLinearTime)
{
    // Indexing each item of a parsed array walks the list from its head in
    // libplist, and libplist's own writer slows down the same way: 400,000
    // items took minutes to read and seconds to write. Four times the items
    // must now take about four times as long, not sixteen; the two sizes run
    // side by side, and the time counted is this thread's processor time, so
    // that neither the machine's load nor the disk's flushes count.
    const auto itemsOf = [](int count) {
        QVariantList items;
        items.reserve(count);
        for (int i = 0; i < count; ++i) {
            // Alternates integers and text so that both kinds of item pass through the writer and
            // the reader.
            items.append(i % 2 == 0 ? QVariant(qlonglong(i)) : QVariant(QStringLiteral("item %1").arg(i)));
        }
        return items;
    };
    const auto seconds = [](const std::function<void()>& work) {
        const double start = test::threadCpuSeconds();
        work();
        return test::threadCpuSeconds() - start;
    };
    struct Times {
        double write = 0;
        double read = 0;
    };
    const auto writeAndRead = [&](int count) {
        const QVariantList items = itemsOf(count);
        Times times;
        {
            DefaultsStore store(path);
            times.write = seconds([&] { store.set("focusHistory", items); });
            EXPECT_FALSE(store.lastWriteError()) << qPrintable(store.lastWriteError().value_or(QString()));
        }
        // The optional lets the constructor, which does the reading, run inside the timed lambda
        // while the store outlives it for the checks that follow.
        std::optional<DefaultsStore> reopened;
        times.read = seconds([&] { reopened.emplace(path); });
        EXPECT_FALSE(reopened->loadProblem());
        const auto read = reopened->array("focusHistory");
        EXPECT_TRUE(read.has_value() && *read == items) << count;
        return times;
    };
    const Times small = writeAndRead(100000);
    const Times large = writeAndRead(400000);
    // Linear work on four times the items takes about 4 times as long and quadratic work about 16.
    // The limit of 10 lies between them and leaves room for noise on both sides.
    EXPECT_LT(large.write, 10 * small.write) << small.write << " s, then " << large.write << " s";
    EXPECT_LT(large.read, 10 * small.read) << small.read << " s, then " << large.read << " s";
}

TEST_F(DefaultsStoreTest, AFileThatCannotBeReadIsLeftInPlaceAndNeverWritten)
{
    const QByteArray original = plist::serializeBinary(QVariantMap{{"defaultFocusMinutes", 50}});
    const auto writeOriginal = [&](const QString& at, QFileDevice::Permissions permissions) {
        QFile file(at);
        return file.open(QIODevice::WriteOnly) && file.write(original) == original.size()
            && file.setPermissions(permissions);
    };
    // With the search bits set for everyone, another user can walk the folders down to the file,
    // so the refusal comes from the file's own missing permissions.
    const auto everyoneMaySearch = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                 | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const struct Case {
        const char* name;
        bool permissions;  // needs this thread to lose root's access
        // Puts the unreadable thing at the path, in folders made for the case.
        std::function<bool(const test::TemporaryXdgFolders&, const QString&)> make;
    } cases[] = {
        {"a folder", false,
         [](const test::TemporaryXdgFolders&, const QString& at) {
             // The file inside gives snapshot() something to list, so a store that emptied or
             // replaced the folder would be noticed.
             return QDir().mkpath(at) && QFile(QDir(at).filePath("inside")).open(QIODevice::WriteOnly);
         }},
        // Opening a pipe with no writer would wait forever.
        {"a pipe", false,
         [](const test::TemporaryXdgFolders&, const QString& at) {
             return ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0;
         }},
        {"a file without read permission", true,
         [&](const test::TemporaryXdgFolders& caseFolders, const QString& at) {
             return QFile::setPermissions(caseFolders.root(), everyoneMaySearch)
                 && QFile::setPermissions(caseFolders.configHome(), everyoneMaySearch)
                 && writeOriginal(at, QFileDevice::Permissions());
         }},
        // The file is fine, but its folder may not be searched: it is there
        // all the same.
        {"a file in a folder that may not be searched", true,
         [&](const test::TemporaryXdgFolders& caseFolders, const QString& at) {
             // Here the outermost folder lacks the search bit for others, so the refusal comes on
             // the way to the file, whose own permissions let its owner read it.
             return QFile::setPermissions(caseFolders.root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner)
                 && writeOriginal(at, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         }},
    };
    // What is at the path, with a file's bytes (read as root, or by the owner).
    const auto snapshot = [](const QString& at) {
        const QFileInfo info(at);
        if (info.isDir()) {
            return QStringLiteral("folder holding %1").arg(QDir(at).entryList(QDir::Files).join(','));
        }
        if (info.isFile()) {
            QFile file(at);
            return QStringLiteral("file of %1").arg(file.open(QIODevice::ReadOnly) ? file.readAll().toHex() : "?");
        }
        // A pipe ends up here. It must not be opened for a look, as that would wait for a writer
        // just as the store would.
        return info.exists() ? QStringLiteral("something else") : QStringLiteral("nothing");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has folders of its own, because some of them change the permissions of the
        // root and of the configuration folder.
        test::TemporaryXdgFolders caseFolders;
        const QString at = caseFolders.preferencesFile();
        ASSERT_TRUE(c.make(caseFolders, at));
        const QString before = snapshot(at);

        std::optional<DefaultsStore> store;
        if (c.permissions && ::geteuid() == 0) {
            // Root reads through permissions. A file-system user other than
            // root loses that for this thread, until it is set back. (The
            // call answers with the previous user: the second says whether
            // the first took.)
            ::setfsuid(65534);
            const bool dropped = ::setfsuid(65534) == 65534;
            // The file is read in the constructor, so it has to run before root's access is given
            // back in the next line.
            store.emplace(at);
            ::setfsuid(0);
            // Checked after root's access has been restored, because GTEST_SKIP returns from the
            // test at once.
            if (!dropped) {
                GTEST_SKIP() << "this process cannot give up root's access to files";
            }
        } else {
            store.emplace(at);
        }
        ASSERT_TRUE(store->loadProblem().has_value());
        EXPECT_TRUE(store->loadProblem()->contains(c.permissions ? "Permission denied" : "not a regular file"))
            << qPrintable(*store->loadProblem());
        EXPECT_TRUE(store->loadProblem()->contains(at)) << qPrintable(*store->loadProblem());
        EXPECT_TRUE(store->dictionaryRepresentation().isEmpty());

        CapturedStderr captured;
        store->set("defaultFocusMinutes", 25);
        store->remove("defaultFocusMinutes");
        captured.restore();
        // Neither the assignment nor the removal may reach the disk. An unreadable file can still
        // hold good settings, and replacing it with a store that started empty would lose them.
        ASSERT_TRUE(store->lastWriteError().has_value());
        EXPECT_TRUE(store->lastWriteError()->contains("suspended"));
        EXPECT_EQ(snapshot(at), before);
        // QDir::System is needed for the pipe, which is not a regular file and would otherwise be
        // missing from the list. The same listing would show a temporary file or a kept-aside copy
        // that did not begin with a dot.
        EXPECT_EQ(QDir(caseFolders.configHome()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QFileInfo(at).fileName()});
    }
}

TEST_F(DefaultsStoreTest, AFailedWriteIsReportedOnStandardErrorOncePerFailure)
{
    // The settings file's folder is a file, so nothing can be created in it.
    const QString folder = QDir(folders.configHome()).filePath("settings");
    const QString file = QDir(folder).filePath("com.morvinctal.lirva.plist");
    const auto block = [&] {
        // On the second call the path is a real folder holding settings, which has to go before a
        // plain file can take its name.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    block();
    DefaultsStore store(file);
    // Nothing can exist below a plain file, and the store takes that as having no settings yet,
    // not as a problem in loading them.
    EXPECT_FALSE(store.loadProblem());

    CapturedStderr captured;
    store.set("defaultFocusMinutes", 45);
    const auto failure = store.lastWriteError();
    store.set("defaultFocusMinutes", 50);
    store.set("animationsEnabled", false);
    // Three assignments have failed for the same reason by now, and together they may produce one
    // line.
    const QString whileFailing = captured.text();

    // Nothing in the test puts the folder back, so the next write has to create it before the
    // file.
    QFile::remove(folder);
    store.set("defaultFocusMinutes", 55);
    const auto afterSuccess = store.lastWriteError();
    const QString afterRecovery = captured.text();

    block();
    store.set("defaultFocusMinutes", 60);
    const QString afterSecondFailure = captured.text();
    captured.restore();

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(whileFailing.count('\n'), 1) << qPrintable(whileFailing);
    EXPECT_TRUE(whileFailing.contains(file)) << qPrintable(whileFailing);
    EXPECT_TRUE(whileFailing.contains(*failure)) << qPrintable(whileFailing);
    EXPECT_FALSE(afterSuccess.has_value());
    // A successful write says nothing on standard error, so the captured text is unchanged.
    EXPECT_EQ(afterRecovery, whileFailing);
    // The same failure is reported again because a success came between. One line from before the
    // recovery and one from after it make two.
    EXPECT_EQ(afterSecondFailure.count('\n'), 2) << qPrintable(afterSecondFailure);
    EXPECT_TRUE(store.lastWriteError().has_value());
    // The change made while the write failed is in memory and reached the
    // file with the next successful write.
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    store.set("defaultFocusMinutes", 65);
    const DefaultsStore reopened(file);
    EXPECT_EQ(reopened.integer("defaultFocusMinutes"), 65);
    EXPECT_FALSE(reopened.boolean("animationsEnabled"));
    // An absent key also reads as false, so the check above would pass without the value having
    // been saved; this one shows that the key is in the file.
    EXPECT_TRUE(reopened.contains("animationsEnabled"));
}

TEST_F(DefaultsStoreTest, ObserversHearOfEachNewWriteOutcomeOnceAndMayReadTheStoreThen)
{
    // The errno value the next file writes fail with at their rename; 0 lets them run.
    std::atomic<int> failing{0};
    // The hook is asked at each step of a file write: zero lets the step run, and another value
    // makes it fail with that errno. Failing at the rename leaves the earlier steps real.
    DefaultsStore store(path, [&](FileWriteStep step) { return step == FileWriteStep::rename ? failing.load() : 0; });
    // One of the steps below writes from a second thread, so the list is kept behind a mutex and
    // `failing` is atomic.
    std::mutex heardMutex;
    std::vector<std::optional<DefaultsStore::WriteFailure>> heard;
    // Reads the store from inside: it has let go of its values by then.
    const int observer = store.addWriteObserver([&] {
        const std::lock_guard lock(heardMutex);
        // Records the failure as the store reports it at that moment; nullopt stands for a write
        // that succeeded.
        heard.push_back(store.lastWriteFailure());
    });
    const auto heardSoFar = [&] {
        const std::lock_guard lock(heardMutex);
        return heard;
    };
    using Failure = DefaultsStore::WriteFailure;
    using Heard = std::vector<std::optional<Failure>>;
    CapturedStderr captured;

    store.set("animationsEnabled", true);
    EXPECT_EQ(heardSoFar(), Heard{}) << "a success after none is no news";

    // `expected` is the whole history heard up to and including the step, so the order of the
    // table matters. A repeated ENOSPC adds nothing, while EDQUOT adds a second diskFull: the kind
    // is the same but the error is another. The 55 set while "blob" is too large fails for the
    // same reason as before and is silent too.
    const struct Step {
        const char* name;
        int error;
        std::function<void()> write;
        Heard expected;
    } steps[] = {
        {"a full disk", ENOSPC, [&] { store.set("animationsEnabled", false); }, {Failure::diskFull}},
        {"the same again, by a removal", ENOSPC, [&] { store.remove("animationsEnabled"); }, {Failure::diskFull}},
        {"a full quota", EDQUOT, [&] { store.set("defaultFocusMinutes", 40); }, {Failure::diskFull, Failure::diskFull}},
        {"a folder that may not be written", EACCES, [&] { store.set("defaultFocusMinutes", 45); },
         {Failure::diskFull, Failure::diskFull, Failure::file}},
        {"a write that succeeds, on another thread", 0,
         [&] { std::thread([&] { store.set("defaultFocusMinutes", 50); }).join(); },
         {Failure::diskFull, Failure::diskFull, Failure::file, std::nullopt}},
        {"too large to be read back", 0,
         [&] { store.set("blob", QByteArray(plist::maximumFileBytes, 'x')); },
         {Failure::diskFull, Failure::diskFull, Failure::file, std::nullopt, Failure::tooLarge}},
        {"refused again", 0, [&] { store.set("defaultFocusMinutes", 55); },
         {Failure::diskFull, Failure::diskFull, Failure::file, std::nullopt, Failure::tooLarge}},
        {"back within the bound", 0, [&] { store.remove("blob"); },
         {Failure::diskFull, Failure::diskFull, Failure::file, std::nullopt, Failure::tooLarge, std::nullopt}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Must be set before the write, since the hook reads it while the write runs.
        failing = step.error;
        step.write();
        EXPECT_EQ(heardSoFar(), step.expected);
    }
    // Everything held in memory reached the file with the last write.
    EXPECT_EQ(DefaultsStore(path).integer("defaultFocusMinutes"), 55);
    EXPECT_FALSE(DefaultsStore(path).contains("animationsEnabled"));

    store.removeWriteObserver(observer);
    // The last write succeeded, so this failure would be news to a registered observer. The store
    // still has to record it for lastWriteFailure() while the history stays as long as it was.
    failing = ENOSPC;
    store.set("defaultFocusMinutes", 60);
    captured.restore();
    EXPECT_EQ(store.lastWriteFailure(), Failure::diskFull);
    EXPECT_EQ(heardSoFar().size(), steps[std::size(steps) - 1].expected.size()) << "a removed observer hears nothing";
}

TEST(PropertyListTest, TheBinaryFormatKeepsEveryValueAtTheEdgesOfItsEncoding)
{
    const qint64 maximum = std::numeric_limits<qint64>::max();
    const qint64 minimum = std::numeric_limits<qint64>::min();
    QVariantList manyObjects;  // more than 65,535 objects: four-byte references
    // The products all differ, so a writer that stored equal values once could not bring the
    // number of objects back under 65,536.
    for (int i = 0; i < 70000; ++i) {
        manyObjects.append(qlonglong(i) * 7919);
    }
    // The values sit on both sides of the format's size changes. Integers switch width after 255,
    // 65535 and 4294967295. A string or data value of up to 14 units has its length in the marker
    // byte, while from 15 on a separate count follows; the 20-letter key crosses that line as
    // well.
    const QVariantMap values{
        {"integers", QVariantList{0, 14, 15, 255, 256, 65535, 65536, qlonglong(4294967295), qlonglong(4294967296),
                                  maximum, -1, minimum}},
        {"strings", QVariantList{QString(), QString(14, 'a'), QString(15, 'b'), QString(300, 'c'),
                                 QStringLiteral("Deep work \u2728"), QString::fromUtf8("\xf0\x9f\x98\x80 past the BMP")}},
        {"data", QVariantList{QByteArray(), QByteArray(15, '\x01'), QByteArray(300, '\xff')}},
        {"reals", QVariantList{0.0, -2.5, 1e300, std::numeric_limits<double>::infinity()}},
        {"dates", QVariantList{QDateTime::fromMSecsSinceEpoch(1765888888123, Qt::UTC),
                               // before the format's reference date, with a fraction
                               QDateTime::fromMSecsSinceEpoch(978307200000 - 1500, Qt::UTC),
                               QDateTime::fromMSecsSinceEpoch(978307200999, Qt::UTC)}},
        {"booleans", QVariantList{true, false}},
        {"nested", QVariantList{QVariantMap{}, QVariantList{}, QVariantMap{{QString(20, 'k'), QVariantList{1}}}}},
        {"many", manyObjects},
    };
    const QByteArray bytes = plist::serializeBinary(values);
    ASSERT_TRUE(bytes.startsWith("bplist00"));
    const auto read = plist::parse(bytes);
    ASSERT_TRUE(read.has_value()) << qPrintable(read.error().message);
    const QVariantMap back = read->toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // The comparison is with the normalized value, because integers put in as int come back as
        // qlonglong.
        EXPECT_EQ(back.value(it.key()), plist::normalized(it.value())) << qPrintable(it.key());
    }

    // Ends up as 71 arrays inside one another, with the dictionary around them. An empty result is
    // how serializeBinary refuses a value.
    QVariant deep = QVariantList{1};
    for (int depth = 0; depth < 70; ++depth) {
        deep = QVariantList{deep};
    }
    EXPECT_TRUE(plist::serializeBinary(QVariantMap{{"deep", deep}}).isEmpty());
    // Past what the reader's 32-bit seconds hold: refused, not written wrong.
    const QDateTime late(QDate(2070, 1, 1), QTime(0, 0), Qt::UTC);
    // Signed 32-bit seconds counted from the start of 2001 run out in January 2069, so a date in
    // 2070 lies just past them.
    EXPECT_TRUE(plist::serializeBinary(QVariantMap{{"late", late}}).isEmpty());
}

TEST(PropertyListTest, RejectsValuesThatAreNotPropertyListValues)
{
    EXPECT_TRUE(plist::serializeBinary(QVariant::fromValue(QSize(1, 2))).isEmpty());
    // An invalid date has no point in time to write, so it makes the whole document fail even
    // inside a dictionary.
    EXPECT_TRUE(plist::serializeBinary(QVariantMap{{"date", QDateTime()}}).isEmpty());
    // Empty input is an error and not an empty dictionary, so an emptied file can be told from one
    // without settings.
    EXPECT_FALSE(plist::parse(QByteArray()).has_value());
}

// Answers with a marker text when the file cannot be opened, so that a file that has vanished does
// not compare equal to an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST_F(DefaultsStoreTest, AWriteThatFailsAtAnyStepLeavesTheFileAsItWasAndSaysSo)
{
    {
        DefaultsStore first(path);
        first.set("defaultFocusMinutes", 45);
        first.set("focusName", QString(5000, 'a'));
    }
    const QByteArray before = fileBytes(path);
    // Every step up to and including the rename, since a failure there must leave the old file.
    // The folder's sync comes after the rename and has its own check at the end.
    for (const FileWriteStep step :
         {FileWriteStep::create, FileWriteStep::write, FileWriteStep::flush, FileWriteStep::sync, FileWriteStep::close,
          FileWriteStep::rename}) {
        // The present file holds 5000 letters, so one length makes a smaller file than that and
        // the other a much larger one.
        for (const int letters : {10, 200000}) {
            DefaultsStore store(path, [&](FileWriteStep at) { return at == step ? ENOSPC : 0; });
            CapturedStderr captured;
            store.set("focusName", QString(letters, 'b'));
            const QString said = captured.text();
            captured.restore();
            const auto failure = store.lastWriteError();
            const QString context = QStringLiteral("step %1, %2 letters").arg(int(step)).arg(letters);
            ASSERT_TRUE(failure.has_value()) << qPrintable(context);
            EXPECT_TRUE(failure->contains("No space left on device")) << qPrintable(*failure);
            EXPECT_TRUE(said.contains(*failure) && said.contains(path)) << qPrintable(said);
            EXPECT_EQ(fileBytes(path), before) << qPrintable(context);
            // Hidden files are listed because the writer's temporary files have names that begin
            // with a dot.
            EXPECT_EQ(QDir(folders.configHome()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"com.morvinctal.lirva.plist"})
                << qPrintable(context);
        }
    }

    // Once renamed, the new file is in place even when the folder's entry
    // could not be synced; that is still said.
    DefaultsStore store(path, [](FileWriteStep at) { return at == FileWriteStep::syncFolder ? EIO : 0; });
    CapturedStderr captured;
    store.set("focusName", QStringLiteral("new"));
    captured.restore();
    // An error here does not mean that the old file is still in place: the new value is already
    // readable.
    EXPECT_TRUE(store.lastWriteError().has_value());
    EXPECT_EQ(DefaultsStore(path).string("focusName"), QStringLiteral("new"));
}

/// Runs `scenario` in a child process with a 64 KiB tmpfs mounted at
/// `mountPoint` in a mount namespace of its own (and a user namespace where
/// this process is not root), so nothing outside sees the mount. The child
/// exits 77 when the mount is refused; otherwise it writes what went wrong
/// to `report` and exits 1, or exits 0.
int runOnFullSizeTmpfs(const QString& mountPoint, const std::function<QString()>& scenario, QString& report)
{
    // After the fork the child works on a copy of this process's memory, so nothing it assigns is
    // seen here. The pipe carries its findings back.
    int channel[2];
    if (::pipe(channel) != 0) {
        report = QStringLiteral("pipe failed");
        return 1;
    }
    // Both ids are read before the child enters a user namespace, where they would show as the
    // overflow id until the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The kernel takes an id map in one write, so a short write counts as a failure and is not
        // continued.
        const auto writeFile = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) {
                ::close(fd);
            }
            return ok;
        };
        bool isolated = ::unshare(CLONE_NEWNS) == 0;
        // Without the right to unshare mounts alone, a new user namespace created in the same call
        // grants that right inside it.
        if (!isolated && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // An unprivileged process may write gid_map only after it has given up setgroups, so
            // this must come first.
            writeFile("/proc/self/setgroups", "deny");
            // The line reads: id inside, id outside, how many. With user 1000 it is "0 1000 1",
            // which makes that user root in the namespace and maps no other.
            isolated = writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
                && writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        // Turning the whole tree private comes before the tmpfs is mounted; in a shared tree the
        // new mount would spread back to the parent's namespace.
        if (!isolated || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0) {
            ::_exit(77);
        }
        // The scenario reports by text, and empty text means that nothing went wrong. The child
        // then leaves through _exit, so the test program's own exit handlers and destructors do
        // not run a second time.
        const QByteArray problem = scenario().toUtf8();
        const bool written = ::write(channel[1], problem.constData(), problem.size()) == problem.size();
        ::_exit(problem.isEmpty() && written ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent's copy of the writing end is closed first. While it stayed open, read would never
    // report the end and the loop below would not finish.
    QByteArray received;
    char buffer[4096];
    // Reads to the end before waiting for the child. The other way round, a report larger than the
    // pipe holds would block the child in write and the parent in waitpid.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        received.append(buffer, got);
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    report = QString::fromUtf8(received);
    // A child ended by a signal gives 128 plus its number, 139 for a segmentation fault (11),
    // which cannot be mistaken for the 0, 1 or 77 it exits with by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DefaultsStoreFullDiskTest, AWriteOnAFullDiskLeavesTheFileAsItWasAndSaysSo)
{
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    QString report;
    // The lambda runs in the child, where a failed EXPECT would not count in the parent's results,
    // so every finding is returned as text.
    const int outcome = runOnFullSizeTmpfs(mountPoint.path(), [&]() -> QString {
        const QString path = mountPoint.filePath("com.morvinctal.lirva.plist");
        DefaultsStore store(path);
        store.set("animationsEnabled", true);
        store.set("focusName", QStringLiteral("before the disk filled"));
        if (store.lastWriteError()) {
            return "the first write failed: " + *store.lastWriteError();
        }
        const QByteArray before = fileBytes(path);
        // Fill what is left, a block at a time, then byte by byte.
        QFile filler(mountPoint.filePath("filler"));
        // Unbuffered, so that each write meets the file system at once and a short result really
        // means there is no room.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return QStringLiteral("no filler file");
        }
        for (const qsizetype block : {qsizetype(4096), qsizetype(1)}) {
            while (filler.write(QByteArray(block, 'f')) == block) {
            }
        }
        filler.close();
        QString problems;
        int told = 0;
        store.addWriteObserver([&] { ++told; });
        // Even ten letters, which make a smaller file than the present one, must fail: the new
        // file is written beside the old one before it takes its place, and there is no room for
        // both.
        for (const int letters : {10, 1000, 12000, 20000}) {
            store.set("focusName", QString(letters, 'x'));
            if (!store.lastWriteError()) {
                problems += QStringLiteral("%1 letters: reported as written. ").arg(letters);
            }
            if (store.lastWriteFailure() != DefaultsStore::WriteFailure::diskFull) {
                problems += QStringLiteral("%1 letters: not taken for a full disk. ").arg(letters);
            }
            if (fileBytes(path) != before) {
                problems += QStringLiteral("%1 letters: the file changed. ").arg(letters);
            }
            const QStringList left = QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden);
            if (left != QStringList{"com.morvinctal.lirva.plist", "filler"}) {
                problems += QStringLiteral("%1 letters: left %2. ").arg(letters).arg(left.join(", "));
            }
        }
        if (DefaultsStore(path).string("focusName") != QStringLiteral("before the disk filled")) {
            problems += QStringLiteral("The file no longer reads as before. ");
        }
        // Each failure that reads like the last is not news.
        if (told == 0 || told > 4) {
            problems += QStringLiteral("Observers were told %1 times. ").arg(told);
        }
        // Once there is room, the next write takes everything held.
        filler.remove();
        store.set("animationsEnabled", false);
        // Only animationsEnabled was assigned after the filler went, yet the 20,000 letters from
        // the last failed write must be in the file too, because a write saves everything the
        // store holds.
        if (store.lastWriteFailure() || DefaultsStore(path).string("focusName") != QString(20000, 'x')) {
            problems += QStringLiteral("With room again, the settings were not written. ");
        }
        return problems;
    }, report);
    if (outcome == 77) {
        GTEST_SKIP() << "this system refuses a private tmpfs mount";
    }
    EXPECT_EQ(outcome, 0) << qPrintable(report);
}

/// A binary property list of the given objects (each its encoded bytes),
/// with four-byte offsets and references, whose top object is the first.
QByteArray binaryPropertyList(const std::vector<QByteArray>& objects)
{
    // Fills the bytes from the last to the first, lowest eight bits first: the value 258 at width
    // 4 becomes 00 00 01 02.
    const auto bigEndian = [](quint64 value, int width) {
        QByteArray bytes(width, '\0');
        for (int i = 0; i < width; ++i) {
            bytes[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
        return bytes;
    };
    QByteArray document("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        // The offset is taken before the object is appended, so it points at the object's marker
        // byte. The first is 8, the length of the header.
        table += bigEndian(static_cast<quint64>(document.size()), 4);
        document += object;
    }
    const auto tableOffset = static_cast<quint64>(document.size());
    document += table;
    // The 32-byte trailer starts here: six zero bytes, then the width of an offset and the width
    // of a reference. Both are 4, to match the table above and arrayObject().
    document += QByteArray(6, '\0') + char(4) + char(4);
    // Three eight-byte numbers complete the trailer: how many objects there are, the index of the
    // top object (0) and where the offset table starts.
    document += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(tableOffset, 8);
    return document;
}

/// An array object referring to `elements` by number.
QByteArray arrayObject(const std::vector<quint32>& elements)
{
    QByteArray bytes;
    // The upper half of the marker, 0xa, means an array and the lower half is its length. A lower
    // half of 15 says that the length follows as an integer object.
    bytes += char(0xa0 | std::min<size_t>(elements.size(), 15));
    if (elements.size() >= 15) {
        // Marks an integer of four bytes, the length written by the loop below.
        bytes += char(0x12);
        for (int shift : {24, 16, 8, 0}) {
            bytes += char((elements.size() >> shift) & 0xff);
        }
    }
    for (const quint32 element : elements) {
        // References are four bytes, highest first, as the trailer announces. An array of the
        // single element 1 is thus a1 00 00 00 01.
        for (int shift : {24, 16, 8, 0}) {
            bytes += char((element >> shift) & 0xff);
        }
    }
    return bytes;
}

QByteArray deepXml(int depth)
{
    // `depth` counts the arrays alone; the plist element and the dictionary come on top of it. The
    // innermost array is empty.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key>"
        + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) + "</dict></plist>\n";
}

QByteArray deepBinary(int depth)
{
    std::vector<QByteArray> objects;
    objects.reserve(static_cast<size_t>(depth) + 1);
    for (int i = 0; i < depth; ++i) {
        // Object i is an array whose one element is object i + 1. With depth 2, object 0 holds 1,
        // object 1 holds 2, and object 2 is the leaf added after the loop.
        objects.push_back(arrayObject({static_cast<quint32>(i + 1)}));
    }
    objects.push_back(QByteArray(1, char(0x09)));  // true
    return binaryPropertyList(objects);
}

TEST_F(DefaultsStoreTest, ASettingsFileNestedHundredsOfThousandsDeepIsSetAsideNotParsed)
{
    // Parsed, it overflowed the stack at every launch.
    for (const int depth : {100000, 200000}) {
        for (const bool binary : {false, true}) {
            for (const QString& old : damagedCopies()) {
                QFile::remove(QDir(folders.configHome()).filePath(old));
            }
            const QByteArray document = binary ? deepBinary(depth) : deepXml(depth);
            writeFile(document);
            DefaultsStore store(path);
            ASSERT_TRUE(store.loadProblem().has_value()) << depth << binary;
            EXPECT_TRUE(store.loadProblem()->contains("nested too deeply")) << qPrintable(*store.loadProblem());
            EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
            ASSERT_EQ(damagedCopies().size(), 1);
            // The file was refused before parsing, and the copy must still be the whole document,
            // byte for byte.
            EXPECT_EQ(fileBytes(QDir(folders.configHome()).filePath(damagedCopies().first())), document);
            store.set("animationsEnabled", false);
            EXPECT_FALSE(DefaultsStore(path).loadProblem());
        }
    }
}

TEST_F(DefaultsStoreTest, ASettingsFileOverTheSizeBoundIsSetAsideUnreadAndOneAtTheBoundIsRead)
{
    // A valid property list of one large data value, `total` bytes long.
    const auto documentOf = [](qint64 total) {
        // What the document needs besides the blob's bytes. It is measured on 65,536 bytes and not
        // on a few, because the format can spend more bytes on the length of a longer value. The
        // check below confirms the resulting size.
        const qint64 overhead = plist::serializeBinary(QVariantMap{{"blob", QByteArray(1 << 16, 'x')}}).size() - (1 << 16);
        const QByteArray document =
            plist::serializeBinary(QVariantMap{{"blob", QByteArray(total - overhead, 'x')}});
        EXPECT_EQ(document.size(), total);
        return document;
    };
    // The bound is inclusive: a file of exactly maximumFileBytes is read, and the next byte tips
    // it over.
    const struct Case {
        const char* name;
        qint64 size;
        bool read;
    } cases[] = {
        {"at the bound", plist::maximumFileBytes, true},
        {"one byte over", plist::maximumFileBytes + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& old : damagedCopies()) {
            QFile::remove(QDir(folders.configHome()).filePath(old));
        }
        writeFile(documentOf(c.size));
        DefaultsStore store(path);
        if (c.read) {
            EXPECT_FALSE(store.loadProblem()) << qPrintable(store.loadProblem().value_or(QString()));
            EXPECT_TRUE(store.data("blob").has_value());
            EXPECT_TRUE(damagedCopies().isEmpty());
            continue;
        }
        ASSERT_TRUE(store.loadProblem().has_value());
        EXPECT_TRUE(store.loadProblem()->startsWith("The file is larger than 8 MiB and was not read."))
            << qPrintable(*store.loadProblem());
        EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
        ASSERT_EQ(damagedCopies().size(), 1);
        EXPECT_EQ(QFileInfo(QDir(folders.configHome()).filePath(damagedCopies().first())).size(), c.size);
        // The refused file was moved and not copied, so nothing is left at the path until the next
        // write.
        EXPECT_FALSE(QFileInfo::exists(path));
        store.set("animationsEnabled", false);
        EXPECT_FALSE(DefaultsStore(path).loadProblem());
    }
}

TEST_F(DefaultsStoreTest, NothingLargerThanTheReadBoundIsWrittenAndTheFileOnDiskIsKept)
{
    // A real settings file a kilobyte under the bound: some settings and one
    // large data value.
    const QVariantMap settings{{"defaultFocusMinutes", 50LL}, {"animationsEnabled", false}};
    // Builds a file from the fixed settings plus a blob of the wanted length. Serializing it
    // directly gives sizes to hold the store's own arithmetic against.
    const auto withBlob = [&](qint64 blobBytes) {
        QVariantMap values = settings;
        values.insert("blob", QByteArray(blobBytes, 'x'));
        return plist::serializeBinary(values);
    };
    const qint64 overhead = withBlob(1 << 16).size() - (1 << 16);
    // The blob's length is the bound less 1024 and less the overhead, so the overhead brings the
    // file to exactly 1024 bytes under the bound.
    writeFile(withBlob(plist::maximumFileBytes - 1024 - overhead));
    const QByteArray before = fileBytes(path);
    ASSERT_EQ(before.size(), plist::maximumFileBytes - 1024);

    DefaultsStore store(path);
    ASSERT_FALSE(store.loadProblem()) << qPrintable(*store.loadProblem());
    // The size of a prospective file is what a write of it would make.
    const QByteArray wider(plist::maximumFileBytes - overhead, 'y');
    // The key is replaced and not counted twice. The overhead plus a blob of maximumFileBytes less
    // that overhead comes to exactly the bound.
    EXPECT_EQ(store.fileSizeWith({{"blob", wider}}), plist::maximumFileBytes);
    EXPECT_EQ(store.fileSizeWith(), before.size());
    EXPECT_TRUE(store.fitsWith({{"blob", wider}}));
    EXPECT_FALSE(store.fitsWith({{"blob", wider + 'y'}}));
    // There are 1024 bytes to spare, and 2000 more letters do not fit in them.
    EXPECT_FALSE(store.fitsWith({{"focusName", QString(2000, 'a')}}));
    // An invalid QVariant stands for the key's removal. Without the blob the same 2000 letters fit
    // easily.
    EXPECT_TRUE(store.fitsWith({{"focusName", QString(2000, 'a')}, {"blob", QVariant()}}));
    // Asking about a prospective file must leave the store's own values alone, so the size without
    // changes is what it was.
    EXPECT_EQ(store.fileSizeWith(), before.size());

    const struct Case {
        const char* name;
        QString key;
        QVariant value;
    } refused[] = {
        {"a new key past the bound", "focusName", QString(2000, 'a')},
        {"a value grown one byte past the bound", "blob", wider + 'y'},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        CapturedStderr captured;
        store.set(c.key, c.value);
        const QString said = captured.text();
        captured.restore();
        ASSERT_EQ(store.lastWriteFailure(), DefaultsStore::WriteFailure::tooLarge);
        const QString failure = store.lastWriteError().value_or(QString());
        EXPECT_EQ(failure, "The settings would make a file larger than the 8 MiB that is read at launch, so the file "
                           "was left as it was.");
        EXPECT_TRUE(said.contains(path) && said.contains(failure)) << qPrintable(said);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(QDir(folders.configHome()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"com.morvinctal.lirva.plist"});
        // Held for this session, as after a full disk.
        EXPECT_EQ(store.object(c.key), c.value);

        const DefaultsStore reopened(path);
        EXPECT_FALSE(reopened.loadProblem()) << qPrintable(reopened.loadProblem().value_or(QString()));
        EXPECT_EQ(reopened.integer("defaultFocusMinutes"), 50);
        EXPECT_TRUE(reopened.contains("animationsEnabled"));
        // The blob in the file still has its first length, the file's size less the overhead, and
        // not that of the refused value.
        EXPECT_EQ(reopened.data("blob").value_or(QByteArray()).size(), before.size() - overhead);
        EXPECT_FALSE(reopened.contains("focusName"));
        EXPECT_TRUE(damagedCopies().isEmpty());
        // After the first case this brings the store back to the values in the file. After the
        // second there is no such key, and the oversized blob stays held until the assignment
        // below the loop replaces it.
        store.remove("focusName");
    }

    // Back within the bound, the next write takes everything held, and a
    // file exactly at the bound is written and read back.
    store.set("blob", wider);
    EXPECT_FALSE(store.lastWriteError()) << qPrintable(store.lastWriteError().value_or(QString()));
    EXPECT_FALSE(store.lastWriteFailure());
    // The size fileSizeWith() foretold for this blob is the size the file really has.
    EXPECT_EQ(QFileInfo(path).size(), plist::maximumFileBytes);
    const DefaultsStore reopened(path);
    EXPECT_FALSE(reopened.loadProblem());
    EXPECT_EQ(reopened.data("blob"), wider);
    EXPECT_EQ(reopened.integer("defaultFocusMinutes"), 50);
}

TEST_F(DefaultsStoreTest, AHugeSettingsFileIsRefusedWithoutBeingRead)
{
    // A sparse gigabyte: read, it took the whole launch and more memory than
    // the machine had. Refused by its size, it is not read at all.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    // The bytes this thread has read so far, as the kernel counts them.
    const auto bytesRead = [] {
        // The entry is for this thread alone, so reads by other threads do not count. The "rchar"
        // line counts bytes handed over by read calls, including those served from the page cache.
        QFile io(QStringLiteral("/proc/thread-self/io"));
        if (!io.open(QIODevice::ReadOnly)) {
            // Stands for a counter that cannot be had. The assertion below then stops the test,
            // which could prove nothing without it.
            return qint64(-1);
        }
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:")) {
                return line.mid(6).trimmed().toLongLong();
            }
        }
        return qint64(-1);
    };
    const qint64 before = bytesRead();
    ASSERT_GE(before, 0);
    auto read = plist::readFile(path);
    const qint64 after = bytesRead();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, plist::ReadError::Kind::TooLarge);
    // The limit is not zero because reading the counter the first time is itself counted. Reading
    // the gigabyte would exceed it by far.
    EXPECT_LT(after - before, 64 * 1024);

    DefaultsStore store(path);
    ASSERT_TRUE(store.loadProblem().has_value());
    EXPECT_TRUE(store.loadProblem()->contains("larger than")) << qPrintable(*store.loadProblem());
    ASSERT_EQ(damagedCopies().size(), 1);
}

TEST(PropertyListTest, TheSizeBoundIsTheCallersAndATooLargeFileIsNotMistakenForADamagedOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("settings.plist");
    const QByteArray document = plist::serializeBinary(QVariantMap{{"defaultFocusMinutes", 50}});
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(document), document.size());
    }
    // A limit equal to the file's size lets it through, and one byte less refuses it, although the
    // document is well formed.
    EXPECT_TRUE(plist::readFile(path, document.size()).has_value());
    const auto refused = plist::readFile(path, document.size() - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, plist::ReadError::Kind::TooLarge);
    // The message names the limit the caller gave, in bytes here, where the store's own bound
    // reads as "8 MiB".
    EXPECT_EQ(refused.error().message,
              QStringLiteral("The file is larger than %1 bytes and was not read.").arg(document.size() - 1));
}

TEST_F(DefaultsStoreTest, TemporaryFilesLeftByAWriteThatWasKilledAreRemovedAndNothingElse)
{
    DefaultsStore(path).set("defaultFocusMinutes", 50);
    // A writer killed just before its rename, as a kill during a write
    // leaves it: its temporary file stays beside the settings.
    for (int kill = 0; kill < 2; ++kill) {
        // The signal has to end a process in the middle of its write, so the write happens in a
        // child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeFileAtomically(path, QByteArray(4096, 'x'), [](FileWriteStep step) {
                // SIGKILL cannot be caught, so no cleanup in the writer gets to run and the
                // finished temporary file stays under its own name.
                if (step == FileWriteStep::rename) {
                    ::raise(SIGKILL);
                }
                return 0;
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // An ordinary exit would mean that the writer never asked the hook about its rename, and
        // then there would be no leftover to test with.
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    const QDir folder(folders.configHome());
    const auto hidden = [&] { return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
    const QStringList leftovers = folder.entryList({QStringLiteral(".com.morvinctal.lirva.plist.*")},
                                                   QDir::Files | QDir::Hidden);
    // Each killed write leaves a file under a name of its own, so the second did not reuse the
    // first one's.
    ASSERT_EQ(leftovers.size(), 2) << qPrintable(hidden().join(' '));

    // Names and kinds that are not the writer's own stay.
    const QStringList others{".com.morvinctal.lirva.plist.short", ".com.morvinctal.lirva.plist.ABCDEFG",
                             ".other.plist.ABC123", "com.morvinctal.lirva.plist.damaged-20260101T000000"};
    for (const QString& name : others) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString outside = QDir(folders.root()).filePath("outside.txt");
    QFile(outside).open(QIODevice::WriteOnly);
    // This name fits the pattern in full, as does the folder's below. They must stay for what they
    // are: the writer leaves plain files, not links or folders.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(folder.filePath(".com.morvinctal.lirva.plist.Link01")).constData()),
              0);
    ASSERT_TRUE(folder.mkdir(".com.morvinctal.lirva.plist.Dir012"));

    EXPECT_EQ(removeLeftoverTemporaryFiles(path), 2);
    QStringList expected = others;
    expected << ".com.morvinctal.lirva.plist.Link01" << ".com.morvinctal.lirva.plist.Dir012"
             << "com.morvinctal.lirva.plist";
    // Both lists are sorted the same way before comparing, as the folder's own order need not
    // match.
    expected.sort();
    QStringList remaining = hidden();
    remaining.sort();
    EXPECT_EQ(remaining, expected);
    // Shows that the link was not followed and its target removed.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(DefaultsStore(path).integer("defaultFocusMinutes"), 50);
    EXPECT_EQ(removeLeftoverTemporaryFiles(path), 0);
}

TEST(PropertyListTest, TheNestingScanRefusesWhatTheParserCouldNotTakeAndPassesTheRest)
{
    const auto tooDeep = static_cast<int>(plist::parsableNestingDepth) + 1;
    // A binary document whose arrays each hold the next one twice: 60 levels
    // expand to 2^60 values.
    std::vector<QByteArray> doubling;
    // Array i refers to object i + 1 twice and the last array to the leaf, so 61 small objects
    // stand for a huge tree. A scan that counted objects or depth alone would let it pass.
    for (quint32 i = 0; i < 60; ++i) {
        doubling.push_back(arrayObject({i + 1, i + 1}));
    }
    doubling.push_back(QByteArray(1, char(0x08)));
    // The bytes are a one-letter ASCII string. The literal is split because "\x51a" in one piece
    // would be read as a single, longer hexadecimal escape.
    const QByteArray sharedLeaves = binaryPropertyList({arrayObject({1, 1, 1}), QByteArray("\x51" "a", 2)});
    // The two arrays hold each other, so following the references would never reach a leaf.
    const QByteArray cycle = binaryPropertyList({arrayObject({1}), arrayObject({0})});
    // The document has just one object, numbered 0, so the reference to 7 leads outside its table.
    const QByteArray outside = binaryPropertyList({arrayObject({7})});
    // Each stretch repeats a tag more often than the nesting limit, but in places where it opens
    // nothing: a comment, the character data of a string, and elements that close themselves.
    const QByteArray hiddenTags = "<?xml version=\"1.0\"?><!DOCTYPE plist [ <!ENTITY x \"<array>\"> ]>"
                                  "<plist version=\"1.0\"><array><!-- "
        + QByteArray("<array>").repeated(tooDeep) + " --><string><![CDATA[" + QByteArray("<dict>").repeated(tooDeep)
        + "]]></string>" + QByteArray("<array/>").repeated(tooDeep) + "<true/></array></plist>";
    const QByteArray mismatched = "<plist>" + QByteArray("<array></x>").repeated(tooDeep) + "</plist>";
    // Where a reader might not skip them, tags count.
    const QByteArray cdataOutsideText = "<plist><![CDATA[" + QByteArray("<array>").repeated(tooDeep) + "]]></plist>";
    const QByteArray quotedTags = "<plist version=\"" + QByteArray("<array>").repeated(tooDeep) + "\"></plist>";
    struct Case {
        const char* name;
        QByteArray document;
        // The caller tells the scan which of the two formats it is looking at.
        bool binary;
        plist::Nesting expected;
    };
    // deepXml() wraps its arrays in further elements, so the XML case at the limit asks for fewer
    // arrays than the limit itself. In deepBinary() the depth is the number of arrays, with a
    // plain value inside the last.
    const Case cases[] = {
        {"XML at the limit", deepXml(plist::parsableNestingDepth - 3), false, plist::Nesting::withinLimit},
        {"XML past the limit", deepXml(tooDeep), false, plist::Nesting::tooDeep},
        {"binary at the limit", deepBinary(plist::parsableNestingDepth - 1), true, plist::Nesting::withinLimit},
        {"binary past the limit", deepBinary(tooDeep), true, plist::Nesting::tooDeep},
        {"containers shared to a huge tree", binaryPropertyList(doubling), true, plist::Nesting::tooManyValues},
        {"a leaf shared by an array", sharedLeaves, true, plist::Nesting::withinLimit},
        {"a cycle", cycle, true, plist::Nesting::malformed},
        {"a reference outside the table", outside, true, plist::Nesting::malformed},
        {"tags in comments, data and a document type, and empty containers", hiddenTags, false,
         plist::Nesting::withinLimit},
        {"closing tags that close nothing open", mismatched, false, plist::Nesting::malformed},
        {"character data outside a value's text", cdataOutsideText, false, plist::Nesting::tooDeep},
        {"tags in a quoted attribute", quotedTags, false, plist::Nesting::tooDeep},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plist::scanNesting(c.document, c.binary), c.expected) << c.name;
    }
    const auto shared = plist::parse(sharedLeaves);
    ASSERT_TRUE(shared.has_value()) << qPrintable(shared.error().message);
    // An object referred to three times is one object in the file but three separate items once
    // read.
    EXPECT_EQ(shared->toList(), (QVariantList{"a", "a", "a"}));
    const auto hidden = plist::parse(hiddenTags);
    EXPECT_TRUE(hidden.has_value()) << qPrintable(hidden.error().message);
    // parse() has to refuse this document as well; otherwise it would set out to build the 2^60
    // values.
    EXPECT_FALSE(plist::parse(binaryPropertyList(doubling)).has_value());
}

}  // namespace
