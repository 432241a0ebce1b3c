/*
 * Records audio through one PulseAudio stream and hands the bytes, with their capture time, to a
 * handler. `create` makes the stream, and `connect` or `connectCorked` then attaches it to a
 * source through `connectWith`, which blocks until the server reports it ready or failed. The
 * library's callbacks drive the rest: `stateChanged` wakes that wait, and `readable` drains what
 * has arrived. Both get the object as a raw pointer, so the destructor must detach them before the
 * object goes.
 */
#include "Meetings/Capture/PulseAudioRecordStream.hpp"

namespace lirva {

PulseAudioRecordStream::PulseAudioRecordStream(PulseAudioConnection& connection, pa_stream* stream)
    : m_connection(connection)
    , m_stream(stream)
{
}

tl::expected<std::unique_ptr<PulseAudioRecordStream>, PulseAudioRecordStream::Failure> PulseAudioRecordStream::create(
    PulseAudioConnection& connection, const pa_sample_spec& sampleSpec, const char* name,
    std::optional<quint32> monitoredPlayback)
{
    pa_stream* stream = pa_stream_new(connection.context(), name, &sampleSpec, nullptr);
    if (stream == nullptr) {
        return tl::make_unexpected(Failure{Failure::Stage::create, connection.errorCode()});
    }
    // The monitored playback has to be chosen before the stream is connected.
    if (monitoredPlayback && pa_stream_set_monitor_stream(stream, *monitoredPlayback) < 0) {
        // Read before the stream is released, so that the release cannot change the code reported.
        const int error = connection.errorCode();
        pa_stream_unref(stream);
        return tl::make_unexpected(Failure{Failure::Stage::create, error});
    }
    // The constructor is private, so `std::make_unique` cannot be used. The object takes over the
    // stream's reference and gives it up in its destructor.
    return std::unique_ptr<PulseAudioRecordStream>(new PulseAudioRecordStream(connection, stream));
}

PulseAudioRecordStream::~PulseAudioRecordStream()
{
    // Cleared first, because disconnecting changes the state and would otherwise call back into an
    // object being destroyed.
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED) {
        pa_stream_disconnect(m_stream);
    }
    pa_stream_unref(m_stream);
}

tl::expected<void, PulseAudioRecordStream::Failure> PulseAudioRecordStream::connect(const std::string& source,
                                                                                   std::size_t fragmentBytes,
                                                                                   DataHandler handler)
{
    // Stored before connecting, since data may arrive as soon as the stream is ready.
    // `connectCorked` sets no handler, and `readable` then discards whatever it reads.
    m_handler = std::move(handler);
    return connectWith(source, fragmentBytes, pa_stream_flags_t(0));
}

tl::expected<void, PulseAudioRecordStream::Failure> PulseAudioRecordStream::connectCorked(const std::string& source,
                                                                                         std::size_t fragmentBytes)
{
    return connectWith(source, fragmentBytes, PA_STREAM_START_CORKED);
}

tl::expected<void, PulseAudioRecordStream::Failure> PulseAudioRecordStream::connectWith(const std::string& source,
                                                                                       std::size_t fragmentBytes,
                                                                                       pa_stream_flags_t extraFlags)
{
    // Both callbacks are in place before the connect request, so no state change can slip past the
    // wait below.
    pa_stream_set_state_callback(m_stream, &PulseAudioRecordStream::stateChanged, this);
    pa_stream_set_read_callback(m_stream, &PulseAudioRecordStream::readable, this);
    pa_buffer_attr attributes;
    // The value -1 leaves a field to the server. `tlength`, `prebuf` and `minreq` matter to
    // playback alone; `fragsize` is what sets the size of the recorded pieces.
    attributes.maxlength = quint32(-1);
    attributes.tlength = quint32(-1);
    attributes.prebuf = quint32(-1);
    attributes.minreq = quint32(-1);
    attributes.fragsize = quint32(fragmentBytes);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | extraFlags);
    // An empty name becomes null, which lets the server pick its default source.
    if (pa_stream_connect_record(m_stream, source.empty() ? nullptr : source.c_str(), &attributes, flags) < 0) {
        return tl::make_unexpected(Failure{Failure::Stage::connect, m_connection.errorCode()});
    }
    for (;;) {
        // The state is read before each wait, so a change that has already happened is not waited
        // for.
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) {
            return {};
        }
        // The connection is checked as well, so that losing it ends the wait.
        if (!PA_STREAM_IS_GOOD(state) || !m_connection.isReady()) {
            return tl::make_unexpected(Failure{Failure::Stage::start, m_connection.errorCode()});
        }
        m_connection.wait();
    }
}

bool PulseAudioRecordStream::hasEnded() const
{
    // A stream that is unconnected or still connecting does not count as ended.
    const pa_stream_state_t state = pa_stream_get_state(m_stream);
    return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

void PulseAudioRecordStream::readable(pa_stream* stream, std::size_t, void* self)
{
    auto* recorder = static_cast<PulseAudioRecordStream*>(self);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    const double bytesPerSecond = spec != nullptr ? double(pa_bytes_per_second(spec)) : 0.0;
    for (;;) {
        const std::size_t held = pa_stream_readable_size(stream);
        if (held == 0 || held == std::size_t(-1)) {
            return;
        }
        // The newest bytes held were captured about now; these, the oldest, earlier by all that is held.
        const auto readAt = std::chrono::steady_clock::now();
        // At 48000 Hz, stereo, 16 bits, a second is 192000 bytes; with 19200 held, the oldest was
        // captured 0.1 s before the read. Without a known rate the read time stands in.
        const auto capturedAt = bytesPerSecond > 0
            ? readAt - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(double(held) / bytesPerSecond))
            : readAt;
        const void* bytes = nullptr;
        std::size_t byteCount = 0;
        // With no bytes at all the buffer is empty, and there is no fragment to drop.
        if (pa_stream_peek(stream, &bytes, &byteCount) < 0 || byteCount == 0) {
            return;
        }
        // A hole (no bytes) is skipped: it holds no audio.
        if (bytes != nullptr && recorder->m_handler) {
            recorder->m_handler(bytes, byteCount, capturedAt);
        }
        // Holes and unhandled data are dropped too; otherwise the next peek would return the same
        // fragment and the loop would not advance.
        pa_stream_drop(stream);
    }
}

void PulseAudioRecordStream::stateChanged(pa_stream*, void* self)
{
    static_cast<PulseAudioRecordStream*>(self)->m_connection.signal();
}

}  // namespace lirva
