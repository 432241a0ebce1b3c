/*
 * Mirrors the audio server's clients and their recording and playback streams in three tables, and
 * tells listeners when these change. Subscription events arrive on the connection's loop thread: a
 * new or changed entry is asked of the server and the answer fills the table, while a removal
 * erases the entry directly. Readers on other threads look at the tables under the list's mutex.
 * Where both locks are needed, the loop's lock is taken first and the list's mutex second, and
 * listeners are notified after the mutex is released. A list with a follower thread connects,
 * loads, waits for the loss and starts over.
 */
#include "Meetings/Capture/PulseAudioProcessList.hpp"

#include "Meetings/Capture/CallAppIdentity.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace lirva {

namespace {

// The PulseAudio property in which a client or stream states the process it belongs to.
const QString processIDKey = QStringLiteral("application.process.id");

// A missing key reads as an empty string, which does not parse, so it gives none just like text,
// "0" or a negative number; "4211" gives 4211.
std::optional<qint64> processIDFrom(const QMap<QString, QString>& properties)
{
    bool ok = false;
    const qint64 value = properties.value(processIDKey).toLongLong(&ok);
    return ok && value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

/// The program name of a process: its executable's file name, or its
/// command name when the executable cannot be read.
QString programName(const QString& processFolder)
{
    QString target = QFile::symLinkTarget(processFolder + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // Linux appends this mark to the link's target once the executable has been unlinked, as
        // an update of a running program does: "/opt/x/tool (deleted)" must still give "tool".
        target.remove(QStringLiteral(" (deleted)"));
        return QFileInfo(target).fileName();
    }
    QFile comm(processFolder + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(comm.readAll()).trimmed();
}

/// The parent's process identifier, from the "stat" file (after the command
/// name in parentheses, which may itself hold spaces and parentheses).
std::optional<qint64> parentProcessID(const QString& processFolder)
{
    QFile stat(processFolder + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.readAll();
    // The last closing parenthesis ends the command name whatever the name holds. From "42 (a) b)
    // S 7 42" the rest is " S 7 42", so field 0 is the state and field 1 the parent, 7.
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = text.mid(end + 1).simplified().split(' ');
    bool ok = false;
    // With too few fields `ok` stays false, so the 0 given here is not returned as a parent.
    const qint64 parent = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(parent) : std::nullopt;
}

}  // namespace

/// The listeners, shared with the calls handed to the dispatcher, so a call
/// that arrives after its listener (or the list) went does nothing.
struct PulseAudioProcessList::Listeners {
    struct Entry {
        ListenerKind kind;
        // Compared for input listeners alone; the other kinds are registered with
        // PA_INVALID_INDEX.
        AudioProcessObjectID object;
        Listener listener;
    };
    // Guards `entries` and `nextID`. It is separate from the list's own mutex, because a
    // dispatched call may run when the list no longer exists.
    std::mutex mutex;
    std::map<ListenerID, Entry> entries;
    // Counts up and is not handed back on removal, so a call still queued for a removed listener
    // cannot reach one added later.
    ListenerID nextID = 1;
};

// `m_connected` is worked out from the member, since the parameter has been moved from by then;
// this relies on `m_connection` being declared before it. A list made over a connection thus
// counts as connected from the start, one made without waits for `followServer`.
PulseAudioProcessList::PulseAudioProcessList(std::shared_ptr<PulseAudioConnection> connection, Dispatcher dispatch)
    : m_connection(std::move(connection))
    , m_dispatch(std::move(dispatch))
    , m_connected(m_connection != nullptr)
    , m_listeners(std::make_shared<Listeners>())
{
}

std::shared_ptr<PulseAudioProcessList> PulseAudioProcessList::open(Dispatcher dispatch, Reconnection reconnection)
{
    std::shared_ptr<PulseAudioProcessList> list(new PulseAudioProcessList(nullptr, std::move(dispatch)));
    // The thread gets a plain pointer: a shared one would keep the list alive for as long as the
    // thread runs, and the destructor that stops the thread would not be reached. The destructor
    // joins the thread, so the pointer stays valid for it.
    list->m_follower = std::thread([list = list.get(), reconnection] { list->followServer(reconnection); });
    return list;
}

std::shared_ptr<PulseAudioProcessList> PulseAudioProcessList::open(Dispatcher dispatch)
{
    return open(std::move(dispatch), Reconnection());
}

void PulseAudioProcessList::followServer(Reconnection reconnection)
{
    // Doubles after each round that did not load, and starts again at `firstDelay` after one that
    // did. With the default values the waits are 250, 500, 1000, 2000, 4000 and then 4000 ms
    // again.
    auto delay = reconnection.firstDelay;
    for (;;) {
        if (auto connection = PulseAudioConnection::open(reconnection.connectTimeout)) {
            {
                std::lock_guard lock(m_mutex);
                m_connection = std::move(*connection);
                // Cleared before the new handler is set, so a loss reported by this connection is
                // not wiped out.
                m_serverLost = false;
            }
            bool ready = false;
            {
                PulseAudioConnection::Lock lock(*m_connection);
                // The handler runs on the loop's thread with the loop's lock held and then takes
                // `m_mutex`. This is why the block above lets go of `m_mutex` before the loop's
                // lock is taken here; the opposite order could deadlock.
                m_connection->setLostHandler([this] {
                    std::lock_guard lock(m_mutex);
                    m_serverLost = true;
                    m_changed.notify_all();
                });
                // Asked under the same hold of the loop's lock that set the handler: a connection
                // lost before that would not call the handler, and shows here as not ready. A loss
                // after it sets `m_serverLost`, so the wait below ends at once.
                ready = m_connection->isReady();
            }
            if (ready && load() == PA_OK) {
                {
                    std::lock_guard lock(m_mutex);
                    // Set after the load, so `processObjects` answers none rather than a
                    // half-filled list while the first answers come in.
                    m_connected = true;
                }
                delay = reconnection.firstDelay;
                notify(ListenerKind::processList);
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_serverLost || m_stopping; });
                // The connection is left in place here; the destructor drops it after joining this
                // thread.
                if (m_stopping) {
                    return;
                }
            }
            forgetServer();
            notify(ListenerKind::processList);
        }
        std::unique_lock lock(m_mutex);
        // The condition variable is shared with the loss handler, so the predicate looks at
        // `m_stopping` alone: a wake-up for another reason does not cut the delay short, while a
        // stop ends it at once.
        if (m_changed.wait_for(lock, delay, [this] { return m_stopping; })) {
            return;
        }
        delay = std::min(delay * 2, reconnection.longestDelay);
    }
}

// Also called by the destructor once the reconnecting thread has ended. Without a connection it
// just clears the tables, so calling it twice does no harm.
void PulseAudioProcessList::forgetServer()
{
    // This second reference keeps the connection alive past the reset of `m_connection`, so that
    // its end does not fall inside the block that holds `m_mutex`.
    std::shared_ptr<PulseAudioConnection> connection = m_connection;
    if (connection) {
        PulseAudioConnection::Lock lock(*connection);
        // Callers of `connection()` may hold the connection longer than the list lives, so
        // whatever points back at this list is detached first: the loss handler, the subscription
        // callback and the requests still under way. The loop's lock keeps callbacks from running
        // meanwhile.
        connection->setLostHandler(nullptr);
        pa_context_set_subscribe_callback(connection->context(), nullptr, nullptr);
        for (pa_operation* operation : m_pending) {
            // A cancelled operation no longer calls back, and the unref gives up the reference
            // that `track` kept.
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
        m_pending.clear();
    }
    {
        std::lock_guard lock(m_mutex);
        m_connection.reset();
        m_connected = false;
        m_clients.clear();
        m_recordings.clear();
        m_playbacks.clear();
    }
    // The connection's own loop ends here, outside the list's lock, which
    // that loop's callbacks take.
    connection.reset();
}

std::shared_ptr<PulseAudioConnection> PulseAudioProcessList::connection() const
{
    std::lock_guard lock(m_mutex);
    return m_connection;
}

// The first listing is done on the caller's thread, which must not be the loop's own, as `load`
// waits for answers. No follower thread is started, so such a list does not reconnect. When
// loading fails, the list is destroyed on return and its destructor detaches it from the
// connection.
tl::expected<std::shared_ptr<PulseAudioProcessList>, int> PulseAudioProcessList::over(
    std::shared_ptr<PulseAudioConnection> connection, Dispatcher dispatch)
{
    std::shared_ptr<PulseAudioProcessList> list(new PulseAudioProcessList(std::move(connection), std::move(dispatch)));
    if (const int error = list->load(); error != PA_OK) {
        return tl::make_unexpected(error);
    }
    return list;
}

PulseAudioProcessList::Dispatcher PulseAudioProcessList::mainThreadDispatcher()
{
    return [](std::function<void()> work) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            // Queued even when called on the main thread, so a listener runs from the event loop
            // and not inside the code that notified it. Without an application object the work is
            // dropped.
            QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
        }
    };
}

