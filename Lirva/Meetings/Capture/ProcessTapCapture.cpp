/*
 * Records what the computer plays, either one call application's playbacks or the default sink's
 * monitor, and mixes it into one float stereo stream with silence where nothing plays. make finds
 * the processes and fixes the format; start creates the mixer and clock and opens the streams.
 * Listeners then follow changes through the refresh methods, and reconnect rebuilds everything
 * over a new server connection. An empty m_callAppBundleID is what selects system audio
 * throughout. Locks are taken in the order m_mutex, connection lock, m_deliveryMutex, because
 * audio callbacks take the last one on the connection's thread.
 */
#include "Meetings/Capture/ProcessTapCapture.hpp"

#include "Meetings/Capture/CallAppIdentity.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

namespace lirva {

namespace {

constexpr quint32 monitorFragmentFrames = 1024;
/// The mixer's key for the default sink's monitor: no playback stream has it.
constexpr quint32 systemAudioKey = PA_INVALID_INDEX;

MeetingAudioCaptureError streamFailure(const PulseAudioRecordStream::Failure& failure)
{
    switch (failure.stage) {
    case PulseAudioRecordStream::Failure::Stage::create:
        return MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::createDeviceOperation, failure.code);
    case PulseAudioRecordStream::Failure::Stage::connect:
        return MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::openTapOperation, failure.code);
    case PulseAudioRecordStream::Failure::Stage::start:
        // Handled after the switch, so every path returns an error.
        break;
    }
    return MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::startTapOperation, failure.code);
}

MeetingAudioCaptureError formatReadFailure(int code)
{
    // PulseAudio's error codes are positive; anything else is replaced by the unspecified status.
    return MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::readTapFormatOperation,
                                                     code > 0 ? code : MeetingAudioCaptureError::unspecifiedStatus);
}

}  // namespace

const QString ProcessTapCapture::listenerQueueLabel = QStringLiteral("com.lirva.meeting-audio.process-list");

tl::expected<std::unique_ptr<ProcessTapCapture>, MeetingAudioCaptureError> ProcessTapCapture::make(
    const MeetingCaptureTarget& target, AudioServerReconnector::Delays reconnection, ListProcesses listProcesses)
{
    std::unique_ptr<ProcessTapCapture> capture(new ProcessTapCapture);
    capture->m_listProcesses = std::move(listProcesses);
    // Listener callbacks hold this pointer weakly, so a refresh that begins after the destructor
    // has cleared it does nothing.
    capture->m_self = std::make_shared<ProcessTapCapture*>(capture.get());
    // Shared, because the dispatcher handed to each process list holds the queue too and may
    // outlast this capture.
    capture->m_listenerQueue = std::make_shared<SerialQueue>(listenerQueueLabel);

    auto connection = PulseAudioConnection::open();
    if (!connection) {
        return tl::make_unexpected(MeetingAudioCaptureError::coreAudioFailed(
            MeetingAudioCaptureError::createTapOperation, connection.error()));
    }
    auto processes = capture->listOver(*connection);
    if (!processes) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::createTapOperation, processes.error()));
    }
    capture->m_processes = std::move(*processes);

    if (target.callApp) {
        const CallApp& app = *target.callApp;
        capture->m_tappedProcesses =
            callAppProcessObjects(app.bundleIdentifier, app.processIdentifier, *capture->m_processes);
        // Checked before anything is recorded: an application without a matching process makes the
        // whole call fail.
        if (capture->m_tappedProcesses.empty()) {
            return tl::make_unexpected(MeetingAudioCaptureError::callAppAudioNotFound(app.displayName));
        }
        capture->m_callAppBundleID = app.bundleIdentifier;
        capture->m_callAppProcessID = app.processIdentifier;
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
    // Only the rate comes from the sink. A six-channel sink at 44100 Hz is recorded as float
    // stereo at 44100 Hz. The specification outlives the sink: after a change of sink or server
    // the streams still use it, and the server converts to it.
    capture->m_sampleSpec = pa_sample_spec{PA_SAMPLE_FLOAT32NE, sink->sampleSpec.rate, 2};
    if (!pa_sample_spec_valid(&capture->m_sampleSpec)) {
        return tl::make_unexpected(MeetingAudioCaptureError::of(MeetingAudioCaptureError::Kind::unsupportedTapFormat));
    }
    capture->m_format = PcmFormat{SampleType::float32, double(capture->m_sampleSpec.rate), 2};

    capture->m_latencySource = sink->monitorSourceName;
    if (!target.callApp) {
        capture->m_systemSource = sink->monitorSourceName;
    }
    capture->m_reconnector = std::make_unique<AudioServerReconnector>(
        [capture = capture.get()](std::shared_ptr<PulseAudioConnection> connection) {
            return capture->reconnect(std::move(connection));
        },
        reconnection);
    return capture;
}

