/*
 * Checks that the controller takes the global capture shortcut, reports the outcome as a status,
 * and passes presses on to its closure. The controller reaches the system through a grab object
 * that it owns: the handler is installed first, then the hot key is registered. One group of tests
 * puts in a recording grab to pin down the exact order of calls and the handling of failures. The
 * other uses real X11 grabs on an Xvfb server with key presses from xdotool, and is skipped when
 * no server runs. A last test covers a missing and an unreachable display.
 */
#include "App/GlobalShortcutController.hpp"

#include "HotKey/X11HotKeyGrab.hpp"
#include "XvfbServer.hpp"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace lirva;

namespace {

const QString availableText = QStringLiteral("Capture anytime: Ctrl+Alt+Super+C");
const QString unavailableText = QStringLiteral("Shortcut unavailable · Use Capture Thought in the tray menu.");

// The status a successful registration is expected to report; statuses compare by value, so tests
// can match against it directly.
GlobalShortcutStatus registeredStatus()
{
    return GlobalShortcutStatus::registered({8, 0x1900, QStringLiteral("Ctrl+Alt+Super+C")});
}

TEST(GlobalShortcutStatusTextTest, OnlyAnUnavailableHotKeySendsTheUserToTheMenu)
{
    // The text depends only on the kind of status. An unavailable status with code 0 still sends
    // the user to the menu, and an inactive one already shows the shortcut.
    const std::pair<GlobalShortcutStatus, QString> cases[] = {
        {GlobalShortcutStatus::inactive(), availableText},
        {registeredStatus(), availableText},
        // The fixed name is shown, whatever the status carries.
        {GlobalShortcutStatus::registered({8, 0x1900, QStringLiteral("Other")}), availableText},
        {GlobalShortcutStatus::unavailable(X11HotKeyGrab::badAccess), unavailableText},
        {GlobalShortcutStatus::unavailable(0), unavailableText},
        {GlobalShortcutStatus::unavailable(X11HotKeyGrab::noDisplay), unavailableText},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(shortcutStatusText(status), text) << text.toStdString();
    }
}

/// Records what the controller asks of the system and answers with the
/// codes the test sets.
class RecordingHotKeyGrab final : public HotKeyGrabbing {
public:
    // Kept apart from the grab and shared with the test, because the controller owns the grab and
    // destroys it, while the test still wants to read the calls afterwards.
    struct Log {
        QStringList calls;
        int installStatus = 0;
        int registerStatus = 0;
        std::function<void()> pressed;
        int registered = 0;  // hot keys held right now
    };

    explicit RecordingHotKeyGrab(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }

    int installHandler(std::function<void()> pressed) override
    {
        m_log->calls.append(QStringLiteral("install"));
        // A failed install keeps no handler, so a press can't reach a controller that was told the
        // install failed.
        if (m_log->installStatus == 0) {
            m_log->pressed = std::move(pressed);
        }
        return m_log->installStatus;
    }
    void removeHandler() override
    {
        m_log->calls.append(QStringLiteral("remove"));
        m_log->pressed = nullptr;
    }
    int registerHotKey() override
    {
        m_log->calls.append(QStringLiteral("register"));
        if (m_log->registerStatus == 0) {
            ++m_log->registered;
        }
        return m_log->registerStatus;
    }
    void unregisterHotKey() override
    {
        m_log->calls.append(QStringLiteral("unregister"));
        // Not guarded: releasing a hot key that isn't held would take the count below zero and
        // show up in a test's check.
        --m_log->registered;
    }

private:
    std::shared_ptr<Log> m_log;
};

class GlobalShortcutControllerAlgorithmTest : public ::testing::Test {
protected:
    // Has to be declared before the controller, whose initializer passes it on.
    std::shared_ptr<RecordingHotKeyGrab::Log> log = std::make_shared<RecordingHotKeyGrab::Log>();
    std::unique_ptr<GlobalShortcutController> controller =
        std::make_unique<GlobalShortcutController>(std::make_unique<RecordingHotKeyGrab>(log));
};

TEST_F(GlobalShortcutControllerAlgorithmTest, RegisteringAgainDropsTheOldHotKeyAndKeepsTheHandler)
{
    const auto first = controller->registerShortcut();
    const auto second = controller->registerShortcut();
    EXPECT_EQ(first, registeredStatus());
    EXPECT_EQ(second, first);
    // The old hot key is released before the new one is requested, since a second grab of a
    // combination still held could be refused. The handler is installed only once.
    EXPECT_EQ(log->calls, (QStringList{"install", "register", "unregister", "register"}));
    EXPECT_EQ(log->registered, 1);
}

TEST_F(GlobalShortcutControllerAlgorithmTest, AFailedInstallIsReportedAndTriedAgainNextTime)
{
    log->installStatus = -1;
    EXPECT_EQ(controller->registerShortcut(), GlobalShortcutStatus::unavailable(-1));
    // After a failed install the hot key isn't even requested, and the failure isn't remembered as
    // done: the next call installs again.
    EXPECT_EQ(log->calls, QStringList{"install"});

    log->installStatus = 0;
    EXPECT_EQ(controller->registerShortcut(), registeredStatus());
    EXPECT_EQ(log->calls, (QStringList{"install", "install", "register"}));
}

TEST_F(GlobalShortcutControllerAlgorithmTest, ARefusedRegistrationLeavesNoHotKeyAndARetryRestoresIt)
{
    ASSERT_EQ(controller->registerShortcut(), registeredStatus());
    // Only the second registration is refused. By then the old hot key has been given up, so the
    // count falls to 0 instead of staying at 1.
    log->registerStatus = X11HotKeyGrab::badAccess;
    const auto refused = controller->registerShortcut();
    EXPECT_EQ(refused, GlobalShortcutStatus::unavailable(X11HotKeyGrab::badAccess));
    EXPECT_EQ(shortcutStatusText(refused), unavailableText);
    EXPECT_EQ(log->registered, 0);

    log->registerStatus = 0;
    const auto retried = controller->registerShortcut();
    EXPECT_EQ(retried, registeredStatus());
    EXPECT_EQ(shortcutStatusText(retried), availableText);
    // Nothing was registered after the refusal, so nothing is unregistered.
    EXPECT_EQ(log->calls, (QStringList{"install", "register", "unregister", "register", "register"}));
}

TEST_F(GlobalShortcutControllerAlgorithmTest, TeardownUnregistersRemovesTheHandlerAndReleasesTheClosure)
{
    // The use count serves as a probe: the closure holds a second share, and a count back at 1
    // shows that nothing still keeps the closure.
    auto capture = std::make_shared<int>(0);
    controller->onShortcut = [capture] { ++*capture; };
    ASSERT_EQ(controller->registerShortcut(), registeredStatus());
    // Calling an empty std::function throws, so the test stops here if no handler was stored.
    ASSERT_TRUE(log->pressed);
    log->pressed();
    EXPECT_EQ(*capture, 1);

    controller.reset();
    // The hot key goes before the handler, so there is no moment at which a press could arrive
    // with nothing to receive it.
    EXPECT_EQ(log->calls, (QStringList{"install", "register", "unregister", "remove"}));
    EXPECT_EQ(capture.use_count(), 1);
}

TEST_F(GlobalShortcutControllerAlgorithmTest, APressWithoutAClosureDoesNothing)
{
    ASSERT_EQ(controller->registerShortcut(), registeredStatus());
    // The handler is installed but no closure was set; the call must return quietly instead of
    // throwing from an empty std::function.
    log->pressed();
}

/// The controller on a real X server.
class GlobalShortcutControllerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.isRunning()) {
            GTEST_SKIP() << "no X server: " << server.errorString().toStdString();
        }
        controller = std::make_unique<GlobalShortcutController>(std::make_unique<X11HotKeyGrab>(server.displayName()));
        controller->onShortcut = [this] {
            ++presses;
            // Once false it stays false, so a single press on another thread is enough to fail the
            // final check.
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }

    /// Presses the combination and waits until `expected` presses have
    /// arrived, then a little longer so an extra one would show.
    void press(int expected, const QString& keys = QStringLiteral("ctrl+alt+super+c"))
    {
        ASSERT_TRUE(server.xdotool({QStringLiteral("key"), keys})) << server.errorString().toStdString();
        // The count runs on over the whole test, so the expected number is a total, not the
        // presses of this call. For a combination that must not be taken, callers pass the old
        // total: the wait then ends at once and only the short pause below can reveal a press.
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses >= expected; }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(presses, expected);
    }

    test::XvfbServer server;
    std::unique_ptr<GlobalShortcutController> controller;
    int presses = 0;
    bool onMainThread = true;
};

