// Where Lirva's folders are: the XDG base-directory variables, a relative
// value of which counts as unset, and paths followed through their links.

#include "Paths/AppPaths.hpp"

#include "TemporaryXdgFolders.hpp"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace paths = lirva::paths;
using lirva::test::TemporaryXdgFolders;

namespace {

std::optional<QByteArray> variable(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

TEST(AppPathsTest, OnlyAFullPathNamesABaseFolderAndTheDefaultsStandInForTheRest)
{
    TemporaryXdgFolders xdg;
    const QString home = QDir(xdg.root()).filePath(QStringLiteral("home"));
    xdg.setVariable("HOME", home);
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
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            xdg.setVariable(name, c.value);
            EXPECT_EQ(paths::baseDirectoryVariable(name), c.named) << name;
        }
        EXPECT_EQ(paths::dataHome(), c.named.value_or(home + "/.local/share"));
        EXPECT_EQ(paths::configHome(), c.named.value_or(home + "/.config"));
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
    xdg.setVariable("XDG_CACHE_HOME", QString());
    xdg.setVariable("XDG_STATE_HOME", QStringLiteral("state"));
    xdg.setVariable("XDG_RUNTIME_DIR", QStringLiteral("run/user"));
    xdg.setVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:share:/usr/share:"));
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
    paths::dropRelativeBaseDirectories();
    EXPECT_EQ(variable("XDG_DATA_DIRS"), QByteArray("/a:/b"));
    EXPECT_EQ(variable("XDG_CONFIG_HOME"), QByteArray("/home/someone/.config"));
}

TEST(AppPathsTest, AResolvedPathFollowsEveryLinkAlongIt)
{
    TemporaryXdgFolders xdg;
    const QString root = QDir(xdg.root()).canonicalPath();
    const auto link = [&](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + "/" + at).constData()), 0)
            << qPrintable(at);
    };
    ASSERT_TRUE(QDir().mkpath(root + "/real/store"));
    ASSERT_TRUE(QDir().mkpath(root + "/second"));
    link(root + "/real", QStringLiteral("full"));
    link(QStringLiteral("real/store"), QStringLiteral("relative"));
    link(QStringLiteral("../real/not-made-yet"), QStringLiteral("second/dangling"));
    link(QStringLiteral("chain"), QStringLiteral("loop"));
    link(QStringLiteral("loop"), QStringLiteral("chain"));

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

}  // namespace