tl::expected<std::shared_ptr<PulseAudioProcessList>, int> ProcessTapCapture::listOver(
    std::shared_ptr<PulseAudioConnection> connection) const
{
    // Copies the queue pointer and not this, so the list can still dispatch work while the capture
    // is being destroyed.
    return m_listProcesses(std::move(connection), [queue = m_listenerQueue](std::function<void()> work) {
        queue->async(std::move(work));
    });
}

ProcessTapCapture::~ProcessTapCapture()
{
    // Cleared before stop, so refreshes still queued find nothing to call. One that already holds
    // the pointer is waited for below.
    m_self.reset();
    stop();
    // A refresh that is under way finishes before the fields go.
    if (m_listenerQueue) {
        // The queue runs its jobs in order, so this empty one returns after every job queued
        // before it.
        m_listenerQueue->sync([] {});
    }
}

void ProcessTapCapture::countTimeFrom(std::chrono::steady_clock::time_point origin)
{
    std::lock_guard lock(m_mutex);
    m_clockOrigin = origin;
}

tl::expected<void, MeetingAudioCaptureError> ProcessTapCapture::start(BufferHandler handler)
{
    std::lock_guard lock(m_mutex);
    // A capture starts once: m_isStarted stays set even when opening the streams fails, and a
    // second call is refused.
    if (m_isStopped || m_isStarted || !m_processes) {
        return tl::make_unexpected(
            MeetingAudioCaptureError::coreAudioFailed(MeetingAudioCaptureError::startTapOperation, PA_ERR_BADSTATE));
    }
    {
        std::lock_guard delivery(m_deliveryMutex);
        m_handler = std::move(handler);
        // A stream may lag a tenth of a second, 4800 frames at 48000 Hz, before the mix goes on
        // without it.
        m_mixer = std::make_unique<MonitorStreamMixer>(m_format, quint32(m_format.sampleRate / 10));
    }
    m_isStarted = true;
    // The clock runs from the start: the time the streams take to connect
    // is part of the recording too.
    m_clock = std::make_unique<CaptureClock>([this](double dueSeconds) { keepTime(dueSeconds); },
                                             CaptureClock::defaultAllowance, CaptureClock::defaultInterval,
                                             CaptureClock::Now(), m_clockOrigin);
    if (auto opened = openStreams(true); !opened) {
        return opened;
    }
    // System audio follows the default sink from the start; a call application's processes are
    // followed only after followProcessChanges.
    if (!m_callAppBundleID) {
        listenForDefaultSinkChanges();
    }
    return {};
}