// The reconnecting thread has to end before the connection is dropped, since it uses the same
// members without a lock of their own. A list made over a given connection has no such thread and
// goes straight to `forgetServer`.
PulseAudioProcessList::~PulseAudioProcessList()
{
    if (m_follower.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            // Changed under the mutex, so the thread cannot miss it between testing its predicate
            // and going to sleep.
            m_stopping = true;
        }
        m_changed.notify_all();
        m_follower.join();
    }
    forgetServer();
}

// Fills the tables and returns PA_OK or the connection's error code. Needs `m_connection` to be
// set and a thread other than the loop's, which has to stay free to deliver the answers.
int PulseAudioProcessList::load()
{
    PulseAudioConnection::Lock lock(*m_connection);
    pa_context* context = m_connection->context();
    // The callback is set and the subscription made before anything is listed, so a change during
    // the listing arrives as an event instead of being lost. An entry reported both ways is
    // written twice under the same index.
    pa_context_set_subscribe_callback(context, &PulseAudioProcessList::eventArrived, this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_CLIENT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT
                                             | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);
    // Each step waits for the one before, and the first failure skips the rest. The answers reach
    // the tables through the same callbacks that later serve single events.
    const bool loaded = m_connection->await(
        pa_context_subscribe(context, mask, &PulseAudioConnection::signalCompletion, m_connection.get()))
        && m_connection->await(pa_context_get_client_info_list(context, &PulseAudioProcessList::clientAnswered, this))
        && m_connection->await(
            pa_context_get_source_output_info_list(context, &PulseAudioProcessList::recordingAnswered, this))
        && m_connection->await(
            pa_context_get_sink_input_info_list(context, &PulseAudioProcessList::playbackAnswered, this));
    if (!loaded) {
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        return m_connection->errorCode();
    }
    return PA_OK;
}

