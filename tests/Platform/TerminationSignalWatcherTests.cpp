/*
 * Runs the watcher against real, process-wide signal dispositions. For each of three signals the
 * test ignores that one, gives the others the default, installs the handlers and raises signals in
 * its own process. The caught signal must come out of the event loop as a single Qt signal, while
 * the ignored one stays ignored. Once the watcher is destroyed, the dispositions must be those set
 * before the install.
 */
#include "Process/TerminationSignalWatcher.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

using namespace lirva;

namespace {

constexpr int watched[] = {SIGTERM, SIGINT, SIGHUP};

sighandler_t disposition(int signalNumber)
{
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

void setDisposition(int signalNumber, sighandler_t handler)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

/// Puts the three signals' dispositions back as they were when it was made.
class SavedDispositions {
public:
    // A null new action makes sigaction() a plain read, written straight into the map entry that
    // operator[] creates.
    SavedDispositions()
    {
        for (int signalNumber : watched) {
            ::sigaction(signalNumber, nullptr, &m_saved[signalNumber]);
        }
    }
    // Runs on a failed ASSERT too, since that returns from the test, so later tests in the process
    // keep their dispositions.
    ~SavedDispositions()
    {
        for (const auto& [signalNumber, action] : m_saved) {
            ::sigaction(signalNumber, &action, nullptr);
        }
    }

private:
    std::map<int, struct sigaction> m_saved;
};

TEST(TerminationSignalWatcherTest, ASignalIgnoredAtLaunchStaysIgnoredAndTheOthersStillArrive)
{
    // As under `nohup`, for each of the three in turn.
    const SavedDispositions saved;
    for (const int ignored : watched) {
        SCOPED_TRACE(strsignal(ignored));
        for (int signalNumber : watched) {
            setDisposition(signalNumber, signalNumber == ignored ? SIG_IGN : SIG_DFL);
        }
        ASSERT_TRUE(TerminationSignalWatcher::installHandlers());
        ASSERT_TRUE(TerminationSignalWatcher::installHandlers());  // again, as the watcher does
        {
            TerminationSignalWatcher watcher;
            for (int signalNumber : watched) {
                const sighandler_t handler = disposition(signalNumber);
                if (signalNumber == ignored) {
                    EXPECT_EQ(handler, SIG_IGN) << strsignal(signalNumber);
                } else {
                    EXPECT_NE(handler, SIG_IGN) << strsignal(signalNumber);
                    EXPECT_NE(handler, SIG_DFL) << strsignal(signalNumber);
                }
            }

            QSignalSpy requests(&watcher, &TerminationSignalWatcher::terminationRequested);
            ::raise(ignored);
            // SIGTERM is the caught signal unless it is the ignored one; then SIGINT takes its
            // place.
            const int caught = ignored == SIGTERM ? SIGINT : SIGTERM;
            ::raise(caught);
            ASSERT_TRUE(requests.wait(5000));
            // Both raised signals are already pending on the socket; an
            // ignored one never reaches it.
            QCoreApplication::processEvents();
            // The ignored signal was raised first, so had it been caught there would be two
            // requests, with its number in front.
            ASSERT_EQ(requests.size(), 1);
            EXPECT_EQ(requests.first().first().toInt(), caught);
        }
        for (int signalNumber : watched) {
            EXPECT_EQ(disposition(signalNumber), signalNumber == ignored ? SIG_IGN : SIG_DFL)
                << strsignal(signalNumber);
        }
    }
}

}  // namespace