// Needs m_mutex held and the connection's lock free. Installs the lost handler, then opens either
// the one system stream or the latency hold and a monitor for each playback. With reportFailures
// false, playbacks that cannot be opened are skipped.
tl::expected<void, MeetingAudioCaptureError> ProcessTapCapture::openStreams(bool reportFailures)
{
    PulseAudioConnection& server = *m_processes->connection();
    {
        PulseAudioConnection::Lock serverLock(server);
        AudioServerReconnector* reconnector = m_reconnector.get();
        server.setLostHandler([reconnector] { reconnector->serverLost(); });
        // Looked at after the handler is set and under the same lock, so a connection lost earlier
        // is still reported to the reconnector.
        if (!server.isReady()) {
            reconnector->serverLost();
            return tl::make_unexpected(MeetingAudioCaptureError::coreAudioFailed(
                MeetingAudioCaptureError::startTapOperation, server.errorCode()));
        }
    }
    const std::size_t fragment = std::size_t(monitorFragmentFrames) * std::size_t(m_format.bytesPerFrame());
    if (!m_callAppBundleID) {
        PulseAudioConnection::Lock serverLock(server);
        auto stream = PulseAudioRecordStream::create(server, m_sampleSpec, streamName);
        if (!stream) {
            return tl::make_unexpected(streamFailure(stream.error()));
        }
        {
            std::lock_guard delivery(m_deliveryMutex);
            // The key goes in before connecting, because push gives nothing for a key the mixer
            // does not know.
            m_mixer->addStream(systemAudioKey);
        }
        if (auto started = connectMonitor(**stream, m_systemSource, systemAudioKey); !started) {
            std::lock_guard delivery(m_deliveryMutex);
            // A key left behind would never deliver, and a later stream would wait for it up to
            // the lag limit.
            m_mixer->removeStream(systemAudioKey);
            return tl::make_unexpected(streamFailure(started.error()));
        }
        m_systemStream = std::move(*stream);
        return {};
    }
    {
        PulseAudioConnection::Lock serverLock(server);
        // Without it the capture only loses more of each new stream's start.
        if (auto hold = PulseAudioRecordStream::create(server, m_sampleSpec, streamName)) {
            // A corked stream delivers no audio, so it has no key in the mixer. It asks for the
            // same fragment size as the monitors: 1024 frames of 8 bytes, 8192 bytes.
            if ((*hold)->connectCorked(m_latencySource, fragment)) {
                m_latencyHold = std::move(*hold);
            }
        }
    }
    return syncMonitors(reportFailures);
}

// Needs m_mutex and the connection's lock held. The keys are gathered before the maps are cleared,
// and the mixer forgets them after the streams are closed. The mixer itself stays, so its count of
// frames given out carries on across the change.
void ProcessTapCapture::closeStreams()
{
    std::vector<quint32> keys;
    for (const auto& [index, monitor] : m_monitors) {
        keys.push_back(index);
    }
    if (m_systemStream) {
        keys.push_back(systemAudioKey);
    }
    m_systemStream.reset();
    m_monitors.clear();
    m_latencyHold.reset();
    std::lock_guard delivery(m_deliveryMutex);
    if (m_mixer) {
        for (const quint32 key : keys) {
            m_mixer->removeStream(key);
        }
    }
    // What the streams still held is lost; the audio of the next ones goes
    // where it was captured, after silence for the gap.
    m_placesNextAudio = true;
}

bool ProcessTapCapture::reconnect(std::shared_ptr<PulseAudioConnection> connection)
{
    // Everything that can fail for want of an answer is asked over the new connection before
    // m_mutex is taken, so a false return up to the lock leaves the present state untouched.
    auto processes = listOver(connection);
    if (!processes) {
        return false;
    }
    const auto serverInfo = connection->serverInfo();
    const auto sink = serverInfo ? connection->sinkInfo(serverInfo->defaultSinkName)
                                 : tl::expected<PulseAudioConnection::DeviceInfo, int>(tl::unexpect, PA_ERR_UNKNOWN);
    if (!sink) {
        return false;
    }
    // Declared first, so the lost server's list and loop end after the lock is given back.
    std::shared_ptr<PulseAudioProcessList> lost;
    std::lock_guard lock(m_mutex);
    // Nothing is to be recorded, so this counts as done and the new connection is let go.
    if (m_isStopped || !m_isStarted) {
        return true;
    }
    {
        PulseAudioConnection::Lock serverLock(*m_processes->connection());
        m_processes->connection()->setLostHandler(nullptr);
        // The streams belong to the old connection, so they are closed under its lock while
        // m_processes still points to it.
        closeStreams();
    }
    lost = std::exchange(m_processes, std::move(*processes));
    // Their numbers belonged to the lost server.
    m_listeners.clear();
    m_latencySource = sink->monitorSourceName;
    // Listening first: what the new list learns from now on reaches a
    // refresh, and what it learnt before is read below. The other way round,
    // a call application that joins in between would wait for the next
    // change on the server.
    if (m_followsProcesses) {
        listenForProcessChanges();
    }
    if (m_callAppBundleID) {
        // The server numbers its clients anew: the application is found again.
        m_tappedProcesses = callAppProcessObjects(*m_callAppBundleID, m_callAppProcessID, *m_processes);
    } else {
        m_systemSource = sink->monitorSourceName;
    }
    // A stream of a call application's that cannot be opened yet is tried
    // again when its playbacks change; system audio is tried again over a
    // new connection.
    const bool opened = openStreams(false).has_value();
    if (!m_callAppBundleID) {
        listenForDefaultSinkChanges();
    }
    PulseAudioConnection::Lock serverLock(*m_processes->connection());
    // For a call application this is false only when the connection is lost again, as
    // openStreams(false) skips playbacks it cannot open. For system audio a stream that fails to
    // open makes it false too.
    return opened && m_processes->connection()->isReady();
}