TEST_F(GlobalShortcutControllerX11Test, EachPressReachesTheClosureOnTheMainThreadWhateverTheLockKeys)
{
    ASSERT_EQ(controller->registerShortcut(), registeredStatus());

    press(1);
    press(2);
    // Other combinations are not taken.
    press(2, QStringLiteral("ctrl+alt+c"));
    // X11 counts lock keys among the modifiers of a key press, so a grab for the plain combination
    // alone would miss it now. The key isn't pressed again, so the last press below comes after
    // both lock keys were toggled.
    ASSERT_TRUE(server.xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    press(3);
    ASSERT_TRUE(server.xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    press(4);
    EXPECT_TRUE(onMainThread);
}

TEST_F(GlobalShortcutControllerX11Test, RegisteringTwiceLeavesOneGrabWithTheSameStatus)
{
    const auto first = controller->registerShortcut();
    const auto second = controller->registerShortcut();
    EXPECT_EQ(first, registeredStatus());
    EXPECT_EQ(second, first);
    // One press must arrive exactly once, even though the shortcut was registered twice.
    press(1);

    // The grab is ours: another client cannot take it until we let go.
    X11HotKeyGrab other(server.displayName());
    ASSERT_EQ(other.installHandler([] {}), 0);
    // The same call succeeds after the controller is gone, which shows that its teardown really
    // releases the grab on the server.
    EXPECT_EQ(other.registerHotKey(), X11HotKeyGrab::badAccess);
    controller.reset();
    EXPECT_EQ(other.registerHotKey(), 0);
}

TEST_F(GlobalShortcutControllerX11Test, ACombinationHeldByAnotherClientIsUnavailableUntilARetrySucceeds)
{
    int otherPresses = 0;
    // A second grab on its own connection, which stands for another program that took the
    // combination first.
    auto other = std::make_unique<X11HotKeyGrab>(server.displayName());
    ASSERT_EQ(other->installHandler([&] { ++otherPresses; }), 0);
    ASSERT_EQ(other->registerHotKey(), 0);

    const auto refused = controller->registerShortcut();
    EXPECT_EQ(refused, GlobalShortcutStatus::unavailable(X11HotKeyGrab::badAccess));
    EXPECT_EQ(shortcutStatusText(refused), unavailableText);

    // The refusal released nothing of the other client's.
    ASSERT_TRUE(server.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+c")}));
    // The press still goes to the first holder, and the refused controller must not hear of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return otherPresses == 1; }, 5000));
    EXPECT_EQ(presses, 0);

    other->unregisterHotKey();
    // The same controller can try again after a refusal; the press below then shows that the grab
    // really works and isn't just reported.
    const auto retried = controller->registerShortcut();
    EXPECT_EQ(retried, registeredStatus());
    EXPECT_EQ(shortcutStatusText(retried), availableText);
    press(1);
}

TEST(GlobalShortcutControllerNoDisplayTest, WithoutAnX11DisplayTheHotKeyIsUnavailable)
{
    // An optional keeps an unset variable apart from an empty one, so the environment is put back
    // exactly as it was.
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qunsetenv("DISPLAY");
    GlobalShortcutController noDisplay;
    const auto status = noDisplay.registerShortcut();
    // Restored before the checks, as later tests in the same process may need the variable.
    if (saved) {
        qputenv("DISPLAY", *saved);
    }
    EXPECT_EQ(status, GlobalShortcutStatus::unavailable(X11HotKeyGrab::noDisplay));
    EXPECT_EQ(shortcutStatusText(status), unavailableText);

    // A display nobody serves.
    GlobalShortcutController unserved(std::make_unique<X11HotKeyGrab>(QStringLiteral(":4095")));
    EXPECT_EQ(unserved.registerShortcut(), GlobalShortcutStatus::unavailable(X11HotKeyGrab::connectionError));
}

}  // namespace
