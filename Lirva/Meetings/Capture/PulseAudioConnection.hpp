#pragma once

#include <QMap>
#include <QString>

#include <pulse/pulseaudio.h>
#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lirva {

/// One connection to the session's audio server (PulseAudio, or PipeWire's
/// PulseAudio server) with a thread of its own that runs the client library's
/// loop. Callbacks of the library run on that thread with the loop's lock
/// held; every other thread takes the lock (`Lock`) before calling into the
/// library, and never holds it while waiting for anything but the server.
class PulseAudioConnection {
public:
    /// What the server says of itself.
    struct ServerInfo {
        std::string defaultSinkName;
        std::string defaultSourceName;
        pa_sample_spec sampleSpec{};
    };
    /// A sink or a source.
    struct DeviceInfo {
        quint32 index = PA_INVALID_INDEX;
        std::string name;
        /// The source that carries what a sink plays; empty for a source.
        std::string monitorSourceName;
        pa_sample_spec sampleSpec{};
    };

    /// Holds the loop's lock for as long as it lives.
    class Lock {
    public:
        explicit Lock(const PulseAudioConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
    };

    /// Connects within `timeout`; on failure, the library's error code.
    static tl::expected<std::shared_ptr<PulseAudioConnection>, int> open(
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;

    pa_context* context() const { return m_context; }

    /// With the lock held, off the loop's thread: waits until the operation
    /// is done and releases it. False when it was not done (the server went away).
    bool await(pa_operation* operation);
    /// With the lock held, off the loop's thread: waits for the next signal.
    void wait();
    /// From a callback: wakes every waiter.
    void signal();
    /// A completion callback for operations that only succeed or fail; its
    /// user data is the connection, which it signals.
    static void signalCompletion(pa_context* context, int success, void* connection);
    /// With the lock held: `lost` runs once, on the loop's thread with the
    /// lock held, when the connection fails or the server ends it.
    void setLostHandler(std::function<void()> lost);
    /// With the lock held.
    bool isReady() const;
    /// With the lock held: the code of the last failure.
    int errorCode() const;

    /// The queries take the lock themselves; on failure, the error code.
    tl::expected<ServerInfo, int> serverInfo();
    tl::expected<DeviceInfo, int> sinkInfo(const std::string& name);
    tl::expected<DeviceInfo, int> sinkInfo(quint32 index);
    tl::expected<DeviceInfo, int> sourceInfo(const std::string& name);

    /// The client library's sentence for an error code.
    static QString errorText(int code);
    /// The text properties of a property list.
    static QMap<QString, QString> properties(const pa_proplist* list);

private:
    PulseAudioConnection() = default;
    int connect(std::chrono::milliseconds timeout);
    static void stateChanged(pa_context* context, void* self);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_timedOut = false;
    std::function<void()> m_lost;
};

}  // namespace lirva