// Takes over the caller's reference to the operation, so that `forgetServer` can cancel it. Runs
// on the loop's thread with the loop's lock held, which is what guards `m_pending`.
void PulseAudioProcessList::track(pa_operation* operation)
{
    // The library gives null when it could not start the request; there is nothing to keep then.
    if (operation == nullptr) {
        return;
    }
    // Finished requests are released here, on the next call, which keeps the list from growing
    // with the number of events.
    std::erase_if(m_pending, [](pa_operation* pending) {
        if (pa_operation_get_state(pending) == PA_OPERATION_RUNNING) {
            return false;
        }
        pa_operation_unref(pending);
        return true;
    });
    m_pending.push_back(operation);
}

void PulseAudioProcessList::eventArrived(pa_context* context, pa_subscription_event_type_t type, quint32 index,
                                         void* self)
{
    auto* list = static_cast<PulseAudioProcessList*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    // An event carries an index and no data, so a new or changed entry is asked for here; the
    // answer callback writes the table and notifies.
    if (!removed) {
        switch (facility) {
        case PA_SUBSCRIPTION_EVENT_CLIENT:
            list->track(pa_context_get_client_info(context, index, &PulseAudioProcessList::clientAnswered, self));
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
            list->track(
                pa_context_get_source_output_info(context, index, &PulseAudioProcessList::recordingAnswered, self));
            break;
        case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
            list->track(pa_context_get_sink_input_info(context, index, &PulseAudioProcessList::playbackAnswered, self));
            break;
        case PA_SUBSCRIPTION_EVENT_SERVER:
            // The server's settings are not kept in this list, so the event is passed on without a
            // query.
            list->notify(ListenerKind::server);
            break;
        default:
            break;
        }
        return;
    }
    // Keeps a copy of the erased stream, because its client is needed for the notification after
    // the mutex is released. It stays empty for a stream that was not listed, and then nobody is
    // notified.
    std::optional<Stream> gone;
    {
        std::lock_guard lock(list->m_mutex);
        if (facility == PA_SUBSCRIPTION_EVENT_CLIENT) {
            list->m_clients.erase(index);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT || facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
            auto& streams = facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT ? list->m_recordings : list->m_playbacks;
            if (const auto found = streams.find(index); found != streams.end()) {
                gone = found->second;
                streams.erase(found);
            }
        }
    }
    // Notifications wait until the mutex is free: a dispatcher may run its work at once, and a
    // listener that reads the list would take the same mutex again.
    if (facility == PA_SUBSCRIPTION_EVENT_CLIENT) {
        list->notify(ListenerKind::processList);
    } else if (gone && facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
        list->notify(ListenerKind::input, gone->client);
        list->notify(ListenerKind::processList);
    } else if (gone && facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        list->notify(ListenerKind::playback);
        list->notify(ListenerKind::processList);
    }
}

