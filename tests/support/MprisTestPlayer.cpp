/*
 * Plays the part of an MPRIS player on D-Bus for tests. The setters change the fields and, once
 * start() has stored a connection, send PropertiesChanged; incoming calls reach handleMessage(),
 * which reads the same fields, records readings and commands, and lets answerRequest() choose
 * between a reply, an error and silence. Signals don't pass through answerRequest(), so they go
 * out whichever answer is set.
 */
#include "MprisTestPlayer.hpp"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace lirva::test {

namespace {

const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QVariant variant(const QVariant& value)
{
    // The Get method of the properties interface returns a D-Bus variant, so the value needs this
    // wrapper; without it a string would go out as a plain string and callers expecting a variant
    // would not find one.
    return QVariant::fromValue(QDBusVariant(value));
}

}  // namespace

MprisTestPlayer::MprisTestPlayer(QString name)
    : m_name(std::move(name))
{
}

MprisTestPlayer::~MprisTestPlayer()
{
    stop();
}

QString MprisTestPlayer::busName() const
{
    return QStringLiteral("org.mpris.MediaPlayer2.") + m_name;
}

bool MprisTestPlayer::start(QDBusConnection connection)
{
    // The object is exported before the name is taken, so a client that reacts to the name
    // appearing can already call it.
    if (!connection.registerVirtualObject(objectPath, this)) {
        m_error = QStringLiteral("could not export the player: %1").arg(connection.lastError().message());
        return false;
    }
    if (!connection.registerService(busName())) {
        m_error = QStringLiteral("could not own %1: %2").arg(busName(), connection.lastError().message());
        // Undoes the export, so that a failed start leaves nothing on the connection and the same
        // call can be tried again.
        connection.unregisterObject(objectPath);
        return false;
    }
    // Stored only after both steps worked: a set `m_connection` means the player is on the bus,
    // which stop() and announce() rely on.
    m_connection = connection;
    return true;
}

void MprisTestPlayer::stop()
{
    // Does nothing to the bus before a successful start or on a second call, so the destructor can
    // follow an explicit stop().
    if (m_connection) {
        m_connection->unregisterService(busName());
        m_connection->unregisterObject(objectPath);
        m_connection.reset();
    }
    // Requests held by `Answer::never` are dropped here without ever getting a reply.
    m_unanswered.clear();
}

QVariantMap MprisTestPlayer::track(const QString& title, const QStringList& artists, const QString& album,
                                   const QString& trackID, qint64 lengthMicroseconds, const QString& artUrl)
{
    // The types matter on the wire: the artists go out as a list of strings, the track ID as an
    // object path and the length as a 64-bit integer. A three-minute track has the length
    // 180000000.
    QVariantMap metadata{
        {QStringLiteral("xesam:title"), title},
        {QStringLiteral("xesam:artist"), artists},
        {QStringLiteral("xesam:album"), album},
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackID))},
        {QStringLiteral("mpris:length"), QVariant::fromValue(lengthMicroseconds)},
    };
    if (!artUrl.isEmpty()) {
        metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);
    }
    return metadata;
}

void MprisTestPlayer::setPlaybackStatus(const QString& status, bool announce)
{
    m_status = status;
    if (announce) {
        // `this->` is needed because the parameter `announce` hides the method. With false the
        // field changes silently, and a client sees the new value only when it reads the
        // properties.
        this->announce({{QStringLiteral("PlaybackStatus"), status}});
    }
}

void MprisTestPlayer::setMetadata(const QVariantMap& metadata, bool announce)
{
    m_metadata = metadata;
    if (announce) {
        this->announce({{QStringLiteral("Metadata"), metadata}});
    }
}

void MprisTestPlayer::setArtUrl(const QString& url)
{
    // Works on a copy of the whole map, because the signal carries Metadata as one property:
    // sending the artwork alone would look like a track without title or artist.
    QVariantMap metadata = m_metadata;
    if (url.isEmpty()) {
        metadata.remove(QStringLiteral("mpris:artUrl"));
    } else {
        metadata.insert(QStringLiteral("mpris:artUrl"), url);
    }
    setMetadata(metadata);
}

