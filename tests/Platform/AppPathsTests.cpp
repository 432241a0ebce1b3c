// Where Lirva's folders are: the XDG base-directory variables, a relative
// value of which counts as unset, and paths followed through their links.

#include "Paths/AppPaths.hpp"

#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace paths = lirva::paths;
using lirva::test::TemporaryXdgFolders;

namespace {

// Keeps an unset variable (nullopt) apart from one that is set but empty (an empty QByteArray), a
// difference that qgetenv alone does not show.
std::optional<QByteArray> variable(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

TEST(AppPathsTest, OnlyAFullPathNamesABaseFolderAndTheDefaultsStandInForTheRest)
{
    TemporaryXdgFolders xdg;
    // HOME points into the temporary root, so the fallback folders expected below can be spelled
    // out in full.
    const QString home = QDir(xdg.root()).filePath(QStringLiteral("home"));
    xdg.setVariable("HOME", home);
    // `value` goes into the variable, with nullopt for unset; `named` is what
    // baseDirectoryVariable must answer, with nullopt for a value that does not count.
    const struct Case {
        const char* name;
        std::optional<QString> value;
        std::optional<QString> named;
    } cases[] = {
        {"unset", std::nullopt, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"relative", QStringLiteral("data"), std::nullopt},
        {"relative to here", QStringLiteral("./data"), std::nullopt},
        {"relative upwards", QStringLiteral("../data"), std::nullopt},
        {"full", QStringLiteral("/srv/lirva data"), QStringLiteral("/srv/lirva data")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variables all hold the same value by the end of this loop, so the folder checks
        // after it need a single expected answer each, whichever variable a folder depends on.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            xdg.setVariable(name, c.value);
            EXPECT_EQ(paths::baseDirectoryVariable(name), c.named) << name;
        }
        // With "../data" nothing is named, so the answer is the .local/share folder under HOME;
        // with "/srv/lirva data" it is that very path, space included.
        EXPECT_EQ(paths::dataHome(), c.named.value_or(home + "/.local/share"));
        EXPECT_EQ(paths::configHome(), c.named.value_or(home + "/.config"));
        // There is no fallback for the runtime directory: a value that does not count gives
        // nullopt, and callers must be ready for that.
        EXPECT_EQ(paths::runtimeDirectory(), c.named);
        EXPECT_EQ(paths::applicationSupportDirectory(), c.named.value_or(home + "/.local/share") + "/com.morvinctal.lirva");
        EXPECT_EQ(paths::preferencesFile(), c.named.value_or(home + "/.config") + "/com.morvinctal.lirva.plist");
    }
}

TEST(AppPathsTest, RelativeBaseFoldersAreTakenOutOfTheEnvironment)
{
    TemporaryXdgFolders xdg;
    xdg.setVariable("XDG_DATA_HOME", QStringLiteral("data"));
    xdg.setVariable("XDG_CONFIG_HOME", QStringLiteral("/home/someone/.config"));
    // An empty value has to go as well, so that variable() answers nullopt afterwards and not an
    // empty byte array.
    xdg.setVariable("XDG_CACHE_HOME", QString());
    xdg.setVariable("XDG_STATE_HOME", QStringLiteral("state"));
    xdg.setVariable("XDG_RUNTIME_DIR", QStringLiteral("run/user"));
    // A search list is judged entry by entry. The relative "share" and the empty entry after the
    // last colon go, and the two full paths stay in their order, joined by one colon.
    xdg.setVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:share:/usr/share:"));
    // When no entry of a list is a full path, the variable is to be unset altogether, not left
    // behind as an empty list.
    xdg.setVariable("XDG_CONFIG_DIRS", QStringLiteral("etc/xdg"));

    paths::dropRelativeBaseDirectories();

    EXPECT_EQ(variable("XDG_DATA_HOME"), std::nullopt);
    EXPECT_EQ(variable("XDG_CONFIG_HOME"), QByteArray("/home/someone/.config"));
    EXPECT_EQ(variable("XDG_CACHE_HOME"), std::nullopt);
    EXPECT_EQ(variable("XDG_STATE_HOME"), std::nullopt);
    EXPECT_EQ(variable("XDG_RUNTIME_DIR"), std::nullopt);
    EXPECT_EQ(variable("XDG_DATA_DIRS"), QByteArray("/usr/local/share:/usr/share"));
    EXPECT_EQ(variable("XDG_CONFIG_DIRS"), std::nullopt);

    // Full paths are left exactly as they were.
    xdg.setVariable("XDG_DATA_DIRS", QStringLiteral("/a:/b"));
    // A second call on an environment that is already in order must change nothing.
    // XDG_CONFIG_HOME has been through both calls by the checks below.
    paths::dropRelativeBaseDirectories();
    EXPECT_EQ(variable("XDG_DATA_DIRS"), QByteArray("/a:/b"));
    EXPECT_EQ(variable("XDG_CONFIG_HOME"), QByteArray("/home/someone/.config"));
}

TEST(AppPathsTest, AResolvedPathFollowsEveryLinkAlongIt)
{
    TemporaryXdgFolders xdg;
    // The temporary folder may itself lie behind a link, which resolvedPath would follow too, so
    // the expected paths are built on the canonical root.
    const QString root = QDir(xdg.root()).canonicalPath();
    // The target is stored in the link exactly as given. A relative target is therefore followed
    // from the folder that holds the link, not from the working directory.
    const auto link = [&](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + "/" + at).constData()), 0)
            << qPrintable(at);
    };
    ASSERT_TRUE(QDir().mkpath(root + "/real/store"));
    ASSERT_TRUE(QDir().mkpath(root + "/second"));
    link(root + "/real", QStringLiteral("full"));
    link(QStringLiteral("real/store"), QStringLiteral("relative"));
    // Seen from second/, this target is root/real/not-made-yet, which nothing in this test
    // creates.
    link(QStringLiteral("../real/not-made-yet"), QStringLiteral("second/dangling"));
    link(QStringLiteral("chain"), QStringLiteral("loop"));
    link(QStringLiteral("loop"), QStringLiteral("chain"));

    // For "/relative/../store/./x" the link leads to real/store, ".." goes up to real, and
    // "store/x" follows, giving real/store/x. Shortening the text before following the link would
    // give root/store/x instead.
    const struct Case {
        QString path;
        QString resolved;
    } cases[] = {
        {root + "/real/store", root + "/real/store"},
        {root + "/full/store", root + "/real/store"},
        {root + "/full/store/default.store", root + "/real/store/default.store"},
        {root + "/relative", root + "/real/store"},
        {root + "/relative/../store/./x", root + "/real/store/x"},
        // ".." goes up from where a link leads, as the file system takes it.
        {root + "/full/../second", root + "/second"},
        {root + "/relative/..", root + "/real"},
        // A link to what is not made yet leads where it will be.
        {root + "/second/dangling", root + "/real/not-made-yet"},
        {root + "/second/dangling/a/b", root + "/real/not-made-yet/a/b"},
        {root + "/missing/a/../b", root + "/missing/b"},
        {root + "//real///store/", root + "/real/store"},
        {QStringLiteral("/"), QStringLiteral("/")},
        // A loop of links is left as written.
        {root + "/loop/x", root + "/loop/x"},
        {QStringLiteral("relative/path"), QStringLiteral("relative/path")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths::resolvedPath(c.path), c.resolved) << qPrintable(c.path);
    }
}

