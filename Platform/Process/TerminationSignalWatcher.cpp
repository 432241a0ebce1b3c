/*
 * Turns termination signals into a Qt signal emitted from the event loop. The handler does no more
 * than write the signal's number to a socket pair, and a notifier on the other end reads it back
 * in ordinary code, where Qt calls are allowed. The sockets and the record of ignored signals are
 * shared by the whole process.
 */
#include "Process/TerminationSignalWatcher.hpp"

#include <QSocketNotifier>

#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace lirva {
namespace {

// The handler writes to the first socket and the notifier reads from the second; -1 means the pair
// is not made yet.
int signalSockets[2] = {-1, -1};

constexpr int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Signals that were ignored when the handlers were installed, as under
// `nohup`: they stay ignored, and the destructor leaves them so.
bool ignoredBeforeInstalling[std::size(watchedSignals)] = {};

void forwardSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Only async-signal-safe calls here.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

}  // namespace

bool TerminationSignalWatcher::installHandlers()
{
    if (signalSockets[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // System calls that support it are restarted after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(watchedSignals); ++i) {
        struct sigaction current {};
        ::sigaction(watchedSignals[i], nullptr, &current);
        // Without this check a second installation would record our own handler as the earlier
        // state and forget that a signal had been ignored.
        if (current.sa_handler == forwardSignal) {
            continue;  // installed before; what was there then is remembered
        }
        ignoredBeforeInstalling[i] = current.sa_handler == SIG_IGN;
        if (!ignoredBeforeInstalling[i]) {
            ::sigaction(watchedSignals[i], &action, nullptr);
        }
    }
    return true;
}

TerminationSignalWatcher::TerminationSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (!installHandlers()) {
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalWatcher::readSignal);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    struct sigaction action {};
    // Signals we took over return to their default action, so a later SIGTERM ends the process
    // directly.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(watchedSignals); ++i) {
        if (!ignoredBeforeInstalling[i]) {
            ::sigaction(watchedSignals[i], &action, nullptr);
        }
    }
}

void TerminationSignalWatcher::readSignal()
{
    unsigned char byte = 0;
    // One byte is taken per activation; if more are waiting, the notifier fires again.
    if (::read(signalSockets[1], &byte, 1) == 1) {
        emit terminationRequested(byte);
    }
}

}  // namespace lirva
