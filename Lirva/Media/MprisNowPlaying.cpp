#include "Media/MprisNowPlaying.hpp"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>

#include <cmath>

namespace lirva {

namespace {

QVariant unwrapped(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        return value.value<QDBusVariant>().variant();
    }
    return value;
}

QString text(const QVariant& property)
{
    const QVariant value = unwrapped(property);
    if (value.metaType() == QMetaType::fromType<QString>()) {
        return value.toString();
    }
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return {};
}

/// "xesam:artist" is a list of names; some players send one text instead.
QString joinedNames(const QVariant& property)
{
    const QVariant value = unwrapped(property);
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentSignature() == QLatin1String("as")) {
            return qdbus_cast<QStringList>(argument).join(QStringLiteral(", "));
        }
        return {};
    }
    return text(value);
}

/// A time in microseconds (MPRIS's unit) as seconds; none unless it is a
/// finite number of 0 or more.
std::optional<double> seconds(const QVariant& property)
{
    const QVariant value = unwrapped(property);
    double microseconds = 0;
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        microseconds = static_cast<double>(value.toLongLong());
        break;
    case QMetaType::ULongLong:
        microseconds = static_cast<double>(value.toULongLong());
        break;
    case QMetaType::Int:
    case QMetaType::Short:
        microseconds = value.toInt();
        break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        microseconds = value.toUInt();
        break;
    case QMetaType::Double:
        microseconds = value.toDouble();
        break;
    default:
        return std::nullopt;
    }
    if (!std::isfinite(microseconds) || microseconds < 0) {
        return std::nullopt;
    }
    return microseconds / 1e6;
}

}  // namespace

std::optional<QVariantMap> mprisPropertyMap(const QVariant& property)
{
    const QVariant value = unwrapped(property);
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        return value.toMap();
    }
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentSignature() == QLatin1String("a{sv}")) {
            return qdbus_cast<QVariantMap>(argument);
        }
    }
    return std::nullopt;
}

AppleMusicSnapshot appleMusicSnapshotFromMpris(const QVariantMap& playerProperties)
{
    AppleMusicSnapshot snapshot;
    const QString status = text(playerProperties.value(QStringLiteral("PlaybackStatus"))).toLower();
    snapshot.playbackState = appleMusicPlaybackStateFromRawValue(status.toStdString()).value_or(
        AppleMusicPlaybackState::unknown);

    const QVariantMap metadata =
        mprisPropertyMap(playerProperties.value(QStringLiteral("Metadata"))).value_or(QVariantMap());
    snapshot.title = text(metadata.value(QStringLiteral("xesam:title")));
    snapshot.artist = joinedNames(metadata.value(QStringLiteral("xesam:artist")));
    snapshot.album = text(metadata.value(QStringLiteral("xesam:album")));
    const QString trackID = text(metadata.value(QStringLiteral("mpris:trackid")));
    if (!trackID.isEmpty() && trackID != QLatin1String(mprisNoTrackID)) {
        snapshot.persistentID = trackID;
    }
    snapshot.durationSeconds = seconds(metadata.value(QStringLiteral("mpris:length")));
    snapshot.positionSeconds = seconds(playerProperties.value(QStringLiteral("Position")));
    return snapshot;
}

std::optional<QString> mprisArtworkURL(const QVariantMap& metadata)
{
    const QString url = text(metadata.value(QStringLiteral("mpris:artUrl")));
    if (url.isEmpty()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace lirva
