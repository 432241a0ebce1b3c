#include "Meetings/Capture/ProcessTapCapture.hpp"

#include "Meetings/Capture/CallAppIdentity.hpp"

#include <cstdint>
#include <cstring>
#include <set>

namespace lirva {

namespace {

constexpr quint32 monitorFragmentFrames = 1024;

MeetingAudioCaptureError streamFailure(const PulseAudioRecordStream::Failure& failure)
{
    switch (failure.stage) {
    case PulseAudioRecordStream::Failure::Stage::create:
        return MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::createDeviceOperation, failure.code);
    case PulseAudioRecordStream::Failure::Stage::connect:
        return MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::openTapOperation, failure.code);
    case PulseAudioRecordStream::Failure::Stage::start:
        break;
    }
    return MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::startTapOperation, failure.code);
}

MeetingAudioCaptureError formatReadFailure(int code)
{
    return MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::readTapFormatOperation,
                                                     code > 0 ? code : MeetingAudioCaptureError::unspecifiedStatus);
}

}  // namespace

const QString ProcessTapCapture::listenerQueueLabel = QStringLiteral("com.lirva.meeting-audio.process-list");

tl::expected<std::unique_ptr<ProcessTapCapture>, MeetingAudioCaptureError> ProcessTapCapture::make(
    const MeetingCaptureTarget& target)
{
    std::unique_ptr<ProcessTapCapture> capture(new ProcessTapCapture);
    capture->m_self = std::make_shared<ProcessTapCapture*>(capture.get());
    capture->m_listenerQueue = std::make_shared<SerialQueue>(listenerQueueLabel);

    auto connection = PulseAudioConnection::open();
    if (!connection) {
        return tl::make_unexpected(MeetingAudioCaptureError::coreAudioFailed(
            MeetingAudioCaptureError::createTapOperation, connection.error()));
    }
    auto processes = PulseAudioProcessList::over(
        *connection, [queue = capture->m_listenerQueue](std::function<void()> work) { queue->async(std::move(work)); });
    if (!processes) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::createTapOperation, processes.error()));
    }
    capture->m_processes = std::move(*processes);

    if (target.callApp) {
        const CallApp& app = *target.callApp;
        capture->m_tappedProcesses =
            callAppProcessObjects(app.bundleIdentifier, app.processIdentifier, *capture->m_processes);
        if (capture->m_tappedProcesses.empty()) {
            return tl::make_unexpected(MeetingAudioCaptureError::callAppAudioNotFound(app.displayName));
        }
        capture->m_callAppBundleID = app.bundleIdentifier;
    }

    PulseAudioConnection& server = **connection;
    const auto serverInfo = server.serverInfo();
    if (!serverInfo) {
        return tl::make_unexpected(formatReadFailure(serverInfo.error()));
    }
    const auto sink = server.sinkInfo(serverInfo->defaultSinkName);
    if (!sink) {
        return tl::make_unexpected(formatReadFailure(sink.error()));
    }
    capture->m_sampleSpec = pa_sample_spec{PA_SAMPLE_FLOAT32NE, sink->sampleSpec.rate, 2};
    if (!pa_sample_spec_valid(&capture->m_sampleSpec)) {
        return tl::make_unexpected(MeetingAudioCaptureError::of(MeetingAudioCaptureError::Kind::unsupportedTapFormat));
    }
    capture->m_format = PcmFormat{SampleType::float32, double(capture->m_sampleSpec.rate), 2};

    capture->m_latencySource = sink->monitorSourceName;
    if (!target.callApp) {
        capture->m_systemSource = sink->monitorSourceName;
        PulseAudioConnection::Lock lock(server);
        auto stream = PulseAudioRecordStream::create(server, capture->m_sampleSpec, streamName);
        if (!stream) {
            return tl::make_unexpected(streamFailure(stream.error()));
        }
        capture->m_systemStream = std::move(*stream);
    }
    return capture;
}

ProcessTapCapture::~ProcessTapCapture()
{
    m_self.reset();
    stop();
    // A refresh that is under way finishes before the fields go.
    if (m_listenerQueue) {
        m_listenerQueue->sync([] {});
    }
}

tl::expected<void, MeetingAudioCaptureError> ProcessTapCapture::start(BufferHandler handler)
{
    std::lock_guard lock(m_mutex);
    if (m_isStopped || !m_processes) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::startTapOperation, PA_ERR_BADSTATE));
    }
    PulseAudioConnection& server = *m_processes->connection();
    {
        PulseAudioConnection::Lock serverLock(server);
        m_handler = std::move(handler);
    }
    if (!m_callAppBundleID) {
        PulseAudioConnection::Lock serverLock(server);
        const std::size_t fragment = std::size_t(monitorFragmentFrames) * std::size_t(m_format.bytesPerFrame());
        auto started = m_systemStream->connect(m_systemSource, fragment, [this](const void* bytes, std::size_t count) {
            deliver(makePcmBuffer(bytes, count, m_format));
        });
        if (!started) {
            return tl::make_unexpected(streamFailure(started.error()));
        }
        return {};
    }
    {
        PulseAudioConnection::Lock serverLock(server);
        // Without it the capture only loses more of each new stream's start.
        if (auto hold = PulseAudioRecordStream::create(server, m_sampleSpec, streamName)) {
            const std::size_t fragment = std::size_t(monitorFragmentFrames) * std::size_t(m_format.bytesPerFrame());
            if ((*hold)->connectCorked(m_latencySource, fragment)) {
                m_latencyHold = std::move(*hold);
            }
        }
    }
    m_mixer = std::make_unique<MonitorStreamMixer>(m_format, quint32(m_format.sampleRate / 10));
    if (auto synced = syncMonitors(true); !synced) {
        return synced;
    }
    m_clock = std::make_unique<CaptureClock>([this](double dueSeconds) { keepTime(dueSeconds); });
    return {};
}

