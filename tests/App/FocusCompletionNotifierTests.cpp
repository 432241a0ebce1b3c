/*
 * Runs the focus completion notifier against a fake notification service on a private D-Bus
 * session and checks what is scheduled, shown, replaced, withdrawn or refused. The notifier works
 * through a notification centre, and the centre and the service each have their own connection to
 * the bus. Answers arrive through the Qt event loop, so the tests hand in callbacks that fill an
 * optional and then spin the loop until it has a value or a timeout passes. Pending requests are
 * read from the centre, delivered ones from the service. Without a private bus the fixture's tests
 * are skipped.
 */
#include "App/FocusCompletionNotifier.hpp"

#include "FakeNotificationService.hpp"
#include "PrivateSessionBus.hpp"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace lirva;

namespace lirva {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// request type; failed comparisons then print the request's fields instead of raw bytes.
void PrintTo(const NotificationRequest& request, std::ostream* out)
{
    *out << request.identifier.toStdString() << " \"" << request.title.toStdString() << "\" \""
         << request.body.toStdString() << "\" after " << request.timeInterval << " s";
}

}  // namespace lirva

namespace {

// An upper bound only: the waits return as soon as their condition holds, so a passing test
// doesn't spend this time.
constexpr int answerTimeoutMs = 5000;

/// Waits for a completion and gives its value; none when it never came.
template <typename T>
std::optional<T> await(const std::optional<T>& result)
{
    (void)QTest::qWaitFor([&] { return result.has_value(); }, answerTimeoutMs);
    // qWaitFor keeps processing events while it waits, which is what lets the callback run. Its
    // verdict is dropped because an empty optional already says that the time ran out, and
    // comparing that with a value fails the test.
    return result;
}

class FocusCompletionNotifierTest : public ::testing::Test {
protected:
    // The service has to be on the bus before the centre and the notifier are used. A skip or a
    // failed assertion here keeps the test body from running, so the bodies may rely on both
    // pointers being set.
    void SetUp() override
    {
        if (!bus.isRunning()) {
            GTEST_SKIP() << "no private D-Bus session: " << bus.errorString().toStdString();
        }
        ASSERT_TRUE(service.start(bus.connect(QStringLiteral("notification-service")))) << service.errorString().toStdString();
        center = std::make_shared<UserNotificationCenter>(bus.connect(QStringLiteral("lirva")));
        notifier = std::make_unique<FocusCompletionNotifier>(center);
    }

    // Works in whole milliseconds: 0.4 gives an end 400 ms ahead, and a negative number gives one
    // that has passed.
    static QDateTime secondsFromNow(double seconds)
    {
        return QDateTime::currentDateTimeUtc().addMSecs(static_cast<qint64>(seconds * 1000));
    }

    // Turns the callback into a plain result. A completion that never comes counts as false, just
    // like a refusal. The check in the middle holds the notifier to answering after the call has
    // returned, even when it refuses.
    bool schedule(const QDateTime& endDate, const QString& name)
    {
        std::optional<bool> result;
        notifier->schedule(endDate, name, [&](bool scheduled) { result = scheduled; });
        EXPECT_FALSE(result.has_value()) << "the completion ran inside the call";
        return await(result).value_or(false);
    }

    QList<NotificationRequest> pending() const { return center->pendingNotificationRequests(); }

    /// Waits until the service has `count` notifications, then for one more
    /// round trip, so a later one that was on its way has arrived too.
    bool awaitNotifications(qsizetype count)
    {
        // Waits for at least the count, not exactly it, so callers that must rule out extra
        // notifications compare the size themselves afterwards.
        const bool arrived = QTest::qWaitFor([&] { return service.notifications().size() >= count; }, answerTimeoutMs);
        std::optional<CompletionNotificationState> state;
        notifier->authorizationState([&](CompletionNotificationState read) { state = read; });
        await(state);
        return arrived;
    }

