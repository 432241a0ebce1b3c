#pragma once

#include "Meetings/Capture/AudioServerReconnector.hpp"
#include "Meetings/Capture/CaptureClock.hpp"
#include "Meetings/Capture/MeetingAudioSource.hpp"
#include "Meetings/Capture/PulseAudioConnection.hpp"
#include "Meetings/Capture/PulseAudioRecordStream.hpp"
#include "Meetings/Capture/SerialQueue.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lirva {

/// Records the default source (the microphone). When the server's default
/// source changes, the capture moves to the new one in that source's own
/// format; buffers arrive in whatever format the current source has, which
/// may differ from `format()`, the format of the source at creation. While
/// the source delivers nothing (it starts late, or stalls) the capture hands
/// on silence, so its audio keeps the recording's clock. When the server
/// goes away the capture connects again as soon as one answers, and records
/// its default source from then on; the silence covers the gap.
class MicrophoneCapture : public MeetingAudioSource {
public:
    /// About this many frames arrive at a time.
    static constexpr quint32 bufferFrames = 4096;
    /// The name of the thread that moves the capture to a new source.
    static const QString restartQueueLabel;

    /// Fails with `microphonePermissionMissing` when the audio server does
    /// not answer, and with `microphoneUnavailable` when it has no usable
    /// default source.
    static tl::expected<std::unique_ptr<MicrophoneCapture>, MeetingAudioCaptureError> make(
        AudioServerReconnector::Delays reconnection = AudioServerReconnector::Delays());
    ~MicrophoneCapture() override;
    MicrophoneCapture(const MicrophoneCapture&) = delete;
    MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

    PcmFormat format() const override { return m_format; }
    void countTimeFrom(std::chrono::steady_clock::time_point origin) override;
    /// The handler runs on the audio server connection's thread.
    tl::expected<void, MeetingAudioCaptureError> start(BufferHandler handler) override;
    void stop() override;

    /// The name of the source recorded now; empty when none.
    std::string currentSource() const;
    /// The format of the buffers the current source delivers.
    PcmFormat currentFormat() const;

    /// The capture format for a source's own sample format: 16-bit samples
    /// stay 16-bit, anything else becomes float.
    static PcmFormat formatFor(const pa_sample_spec& sourceSpec);

private:
    MicrophoneCapture() = default;
    /// With `m_mutex` held: records the current default source.
    tl::expected<void, MeetingAudioCaptureError> installTapAndStart();
    void restart();
    /// With `m_mutex` held and the connection's lock: subscribes to the
    /// server's changes and hears of the connection's loss; false when it is lost already.
    bool watchServer();
    /// On the reconnector's thread: records again over `connection`.
    bool reconnect(std::shared_ptr<PulseAudioConnection> connection);
    /// On the clock's thread: silence for what the source did not deliver.
    void keepTime(double dueSeconds);
    /// With `m_deliveryMutex` held: hands on silence in `format` until the
    /// audio handed on reaches `seconds` on the clock; false when none was due.
    bool handOnSilenceUntil(double seconds, const PcmFormat& format);
    static void serverChanged(pa_context* context, pa_subscription_event_type_t type, quint32 index, void* self);

    std::shared_ptr<PulseAudioConnection> m_connection;
    PcmFormat m_format;

    /// Serialises start, restart and stop, and guards the fields below.
    mutable std::mutex m_mutex;
    /// Also read on the connection's thread, under its lock.
    std::unique_ptr<PulseAudioRecordStream> m_stream;
    std::string m_source;
    PcmFormat m_currentFormat;
    bool m_isStopped = false;
    /// Guards what the connection's thread and the clock's thread both
    /// touch: the handler, the seconds handed on, and the format of the
    /// source that delivers now. Taken after the connection's lock, never before.
    std::mutex m_deliveryMutex;
    BufferHandler m_onBuffer;
    double m_deliveredSeconds = 0;
    PcmFormat m_deliveredFormat;
    /// The next audio from the source goes at the time it was captured:
    /// it is the first of a new stream, or silence stood in before it.
    bool m_placesNextAudio = true;
    std::unique_ptr<CaptureClock> m_clock;
    /// Where the clock counts from; its start when none.
    std::optional<std::chrono::steady_clock::time_point> m_clockOrigin;

    /// Held weakly by the restarts queued from the connection's thread.
    std::shared_ptr<MicrophoneCapture*> m_self;
    std::unique_ptr<SerialQueue> m_restartQueue;
    std::unique_ptr<AudioServerReconnector> m_reconnector;
};

}  // namespace lirva