void MprisTestPlayer::announce(const QVariantMap& changedProperties)
{
    if (!m_connection) {
        return;
    }
    auto signal = QDBusMessage::createSignal(objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"));
    // The arguments are the interface whose properties changed, the new values, and the names of
    // properties changed without a value, of which there are none here.
    signal << playerInterface << changedProperties << QStringList();
    m_connection->send(signal);
}

QVariantMap MprisTestPlayer::playerProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), m_status},
        {QStringLiteral("Metadata"), m_metadata},
        {QStringLiteral("Position"), QVariant::fromValue(m_position)},
        {QStringLiteral("CanGoNext"), true},
        {QStringLiteral("CanGoPrevious"), true},
        {QStringLiteral("CanPlay"), true},
        {QStringLiteral("CanPause"), true},
        {QStringLiteral("CanControl"), true},
    };
}

QString MprisTestPlayer::introspect(const QString&) const
{
    // Only the methods are described; the properties are still answered by handleMessage().
    return QStringLiteral("<interface name=\"org.mpris.MediaPlayer2\"/>"
                          "<interface name=\"org.mpris.MediaPlayer2.Player\">"
                          "<method name=\"Previous\"/><method name=\"PlayPause\"/><method name=\"Next\"/>"
                          "</interface>");
}

bool MprisTestPlayer::answerRequest(const QDBusMessage& message, const QDBusConnection& connection,
                                    const QVariantList& reply)
{
    switch (m_answer) {
    case Answer::normally:
        return connection.send(message.createReply(reply));
    case Answer::never:
        // The message is kept and true returned, so that Qt takes the call as handled and sends no
        // error reply of its own. The caller then waits until its own timeout.
        m_unanswered.append(message);
        return true;
    case Answer::accessDenied:
        return connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Not allowed.")));
    case Answer::failure:
        // Leaves the switch for the player's own error below.
        break;
    }
    return connection.send(
        message.createErrorReply(QString::fromLatin1(errorName), QString::fromLatin1(errorMessage)));
}

bool MprisTestPlayer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QVariantList arguments = message.arguments();
    if (message.interface() == propertiesInterface) {
        // value() gives an empty QVariant for a missing argument, so a call with too few arguments
        // matches no property and ends in the InvalidArgs reply.
        const QString interfaceName = arguments.value(0).toString();
        const QString property = arguments.value(1).toString();
        if (message.member() == QLatin1String("GetAll") && interfaceName == playerInterface) {
            // Counted before the answer is chosen, so readings that are refused or left hanging
            // count too.
            ++m_readings;
            return answerRequest(message, connection, {playerProperties()});
        }
        if (message.member() == QLatin1String("Get") && interfaceName == playerInterface) {
            if (property == QLatin1String("Metadata")) {
                return answerRequest(message, connection, {variant(m_metadata)});
            }
            const QVariantMap properties = playerProperties();
            if (property == QLatin1String("PlaybackStatus")) {
                return answerRequest(message, connection, {variant(m_status)});
            }
            if (properties.contains(property)) {
                // Position and the Can... flags are answered directly, whatever `m_answer` says;
                // only the status and the metadata follow it.
                return connection.send(message.createReply(variant(properties.value(property))));
            }
        }
        if (message.member() == QLatin1String("Get") && interfaceName == rootInterface
            && property == QLatin1String("Identity")) {
            return connection.send(message.createReply(variant(m_identity)));
        }
        // Reached by whatever else was asked of the properties interface, such as an unknown
        // property, a Set, or a GetAll for another interface.
        return connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property.")));
    }
    if (message.interface() == playerInterface) {
        const QString member = message.member();
        if (member == QLatin1String("Previous") || member == QLatin1String("PlayPause")
            || member == QLatin1String("Next")) {
            // Recorded before answering, so a test sees the command even when the caller gets an
            // error or nothing.
            m_commands.append(member);
            return answerRequest(message, connection, {});
        }
    }
    // False tells Qt that the message was not handled here.
    return false;
}

}  // namespace lirva::test