    // Members are destroyed in reverse order: the notifier goes first, then the centre and the
    // service, and the bus they are connected to goes last.
    test::PrivateSessionBus bus;
    test::FakeNotificationService service;
    std::shared_ptr<UserNotificationCenter> center;
    std::unique_ptr<FocusCompletionNotifier> notifier;
};

TEST_F(FocusCompletionNotifierTest, ASessionEndingSoonIsShownAfterOneSecondWithTheTrimmedName)
{
    // Started before scheduling, so the measured time can't come out shorter than the
    // notification's real delay.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(schedule(secondsFromNow(0.4), QStringLiteral("  Deep work \n")));

    ASSERT_EQ(pending().size(), 1);
    // The end is only 0.4 s ahead, but the interval is raised to one second; the elapsed time
    // below confirms that the delivery waited that long too.
    EXPECT_EQ(pending().front().timeInterval, 1.0);

    ASSERT_TRUE(awaitNotifications(1));
    const qint64 elapsedMs = clock.elapsed();
    EXPECT_GE(elapsedMs, 1000);
    EXPECT_LT(elapsedMs, 4000);
    ASSERT_EQ(service.notifications().size(), 1);
    const auto& shown = service.notifications().front();
    EXPECT_EQ(shown.applicationName, QStringLiteral("Lirva"));
    EXPECT_EQ(shown.summary, QStringLiteral("Focus session complete"));
    EXPECT_EQ(shown.body, QStringLiteral("Deep work is complete."));
    EXPECT_TRUE(shown.actions.isEmpty());
    EXPECT_TRUE(shown.hints.isEmpty());
    EXPECT_TRUE(pending().isEmpty());

    // Withdrawing after delivery leaves the shown notification alone.
    notifier->cancel();
    // One notification is already there, so the first wait ends at once; the round trip that
    // follows gives a wrongly sent close request time to reach the service.
    ASSERT_TRUE(awaitNotifications(1));
    EXPECT_TRUE(service.closedIdentifiers().isEmpty());
}

TEST_F(FocusCompletionNotifierTest, TheBodyNamesTheSessionOrFallsBackWhenTheNameIsBlank)
{
    // Only the ends are trimmed: the line break inside the third name survives into the body. A
    // name of nothing but white space counts as blank, like an empty one.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Deep work"), QStringLiteral("Deep work is complete.")},
        {QStringLiteral("  Deep work \n"), QStringLiteral("Deep work is complete.")},
        {QStringLiteral("\tWrite the\nreport\r\n"), QStringLiteral("Write the\nreport is complete.")},
        {QString(), QStringLiteral("Your focus time is complete.")},
        {QStringLiteral(" \n\t\r\n "), QStringLiteral("Your focus time is complete.")},
    };
    for (const auto& [name, body] : cases) {
        // Ten minutes ahead, so nothing is delivered during the loop, and each round replaces the
        // request of the round before, which keeps the size at one.
        ASSERT_TRUE(schedule(secondsFromNow(600), name));
        ASSERT_EQ(pending().size(), 1);
        EXPECT_EQ(pending().front().identifier, QStringLiteral("lirva.focus-completion"));
        EXPECT_EQ(pending().front().title, QStringLiteral("Focus session complete"));
        EXPECT_EQ(pending().front().body, body) << name.toStdString();
    }
}

TEST_F(FocusCompletionNotifierTest, ALaterSessionGetsTheSecondsLeftAsItsInterval)
{
    ASSERT_TRUE(schedule(secondsFromNow(1500), QStringLiteral("Deep work")));
    ASSERT_EQ(pending().size(), 1);
    // A little time passes between computing the end and reading the clock in the notifier, so the
    // interval lands just under 1500; the lower bound leaves ten seconds for a slow machine.
    EXPECT_GT(pending().front().timeInterval, 1490);
    EXPECT_LE(pending().front().timeInterval, 1500);
}

TEST_F(FocusCompletionNotifierTest, AnEndThatIsNotAheadIsRefusedAndLeavesThePendingRequest)
{
    ASSERT_TRUE(schedule(secondsFromNow(600), QStringLiteral("Reading")));
    const auto before = pending();

    // Five seconds ago, an hour ago, and a null date, which is no valid time at all.
    for (const QDateTime& endDate : {secondsFromNow(-5), QDateTime::currentDateTimeUtc().addSecs(-3600), QDateTime()}) {
        EXPECT_FALSE(schedule(endDate, QStringLiteral("Writing"))) << endDate.toString().toStdString();
        // Compares the whole list, so a refusal may neither remove the request for "Reading" nor
        // change its interval or text.
        EXPECT_EQ(pending(), before);
    }
}

TEST_F(FocusCompletionNotifierTest, SchedulingAgainReplacesThePendingRequestAndCancelWithdrawsIt)
{
    // Cancelled: would arrive first if it were still pending.
    ASSERT_TRUE(schedule(secondsFromNow(0.1), QStringLiteral("Cancelled")));
    notifier->cancel();
    EXPECT_TRUE(pending().isEmpty());
    notifier->cancel();  // nothing pending: nothing happens

    ASSERT_TRUE(schedule(secondsFromNow(0.1), QStringLiteral("Replaced")));
    // Both ends are less than a second away. Had the first request survived, it would be delivered
    // as well, and the exact count below would show it.
    ASSERT_TRUE(schedule(secondsFromNow(0.2), QStringLiteral("Kept")));
    ASSERT_EQ(pending().size(), 1);
    EXPECT_EQ(pending().front().body, QStringLiteral("Kept is complete."));

    ASSERT_TRUE(awaitNotifications(1));
    ASSERT_EQ(service.notifications().size(), 1);
    EXPECT_EQ(service.notifications().front().body, QStringLiteral("Kept is complete."));
}