void ProcessTapCapture::keepTime(double dueSeconds)
{
    std::lock_guard delivery(m_deliveryMutex);
    if (!m_mixer || !m_handler) {
        return;
    }
    // The clock's seconds become frames: 1.5 s at 48000 Hz is 72000. The buffer can hold waiting
    // audio as well as silence, since catchUp mixes what the other streams had delivered first.
    if (auto silence = m_mixer->catchUp(quint64(dueSeconds * m_format.sampleRate))) {
        m_placesNextAudio = true;
        deliver(silence);
    }
}

tl::expected<void, PulseAudioRecordStream::Failure> ProcessTapCapture::connectMonitor(PulseAudioRecordStream& stream,
                                                                                     const std::string& source,
                                                                                     quint32 key)
{
    const std::size_t frameBytes = std::size_t(m_format.bytesPerFrame());
    return stream.connect(source, monitorFragmentFrames * frameBytes,
                          [this, key, frameBytes](const void* bytes, std::size_t count,
                                                  std::chrono::steady_clock::time_point capturedAt) {
        const auto frames = quint32(count / frameBytes);
        std::lock_guard delivery(m_deliveryMutex);
        if (!m_mixer) {
            return;
        }
        // The flag is shared by all streams: whichever delivers first after a gap moves the whole
        // mix up to its capture time.
        if (std::exchange(m_placesNextAudio, false) && m_clock) {
            // Audio captured before the clock's origin has a negative time, which must not be
            // converted to an unsigned count; it is taken as 0. When no silence is due catchUp
            // gives none, and deliver ignores that.
            deliver(m_mixer->catchUp(quint64(std::max(0.0, m_clock->secondsAt(capturedAt)) * m_format.sampleRate)));
        }
        // The bytes may be read as floats only at an address aligned for them; otherwise they are
        // copied into a vector first.
        if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(float) == 0) {
            deliver(m_mixer->push(key, static_cast<const float*>(bytes), frames));
            return;
        }
        std::vector<float> aligned(std::size_t(frames) * std::size_t(m_format.channelCount));
        std::memcpy(aligned.data(), bytes, aligned.size() * sizeof(float));
        deliver(m_mixer->push(key, aligned.data(), frames));
    });
}

