#include "Media/MprisMusicClient.hpp"

#include "App/BoundedWorkerPool.hpp"
#include "Media/MprisArtworkFile.hpp"
#include "Media/MprisNowPlaying.hpp"

#include <QDBusPendingCallWatcher>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace lirva {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QString methodName(MediaCommand command)
{
    switch (command) {
    case MediaCommand::previous:
        return QStringLiteral("Previous");
    case MediaCommand::playPause:
        return QStringLiteral("PlayPause");
    case MediaCommand::next:
        break;
    }
    return QStringLiteral("Next");
}

int timeoutMilliseconds(std::chrono::milliseconds timeout)
{
    // 0 or less would mean the library's own default; the longest wait is an int.
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, INT_MAX));
}

}  // namespace

MprisMusicClient::MprisMusicClient(std::chrono::milliseconds callTimeout, QObject* parent)
    : QObject(parent)
    , m_callTimeout(callTimeout)
    , m_callTimeoutMs(timeoutMilliseconds(callTimeout))
{
}

MprisMusicClient::MprisMusicClient(QDBusConnection connection, std::chrono::milliseconds callTimeout,
                                   QObject* parent)
    : MprisMusicClient(callTimeout, parent)
{
    m_connection = std::move(connection);
    directory();
}

MprisPlayerDirectory& MprisMusicClient::directory() const
{
    if (!m_players) {
        if (!m_connection) {
            m_connection = QDBusConnection::sessionBus();
        }
        m_players = std::make_unique<MprisPlayerDirectory>(*m_connection, m_callTimeout);
        // The first use may be a question asked of a const client (isRunning).
        auto* self = const_cast<MprisMusicClient*>(this);
        QObject::connect(m_players.get(), &MprisPlayerDirectory::changed, &m_context,
                         [self] { self->playersChanged(); });
    }
    return *m_players;
}

template <typename Function>
void MprisMusicClient::later(Function function)
{
    QMetaObject::invokeMethod(&m_context, std::move(function), Qt::QueuedConnection);
}

bool MprisMusicClient::isRunning() const
{
    return directory().selectedPlayer().has_value();
}

QString MprisMusicClient::playerName() const
{
    const std::optional<QString>& selected = directory().selectedPlayer();
    return selected ? m_players->identity(*selected) : QString();
}

ObserverToken MprisMusicClient::observeLaunches(std::function<void()> launched, std::function<void()> terminated)
{
    directory();
    const std::uint64_t id = m_nextObserverID++;
    m_observers.emplace(id, std::make_pair(std::move(launched), std::move(terminated)));
    QPointer<MprisMusicClient> weak(this);
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
        if (weak) {
            weak->m_observers.erase(id);
        }
    });
}

void MprisMusicClient::playersChanged()
{
    const std::optional<QString> previous = m_reportedPlayer;
    const std::optional<QString>& selected = m_players->selectedPlayer();
    m_reportedPlayer = selected;
    // Another player taking over is a launch of that player, whether the old
    // one quit or only gave way: a reading still on its way to the old one
    // is of no use.
    const bool quit = previous && (!selected || (*selected != *previous && !m_players->contains(*previous)));
    const bool launched = selected && selected != previous;
    if (!quit && !launched) {
        return;
    }
    // Observers may come and go while they run.
    std::vector<std::pair<std::function<void()>, std::function<void()>>> observers;
    for (const auto& [id, observer] : m_observers) {
        observers.push_back(observer);
    }
    if (quit) {
        for (const auto& observer : observers) {
            if (observer.second) {
                observer.second();
            }
        }
    }
    if (launched) {
        for (const auto& observer : observers) {
            if (observer.first) {
                observer.first();
            }
        }
    }
}

AppleMusicAutomationFailure MprisMusicClient::failureFor(const QDBusError& error, bool playerStillPresent)
{
    if (error.type() == QDBusError::AccessDenied) {
        return AppleMusicAutomationFailure::permissionDenied();
    }
    if (error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") || !playerStillPresent) {
        return AppleMusicAutomationFailure::notRunning();
    }
    return AppleMusicAutomationFailure::requestError(error.message());
}

void MprisMusicClient::callPlayer(const QString& target, const QString& interfaceName, const QString& method,
                                  const QVariantList& arguments, ReplyHandler onReply, FailureHandler onFailure)
{
    const std::optional<QString> player =
        target.isEmpty() ? directory().selectedPlayer()
                         : (directory().contains(target) ? std::optional(target) : std::nullopt);
    if (!player) {
        later([onFailure = std::move(onFailure)] { onFailure(AppleMusicAutomationFailure::notRunning()); });
        return;
    }
    auto message = QDBusMessage::createMethodCall(*player, QString::fromLatin1(objectPath), interfaceName, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_connection->asyncCall(message, m_callTimeoutMs), &m_context);
    // The watcher lives in m_context, which goes before the directory: `this` is whole while it runs.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [this, player = *player, onReply = std::move(onReply),
                      onFailure = std::move(onFailure)](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         if (call->isError()) {
                             const AppleMusicAutomationFailure failure =
                                 failureFor(call->error(), m_players->contains(player));
                             // May hand the selection to another player first.
                             m_players->noteAnswer(player, false);
                             onFailure(failure);
                             return;
                         }
                         onReply(call->reply(), player);
                     });
}

