// The artwork download against a local HTTPS server with a certificate made
// by the test, trusted only through the transport's injected configuration.

#include "Media/NetworkMediaArtworkTransport.hpp"

#include "ControllerFixture.hpp"
#include "LocalHttpsServer.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;
using test::LocalHttpsServer;

namespace {

// Downloads artwork from a server on the test's own thread and checks which bodies, statuses,
// redirects, addresses and delays the transport accepts. A test registers routes on the fixture's
// server and calls `fetch`, which turns the transport's callback into a return value by running
// the event loop until it arrives; the same loop lets the server answer. The two tests that end a
// download early use the transport directly, since they must hold the handle and expect no
// completion. The server's connection count shows whether an address was contacted.
constexpr qsizetype limit = MediaArtworkTransport::maximumBytes;
/// Longer than any download here takes, however loaded the machine.
constexpr std::chrono::milliseconds longWait = 120s;

// GoogleTest builds a new fixture for each test, so routes and the connection count start afresh
// and tests can compare the count with plain numbers.
class NetworkMediaArtworkTransportTest : public ::testing::Test {
protected:
    // Settings under which an ordinary download from the server succeeds; a test changes just the
    // value it is about. The host list holds the numeric address alone, so "localhost" counts as a
    // foreign host although it reaches the same machine.
    NetworkMediaArtworkTransport::Configuration configuration() const
    {
        NetworkMediaArtworkTransport::Configuration configuration;
        configuration.allowedHosts = {"127.0.0.1"};
        configuration.tls = server.clientConfiguration();
        // Five mebibytes through TLS, with the server on the same thread,
        // can take long on a loaded machine: only the cases about the
        // time-outs shorten them.
        configuration.requestTimeout = longWait;
        configuration.resourceTimeout = longWait;
        return configuration;
    }

    MediaArtworkTransport::Result fetch(const QString& address) { return fetch(address, configuration()); }

    // Runs one download to its end. The callback writes to a local by reference, so the wait must
    // outlast the download. If the wait fails, the test is marked as failed and `networkFailure`
    // stands in, so callers still get a result to compare.
    MediaArtworkTransport::Result fetch(const QString& address,
                                        const NetworkMediaArtworkTransport::Configuration& configuration)
    {
        NetworkMediaArtworkTransport transport(configuration);
        std::optional<MediaArtworkTransport::Result> result;
        // The handle has to stay alive during the wait, because letting it go cancels the
        // download.
        const auto handle = transport.fetch(address.toStdString(), [&](MediaArtworkTransport::Result r) {
            EXPECT_FALSE(result) << "the completion runs once";
            result = std::move(r);
        });
        // Twice the longest time-out, 2 × 120000 = 240000 ms, so the transport's own time-out is
        // reported before this wait gives up.
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, static_cast<int>(2 * longWait.count())))
            << address.toStdString();
        return result.value_or(tl::make_unexpected(MediaArtworkFetchError::networkFailure));
    }

    LocalHttpsServer server;
};

