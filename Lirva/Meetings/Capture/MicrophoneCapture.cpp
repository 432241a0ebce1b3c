/*
 * Records the audio server's default source and passes its buffers to one handler, with silence
 * for what the source did not deliver. make picks the source, start subscribes to server changes,
 * sets the clock going and opens the stream; after that restart, reconnect and the clock keep the
 * audio coming until stop. The seconds handed on so far are the shared measure that audio and
 * silence both advance. Locks are taken in the order m_mutex, connection lock, m_deliveryMutex;
 * another order can deadlock with the connection's thread, which delivers audio under its own
 * lock.
 */
#include "Meetings/Capture/MicrophoneCapture.hpp"

#include <utility>

namespace lirva {

namespace {

MeetingAudioCaptureError unavailable()
{
    return MeetingAudioCaptureError::of(MeetingAudioCaptureError::Kind::microphoneUnavailable);
}

pa_sample_spec sampleSpecFor(const PcmFormat& format)
{
    // Samples are asked for in this machine's byte order, so a big-endian 16-bit source is
    // converted by the server before it arrives.
    return pa_sample_spec{format.sampleType == SampleType::int16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE,
                          quint32(format.sampleRate), quint8(format.channelCount)};
}

/// The default source and its format; none when there is no usable one.
std::optional<std::pair<std::string, PcmFormat>> defaultSource(PulseAudioConnection& connection)
{
    const auto server = connection.serverInfo();
    if (!server || server->defaultSourceName.empty()) {
        return std::nullopt;
    }
    const auto source = connection.sourceInfo(server->defaultSourceName);
    if (!source || source->sampleSpec.channels == 0 || source->sampleSpec.rate == 0) {
        return std::nullopt;
    }
    return std::make_pair(source->name, MicrophoneCapture::formatFor(source->sampleSpec));
}

}  // namespace

const QString MicrophoneCapture::restartQueueLabel = QStringLiteral("com.lirva.meeting-audio.microphone");

PcmFormat MicrophoneCapture::formatFor(const pa_sample_spec& sourceSpec)
{
    // A 16-bit mono source at 44100 Hz keeps all three properties; a 24-bit one keeps its rate and
    // channels but arrives as float.
    const bool sixteenBit = sourceSpec.format == PA_SAMPLE_S16LE || sourceSpec.format == PA_SAMPLE_S16BE;
    return PcmFormat{sixteenBit ? SampleType::int16 : SampleType::float32, double(sourceSpec.rate),
                     int(sourceSpec.channels)};
}

tl::expected<std::unique_ptr<MicrophoneCapture>, MeetingAudioCaptureError> MicrophoneCapture::make(
    AudioServerReconnector::Delays reconnection)
{
    std::unique_ptr<MicrophoneCapture> capture(new MicrophoneCapture);
    // Queued restarts hold this pointer weakly; the destructor clears it first, so a restart that
    // has not begun by then does nothing.
    capture->m_self = std::make_shared<MicrophoneCapture*>(capture.get());
    capture->m_restartQueue = std::make_unique<SerialQueue>(restartQueueLabel);
    auto connection = PulseAudioConnection::open();
    // Without the audio server nothing may record: that is this system's
    // microphone permission.
    if (!connection) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::of(MeetingAudioCaptureError::Kind::microphonePermissionMissing));
    }
    capture->m_connection = std::move(*connection);
    const auto source = defaultSource(*capture->m_connection);
    if (!source || !source->second.isValid()) {
        return tl::make_unexpected(unavailable());
    }
    // Fixed from here on, even when a later source differs. No stream is open yet:
    // installTapAndStart asks for the default source again.
    capture->m_format = source->second;
    capture->m_reconnector = std::make_unique<AudioServerReconnector>(
        [capture = capture.get()](std::shared_ptr<PulseAudioConnection> connection) {
            return capture->reconnect(std::move(connection));
        },
        reconnection);
    return capture;
}

MicrophoneCapture::~MicrophoneCapture()
{
    m_self.reset();
    stop();
    // Restarts still queued find the capture gone; one under way finishes first.
    m_restartQueue.reset();
}

void MicrophoneCapture::countTimeFrom(std::chrono::steady_clock::time_point origin)
{
    std::lock_guard lock(m_mutex);
    // Has an effect only before the first start, since the clock reads the origin when it is made.
    m_clockOrigin = origin;
}

