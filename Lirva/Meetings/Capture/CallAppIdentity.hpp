#pragma once

#include "Meetings/Capture/AudioProcessListing.hpp"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace lirva {

/// A call application Lirva knows by name.
struct KnownCallApp {
    QString bundleID;
    QString displayName;
    /// Whether the settings offer it. FaceTime has no version for this
    /// system: it stays known, so settings that name it still read, but it
    /// is not offered.
    bool offered = true;
};

/// Zoom, Microsoft Teams, Slack and FaceTime, in this order.
const std::vector<KnownCallApp>& knownCallApps();
/// The display name of a known call application; exact match only.
std::optional<QString> knownDisplayName(const QString& bundleID);

/// Helper processes that count as a call application while that application
/// is watched and running: "com.apple.avconferenced" counts as FaceTime.
const QHash<QString, QString>& callAppProcessAliases();

/// The names call applications go by on this system (program names and
/// application identifiers, as they appear in the audio server's
/// properties), with the bundle identifier each stands for.
const QHash<QString, QString>& linuxCallAppNames();

/// The bundle identifier of an audio-server client, from the properties of
/// the client and then of its streams: the first name `linuxCallAppNames()`
/// knows, else the first application identifier, else the first program name.
std::optional<QString> bundleIdentifierFromAudioProperties(const std::vector<QMap<QString, QString>>& propertySets);

/// The watched bundle identifier a process with `bundleID` counts as: the
/// identifier itself, an auxiliary "<watched>.<more>", or an alias while its
/// application is watched and running.
std::optional<QString> matchingWatchedBundleID(const QString& bundleID, const QSet<QString>& watched,
                                               const AudioProcessListing& processes);

/// Every current process object that counts as one of `watched`, with the
/// identifier it counts as. A listing that cannot be read gives none.
std::map<AudioProcessObjectID, QString> watchedProcessObjects(const QSet<QString>& watched,
                                                              const AudioProcessListing& processes);

/// The process objects of one call application, with the object of
/// `processID` when given, in ascending order.
std::vector<AudioProcessObjectID> callAppProcessObjects(const QString& bundleID, std::optional<qint64> processID,
                                                        const AudioProcessListing& processes);

}  // namespace lirva