// Needs m_mutex held. Brings m_monitors in line with the playbacks of the tapped processes: the
// first pass drops what is out of date, the second opens what is missing. No playbacks at all is a
// success, and the clock supplies silence.
tl::expected<void, MeetingAudioCaptureError> ProcessTapCapture::syncMonitors(bool reportFailures)
{
    PulseAudioConnection& server = *m_processes->connection();
    const auto playbacks = m_processes->playbackStreams(m_tappedProcesses);
    std::map<quint32, std::string> monitorSources;
    for (const auto& playback : playbacks) {
        // Several playbacks often share a sink, so each sink that answers is asked about once.
        // Playbacks on one that does not answer are passed over below.
        if (monitorSources.count(playback.sink) == 0) {
            if (const auto sink = server.sinkInfo(playback.sink)) {
                monitorSources.emplace(playback.sink, sink->monitorSourceName);
            }
        }
    }

    PulseAudioConnection::Lock serverLock(server);
    for (auto it = m_monitors.begin(); it != m_monitors.end();) {
        // A playback that moved from sink 1 to sink 2 keeps its index but no longer matches, so
        // its monitor is dropped here and opened on the new sink in the next loop.
        const bool wanted = std::any_of(playbacks.begin(), playbacks.end(), [&](const auto& playback) {
            return playback.index == it->first && playback.sink == it->second.sink;
        });
        if (wanted && !it->second.stream->hasEnded()) {
            ++it;
            continue;
        }
        {
            std::lock_guard delivery(m_deliveryMutex);
            m_mixer->removeStream(it->first);
        }
        it = m_monitors.erase(it);
    }
    for (const auto& playback : playbacks) {
        const auto source = monitorSources.find(playback.sink);
        if (m_monitors.count(playback.index) != 0 || source == monitorSources.end()) {
            continue;
        }
        auto stream = PulseAudioRecordStream::create(server, m_sampleSpec, streamName, playback.index);
        if (!stream) {
            // The first failure ends the call; monitors opened before it stay in the map until
            // closeStreams.
            if (reportFailures) {
                return tl::make_unexpected(streamFailure(stream.error()));
            }
            continue;
        }
        {
            std::lock_guard delivery(m_deliveryMutex);
            // Nothing else plays: this stream's first audio goes where it was captured.
            if (m_mixer->isEmpty()) {
                m_placesNextAudio = true;
            }
            m_mixer->addStream(playback.index);
        }
        if (auto started = connectMonitor(**stream, source->second, playback.index); !started) {
            {
                std::lock_guard delivery(m_deliveryMutex);
                m_mixer->removeStream(playback.index);
            }
            if (reportFailures) {
                return tl::make_unexpected(streamFailure(started.error()));
            }
            continue;
        }
        // Entered only once connected, so a playback that failed is still missing from the map and
        // is tried again at the next sync.
        m_monitors.emplace(playback.index, Monitor{playback.sink, std::move(*stream)});
    }
    return {};
}

// Called with m_deliveryMutex held, so the handler cannot be cleared in the middle of a call.
// Takes the mixer's empty results too, which spares the callers a check.
void ProcessTapCapture::deliver(const std::shared_ptr<PcmBuffer>& buffer)
{
    if (buffer && m_handler) {
        m_handler(buffer);
    }
}

void ProcessTapCapture::followProcessChanges()
{
    std::lock_guard lock(m_mutex);
    if (m_isStopped || !m_callAppBundleID || m_followsProcesses) {
        return;
    }
    // Remembered so that reconnect can register the listeners again with the new server's list. It
    // may be set before start; refreshes do nothing until then.
    m_followsProcesses = true;
    listenForProcessChanges();
}

void ProcessTapCapture::listenForProcessChanges()
{
    const auto refresh = [weak = std::weak_ptr<ProcessTapCapture*>(m_self)] {
        if (const auto capture = weak.lock()) {
            (*capture)->refreshTappedProcesses();
        }
    };
    // Both kinds are needed: an application can gain a process, or an existing process can begin,
    // end or move a playback.
    const auto processListener = m_processes->addProcessListListener(refresh);
    const auto playbackListener = m_processes->addPlaybackListener(refresh);
    for (const auto& listener : {processListener, playbackListener}) {
        if (listener) {
            m_listeners.push_back(*listener);
        }
    }
}

