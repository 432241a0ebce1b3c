#pragma once

#include "Meetings/Capture/PulseAudioConnection.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lirva {

/// One recording stream on a connection: from a source, or, as a monitor of
/// one playback stream, from what that stream plays. Every member, the
/// destructor included, is called with the connection's lock held.
class PulseAudioRecordStream {
public:
    /// Receives the recorded bytes on the loop's thread, with when their
    /// first frame was captured (on the steady clock): the time of the read
    /// less what the stream still held, these bytes included.
    using DataHandler = std::function<void(const void* bytes, std::size_t byteCount,
                                           std::chrono::steady_clock::time_point capturedAt)>;

    /// Where making the stream failed, with the library's error code.
    struct Failure {
        enum class Stage { create, connect, start };
        Stage stage;
        int code;
    };

    /// Makes the stream in `sampleSpec`; with `monitoredPlayback`, it
    /// records only that playback stream (connect it to its sink's monitor).
    static tl::expected<std::unique_ptr<PulseAudioRecordStream>, Failure> create(
        PulseAudioConnection& connection, const pa_sample_spec& sampleSpec, const char* name,
        std::optional<quint32> monitoredPlayback = std::nullopt);
    ~PulseAudioRecordStream();
    PulseAudioRecordStream(const PulseAudioRecordStream&) = delete;
    PulseAudioRecordStream& operator=(const PulseAudioRecordStream&) = delete;

    /// Off the loop's thread: connects to `source`, so the server does not
    /// move it elsewhere, asking for about `fragmentBytes` at a time, and
    /// waits until audio can flow.
    tl::expected<void, Failure> connect(const std::string& source, std::size_t fragmentBytes, DataHandler handler);
    /// The same, corked from the start: no audio flows, but the source, and
    /// a monitor's sink, still keep to the latency the fragment asks for.
    tl::expected<void, Failure> connectCorked(const std::string& source, std::size_t fragmentBytes);
    /// Whether the server ended the stream (its source or playback went away).
    bool hasEnded() const;

private:
    PulseAudioRecordStream(PulseAudioConnection& connection, pa_stream* stream);
    tl::expected<void, Failure> connectWith(const std::string& source, std::size_t fragmentBytes,
                                            pa_stream_flags_t extraFlags);
    static void readable(pa_stream* stream, std::size_t byteCount, void* self);
    static void stateChanged(pa_stream* stream, void* self);

    PulseAudioConnection& m_connection;
    pa_stream* m_stream;
    DataHandler m_handler;
};

}  // namespace lirva
