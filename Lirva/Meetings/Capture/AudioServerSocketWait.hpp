#pragma once

#include <chrono>
#include <string>

namespace lirva {

/// Waits on one thread for a time, for another thread's `wake()`, or for an
/// audio server's socket to be made again: while an address of the form
/// "unix:/path" (or "/path") is watched, the socket's name appearing in its
/// folder ends the wait, so a capture reconnects as soon as the server
/// listens again rather than when its back-off next allows.
class AudioServerSocketWait {
public:
    enum class Result { timedOut, woken, socketMade };

    AudioServerSocketWait();
    ~AudioServerSocketWait();
    AudioServerSocketWait(const AudioServerSocketWait&) = delete;
    AudioServerSocketWait& operator=(const AudioServerSocketWait&) = delete;

    /// On the waiting thread: watches the socket of `address` from now on,
    /// instead of any before; nothing for an address that is no socket path
    /// or whose folder is gone. True when the socket is there already
    /// (made before the watch began, or left by a server that ended).
    bool watch(const std::string& address);
    /// On the waiting thread: watches nothing.
    void unwatch();
    /// On the waiting thread: waits at most `timeout`, without end when it
    /// is `noTimeout`. A wake that came before the wait ends it at once.
    Result wait(std::chrono::milliseconds timeout);
    /// From any thread.
    void wake();

    static constexpr std::chrono::milliseconds noTimeout{-1};

private:
    /// True when the events read name the socket.
    bool readSocketEvents();

    int m_wakeDescriptor = -1;
    int m_watchDescriptor = -1;
    std::string m_socketName;
};

}  // namespace lirva
