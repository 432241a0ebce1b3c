#pragma once

#include "Meetings/Capture/AudioProcessListing.hpp"
#include "Meetings/Capture/PulseAudioConnection.hpp"

#include <QMap>

#include <functional>
#include <map>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lirva {

/// The audio server's clients as process objects: one object per client
/// connection, named by the client's index. What the server says of its
/// clients, their recording streams (source-outputs) and playback streams
/// (sink-inputs) is kept up to date from the server's events, so reads are
/// answered at once on any thread. Listeners run through the dispatcher the
/// list was made with.
///
/// A list that opens its own connection follows the server: while no server
/// answers it lists nothing, and a thread of its own tries again after a
/// delay that doubles from `Reconnection::firstDelay` up to `longestDelay`.
/// When the server goes away, every process leaves the list; when it comes
/// back, its clients join again. Process-list listeners hear of both.
class PulseAudioProcessList : public AudioProcessListing {
public:
    /// Hands a listener call to the thread it belongs on.
    using Dispatcher = std::function<void(std::function<void()>)>;

    /// How a list of its own waits between attempts to reach the server.
    struct Reconnection {
        std::chrono::milliseconds firstDelay{250};
        std::chrono::milliseconds longestDelay{4000};
        /// How long one attempt waits for the server's answer.
        std::chrono::milliseconds connectTimeout{2000};
    };

    /// A playback stream and the client and sink it belongs to.
    struct PlaybackStream {
        quint32 index = 0;
        AudioProcessObjectID client = 0;
        quint32 sink = 0;

        bool operator==(const PlaybackStream&) const = default;
    };

    /// Over connections of its own, made on its own thread: returns at once,
    /// and the list fills when the server answers. While no server answers
    /// the list cannot be read.
    static std::shared_ptr<PulseAudioProcessList> open(Dispatcher dispatch, Reconnection reconnection);
    static std::shared_ptr<PulseAudioProcessList> open(Dispatcher dispatch);
    /// Over `connection`; the error code when the first listing fails.
    static tl::expected<std::shared_ptr<PulseAudioProcessList>, int> over(
        std::shared_ptr<PulseAudioConnection> connection, Dispatcher dispatch);
    /// Posts to the application's main thread.
    static Dispatcher mainThreadDispatcher();

    ~PulseAudioProcessList() override;
    PulseAudioProcessList(const PulseAudioProcessList&) = delete;
    PulseAudioProcessList& operator=(const PulseAudioProcessList&) = delete;

    /// None while the server does not answer.
    std::shared_ptr<PulseAudioConnection> connection() const;

    std::optional<std::vector<AudioProcessObjectID>> processObjects() const override;
    std::optional<QString> bundleIdentifier(AudioProcessObjectID object) const override;
    std::optional<bool> isRunningInput(AudioProcessObjectID object) const override;
    std::optional<qint64> processIdentifier(AudioProcessObjectID object) const override;
    std::optional<AudioProcessObjectID> processObject(qint64 processID) const override;
    std::vector<qint64> runningApplicationProcessIDs(const QString& bundleID) const override;

    std::optional<ListenerID> addProcessListListener(Listener listener) override;
    void removeProcessListListener(ListenerID id) override;
    std::optional<ListenerID> addInputListener(AudioProcessObjectID object, Listener listener) override;
    void removeInputListener(AudioProcessObjectID object, ListenerID id) override;

    /// The playback streams of these clients, in index order.
    std::vector<PlaybackStream> playbackStreams(const std::vector<AudioProcessObjectID>& clients) const;
    /// Called whenever a playback stream comes, changes or goes.
    std::optional<ListenerID> addPlaybackListener(Listener listener);
    void removePlaybackListener(ListenerID id);
    /// Called whenever the server's own settings change, its default sink
    /// and source among them. Removed like any other listener.
    std::optional<ListenerID> addServerListener(Listener listener);

    /// The running programs whose program name stands for `bundleID` (see
    /// `linuxCallAppNames()`), read from a proc file system: the programs
    /// whose parent is not one of them first, each group in ascending order.
    static std::vector<qint64> runningApplicationProcessIDs(const QString& bundleID, const QString& procRoot);

protected:
    enum class ListenerKind { processList, input, playback, server };

    /// Over `connection`, empty until loaded: for a list that answers its
    /// reads from elsewhere and tells its listeners through `notify`.
    PulseAudioProcessList(std::shared_ptr<PulseAudioConnection> connection, Dispatcher dispatch);
    /// From any thread: hands every matching listener to the dispatcher.
    void notify(ListenerKind kind, AudioProcessObjectID object = PA_INVALID_INDEX) const;

private:
    struct Stream {
        AudioProcessObjectID client = PA_INVALID_INDEX;
        quint32 device = PA_INVALID_INDEX;
        bool corked = false;
        QMap<QString, QString> properties;
    };
    struct Listeners;

    int load();
    /// The reconnecting thread's work: connect, load, wait for the loss, forget.
    void followServer(Reconnection reconnection);
    /// On the reconnecting thread: drops the connection and everything listed from it.
    void forgetServer();
    std::vector<QMap<QString, QString>> propertySets(AudioProcessObjectID object) const;
    std::optional<ListenerID> addListener(ListenerKind kind, AudioProcessObjectID object, Listener listener);
    void removeListener(ListenerID id);
    void track(pa_operation* operation);

    static void eventArrived(pa_context* context, pa_subscription_event_type_t type, quint32 index, void* self);
    static void clientAnswered(pa_context* context, const pa_client_info* info, int eol, void* self);
    static void recordingAnswered(pa_context* context, const pa_source_output_info* info, int eol, void* self);
    static void playbackAnswered(pa_context* context, const pa_sink_input_info* info, int eol, void* self);

    /// Set by the reconnecting thread, only while no callback of the list can run.
    std::shared_ptr<PulseAudioConnection> m_connection;
    Dispatcher m_dispatch;
    /// Guards the three tables below, `m_connected`, `m_serverLost` and
    /// `m_stopping`; taken on the loop's thread, the reconnecting thread and by readers.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_connected = false;
    bool m_serverLost = false;
    bool m_stopping = false;
    std::thread m_follower;
    std::map<AudioProcessObjectID, QMap<QString, QString>> m_clients;
    std::map<quint32, Stream> m_recordings;
    std::map<quint32, Stream> m_playbacks;
    /// Requests still on their way, cancelled when the list goes.
    std::vector<pa_operation*> m_pending;
    std::shared_ptr<Listeners> m_listeners;
};

}  // namespace lirva
