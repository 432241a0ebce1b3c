/*
 * Plays the desktop's notification server over D-Bus for tests. start() exports the object's slots
 * and claims the service name; from then on Notify and CloseNotification calls are recorded for
 * the test to read. stop() withdraws both but keeps the records.
 */
#include "FakeNotificationService.hpp"

#include <QDBusConnectionInterface>

namespace lirva::test {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

FakeNotificationService::FakeNotificationService()
{
    m_clock.start();
}

bool FakeNotificationService::start(QDBusConnection connection)
{
    if (!connection.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)) {
        m_error = QStringLiteral("could not export the object: %1").arg(connection.lastError().message());
        return false;
    }
    // The object is exported before the name is claimed, so a client that sees the name appear can
    // already call it. If the name is refused, the export is taken back.
    if (!connection.registerService(serviceName)) {
        m_error = QStringLiteral("could not own %1: %2").arg(serviceName, connection.lastError().message());
        connection.unregisterObject(objectPath);
        return false;
    }
    m_connection = connection;
    return true;
}

void FakeNotificationService::stop()
{
    if (m_connection) {
        m_connection->unregisterService(serviceName);
        m_connection->unregisterObject(objectPath);
        m_connection.reset();
    }
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesId, const QString& /*appIcon*/,
                                     const QString& summary, const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expireTimeout)
{
    m_notifications.append({appName, summary, body, actions, hints, expireTimeout, m_clock.elapsed()});
    // Emitted after the append, so a directly connected listener already finds the new entry in
    // the list.
    emit notified();
    // A replacement keeps its identifier and uses up no new one: after a first call returned 1,
    // replacing 1 returns 1 and the next fresh call returns 2.
    return replacesId != 0 ? replacesId : ++m_lastIdentifier;
}

QStringList FakeNotificationService::GetCapabilities()
{
    return {QStringLiteral("body")};
}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version, QString& protocolVersion)
{
    vendor = QStringLiteral("Lirva tests");
    version = QStringLiteral("1.0");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("FakeNotificationService");
}

void FakeNotificationService::CloseNotification(uint id)
{
    m_closed.append(id);
}

}  // namespace lirva::test
