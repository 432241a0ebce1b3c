/*
 * Wraps a PulseAudio context that runs on its own loop thread, and turns the library's callbacks
 * into blocking calls. A caller takes the `Lock`, issues a request and sleeps in `wait`; the
 * callback on the loop's thread stores the answer and calls `signal`, after which the caller
 * checks its condition again. A change of the context's state signals too, so a lost server ends a
 * wait instead of leaving it hanging. The blocking calls must therefore not be made from the
 * loop's own thread.
 */
#include "Meetings/Capture/PulseAudioConnection.hpp"

#include <optional>
#include <type_traits>

namespace lirva {

namespace {

/// What a device query fills in from the loop's thread.
struct DeviceQuery {
    PulseAudioConnection* connection = nullptr;
    std::optional<PulseAudioConnection::DeviceInfo> info;
};

// The library calls this once per device with `eol` 0, then once more with another value at the
// end of the list or on an error. Only that last call signals. The fields are copied because
// `info` is valid only during the call.
template <typename Info>
void deviceAnswered(pa_context*, const Info* info, int eol, void* userdata)
{
    auto* query = static_cast<DeviceQuery*>(userdata);
    if (eol == 0 && info != nullptr) {
        PulseAudioConnection::DeviceInfo device;
        device.index = info->index;
        device.name = info->name != nullptr ? info->name : "";
        // Only a sink has a monitor source; for a source the name stays empty.
        if constexpr (std::is_same_v<Info, pa_sink_info>) {
            device.monitorSourceName = info->monitor_source_name != nullptr ? info->monitor_source_name : "";
        }
        device.sampleSpec = info->sample_spec;
        query->info = device;
        return;
    }
    query->connection->signal();
}

}  // namespace

PulseAudioConnection::Lock::Lock(const PulseAudioConnection& connection)
    : m_mainloop(connection.m_mainloop)
{
    pa_threaded_mainloop_lock(m_mainloop);
}

PulseAudioConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_mainloop);
}

tl::expected<std::shared_ptr<PulseAudioConnection>, int> PulseAudioConnection::open(std::chrono::milliseconds timeout)
{
    std::shared_ptr<PulseAudioConnection> connection(new PulseAudioConnection);
    // On failure the half-made connection is dropped here, and its destructor frees whatever
    // `connect` had created.
    if (const int error = connection->connect(timeout); error != PA_OK) {
        return tl::make_unexpected(error);
    }
    return connection;
}

int PulseAudioConnection::connect(std::chrono::milliseconds timeout)
{
    m_mainloop = pa_threaded_mainloop_new();
    if (m_mainloop == nullptr) {
        return PA_ERR_INTERNAL;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Lirva");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.morvinctal.lirva");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), "Lirva", properties);
    pa_proplist_free(properties);
    if (m_context == nullptr) {
        return PA_ERR_INTERNAL;
    }
    pa_context_set_state_callback(m_context, &PulseAudioConnection::stateChanged, this);
    // A null server name means the default server, and the flag keeps the library from starting
    // one when none runs.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return pa_context_errno(m_context);
    }
    // The loop's thread does not run before this, so the steps above need no lock; from here on
    // the context is touched only under it.
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        return PA_ERR_INTERNAL;
    }
    Lock lock(*this);
    // Without this timer a server that accepts but never answers would leave the loop below
    // asleep. A timeout of 2 seconds becomes 2,000,000 microseconds on the library's clock.
    pa_time_event* deadline = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(std::chrono::microseconds(timeout).count()),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* connection = static_cast<PulseAudioConnection*>(self);
            connection->m_timedOut = true;
            connection->signal();
        },
        this);
    // The state is read before each wait, since the context may have become ready or failed before
    // the lock was taken.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            const int error = pa_context_errno(m_context);
            pa_threaded_mainloop_get_api(m_mainloop)->time_free(deadline);
            // A failure must not return `PA_OK`, which `open` would take for success.
            return error != PA_OK ? error : PA_ERR_CONNECTIONREFUSED;
        }
        if (m_timedOut) {
            pa_threaded_mainloop_get_api(m_mainloop)->time_free(deadline);
            return PA_ERR_TIMEOUT;
        }
        wait();
    }
    pa_threaded_mainloop_get_api(m_mainloop)->time_free(deadline);
    return PA_OK;
}

