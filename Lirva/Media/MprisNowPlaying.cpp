#include "Media/MprisNowPlaying.hpp"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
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
/// Only the first names are read, each cut, and the whole cut again.
QString joinedNames(const QVariant& property)
{
    const QVariant value = unwrapped(property);
    QStringList names;
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        const QStringList all = value.toStringList();
        for (qsizetype i = 0; i < all.size() && i < mprisMostArtists; ++i) {
            names.append(mprisBoundedText(all[i]));
        }
    } else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("as")) {
            return {};
        }
        argument.beginArray();
        while (!argument.atEnd() && names.size() < mprisMostArtists) {
            QString name;
            argument >> name;
            names.append(mprisBoundedText(name));
        }
    } else {
        return mprisBoundedText(text(value));
    }
    return mprisBoundedText(names.join(QStringLiteral(", ")));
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

QString mprisBoundedText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit) {
        return text;
    }
    if (limit <= 0) {
        return {};
    }
    // Breaks are found in a window a little past the cut, never in the whole
    // text: what follows decides only whether the cut ends a character.
    const qsizetype window = std::min<qsizetype>(text.size(), limit + 64);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.constData(), window);
    characters.setPosition(limit);
    qsizetype end = characters.isAtBoundary() ? limit : characters.toPreviousBoundary();
    if (end <= 0) {
        // One character longer than the limit: cut between code points.
        end = text[limit].isLowSurrogate() ? limit - 1 : limit;
    }
    // A copy of the kept part alone: the long text is not held on to.
    return QString(text.constData(), end);
}

std::optional<QVariantMap> mprisPropertyMap(const QVariant& property, const QStringList& keys)
{
    const QVariant value = unwrapped(property);
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        if (keys.isEmpty()) {
            return value.toMap();
        }
        const QVariantMap all = value.toMap();
        QVariantMap map;
        for (const QString& key : keys) {
            if (const auto entry = all.constFind(key); entry != all.constEnd()) {
                map.insert(key, *entry);
            }
        }
        return map;
    }
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a{sv}")) {
        return std::nullopt;
    }
    // Entry by entry: a value is converted only when it is read, so one that
    // is not wanted is stepped over without being read at all.
    QVariantMap map;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QString key;
        argument >> key;
        if (keys.isEmpty() || keys.contains(key)) {
            QDBusVariant entry;
            argument >> entry;
            map.insert(key, entry.variant());
        }
        argument.endMapEntry();
    }
    argument.endMap();
    return map;
}

AppleMusicSnapshot appleMusicSnapshotFromMpris(const QVariantMap& playerProperties)
{
    AppleMusicSnapshot snapshot;
    // No status is longer than "playing": a longer text is none of them, and
    // is not lowered or copied whole to find that out.
    const QString status = mprisBoundedText(text(playerProperties.value(QStringLiteral("PlaybackStatus"))), 16);
    snapshot.playbackState = appleMusicPlaybackStateFromRawValue(status.toLower().toStdString())
                                 .value_or(AppleMusicPlaybackState::unknown);

    static const QStringList readFields{QStringLiteral("xesam:title"),   QStringLiteral("xesam:artist"),
                                        QStringLiteral("xesam:album"),   QStringLiteral("mpris:trackid"),
                                        QStringLiteral("mpris:length"), QStringLiteral("mpris:artUrl")};
    const QVariantMap metadata =
        mprisPropertyMap(playerProperties.value(QStringLiteral("Metadata")), readFields).value_or(QVariantMap());
    snapshot.title = mprisBoundedText(text(metadata.value(QStringLiteral("xesam:title"))));
    snapshot.artist = joinedNames(metadata.value(QStringLiteral("xesam:artist")));
    snapshot.album = mprisBoundedText(text(metadata.value(QStringLiteral("xesam:album"))));
    const QString trackID = mprisBoundedText(text(metadata.value(QStringLiteral("mpris:trackid"))));
    if (!trackID.isEmpty() && trackID != QLatin1String(mprisNoTrackID)) {
        snapshot.persistentID = trackID;
    }
    snapshot.durationSeconds = seconds(metadata.value(QStringLiteral("mpris:length")));
    snapshot.positionSeconds = seconds(playerProperties.value(QStringLiteral("Position")));
    snapshot.artworkURL = mprisArtworkURL(metadata);
    return snapshot;
}

std::optional<AppleMusicSnapshot> appleMusicSnapshotFromMprisReply(const QVariantList& replyArguments)
{
    static const QStringList readProperties{QStringLiteral("PlaybackStatus"), QStringLiteral("Metadata"),
                                            QStringLiteral("Position")};
    const auto properties =
        replyArguments.isEmpty() ? std::nullopt : mprisPropertyMap(replyArguments.first(), readProperties);
    if (!properties) {
        return std::nullopt;
    }
    return appleMusicSnapshotFromMpris(*properties);
}

std::optional<QString> mprisArtworkURL(const QVariantMap& metadata)
{
    const QString url = text(metadata.value(QStringLiteral("mpris:artUrl")));
    if (url.isEmpty() || url.size() > mprisLongestArtworkURL) {
        return std::nullopt;
    }
    return url;
}

}  // namespace lirva