// Called once for each client and once more at the end of the answer, with `eol` above zero, or
// below zero on failure.
void PulseAudioProcessList::clientAnswered(pa_context*, const pa_client_info* info, int eol, void* self)
{
    auto* list = static_cast<PulseAudioProcessList*>(self);
    if (eol != 0 || info == nullptr) {
        // Wakes `load`, which may be waiting for this answer. For a request made by an event it is
        // merely an extra signal.
        list->m_connection->signal();
        return;
    }
    bool changed = false;
    {
        std::lock_guard lock(list->m_mutex);
        auto properties = PulseAudioConnection::properties(info->proplist);
        // Adds the client or finds the one already there. A repeated answer with equal properties
        // leaves `changed` false, so listeners are not called for it.
        auto [entry, added] = list->m_clients.try_emplace(info->index, properties);
        changed = added || entry->second != properties;
        entry->second = std::move(properties);
    }
    if (changed) {
        list->notify(ListenerKind::processList);
    }
}

void PulseAudioProcessList::recordingAnswered(pa_context*, const pa_source_output_info* info, int eol, void* self)
{
    auto* list = static_cast<PulseAudioProcessList*>(self);
    if (eol != 0 || info == nullptr) {
        list->m_connection->signal();
        return;
    }
    Stream stream{info->client, info->source, info->corked != 0, PulseAudioConnection::properties(info->proplist)};
    // The former state of the stream decides who has to hear of the change; it is empty for a new
    // one.
    std::optional<Stream> before;
    {
        std::lock_guard lock(list->m_mutex);
        if (const auto found = list->m_recordings.find(info->index); found != list->m_recordings.end()) {
            before = found->second;
        }
        list->m_recordings[info->index] = stream;
    }
    list->notify(ListenerKind::input, stream.client);
    // A stream that moved from client 7 to client 9 changes the input state of both, so 7 is told
    // as well.
    if (before && before->client != stream.client) {
        list->notify(ListenerKind::input, before->client);
    }
    // Properties of a stream count towards its client's identity in `propertySets`, hence a
    // process-list change. A stream that is merely corked or uncorked reaches the input listeners
    // alone.
    if (!before || before->client != stream.client || before->properties != stream.properties) {
        list->notify(ListenerKind::processList);
    }
}

void PulseAudioProcessList::playbackAnswered(pa_context*, const pa_sink_input_info* info, int eol, void* self)
{
    auto* list = static_cast<PulseAudioProcessList*>(self);
    if (eol != 0 || info == nullptr) {
        list->m_connection->signal();
        return;
    }
    Stream stream{info->client, info->sink, info->corked != 0, PulseAudioConnection::properties(info->proplist)};
    std::optional<Stream> before;
    {
        std::lock_guard lock(list->m_mutex);
        if (const auto found = list->m_playbacks.find(info->index); found != list->m_playbacks.end()) {
            before = found->second;
        }
        list->m_playbacks[info->index] = stream;
    }
    list->notify(ListenerKind::playback);
    // As with recordings, being corked or moved to another sink does not touch the process list;
    // playback listeners have already been told.
    if (!before || before->client != stream.client || before->properties != stream.properties) {
        list->notify(ListenerKind::processList);
    }
}