void ProcessTapCapture::listenForDefaultSinkChanges()
{
    const auto refresh = [weak = std::weak_ptr<ProcessTapCapture*>(m_self)] {
        if (const auto capture = weak.lock()) {
            (*capture)->refreshSystemSource();
        }
    };
    if (const auto listener = m_processes->addServerListener(refresh)) {
        m_listeners.push_back(*listener);
    }
    // The default may have changed since the caller read it: a server that
    // has just started settles its defaults a moment after it answers.
    m_listenerQueue->async(refresh);
}

void ProcessTapCapture::refreshSystemSource()
{
    std::lock_guard lock(m_mutex);
    if (m_isStopped || !m_isStarted || m_callAppBundleID) {
        return;
    }
    PulseAudioConnection& server = *m_processes->connection();
    const auto serverInfo = server.serverInfo();
    // Without an answer the present stream goes on as it is.
    if (!serverInfo) {
        return;
    }
    const auto sink = server.sinkInfo(serverInfo->defaultSinkName);
    if (!sink || sink->monitorSourceName.empty()) {
        return;
    }
    {
        PulseAudioConnection::Lock serverLock(server);
        // Other server changes land here too, so a live stream on the same monitor is kept. One
        // that has ended is reopened even though the name is unchanged.
        if (sink->monitorSourceName == m_systemSource && m_systemStream && !m_systemStream->hasEnded()) {
            return;
        }
        // Closed under the lock, which is given back before openStreams takes it again.
        closeStreams();
    }
    m_systemSource = sink->monitorSourceName;
    m_latencySource = sink->monitorSourceName;
    // A failure leaves the far side silent until the next change.
    (void)openStreams(false);
}

void ProcessTapCapture::refreshTappedProcesses()
{
    std::lock_guard lock(m_mutex);
    if (m_isStopped || !m_callAppBundleID || !m_isStarted) {
        return;
    }
    // Searches by bundle identifier alone, without the process identifier the capture was made
    // with.
    const auto found = callAppProcessObjects(*m_callAppBundleID, std::nullopt, *m_processes);
    // When the last process is gone the earlier set stays.
    if (!found.empty()) {
        m_tappedProcesses = found;
    }
    // Runs even when the processes are the same, because their playbacks may have changed.
    syncMonitors(false);
}

void ProcessTapCapture::stop()
{
    // Before the lock a reconnection takes.
    if (m_reconnector) {
        m_reconnector->stop();
    }
    std::vector<AudioProcessListing::ListenerID> listeners;
    {
        std::lock_guard lock(m_mutex);
        // The destructor calls stop again, which ends here after an earlier stop.
        if (m_isStopped) {
            return;
        }
        m_isStopped = true;
        // Empty when make failed before it had a process list.
        if (m_processes) {
            PulseAudioConnection::Lock serverLock(*m_processes->connection());
            m_processes->connection()->setLostHandler(nullptr);
            closeStreams();
        }
        // With the streams closed no audio comes after the clock's last
        // silence, which brings the far side's audio to the time of the stop.
        // Its catch-up takes only the delivery lock.
        if (m_clock) {
            m_clock->stop();
        }
        {
            std::lock_guard delivery(m_deliveryMutex);
            m_handler = nullptr;
        }
        listeners.swap(m_listeners);
    }
    // Done after m_mutex is released. m_processes can still be read here, because reconnect, which
    // replaces it, returns early once m_isStopped is set.
    for (const auto id : listeners) {
        // One numbering for every kind of listener: either removal takes it out.
        m_processes->removeProcessListListener(id);
    }
}

std::vector<AudioProcessObjectID> ProcessTapCapture::tappedProcesses() const
{
    std::lock_guard lock(m_mutex);
    // Empty for system audio. After the application's last process has gone this can still name
    // the earlier ones.
    return m_tappedProcesses;
}

std::vector<quint32> ProcessTapCapture::monitoredPlaybacks() const
{
    std::lock_guard lock(m_mutex);
    std::vector<quint32> playbacks;
    // In ascending order of index, as the map keeps them; the system stream is not in the map, so
    // system audio gives an empty list.
    for (const auto& [index, monitor] : m_monitors) {
        playbacks.push_back(index);
    }
    return playbacks;
}

}  // namespace lirva
