#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace lirva {

/// What the notification service lets this application do.
enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral, unknown };

/// A failure of the notification centre. `description()` says what failed.
struct NotificationCenterError {
    enum class Kind {
        notConnected,        ///< there is no connection to the session bus
        serviceUnavailable,  ///< the notification service did not answer
    };

    Kind kind = Kind::serviceUnavailable;
    QString message;

    QString description() const { return message; }
};

/// A local notification shown once, a time interval after it was added.
struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    /// Seconds from the moment the request is added until it is shown.
    double timeInterval = 0;

    bool operator==(const NotificationRequest&) const = default;
};

/// Local notifications over the freedesktop notification service
/// (org.freedesktop.Notifications) on a D-Bus connection.
///
/// Requests wait in this process, each on a single-shot timer, and are sent
/// to the service when it fires; a request that was shown is no longer
/// pending and stays on screen. Every completion runs later on the thread
/// that owns the centre (the main thread), never inside the call; pending
/// work and completions die with the centre.
class UserNotificationCenter {
public:
    static constexpr auto serviceName = "org.freedesktop.Notifications";
    static constexpr auto objectPath = "/org/freedesktop/Notifications";
    static constexpr auto interfaceName = "org.freedesktop.Notifications";

    /// Works on `connection`: the session bus unless another is given.
    explicit UserNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                    QString applicationName = QStringLiteral("Lirva"));
    ~UserNotificationCenter();
    UserNotificationCenter(const UserNotificationCenter&) = delete;
    UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;

    /// `authorized` while the notification service answers on the bus,
    /// `unknown` when it cannot be reached.
    void getAuthorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion);

    /// Asks for permission to show alerts. The freedesktop service has no
    /// per-application permission, so this only checks that the service
    /// answers: true when it does, the error when it does not.
    void requestAuthorization(std::function<void(tl::expected<bool, NotificationCenterError>)> completion);

    /// Holds `request` until its time interval has passed, then shows it. A
    /// pending request with the same identifier is replaced. Fails when the
    /// connection to the bus is not open.
    void add(NotificationRequest request, std::function<void(tl::expected<void, NotificationCenterError>)> completion);

    /// Withdraws the pending requests with these identifiers; notifications
    /// already shown stay.
    void removePendingNotificationRequests(const QStringList& identifiers);

    QList<NotificationRequest> pendingNotificationRequests() const;

private:
    struct Pending {
        NotificationRequest request;
        std::unique_ptr<QTimer> timer;
    };

    void deliver(const QString& identifier);
    template <typename Function>
    void later(Function function);

    QDBusConnection m_connection;
    QString m_applicationName;
    std::map<QString, Pending> m_pending;
    // Receiver of replies, timers and queued completions; they die with it.
    QObject m_context;
};

}  // namespace lirva