void PulseAudioProcessList::notify(ListenerKind kind, AudioProcessObjectID object) const
{
    // Only identifiers are gathered under the lock, and the dispatcher is called after it is
    // released, since it may run the work at once and that work takes the same lock.
    std::vector<ListenerID> matching;
    {
        std::lock_guard lock(m_listeners->mutex);
        for (const auto& [id, entry] : m_listeners->entries) {
            // An input listener hears of its own object alone: a change for client 7 passes over
            // one registered for 9. For the other kinds the object is ignored.
            if (entry.kind == kind && (kind != ListenerKind::input || entry.object == object)) {
                matching.push_back(id);
            }
        }
    }
    for (const ListenerID id : matching) {
        m_dispatch([weak = std::weak_ptr<Listeners>(m_listeners), id] {
            const auto listeners = weak.lock();
            if (!listeners) {
                return;
            }
            // Looked up when the call runs, not when it was dispatched, so a listener removed in
            // between is not called. The copy lets it run without the lock, so it may add or
            // remove listeners itself.
            Listener listener;
            {
                std::lock_guard lock(listeners->mutex);
                if (const auto found = listeners->entries.find(id); found != listeners->entries.end()) {
                    listener = found->second.listener;
                }
            }
            if (listener) {
                listener();
            }
        });
    }
}

std::optional<AudioProcessListing::ListenerID> PulseAudioProcessList::addListener(ListenerKind kind,
                                                                                 AudioProcessObjectID object,
                                                                                 Listener listener)
{
    std::lock_guard lock(m_listeners->mutex);
    const ListenerID id = m_listeners->nextID++;
    m_listeners->entries.emplace(id, Listeners::Entry{kind, object, std::move(listener)});
    return id;
}

void PulseAudioProcessList::removeListener(ListenerID id)
{
    // A call still queued finds no entry afterwards, but one that has already copied its listener
    // on another thread runs to its end.
    std::lock_guard lock(m_listeners->mutex);
    m_listeners->entries.erase(id);
}

std::optional<AudioProcessListing::ListenerID> PulseAudioProcessList::addProcessListListener(Listener listener)
{
    return addListener(ListenerKind::processList, PA_INVALID_INDEX, std::move(listener));
}

void PulseAudioProcessList::removeProcessListListener(ListenerID id)
{
    removeListener(id);
}

std::optional<AudioProcessListing::ListenerID> PulseAudioProcessList::addInputListener(AudioProcessObjectID object,
                                                                                      Listener listener)
{
    return addListener(ListenerKind::input, object, std::move(listener));
}

void PulseAudioProcessList::removeInputListener(AudioProcessObjectID, ListenerID id)
{
    removeListener(id);
}

std::optional<AudioProcessListing::ListenerID> PulseAudioProcessList::addPlaybackListener(Listener listener)
{
    return addListener(ListenerKind::playback, PA_INVALID_INDEX, std::move(listener));
}

void PulseAudioProcessList::removePlaybackListener(ListenerID id)
{
    removeListener(id);
}

std::optional<AudioProcessListing::ListenerID> PulseAudioProcessList::addServerListener(Listener listener)
{
    return addListener(ListenerKind::server, PA_INVALID_INDEX, std::move(listener));
}

std::optional<std::vector<AudioProcessObjectID>> PulseAudioProcessList::processObjects() const
{
    std::lock_guard lock(m_mutex);
    // None means that no server answers; an empty vector means that the server answers and has no
    // clients.
    if (!m_connected) {
        return std::nullopt;
    }
    std::vector<AudioProcessObjectID> objects;
    for (const auto& [index, properties] : m_clients) {
        objects.push_back(index);
    }
    return objects;
}