tl::expected<void, MeetingAudioCaptureError> MicrophoneCapture::start(BufferHandler handler)
{
    std::lock_guard lock(m_mutex);
    if (m_isStopped || !m_connection) {
        return tl::make_unexpected(unavailable());
    }
    {
        std::lock_guard delivery(m_deliveryMutex);
        // The handler has to be in place before the stream is opened: installTapAndStart opens
        // nothing without one.
        m_onBuffer = std::move(handler);
    }
    {
        PulseAudioConnection::Lock serverLock(*m_connection);
        // False means the connection went before the lost handler was set, so that handler may not
        // report it; the reconnector is told here instead.
        if (!watchServer()) {
            m_reconnector->serverLost();
        }
    }
    // The clock runs from the start: the time the stream takes to connect
    // is part of the recording too.
    if (!m_clock) {
        m_clock = std::make_unique<CaptureClock>([this](double dueSeconds) { keepTime(dueSeconds); },
                                                 CaptureClock::defaultAllowance, CaptureClock::defaultInterval,
                                                 CaptureClock::Now(), m_clockOrigin);
    }
    return installTapAndStart();
}

bool MicrophoneCapture::watchServer()
{
    pa_context* context = m_connection->context();
    pa_context_set_subscribe_callback(context, &MicrophoneCapture::serverChanged, this);
    m_connection->await(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER,
                                             &PulseAudioConnection::signalCompletion, m_connection.get()));
    AudioServerReconnector* reconnector = m_reconnector.get();
    m_connection->setLostHandler([reconnector] { reconnector->serverLost(); });
    // Read after the handler is set and under the connection's lock, so a loss shows either here
    // or through the handler.
    return m_connection->isReady();
}

bool MicrophoneCapture::reconnect(std::shared_ptr<PulseAudioConnection> connection)
{
    // Declared first, so the lost connection's loop ends after the lock is given back.
    std::shared_ptr<PulseAudioConnection> lost;
    std::lock_guard lock(m_mutex);
    if (m_isStopped) {
        return true;
    }
    {
        PulseAudioConnection::Lock serverLock(*m_connection);
        // The old connection is detached and its stream closed under its own lock, before
        // m_connection points to the new one. Otherwise its callbacks could still reach this
        // capture.
        m_connection->setLostHandler(nullptr);
        pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
        m_stream.reset();
        m_source.clear();
    }
    lost = std::exchange(m_connection, std::move(connection));
    {
        PulseAudioConnection::Lock serverLock(*m_connection);
        if (!watchServer()) {
            // The new connection stays in m_connection although it is lost already; the next
            // reconnect detaches it in the same way.
            return false;
        }
    }
    // Without a usable source the microphone stays silent until the server's next change.
    (void)installTapAndStart();
    return true;
}

void MicrophoneCapture::keepTime(double dueSeconds)
{
    std::lock_guard delivery(m_deliveryMutex);
    // Before a source is first found the format has no channels and no rate, so no silence is
    // made.
    if (handOnSilenceUntil(dueSeconds, m_deliveredFormat)) {
        m_placesNextAudio = true;
    }
}

bool MicrophoneCapture::handOnSilenceUntil(double seconds, const PcmFormat& format)
{
    if (!m_onBuffer || !format.isValid() || m_deliveredSeconds >= seconds) {
        return false;
    }
    // With 1.0 s handed on and 1.5 s due at 48000 Hz this gives 24000 frames. The fraction of a
    // frame is cut off; a gap shorter than one frame gives 0, for which no buffer is made.
    const auto frames = quint32((seconds - m_deliveredSeconds) * format.sampleRate);
    // Made zeroed: silence.
    auto silence = PcmBuffer::make(format, frames);
    if (!silence) {
        return false;
    }
    silence->setFrameLength(frames);
    // Adds what was really handed on instead of jumping to the target, so the cut fraction stays
    // due. Seconds are counted, not frames, because the next source may have another rate.
    m_deliveredSeconds += double(frames) / format.sampleRate;
    m_onBuffer(std::move(silence));
    return true;
}

void MicrophoneCapture::serverChanged(pa_context*, pa_subscription_event_type_t type, quint32, void* self)
{
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) {
        return;
    }
    auto* capture = static_cast<MicrophoneCapture*>(self);
    // restart must not run here, on the connection's thread: it takes m_mutex, whose holder may be
    // waiting for the connection's lock.
    capture->m_restartQueue->async([weak = std::weak_ptr<MicrophoneCapture*>(capture->m_self)] {
        if (const auto alive = weak.lock()) {
            (*alive)->restart();
        }
    });
}