void MprisMusicClient::fetchSnapshot(std::function<void(AppleMusicSnapshotResult)> completion)
{
    auto shared = std::make_shared<std::function<void(AppleMusicSnapshotResult)>>(std::move(completion));
    callPlayer(
        QString(), propertiesInterface, QStringLiteral("GetAll"), {QString::fromLatin1(playerInterface)},
        [this, shared](const QDBusMessage& reply, const QString& player) {
            readReply(reply, [this, shared, player](std::optional<AppleMusicSnapshot> snapshot) {
                if (!snapshot) {
                    m_players->noteAnswer(player, false);
                    (*shared)(tl::make_unexpected(AppleMusicAutomationFailure::unexpectedMetadataResponse()));
                    return;
                }
                snapshot->player = player;
                // An unknown status gives way to a player that reports a known one.
                m_players->noteAnswer(player, snapshot->playbackState != AppleMusicPlaybackState::unknown);
                (*shared)(std::move(*snapshot));
            });
        },
        [shared](const AppleMusicAutomationFailure& failure) { (*shared)(tl::make_unexpected(failure)); });
}

void MprisMusicClient::readReply(const QDBusMessage& reply,
                                 std::function<void(std::optional<AppleMusicSnapshot>)> completion)
{
    // Qt converts each text it reads from a reply whole, and a player may
    // send megabytes of them: the reading, which cuts them, runs on a thread
    // of its own, and only the cut snapshot comes back to this one.
    using Reading = std::optional<AppleMusicSnapshot>;
    auto promise = std::make_shared<QPromise<Reading>>();
    auto* watcher = new QFutureWatcher<Reading>(&m_context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_context,
                     [watcher, completion = std::move(completion)] {
                         watcher->deleteLater();
                         const QFuture<Reading> future = watcher->future();
                         completion(future.resultCount() > 0 ? future.result() : Reading());
                     });
    watcher->setFuture(promise->future());
    promise->start();
    // One reading at a time is all a client asks for; a full queue means the
    // readings are stuck, and a new one fails rather than wait behind them.
    static BoundedWorkerPool readings("lirva-mpris-read", {.maximumThreads = 1, .queueLimit = 4});
    const bool queued = readings.tryStart([promise, arguments = reply.arguments()] {
        promise->addResult(appleMusicSnapshotFromMprisReply(arguments));
        promise->finish();
    });
    if (!queued) {
        promise->finish();
    }
}

void MprisMusicClient::fetchArtwork(const AppleMusicSnapshot& track,
                                    std::function<void(AppleMusicArtworkResult)> completion)
{
    // Only the player's own files: no address, or any other kind, is no artwork.
    const auto path = track.artworkURL ? mprisArtworkFilePath(*track.artworkURL) : std::nullopt;
    if (!path) {
        later([completion = std::move(completion)] { completion(std::optional<QByteArray>()); });
        return;
    }
    readArtworkFile(*path, std::move(completion));
}

void MprisMusicClient::readArtworkFile(const QString& path, std::function<void(AppleMusicArtworkResult)> completion)
{
    // The file is read on a pool thread: it may sit on a slow disk. Its answer
    // comes back through the watcher, which dies with this client.
    using Bytes = std::optional<QByteArray>;
    auto promise = std::make_shared<QPromise<Bytes>>();
    auto* watcher = new QFutureWatcher<Bytes>(&m_context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_context,
                     [watcher, completion = std::move(completion)] {
                         watcher->deleteLater();
                         const QFuture<Bytes> future = watcher->future();
                         completion(future.resultCount() > 0 ? future.result() : Bytes());
                     });
    watcher->setFuture(promise->future());
    promise->start();
    // A read that blocks (a hung file system) holds one thread of this pool,
    // never one that painting needs; while it blocks, later reads are refused
    // and give no artwork.
    static BoundedWorkerPool reads("lirva-art-read", {.maximumThreads = 1, .queueLimit = 2});
    const bool queued = reads.tryStart([promise, path] {
        promise->addResult(readMprisArtworkFile(path, largestArtworkBytes));
        promise->finish();
    });
    if (!queued) {
        promise->finish();
    }
}

void MprisMusicClient::send(MediaCommand command, const QString& player,
                            std::function<void(AppleMusicCommandResult)> completion)
{
    auto shared = std::make_shared<std::function<void(AppleMusicCommandResult)>>(std::move(completion));
    callPlayer(
        player, QString::fromLatin1(playerInterface), methodName(command), {},
        [shared](const QDBusMessage&, const QString&) { (*shared)({}); },
        [shared](const AppleMusicAutomationFailure& failure) { (*shared)(tl::make_unexpected(failure)); });
}

}  // namespace lirva
