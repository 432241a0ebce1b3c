/*
 * Holds notification requests until they are due, then hands them to the desktop's notification
 * service over D-Bus. `add` gives each request a single-shot timer and keeps both in `m_pending`
 * under the request's identifier; when the timer fires, `deliver` takes the entry out and sends
 * it. Requests live only in this process, so whatever is pending is lost when it ends. Timers,
 * replies and completions all come through the event loop, which must be running.
 */
#include "Notifications/UserNotificationCenter.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace lirva {

namespace {

NotificationCenterError notConnectedError(const QDBusConnection& connection)
{
    const QString detail = connection.lastError().message();
    return {NotificationCenterError::Kind::notConnected,
            detail.isEmpty() ? QStringLiteral("There is no connection to the session bus.")
                             : QStringLiteral("There is no connection to the session bus: %1").arg(detail)};
}

// Negative seconds and NaN both become 0, since `std::max` returns its first argument when the
// comparison fails. For example, 1.2345 s is 1234.5 ms and becomes 1235 ms.
std::chrono::milliseconds timerInterval(double seconds)
{
    // QTimer counts whole milliseconds in an int; round up so it never fires early.
    const double milliseconds = std::ceil(std::max(0.0, seconds) * 1000.0);
    // Limited while still a double, because converting one that is out of range to an integer is
    // undefined. Anything beyond 2147483647 ms, about 24.8 days, is shortened to that.
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    return std::chrono::milliseconds(static_cast<qint64>(std::min(milliseconds, limit)));
}

}  // namespace

UserNotificationCenter::UserNotificationCenter(QDBusConnection connection, QString applicationName)
    : m_connection(std::move(connection))
    , m_applicationName(std::move(applicationName))
{
}

UserNotificationCenter::~UserNotificationCenter() = default;

// Runs `function` from the event loop, so a caller's completion is not called before the method it
// was passed to returns. A call still queued when `m_context` is destroyed is dropped.
template <typename Function>
void UserNotificationCenter::later(Function function)
{
    QMetaObject::invokeMethod(&m_context, std::move(function), Qt::QueuedConnection);
}

void UserNotificationCenter::getAuthorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion)
{
    requestAuthorization([completion = std::move(completion)](tl::expected<bool, NotificationCenterError> answer) {
        // This tests whether there is an answer, not the bool inside it, which is true whenever
        // there is one. Any error, be it no bus or no service, gives `unknown`.
        completion(answer ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::unknown);
    });
}

// No permission is asked for: the service counts as authorized when it answers a harmless query.
// What the reply says is not looked at.
void UserNotificationCenter::requestAuthorization(
    std::function<void(tl::expected<bool, NotificationCenterError>)> completion)
{
    if (!m_connection.isConnected()) {
        later([completion = std::move(completion), error = notConnectedError(m_connection)] {
            completion(tl::make_unexpected(error));
        });
        return;
    }
    const auto message = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                                        QString::fromLatin1(interfaceName),
                                                        QStringLiteral("GetServerInformation"));
    // Being a child of `m_context`, the watcher is destroyed along with it, and the completion is
    // then not called.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [completion = std::move(completion)](QDBusPendingCallWatcher* call) {
                         // The watcher is emitting the signal that runs this code, so it can only
                         // be deleted later.
                         call->deleteLater();
                         if (call->isError()) {
                             const auto error = call->error();
                             completion(tl::make_unexpected(NotificationCenterError{
                                 NotificationCenterError::Kind::serviceUnavailable,
                                 QStringLiteral("The notification service did not answer: %1").arg(error.message())}));
                             return;
                         }
                         completion(true);
                     });
}

// Success means that the request is scheduled, not that it was shown; what happens at delivery is
// not reported back.
void UserNotificationCenter::add(NotificationRequest request,
                                 std::function<void(tl::expected<void, NotificationCenterError>)> completion)
{
    if (!m_connection.isConnected()) {
        later([completion = std::move(completion), error = notConnectedError(m_connection)] {
            completion(tl::make_unexpected(error));
        });
        return;
    }

    // Copied now because `request` is moved into the map below, while the timer's lambda and the
    // map key still need the identifier.
    const QString identifier = request.identifier;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(timerInterval(request.timeInterval));
    QObject::connect(timer.get(), &QTimer::timeout, &m_context, [this, identifier] { deliver(identifier); });
    // Starting before the entry exists does no harm even with an interval of 0: the timeout comes
    // from the event loop, after this method has returned.
    timer->start();
    // An entry with the same identifier is replaced, and its timer destroyed with it, so only the
    // newer request is delivered.
    m_pending.insert_or_assign(identifier, Pending{std::move(request), std::move(timer)});

    later([completion = std::move(completion)] { completion({}); });
}

void UserNotificationCenter::removePendingNotificationRequests(const QStringList& identifiers)
{
    for (const QString& identifier : identifiers) {
        // Erasing the entry destroys its timer, which cancels the delivery. Unknown identifiers
        // are ignored, and so are those already delivered: a notification that has been sent is
        // not withdrawn.
        m_pending.erase(identifier);
    }
}

QList<NotificationRequest> UserNotificationCenter::pendingNotificationRequests() const
{
    QList<NotificationRequest> requests;
    for (const auto& [identifier, pending] : m_pending) {
        requests.append(pending.request);
    }
    return requests;
}

void UserNotificationCenter::deliver(const QString& identifier)
{
    const auto found = m_pending.find(identifier);
    if (found == m_pending.end()) {
        return;
    }
    // A copy, since the entry is erased before the message is built from it.
    const NotificationRequest request = found->second.request;
    // The timer that is calling us goes with the entry once it has returned.
    found->second.timer.release()->deleteLater();
    m_pending.erase(found);

    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                                  QString::fromLatin1(interfaceName), QStringLiteral("Notify"));
    // D-Bus matches arguments by position and type, so the order and the explicit integer widths
    // are part of the call. A `replaces_id` of 0 makes each one a new notification, even when its
    // identifier was used before.
    message << m_applicationName              // app_name
            << quint32(0)                     // replaces_id
            << QString()                      // app_icon
            << request.title                  // summary
            << request.body                   // body
            << QStringList()                  // actions
            << QVariantMap()                  // hints
            << qint32(-1);                    // expire_timeout: the server's default
    // Nothing waits for the answer: a notification the service drops is lost.
    m_connection.send(message);
}

}  // namespace lirva