TEST_F(NetworkMediaArtworkTransportTest, TheBodyIsLimitedToFiveMebibytes)
{
    // The two sides of the limit: `limit` bytes must pass and one more must fail.
    const QByteArray exact(limit, 'x');
    const QByteArray over(limit + 1, 'x');
    server.route("/exact", LocalHttpsServer::ok(exact));
    // With no declared length the transport can judge the size only from the bytes that arrive.
    server.route("/exact-undeclared", LocalHttpsServer::ok(exact, false));
    server.route("/over-undeclared", LocalHttpsServer::ok(over, false));
    server.route("/empty", LocalHttpsServer::ok({}));
    // Declares one byte too many, sends three and keeps the connection open:
    // only a check of the declared length ends this before the time-out.
    auto declared = LocalHttpsServer::ok(over);
    // The headers were made for `over`, so replacing just the body leaves the declared length at
    // `limit + 1`.
    declared.body = "abc";
    declared.keepsOpen = true;
    server.route("/declared-over", declared);

    auto result = fetch(server.url("/exact"));
    ASSERT_TRUE(result) << static_cast<int>(result.error());
    EXPECT_EQ(result->size(), limit);
    result = fetch(server.url("/exact-undeclared"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, exact);
    result = fetch(server.url("/empty"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEmpty());

    // The error tells where the excess was found: too many received bytes give
    // `dataLengthExceedsMaximum`, while a declared length that is too large is refused as a bad
    // response.
    EXPECT_EQ(fetch(server.url("/over-undeclared")),
              tl::make_unexpected(MediaArtworkFetchError::dataLengthExceedsMaximum));
    EXPECT_EQ(fetch(server.url("/declared-over")), tl::make_unexpected(MediaArtworkFetchError::badServerResponse));
}

TEST_F(NetworkMediaArtworkTransportTest, StatusesOutsideTwoHundredFail)
{
    // 304 is no error status in HTTP, but it lies outside the 200 range and so fails like the
    // other two.
    server.route("/not-modified", LocalHttpsServer::status(304, "Not Modified"));
    server.route("/missing", LocalHttpsServer::status(404, "Not Found"));
    server.route("/broken", LocalHttpsServer::status(500, "Internal Server Error"));
    for (const char* path : {"/not-modified", "/missing", "/broken"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fetch(server.url(QString::fromLatin1(path))),
                  tl::make_unexpected(MediaArtworkFetchError::badServerResponse));
    }
}

TEST_F(NetworkMediaArtworkTransportTest, ARedirectIsFollowedOnlyToAnAddressThePolicyKeepsAsItIs)
{
    server.route("/cover", LocalHttpsServer::ok("cover"));
    server.route("/to-cover", LocalHttpsServer::redirect(server.url("/cover")));
    // Host, port and path are those of the allowed target; the plain scheme alone makes the
    // address unacceptable.
    server.route("/to-plain", LocalHttpsServer::redirect(server.url("/cover", QStringLiteral("http"))));
    server.route("/to-foreign",
                 LocalHttpsServer::redirect(QStringLiteral("https://localhost:%1/cover").arg(server.port())));
    // Scheme and host are allowed, but the address carries a fragment. A target that the policy
    // would have to alter is refused, not followed in altered form.
    server.route("/to-fragment", LocalHttpsServer::redirect(server.url("/cover#large")));

    const auto followed = fetch(server.url("/to-cover"));
    ASSERT_TRUE(followed) << static_cast<int>(followed.error());
    EXPECT_EQ(*followed, "cover");
    // One connection for the redirect and one for its target. This is the baseline for the refused
    // cases below, where the count grows by one.
    EXPECT_EQ(server.connections(), 2);

    for (const char* path : {"/to-plain", "/to-foreign", "/to-fragment"}) {
        SCOPED_TRACE(path);
        const int before = server.connections();
        EXPECT_EQ(fetch(server.url(QString::fromLatin1(path))),
                  tl::make_unexpected(MediaArtworkFetchError::badServerResponse));
        EXPECT_EQ(server.connections(), before + 1) << "the redirect's target is never asked";
    }
}

TEST_F(NetworkMediaArtworkTransportTest, ARefusedAddressOpensNoConnection)
{
    server.route("/cover", LocalHttpsServer::ok("cover"));
    // In order: a plain scheme, a host outside the list, user information in front of an allowed
    // host, and an empty address.
    const QString refused[] = {
        server.url("/cover", QStringLiteral("http")),
        QStringLiteral("https://localhost:%1/cover").arg(server.port()),
        QStringLiteral("https://user@127.0.0.1:%1/cover").arg(server.port()),
        QString(),
    };
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(fetch(address), tl::make_unexpected(MediaArtworkFetchError::unsupportedURL));
    }
    // A connection started in spite of the refusal would reach the server only while the loop
    // runs, so it gets some time before the count is read.
    test::spin(50);
    EXPECT_EQ(server.connections(), 0);

    // The image hosts by default: the test server is none of them.
    auto defaults = configuration();
    defaults.allowedHosts = NetworkMediaArtworkTransport::Configuration::defaultAllowedHosts();
    EXPECT_EQ(fetch(server.url("/cover"), defaults), tl::make_unexpected(MediaArtworkFetchError::unsupportedURL));
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(NetworkMediaArtworkTransportTest, WithoutTheInjectedTrustTheSelfSignedServerIsRefused)
{
    server.route("/cover", LocalHttpsServer::ok("cover"));
    auto systemTrust = configuration();
    // Without the injected configuration nothing vouches for the test's certificate. The TLS
    // handshake fails before any HTTP response exists, hence `networkFailure` and not
    // `badServerResponse`.
    systemTrust.tls.reset();
    EXPECT_EQ(fetch(server.url("/cover"), systemTrust), tl::make_unexpected(MediaArtworkFetchError::networkFailure));
}

TEST_F(NetworkMediaArtworkTransportTest, AStalledTransferEndsAtEitherTimeOut)
{
    // The headers give no length and the connection stays open after three bytes, so the client
    // cannot tell that the body is over and goes on waiting.
    LocalHttpsServer::Response stalled{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "abc", true};
    server.route("/stalled", stalled);
    struct Case {
        const char* name;
        std::chrono::milliseconds request;
        std::chrono::milliseconds resource;
    };
    // Each row shortens one time-out to 150 ms and leaves the other at 5 s, so each of them in
    // turn is the one due first. Both report the same error.
    for (const Case& c : {Case{"no progress", 150ms, 5000ms}, Case{"whole download", 5000ms, 150ms}}) {
        SCOPED_TRACE(c.name);
        auto shortened = configuration();
        shortened.requestTimeout = c.request;
        shortened.resourceTimeout = c.resource;
        EXPECT_EQ(fetch(server.url("/stalled"), shortened), tl::make_unexpected(MediaArtworkFetchError::timedOut));
    }
}

/// The sessions (network access managers) downloads hold right now.
qsizetype openSessions()
{
    // The search covers the whole object tree below the application object, so zero means that no
    // manager is left there, whichever transport made it.
    return QCoreApplication::instance()->findChildren<QNetworkAccessManager*>().size();
}

TEST_F(NetworkMediaArtworkTransportTest, ACancelledFetchNeverCompletesAndLeavesNothingBehind)
{
    LocalHttpsServer::Response stalled{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", {}, true};
    server.route("/stalled", stalled);
    NetworkMediaArtworkTransport transport(configuration());
    // Cancelled by the handle's owner, and by the handle going away.
    for (const bool dropsHandle : {false, true}) {
        SCOPED_TRACE(dropsHandle);
        // The server serves both passes, so the count goes on from the pass before: 0 to 1, then 1
        // to 2.
        const int before = server.connections();
        bool completed = false;
        auto handle = transport.fetch(server.url("/stalled").toStdString(), [&](auto) { completed = true; });
        // Waits for the connection so that the cancellation meets a download under way, not one
        // still to start.
        ASSERT_TRUE(test::waitUntil([&] { return server.connections() == before + 1; }));
        EXPECT_EQ(openSessions(), 1);
        if (!dropsHandle) {
            handle->cancel();
        }
        handle.reset();
        // The session and its network thread end while the test runs, not
        // when the application object goes at exit.
        EXPECT_TRUE(test::waitUntil([] { return openSessions() == 0; }));
        // Checked after the session has gone, so a late completion during its teardown would be
        // noticed too.
        EXPECT_FALSE(completed);
    }
}

TEST_F(NetworkMediaArtworkTransportTest, QuittingEndsADownloadUnderWayWithoutCompletingIt)
{
    LocalHttpsServer::Response stalled{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", {}, true};
    server.route("/stalled", stalled);
    NetworkMediaArtworkTransport transport(configuration());
    bool completed = false;
    auto handle = transport.fetch(server.url("/stalled").toStdString(), [&](auto) { completed = true; });
    ASSERT_TRUE(test::waitUntil([&] { return server.connections() == 1; }));

    // The application's loop runs and is told to quit, as "Quit Lirva" does.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    // Returns when the queued quit runs. Calling quit before the loop runs would have no effect,
    // which is why it is posted through a timer.
    QCoreApplication::exec();
    // Checked without another wait: the session must be gone by the time `exec` returns.
    EXPECT_EQ(openSessions(), 0) << "nothing is left for the application object to wait on";
    EXPECT_FALSE(completed);
    handle.reset();
}

}  // namespace
