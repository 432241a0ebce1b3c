/*
 * Runs a GoogleTest test a second time in a child process that uses a private X server. The parent
 * starts the server, builds the child's environment, runs this same executable filtered to the
 * current test, and turns the child's outcome into its own assertions. A marker variable in the
 * environment tells the two processes apart, so the child can run the test body instead of
 * starting yet another child.
 */
#include "XServerTestRun.hpp"

#include "XvfbServer.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace lirva::test {
namespace {

const char* childVariable = "LIRVA_X_SERVER_CHILD";
constexpr int childTimeoutMs = 180000;

}  // namespace

bool isOnXServer()
{
    return qEnvironmentVariableIsSet(childVariable);
}

void rerunOnXServer(QSize screenSize, const QList<std::pair<QString, QString>>& environment)
{
    XvfbServer server(screenSize);
    if (!server.isRunning()) {
        GTEST_SKIP() << "no X server: " << server.errorString().toStdString();
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // Taken after the server is up, since starting it sets XAUTHORITY in this process and the
    // child needs that value to connect.
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QStringLiteral("DISPLAY"), server.displayName());
    childEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    childEnvironment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    // No session bus: the desktop's services (a D-Bus tray, say) stay out of
    // the way of what the test sets up on the display.
    childEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                            QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")));
    // libdbus, loaded by the X11 platform plugin, keeps a buffer for the life
    // of the process.
    QFile suppressions(folder.filePath(QStringLiteral("lsan.supp")));
    ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.close();
    childEnvironment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    // Inserted last, so a caller's entry replaces a default of the same name.
    for (const auto& [name, value] : environment) {
        childEnvironment.insert(name, value);
    }

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite Tray with test Docks gives --gtest_filter=Tray.Docks, so the child runs that one test.
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()));
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {filter});
    const bool finished = child.waitForFinished(childTimeoutMs);
    if (!finished) {
        child.kill();
        // Waiting again after the kill reaps the child and collects what it had written, for the
        // message below.
        child.waitForFinished();
    }
    const std::string output = child.readAll().toStdString();
    ASSERT_TRUE(finished) << "the test did not finish on the X server:\n" << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    // A skipped test also exits with 0, so the output has to be searched to notice it.
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
    // The files the child wrote, for the reader.
    for (const QByteArray& line : QByteArray::fromStdString(output).split('\n')) {
        if (line.startsWith("screenshot: ")) {
            std::printf("%s\n", line.constData());
        }
    }
}

}  // namespace lirva::test
