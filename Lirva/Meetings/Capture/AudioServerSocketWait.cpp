/*
 * Blocks one thread in poll() on an eventfd that wake() writes to and, while an address is
 * watched, on an inotify descriptor for the socket's folder. watch() keeps the bare socket name,
 * which readSocketEvents() compares with the names the kernel reports. Without a watch, wait() is
 * a sleep that wake() can end.
 */
#include "Meetings/Capture/AudioServerSocketWait.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace lirva {

AudioServerSocketWait::AudioServerSocketWait()
    : m_wakeDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

AudioServerSocketWait::~AudioServerSocketWait()
{
    unwatch();
    if (m_wakeDescriptor >= 0) {
        ::close(m_wakeDescriptor);
    }
}

bool AudioServerSocketWait::watch(const std::string& address)
{
    unwatch();
    std::string path = address;
    if (path.rfind("unix:", 0) == 0) {
        path.erase(0, 5);
    }
    const auto slash = path.rfind('/');
    if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 == path.size()) {
        return false;
    }
    // The folder is watched because the socket itself may not exist yet. "unix:/run/pulse/native"
    // gives the folder "/run/pulse" and the name "native"; "/native" gives the folder "/".
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    m_watchDescriptor = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_watchDescriptor < 0) {
        return false;
    }
    // A server binding its socket makes the name in the folder.
    if (::inotify_add_watch(m_watchDescriptor, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        unwatch();
        return false;
    }
    m_socketName = path.substr(slash + 1);
    // Looked up only once the watch is in place: a socket made between the two steps would be
    // missed in the other order.
    return ::access(path.c_str(), F_OK) == 0;
}

void AudioServerSocketWait::unwatch()
{
    if (m_watchDescriptor >= 0) {
        ::close(m_watchDescriptor);
        m_watchDescriptor = -1;
    }
    m_socketName.clear();
}

void AudioServerSocketWait::wake()
{
    const std::uint64_t one = 1;
    // The counter only grows: a full one has woken the waiter already.
    [[maybe_unused]] const auto written = ::write(m_wakeDescriptor, &one, sizeof one);
}

AudioServerSocketWait::Result AudioServerSocketWait::wait(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const bool endless = timeout < std::chrono::milliseconds::zero();
    // Fixed once, so interrupted polls and events for other names do not lengthen the wait.
    const auto deadline = Clock::now() + (endless ? std::chrono::milliseconds::zero() : timeout);
    for (;;) {
        std::array<pollfd, 2> descriptors{{{m_wakeDescriptor, POLLIN, 0}, {m_watchDescriptor, POLLIN, 0}}};
        int wait = -1;
        if (!endless) {
            // Rounded up, since 0.4 ms cut down to 0 would make the loop spin until the deadline.
            // The next line keeps it from going negative, which poll() takes as no limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const int ready = ::poll(descriptors.data(), m_watchDescriptor >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) {
            return Result::woken;
        }
        if (ready > 0 && (descriptors[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Reading sets the counter back to zero, so several wakes before this point end one
            // wait, not several.
            [[maybe_unused]] const auto read = ::read(m_wakeDescriptor, &count, sizeof count);
            return Result::woken;
        }
        if (ready > 0 && (descriptors[1].revents & POLLIN) != 0 && readSocketEvents()) {
            return Result::socketMade;
        }
        if (!endless && Clock::now() >= deadline) {
            return Result::timedOut;
        }
    }
}

bool AudioServerSocketWait::readSocketEvents()
{
    bool made = false;
    alignas(inotify_event) std::array<char, 4096> events{};
    // Reads until the non-blocking descriptor has nothing left, so old events do not end a later
    // wait.
    for (;;) {
        const auto length = ::read(m_watchDescriptor, events.data(), events.size());
        if (length <= 0) {
            return made;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + offset);
            if (event->len > 0 && m_socketName == event->name) {
                made = true;
            }
            // Records vary in size: `len` counts the padded name after the fixed header, so a
            // 16-byte header with a `len` of 16 moves on by 32 bytes.
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace lirva
