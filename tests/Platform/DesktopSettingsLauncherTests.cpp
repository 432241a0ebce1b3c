// The desktop's settings programs, found in a folder of the test's own that
// stands for the search path; each one a small script that writes its
// arguments to a file, so the test sees what was started and how.

#include "DesktopSettings/DesktopSettingsLauncher.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

class DesktopSettingsLauncherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    /// A program `name` that records its arguments in "<name>.started".
    void install(const QString& name, bool executable = true)
    {
        QFile script(folder.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1.started'\n")
                         .arg(folder.filePath(name))
                         .toUtf8());
        script.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) {
            permissions |= QFile::ExeOwner;
        }
        ASSERT_TRUE(script.setPermissions(permissions));
    }

    /// The arguments `name` was started with, once it has run.
    std::optional<QString> startedWith(const QString& name)
    {
        QFile record(folder.filePath(name + QStringLiteral(".started")));
        const QDeadlineTimer deadline(5000);
        while (!record.exists() && !deadline.hasExpired()) {
            QThread::msleep(5);
        }
        if (!record.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return QString::fromUtf8(record.readAll()).trimmed();
    }

    DesktopSettingsLauncher launcher(const QString& desktop)
    {
        return DesktopSettingsLauncher({folder.path()}, desktop);
    }

    QTemporaryDir folder;
};

TEST_F(DesktopSettingsLauncherTest, NothingInstalledOpensNothing)
{
    install(QStringLiteral("pavucontrol"), false);  // present but not a program
    DesktopSettingsLauncher none = launcher(QStringLiteral("GNOME"));
    for (const auto pane : {DesktopSettingsPane::sound, DesktopSettingsPane::notifications}) {
        EXPECT_FALSE(none.canOpen(pane));
        EXPECT_FALSE(none.open(pane));
    }
}

TEST_F(DesktopSettingsLauncherTest, TheRunningDesktopsOwnProgramComesFirstThenOnesOfNoDesktop)
{
    install(QStringLiteral("gnome-control-center"));
    install(QStringLiteral("pavucontrol"));
    install(QStringLiteral("kcmshell5"));
    struct Case {
        const char* desktop;
        DesktopSettingsPane pane;
        const char* program;
        const char* arguments;
    } cases[] = {
        {"ubuntu:GNOME", DesktopSettingsPane::sound, "gnome-control-center", "sound"},
        {"gnome", DesktopSettingsPane::notifications, "gnome-control-center", "notifications"},
        {"KDE", DesktopSettingsPane::sound, "kcmshell5", "kcm_pulseaudio"},
        {"XFCE", DesktopSettingsPane::sound, "pavucontrol", ""},
        {"", DesktopSettingsPane::sound, "pavucontrol", ""},
        // No program of no desktop in particular shows notifications: another desktop's will do.
        {"XFCE", DesktopSettingsPane::notifications, "gnome-control-center", "notifications"},
    };
    for (const Case& c : cases) {
        const auto program = launcher(QString::fromLatin1(c.desktop)).installedProgram(c.pane);
        ASSERT_TRUE(program) << c.desktop;
        EXPECT_EQ(program->name, folder.filePath(QString::fromLatin1(c.program))) << c.desktop;
        EXPECT_EQ(program->arguments.join(u' '), QString::fromLatin1(c.arguments)) << c.desktop;
    }
}

TEST_F(DesktopSettingsLauncherTest, OpeningStartsTheProgramDirectlyWithItsArguments)
{
    install(QStringLiteral("gnome-control-center"));
    DesktopSettingsLauncher gnome = launcher(QStringLiteral("GNOME"));
    ASSERT_TRUE(gnome.canOpen(DesktopSettingsPane::sound));
    ASSERT_TRUE(gnome.open(DesktopSettingsPane::sound));
    EXPECT_EQ(startedWith(QStringLiteral("gnome-control-center")), QStringLiteral("sound"));
}

}  // namespace