TEST(AppPathsTest, FoldersAreMadeWhereTheirLinksLeadAndALoopIsRefusedAsLeadingNowhere)
{
    TemporaryXdgFolders xdg;
    const QString root = QDir(xdg.root()).canonicalPath();
    const auto link = [&](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + "/" + at).constData()), 0)
            << qPrintable(at);
    };
    ASSERT_TRUE(QDir().mkpath(root + "/real"));
    QFile standing(root + "/real/a-file");
    ASSERT_TRUE(standing.open(QIODevice::WriteOnly));
    standing.close();
    link(root + "/real/not-made-yet", QStringLiteral("dangling"));
    // Neither real/two nor real/two/levels exists, so the call has to make more than the last
    // folder of the link's target.
    link(QStringLiteral("real/two/levels"), QStringLiteral("dangling-deeper"));
    link(QStringLiteral("itself"), QStringLiteral("itself"));
    link(QStringLiteral("loop-b"), QStringLiteral("loop-a"));
    link(QStringLiteral("loop-a"), QStringLiteral("loop-b"));
    link(root + "/real/a-file", QStringLiteral("to-a-file"));

    const struct Case {
        const char* name;
        QString path;
        QString made;  ///< the folder made; empty when refused
        // Zero is expected both on success and when a file is in the way, so this code alone does
        // not tell a refusal from a success; the returned message does.
        int errorCode;
        const char* saying;  ///< part of the refusal
    } cases[] = {
        {"no link", root + "/plain/folder", root + "/plain/folder", 0, ""},
        {"a link to a folder not made yet", root + "/dangling", root + "/real/not-made-yet", 0, ""},
        {"a folder inside one", root + "/dangling/inside", root + "/real/not-made-yet/inside", 0, ""},
        {"a relative link two folders deep", root + "/dangling-deeper", root + "/real/two/levels", 0, ""},
        {"a link to itself", root + "/itself", {}, ELOOP, "a link that leads nowhere"},
        {"a loop of links", root + "/loop-a/inside", {}, ELOOP, "a link that leads nowhere"},
        {"a link to a file", root + "/to-a-file", {}, 0, "a file stands in its place"},
    };
    // The cases share one tree and depend on their order: the second makes real/not-made-yet, and
    // the third then adds "inside" to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value that no case expects, so the check also shows that the call sets the
        // code when it succeeds.
        int code = -1;
        const auto problem = paths::makePrivateFoldersWhereLinksLead(c.path, &code);
        EXPECT_EQ(code, c.errorCode);
        // An empty `made` marks a refusal. The message must name the path as the caller wrote it,
        // not the place its links lead to, along with the reason.
        if (c.made.isEmpty()) {
            ASSERT_TRUE(problem.has_value());
            EXPECT_TRUE(problem->contains(c.path)) << qPrintable(*problem);
            EXPECT_TRUE(problem->contains(QLatin1String(c.saying))) << qPrintable(*problem);
            continue;
        }
        EXPECT_EQ(problem, std::nullopt) << qPrintable(problem.value_or(QString()));
        struct stat status {};
        // Looks at the link's destination and not at the path passed in, which proves that the
        // folder was made there.
        ASSERT_EQ(::stat(QFile::encodeName(c.made).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // The mask drops the file type and the set-id bits. What is left must be 0700, access for
        // the owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        // Made once, it is there for the next call.
        EXPECT_EQ(paths::makePrivateFoldersWhereLinksLead(c.path), std::nullopt);
    }
    // The plain call still takes a link to what is not made as a file in
    // the folder's place.
    ASSERT_TRUE(QDir(root + "/real/not-made-yet").removeRecursively());
    // The removal above makes the link dangle again. The plain call must refuse it, and the last
    // check shows that it made nothing at the link's target either.
    const auto plain = paths::makePrivateFolders(root + "/dangling");
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->contains(QStringLiteral("a file stands in its place"))) << qPrintable(*plain);
    EXPECT_FALSE(QFileInfo::exists(root + "/real/not-made-yet"));
}

}  // namespace