void ProcessTapCapture::keepTime(double dueSeconds)
{
    PulseAudioConnection::Lock serverLock(*m_processes->connection());
    if (m_mixer && m_handler) {
        deliver(m_mixer->catchUp(quint64(dueSeconds * m_format.sampleRate)));
    }
}

tl::expected<void, MeetingAudioCaptureError> ProcessTapCapture::syncMonitors(bool reportFailures)
{
    PulseAudioConnection& server = *m_processes->connection();
    const auto playbacks = m_processes->playbackStreams(m_tappedProcesses);
    std::map<quint32, std::string> monitorSources;
    for (const auto& playback : playbacks) {
        if (monitorSources.count(playback.sink) == 0) {
            if (const auto sink = server.sinkInfo(playback.sink)) {
                monitorSources.emplace(playback.sink, sink->monitorSourceName);
            }
        }
    }

    PulseAudioConnection::Lock serverLock(server);
    for (auto it = m_monitors.begin(); it != m_monitors.end();) {
        const bool wanted = std::any_of(playbacks.begin(), playbacks.end(), [&](const auto& playback) {
            return playback.index == it->first && playback.sink == it->second.sink;
        });
        if (wanted && !it->second.stream->hasEnded()) {
            ++it;
            continue;
        }
        m_mixer->removeStream(it->first);
        it = m_monitors.erase(it);
    }
    for (const auto& playback : playbacks) {
        const auto source = monitorSources.find(playback.sink);
        if (m_monitors.count(playback.index) != 0 || source == monitorSources.end()) {
            continue;
        }
        auto stream = PulseAudioRecordStream::create(server, m_sampleSpec, streamName, playback.index);
        if (!stream) {
            if (reportFailures) {
                return tl::make_unexpected(streamFailure(stream.error()));
            }
            continue;
        }
        m_mixer->addStream(playback.index);
        const std::size_t frameBytes = std::size_t(m_format.bytesPerFrame());
        auto started = (*stream)->connect(
            source->second, monitorFragmentFrames * frameBytes,
            [this, key = playback.index, frameBytes](const void* bytes, std::size_t count) {
                const auto frames = quint32(count / frameBytes);
                if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(float) == 0) {
                    deliver(m_mixer->push(key, static_cast<const float*>(bytes), frames));
                    return;
                }
                std::vector<float> aligned(std::size_t(frames) * std::size_t(m_format.channelCount));
                std::memcpy(aligned.data(), bytes, aligned.size() * sizeof(float));
                deliver(m_mixer->push(key, aligned.data(), frames));
            });
        if (!started) {
            m_mixer->removeStream(playback.index);
            if (reportFailures) {
                return tl::make_unexpected(streamFailure(started.error()));
            }
            continue;
        }
        m_monitors.emplace(playback.index, Monitor{playback.sink, std::move(*stream)});
    }
    return {};
}

void ProcessTapCapture::deliver(const std::shared_ptr<PcmBuffer>& buffer)
{
    if (buffer && m_handler) {
        m_handler(buffer);
    }
}

void ProcessTapCapture::followProcessChanges()
{
    std::lock_guard lock(m_mutex);
    if (m_isStopped || !m_callAppBundleID || !m_listeners.empty()) {
        return;
    }
    const auto refresh = [weak = std::weak_ptr<ProcessTapCapture*>(m_self)] {
        if (const auto capture = weak.lock()) {
            (*capture)->refreshTappedProcesses();
        }
    };
    const auto processListener = m_processes->addProcessListListener(refresh);
    const auto playbackListener = m_processes->addPlaybackListener(refresh);
    for (const auto& listener : {processListener, playbackListener}) {
        if (listener) {
            m_listeners.push_back(*listener);
        }
    }
}

void ProcessTapCapture::refreshTappedProcesses()
{
    std::lock_guard lock(m_mutex);
    if (m_isStopped || !m_callAppBundleID || !m_mixer) {
        return;
    }
    const auto found = callAppProcessObjects(*m_callAppBundleID, std::nullopt, *m_processes);
    // When the last process is gone the earlier set stays.
    if (!found.empty()) {
        m_tappedProcesses = found;
    }
    syncMonitors(false);
}

void ProcessTapCapture::stop()
{
    // Before the lock its catch-up takes.
    if (m_clock) {
        m_clock->stop();
    }
    std::vector<AudioProcessListing::ListenerID> listeners;
    {
        std::lock_guard lock(m_mutex);
        if (m_isStopped) {
            return;
        }
        m_isStopped = true;
        if (m_processes) {
            PulseAudioConnection::Lock serverLock(*m_processes->connection());
            m_systemStream.reset();
            m_monitors.clear();
            m_latencyHold.reset();
            m_handler = nullptr;
        }
        listeners.swap(m_listeners);
    }
    for (const auto id : listeners) {
        // One numbering for every kind of listener: either removal takes it out.
        m_processes->removeProcessListListener(id);
    }
}

std::vector<AudioProcessObjectID> ProcessTapCapture::tappedProcesses() const
{
    std::lock_guard lock(m_mutex);
    return m_tappedProcesses;
}

std::vector<quint32> ProcessTapCapture::monitoredPlaybacks() const
{
    std::lock_guard lock(m_mutex);
    std::vector<quint32> playbacks;
    for (const auto& [index, monitor] : m_monitors) {
        playbacks.push_back(index);
    }
    return playbacks;
}

}  // namespace lirva