PulseAudioConnection::~PulseAudioConnection()
{
    if (m_mainloop == nullptr) {
        return;
    }
    if (m_context != nullptr) {
        {
            Lock lock(*this);
            // Cleared before the disconnect, which changes the state and would otherwise call
            // `stateChanged` on an object being destroyed.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        m_context = nullptr;
    }
    // The lock must be released by now: stopping waits for the loop's thread, which needs the lock
    // to finish.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

void PulseAudioConnection::stateChanged(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseAudioConnection*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && connection->m_lost) {
        // Moved out before the call, so the handler runs at most once for each time it is set. It
        // runs on the loop's thread with the lock held.
        const auto lost = std::move(connection->m_lost);
        connection->m_lost = nullptr;
        lost();
    }
    connection->signal();
}

void PulseAudioConnection::setLostHandler(std::function<void()> lost)
{
    // Takes no lock, while `stateChanged` reads the handler on the loop's thread, so the caller
    // holds the lock once the loop runs.
    m_lost = std::move(lost);
}

// Needs the lock held, and takes over the caller's reference to the operation. True means that the
// operation finished, not that the server granted it; a null operation gives false.
bool PulseAudioConnection::await(pa_operation* operation)
{
    if (operation == nullptr) {
        return false;
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!isReady()) {
            // After a cancel the callback no longer runs, so it cannot write to a query on the
            // stack of a caller that has returned.
            pa_operation_cancel(operation);
            break;
        }
        wait();
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

void PulseAudioConnection::wait()
{
    // Lets go of the lock while asleep and holds it again on return. One wake may be meant for
    // another waiter, so callers wait in a loop.
    pa_threaded_mainloop_wait(m_mainloop);
}

void PulseAudioConnection::signal()
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

void PulseAudioConnection::signalCompletion(pa_context*, int, void* connection)
{
    // Drops the success flag, so a waiter learns only that the request has completed.
    static_cast<PulseAudioConnection*>(connection)->signal();
}

bool PulseAudioConnection::isReady() const
{
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

int PulseAudioConnection::errorCode() const
{
    const int error = pa_context_errno(m_context);
    // Called after a failure, so it gives an unknown error when the context has recorded none.
    return error != PA_OK ? error : PA_ERR_UNKNOWN;
}

tl::expected<PulseAudioConnection::ServerInfo, int> PulseAudioConnection::serverInfo()
{
    struct Query {
        PulseAudioConnection* connection;
        std::optional<ServerInfo> info;
    } query{this, std::nullopt};
    // Held from the request to the wait, so the answer cannot arrive and signal before this thread
    // listens for it.
    Lock lock(*this);
    pa_operation* operation = pa_context_get_server_info(
        m_context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* query = static_cast<Query*>(userdata);
            if (info != nullptr) {
                ServerInfo server;
                server.defaultSinkName = info->default_sink_name != nullptr ? info->default_sink_name : "";
                server.defaultSourceName = info->default_source_name != nullptr ? info->default_source_name : "";
                server.sampleSpec = info->sample_spec;
                query->info = server;
            }
            query->connection->signal();
        },
        &query);
    // Both are checked, because an operation can finish without having delivered any info.
    if (!await(operation) || !query.info) {
        return tl::make_unexpected(errorCode());
    }
    return *query.info;
}

tl::expected<PulseAudioConnection::DeviceInfo, int> PulseAudioConnection::sinkInfo(const std::string& name)
{
    DeviceQuery query{this, std::nullopt};
    Lock lock(*this);
    if (!await(pa_context_get_sink_info_by_name(m_context, name.c_str(), &deviceAnswered<pa_sink_info>, &query))
        || !query.info) {
        return tl::make_unexpected(errorCode());
    }
    return *query.info;
}

tl::expected<PulseAudioConnection::DeviceInfo, int> PulseAudioConnection::sinkInfo(quint32 index)
{
    DeviceQuery query{this, std::nullopt};
    Lock lock(*this);
    if (!await(pa_context_get_sink_info_by_index(m_context, index, &deviceAnswered<pa_sink_info>, &query))
        || !query.info) {
        return tl::make_unexpected(errorCode());
    }
    return *query.info;
}

tl::expected<PulseAudioConnection::DeviceInfo, int> PulseAudioConnection::sourceInfo(const std::string& name)
{
    DeviceQuery query{this, std::nullopt};
    Lock lock(*this);
    if (!await(pa_context_get_source_info_by_name(m_context, name.c_str(), &deviceAnswered<pa_source_info>, &query))
        || !query.info) {
        return tl::make_unexpected(errorCode());
    }
    return *query.info;
}

QString PulseAudioConnection::errorText(int code)
{
    const char* text = pa_strerror(code);
    return text != nullptr ? QString::fromUtf8(text) : QStringLiteral("Unknown error");
}

QMap<QString, QString> PulseAudioConnection::properties(const pa_proplist* list)
{
    QMap<QString, QString> result;
    if (list == nullptr) {
        return result;
    }
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(list, &state)) {
        // A value that is not valid text reads as null and is left out of the map.
        if (const char* value = pa_proplist_gets(list, key)) {
            result.insert(QString::fromUtf8(key), QString::fromUtf8(value));
        }
    }
    return result;
}

}  // namespace lirva