TEST_F(FocusCompletionNotifierTest, TheServiceAnsweringMeansEnabled)
{
    // Reading the state and asking for permission are separate calls that must agree: a service
    // that answers is enough for enabled, with no further consent.
    std::optional<CompletionNotificationState> read;
    notifier->authorizationState([&](CompletionNotificationState state) { read = state; });
    EXPECT_FALSE(read.has_value());
    EXPECT_EQ(await(read), CompletionNotificationState::enabled);

    std::optional<CompletionNotificationState> requested;
    notifier->requestAuthorization([&](CompletionNotificationState state) { requested = state; });
    EXPECT_FALSE(requested.has_value());
    EXPECT_EQ(await(requested), CompletionNotificationState::enabled);
}

TEST_F(FocusCompletionNotifierTest, WithoutTheServiceThePermissionIsUnavailable)
{
    // The bus itself stays up, so this is the case of a working connection with nobody answering
    // for notifications.
    service.stop();

    std::optional<CompletionNotificationState> read;
    notifier->authorizationState([&](CompletionNotificationState state) { read = state; });
    EXPECT_EQ(await(read), CompletionNotificationState::unavailable);

    std::optional<CompletionNotificationState> requested;
    notifier->requestAuthorization([&](CompletionNotificationState state) { requested = state; });
    EXPECT_EQ(await(requested), CompletionNotificationState::unavailable);
}

TEST_F(FocusCompletionNotifierTest, WithoutABusSchedulingFailsAndThePermissionIsUnavailable)
{
    // Nothing listens at this path, so the connection is made but never connected.
    const auto closed =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/lirva-no-bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(closed.isConnected());
    // Replaces the fixture's notifier with one on the dead connection; its calls must still
    // complete, with a failure, rather than stay silent.
    notifier = std::make_unique<FocusCompletionNotifier>(std::make_shared<UserNotificationCenter>(closed));

    EXPECT_FALSE(schedule(secondsFromNow(600), QStringLiteral("Deep work")));

    std::optional<CompletionNotificationState> requested;
    notifier->requestAuthorization([&](CompletionNotificationState state) { requested = state; });
    EXPECT_EQ(await(requested), CompletionNotificationState::unavailable);
    // Qt keeps connections by name for the whole process, so the name is given back here.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST_F(FocusCompletionNotifierTest, CompletionsOfAGoneNotifierAreDropped)
{
    bool called = false;
    notifier->authorizationState([&](CompletionNotificationState) { called = true; });
    // The end has passed, so this is refused without a request, yet its completion is due only
    // after the call; destroying the notifier must drop that one too.
    notifier->schedule(secondsFromNow(-1), QString(), [&](bool) { called = true; });
    notifier.reset();

    // The centre still answers; the notifier's completions must not run.
    std::optional<NotificationAuthorizationStatus> status;
    // Asked after the notifier's two calls, so by the time this answer is in, theirs have had
    // their chance to run.
    center->getAuthorizationStatus([&](NotificationAuthorizationStatus read) { status = read; });
    EXPECT_EQ(await(status), NotificationAuthorizationStatus::authorized);
    EXPECT_FALSE(called);
}

// The mapping is a static function, so this needs neither bus nor fixture. The three ways of being
// allowed become one enabled state, and an unknown status counts as unavailable, not as denied.
TEST(FocusCompletionNotifierStateTest, TheCentresStatusMapsToThePublishedState)
{
    const std::pair<NotificationAuthorizationStatus, CompletionNotificationState> cases[] = {
        {NotificationAuthorizationStatus::notDetermined, CompletionNotificationState::notDetermined},
        {NotificationAuthorizationStatus::denied, CompletionNotificationState::denied},
        {NotificationAuthorizationStatus::authorized, CompletionNotificationState::enabled},
        {NotificationAuthorizationStatus::provisional, CompletionNotificationState::enabled},
        {NotificationAuthorizationStatus::ephemeral, CompletionNotificationState::enabled},
        {NotificationAuthorizationStatus::unknown, CompletionNotificationState::unavailable},
    };
    for (const auto& [status, state] : cases) {
        EXPECT_EQ(FocusCompletionNotifier::state(status), state) << static_cast<int>(status);
    }
}

}  // namespace
