#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace lirva::test {

/// A notification server on a D-Bus connection: owns
/// org.freedesktop.Notifications, answers as a server would, and keeps
/// every notification it was sent and every close it was asked for.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString applicationName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        /// Milliseconds since the service was created.
        qint64 receivedAfterMs = 0;
    };

    FakeNotificationService();

    /// Takes the service name on `connection`; false (with `errorString()`)
    /// when the bus refused.
    bool start(QDBusConnection connection);
    /// Gives the name back and stops answering.
    void stop();
    const QString& errorString() const { return m_error; }

    const QList<Notification>& notifications() const { return m_notifications; }
    const QList<uint>& closedIdentifiers() const { return m_closed; }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion);
    void CloseNotification(uint id);

signals:
    void notified();

private:
    std::optional<QDBusConnection> m_connection;
    QElapsedTimer m_clock;
    QList<Notification> m_notifications;
    QList<uint> m_closed;
    QString m_error;
    uint m_lastIdentifier = 0;
};

}  // namespace lirva::test