tl::expected<void, MeetingAudioCaptureError> MicrophoneCapture::installTapAndStart()
{
    {
        std::lock_guard delivery(m_deliveryMutex);
        if (!m_onBuffer) {
            return {};
        }
    }
    const auto source = defaultSource(*m_connection);
    if (!source || !source->second.isValid()) {
        return tl::make_unexpected(unavailable());
    }
    const auto& [name, format] = *source;
    PulseAudioConnection::Lock serverLock(*m_connection);
    // The early returns above leave a running stream alone; from here the old one is closed. If a
    // later step fails, m_stream and m_source stay empty, and the next server change tries again.
    m_stream.reset();
    m_source.clear();
    {
        // What the old stream still held is lost: the new stream's first
        // audio goes where it was captured, after silence for the gap.
        std::lock_guard delivery(m_deliveryMutex);
        m_deliveredFormat = format;
        m_placesNextAudio = true;
    }
    auto stream = PulseAudioRecordStream::create(*m_connection, sampleSpecFor(format), "Lirva Microphone");
    if (!stream) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::microphoneStartFailed(PulseAudioConnection::errorText(stream.error().code)));
    }
    // For 16-bit mono the fragment is 4096 * 2 = 8192 bytes. The callback keeps its own copy of
    // the format, so each buffer is labelled with the format of the stream it came from.
    auto started = (*stream)->connect(name, std::size_t(bufferFrames) * std::size_t(format.bytesPerFrame()),
                                      [this, format = format](const void* bytes, std::size_t count,
                                                              std::chrono::steady_clock::time_point capturedAt) {
                                          std::lock_guard delivery(m_deliveryMutex);
                                          auto buffer = makePcmBuffer(bytes, count, format);
                                          // Returning before the flag is cleared leaves the
                                          // placing to the next usable buffer.
                                          if (!buffer || !m_onBuffer) {
                                              return;
                                          }
                                          if (std::exchange(m_placesNextAudio, false) && m_clock) {
                                              // With 2.0 s handed on and audio captured at 2.25 s,
                                              // 12000 frames of silence go first at 48000 Hz. If
                                              // the audio handed on is already past that time, the
                                              // buffer simply follows.
                                              handOnSilenceUntil(m_clock->secondsAt(capturedAt), format);
                                          }
                                          m_deliveredSeconds += double(buffer->frameLength()) / format.sampleRate;
                                          m_onBuffer(std::move(buffer));
                                      });
    if (!started) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::microphoneStartFailed(PulseAudioConnection::errorText(started.error().code)));
    }
    // Kept only once connected. On failure the local stream is destroyed before serverLock, which
    // was declared earlier, so it closes with the lock held.
    m_stream = std::move(*stream);
    m_source = name;
    m_currentFormat = format;
    return {};
}

void MicrophoneCapture::restart()
{
    std::lock_guard lock(m_mutex);
    if (m_isStopped) {
        return;
    }
    const auto source = defaultSource(*m_connection);
    bool recording = false;
    {
        PulseAudioConnection::Lock serverLock(*m_connection);
        recording = m_stream && !m_stream->hasEnded();
    }
    // Server events also come for changes that do not concern the source, so a running stream on
    // the same source is left alone. One that has ended is opened again even under the same name.
    if (recording && source && source->first == m_source) {
        return;
    }
    // A failure leaves the microphone silent until the next change.
    (void)installTapAndStart();
}

void MicrophoneCapture::stop()
{
    // Before the lock a reconnection takes.
    if (m_reconnector) {
        m_reconnector->stop();
    }
    std::lock_guard lock(m_mutex);
    if (m_isStopped) {
        return;
    }
    m_isStopped = true;
    // Empty when make could not connect; the destructor calls stop then too.
    if (m_connection) {
        PulseAudioConnection::Lock serverLock(*m_connection);
        m_connection->setLostHandler(nullptr);
        pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
        m_stream.reset();
    }
    // With the stream closed no audio comes after the clock's last silence,
    // which brings the microphone's audio to the time of the stop.
    if (m_clock) {
        // Called without m_deliveryMutex, which keepTime needs for the last silence, and before
        // the handler is cleared, so that silence still reaches it.
        m_clock->stop();
    }
    std::lock_guard delivery(m_deliveryMutex);
    m_onBuffer = nullptr;
}

std::string MicrophoneCapture::currentSource() const
{
    std::lock_guard lock(m_mutex);
    return m_source;
}

PcmFormat MicrophoneCapture::currentFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_currentFormat;
}

}  // namespace lirva
