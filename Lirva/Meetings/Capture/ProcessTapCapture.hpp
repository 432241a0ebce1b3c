#pragma once

#include "Meetings/Capture/AudioServerReconnector.hpp"
#include "Meetings/Capture/CaptureClock.hpp"
#include "Meetings/Capture/MeetingAudioSource.hpp"
#include "Meetings/Capture/MeetingCaptureTarget.hpp"
#include "Meetings/Capture/MonitorStreamMixer.hpp"
#include "Meetings/Capture/PulseAudioProcessList.hpp"
#include "Meetings/Capture/PulseAudioRecordStream.hpp"
#include "Meetings/Capture/SerialQueue.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lirva {

/// Captures the far side of a call: what one call application plays, or
/// all the system plays. A call application's audio is one monitor stream
/// per playback stream of its processes, mixed into one stereo stream; the
/// set follows the application's processes and playback streams while the
/// capture runs. While the application plays nothing, or between one of its
/// playback streams ending and the next starting, the capture hands on
/// silence, so its audio keeps the recording's clock. All system audio is
/// the default sink's monitor, kept on the recording's clock the same way;
/// when the server's default sink changes, the capture moves to the new one.
/// When the server goes away the capture connects again as soon as one
/// answers, finds the application's playback streams (or the default sink)
/// there, and goes on; silence covers the gap. Buffers arrive in `format()`:
/// float samples, two channels, at the default sink's rate at creation.
class ProcessTapCapture : public MeetingAudioSource {
public:
    /// The name of the thread that follows the application's processes.
    static const QString listenerQueueLabel;
    /// What the capture's streams are called on the audio server.
    static constexpr const char* streamName = "Lirva Meeting Notes";

    /// Makes the capture's process list over a connection to the server,
    /// its listeners called through the dispatcher; the library's error code
    /// when it cannot.
    using ListProcesses = std::function<tl::expected<std::shared_ptr<PulseAudioProcessList>, int>(
        std::shared_ptr<PulseAudioConnection>, PulseAudioProcessList::Dispatcher)>;

    /// Finds the target's audio and its format; nothing runs yet. Every
    /// connection's processes are listed by `listProcesses`.
    static tl::expected<std::unique_ptr<ProcessTapCapture>, MeetingAudioCaptureError> make(
        const MeetingCaptureTarget& target,
        AudioServerReconnector::Delays reconnection = AudioServerReconnector::Delays(),
        ListProcesses listProcesses = &PulseAudioProcessList::over);
    ~ProcessTapCapture() override;
    ProcessTapCapture(const ProcessTapCapture&) = delete;
    ProcessTapCapture& operator=(const ProcessTapCapture&) = delete;

    PcmFormat format() const override { return m_format; }
    void countTimeFrom(std::chrono::steady_clock::time_point origin) override;
    /// The handler runs on the audio server connection's thread.
    tl::expected<void, MeetingAudioCaptureError> start(BufferHandler handler) override;
    void followProcessChanges() override;
    void stop() override;

    /// None for system audio.
    const std::optional<QString>& callAppBundleID() const { return m_callAppBundleID; }
    /// The process objects whose playback is captured, in ascending order.
    std::vector<AudioProcessObjectID> tappedProcesses() const;
    /// The playback streams captured now.
    std::vector<quint32> monitoredPlaybacks() const;

private:
    struct Monitor {
        quint32 sink = 0;
        std::unique_ptr<PulseAudioRecordStream> stream;
    };

    ProcessTapCapture() = default;
    /// A process list over `connection` whose listeners run on the listener queue.
    tl::expected<std::shared_ptr<PulseAudioProcessList>, int> listOver(
        std::shared_ptr<PulseAudioConnection> connection) const;
    /// With `m_mutex` held: opens the streams on the current connection and
    /// hears of its loss; with `reportFailures`, the first failure ends it.
    tl::expected<void, MeetingAudioCaptureError> openStreams(bool reportFailures);
    /// With `m_mutex` and the connection's lock held: closes every stream.
    void closeStreams();
    /// With the connection's lock held: connects `stream` to `source` and feeds the mixer as `key`.
    tl::expected<void, PulseAudioRecordStream::Failure> connectMonitor(PulseAudioRecordStream& stream,
                                                                      const std::string& source, quint32 key);
    /// On the reconnector's thread: captures again over `connection`.
    bool reconnect(std::shared_ptr<PulseAudioConnection> connection);
    void listenForProcessChanges();
    void refreshTappedProcesses();
    /// With `m_mutex` held, for system audio: follows the default sink from
    /// now on, and checks it once after the caller lets go of the lock.
    void listenForDefaultSinkChanges();
    /// Records the default sink's monitor, unless it does already.
    void refreshSystemSource();
    /// With `m_mutex` held: opens a monitor for every playback stream of the
    /// tapped processes and closes the rest. With `reportFailures`, the first
    /// failure ends it; otherwise a playback that cannot be monitored is skipped.
    tl::expected<void, MeetingAudioCaptureError> syncMonitors(bool reportFailures);
    void deliver(const std::shared_ptr<PcmBuffer>& buffer);
    /// On the clock's thread: silence for what the application did not play.
    void keepTime(double dueSeconds);

    ListProcesses m_listProcesses;
    std::shared_ptr<SerialQueue> m_listenerQueue;
    std::shared_ptr<PulseAudioProcessList> m_processes;
    PcmFormat m_format;
    pa_sample_spec m_sampleSpec{};
    std::optional<QString> m_callAppBundleID;
    std::optional<qint64> m_callAppProcessID;
    /// The default sink's monitor, for system audio.
    std::string m_systemSource;
    /// For a call application: a corked stream on the default sink's
    /// monitor that keeps the sink from mixing far ahead of what it plays,
    /// so little of a new playback stream is mixed before its monitor exists.
    std::string m_latencySource;
    std::unique_ptr<PulseAudioRecordStream> m_latencyHold;

    /// Serialises start, refresh and tear-down, and guards what they change.
    mutable std::mutex m_mutex;
    std::vector<AudioProcessObjectID> m_tappedProcesses;
    /// The streams are also touched on the connection's thread, under its lock.
    std::unique_ptr<PulseAudioRecordStream> m_systemStream;
    std::map<quint32, Monitor> m_monitors;
    std::vector<AudioProcessListing::ListenerID> m_listeners;
    bool m_followsProcesses = false;
    bool m_isStarted = false;
    bool m_isStopped = false;
    /// Guards the handler and the mixer, which the connection's thread and
    /// the clock's thread both use. Taken after the connection's lock, never before.
    std::mutex m_deliveryMutex;
    BufferHandler m_handler;
    std::unique_ptr<MonitorStreamMixer> m_mixer;
    /// The next audio from a stream goes at the time it was captured: it
    /// starts while nothing else plays, or silence stood in before it.
    bool m_placesNextAudio = true;
    /// Runs from the start to the stop, after the streams have closed.
    std::unique_ptr<CaptureClock> m_clock;
    /// Where the clock counts from; its start when none.
    std::optional<std::chrono::steady_clock::time_point> m_clockOrigin;
    /// Held weakly by the process listeners.
    std::shared_ptr<ProcessTapCapture*> m_self;
    std::unique_ptr<AudioServerReconnector> m_reconnector;
};

}  // namespace lirva