// The caller holds `m_mutex`; it is not taken here because it cannot be locked twice by one
// thread. The client's own properties come first, then those of its recordings, then of its
// playbacks. The result is empty only for an unknown client.
std::vector<QMap<QString, QString>> PulseAudioProcessList::propertySets(AudioProcessObjectID object) const
{
    std::vector<QMap<QString, QString>> sets;
    const auto client = m_clients.find(object);
    if (client == m_clients.end()) {
        return sets;
    }
    sets.push_back(client->second);
    for (const auto* streams : {&m_recordings, &m_playbacks}) {
        for (const auto& [index, stream] : *streams) {
            if (stream.client == object) {
                sets.push_back(stream.properties);
            }
        }
    }
    return sets;
}

std::optional<QString> PulseAudioProcessList::bundleIdentifier(AudioProcessObjectID object) const
{
    std::lock_guard lock(m_mutex);
    const auto sets = propertySets(object);
    return sets.empty() ? std::nullopt : bundleIdentifierFromAudioProperties(sets);
}

std::optional<bool> PulseAudioProcessList::isRunningInput(AudioProcessObjectID object) const
{
    std::lock_guard lock(m_mutex);
    if (m_clients.count(object) == 0) {
        return std::nullopt;
    }
    // One running stream is enough: a client with a corked and an uncorked recording gives true,
    // one with no recording false.
    return std::any_of(m_recordings.cbegin(), m_recordings.cend(),
                       [object](const auto& entry) { return entry.second.client == object && !entry.second.corked; });
}

std::optional<qint64> PulseAudioProcessList::processIdentifier(AudioProcessObjectID object) const
{
    std::lock_guard lock(m_mutex);
    // The first set with a usable identifier wins, so a stream's value counts only where the
    // client itself states none.
    for (const auto& properties : propertySets(object)) {
        if (const auto processID = processIDFrom(properties)) {
            return processID;
        }
    }
    return std::nullopt;
}

std::optional<AudioProcessObjectID> PulseAudioProcessList::processObject(qint64 processID) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [index, properties] : m_clients) {
        // A client without a usable identifier compares as an empty optional and cannot match. If
        // a process has several connections, the one with the lowest index is returned.
        if (processIDFrom(properties) == processID) {
            return index;
        }
    }
    return std::nullopt;
}

std::vector<PulseAudioProcessList::PlaybackStream> PulseAudioProcessList::playbackStreams(
    const std::vector<AudioProcessObjectID>& clients) const
{
    const std::set<AudioProcessObjectID> wanted(clients.begin(), clients.end());
    std::lock_guard lock(m_mutex);
    std::vector<PlaybackStream> streams;
    for (const auto& [index, stream] : m_playbacks) {
        if (wanted.count(stream.client) != 0) {
            streams.push_back({index, stream.client, stream.device});
        }
    }
    return streams;
}

std::vector<qint64> PulseAudioProcessList::runningApplicationProcessIDs(const QString& bundleID) const
{
    return runningApplicationProcessIDs(bundleID, QStringLiteral("/proc"));
}

std::vector<qint64> PulseAudioProcessList::runningApplicationProcessIDs(const QString& bundleID,
                                                                        const QString& procRoot)
{
    std::map<qint64, std::optional<qint64>> matching;  // process → parent
    // A program name that is not in the table looks up as an empty string, which would equal an
    // empty `bundleID` and match unrelated processes.
    if (bundleID.isEmpty()) {
        return {};
    }
    const QDir root(procRoot);
    const QHash<QString, QString>& names = linuxCallAppNames();
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 processID = entry.toLongLong(&ok);
        // The proc folder also holds directories that are not processes, such as "sys"; their
        // names do not parse as numbers.
        if (!ok || processID <= 0) {
            continue;
        }
        const QString folder = root.filePath(entry);
        if (names.value(programName(folder)) == bundleID) {
            matching.emplace(processID, parentProcessID(folder));
        }
    }
    // Sorted after the whole scan, because a parent may be read later than its child. With 100
    // (parent 1), 120 (parent 100) and 140 (parent 1) the result is 100, 140, 120. A process whose
    // parent could not be read counts as a main one.
    std::vector<qint64> mainProcesses;
    std::vector<qint64> helpers;
    for (const auto& [processID, parent] : matching) {
        (parent && matching.count(*parent) != 0 ? helpers : mainProcesses).push_back(processID);
    }
    mainProcesses.insert(mainProcesses.end(), helpers.begin(), helpers.end());
    return mainProcesses;
}

}  // namespace lirva
