/*
 * Maps what the audio server says about a process to the bundle identifier of a call application,
 * and finds the process objects that belong to watched ones. bundleIdentifierFromAudioProperties()
 * turns raw properties into an identifier. matchingWatchedBundleID() decides which watched
 * application an identifier counts as, and watchedProcessObjects() applies that to a whole
 * listing. callAppProcessObjects() narrows this to one application. The tables are function-local
 * statics, built on first use and unchanged afterwards.
 */
#include "Meetings/Capture/CallAppIdentity.hpp"

#include <algorithm>
#include <set>

namespace lirva {

namespace {

const QString zoom = QStringLiteral("us.zoom.xos");
const QString teams = QStringLiteral("com.microsoft.teams2");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");
const QString faceTime = QStringLiteral("com.apple.FaceTime");

// The properties that name an application, in the order they are trusted.
const QString applicationIDKey = QStringLiteral("application.id");
const QString portalAppIDKey = QStringLiteral("pipewire.access.portal.app_id");
const QString binaryKey = QStringLiteral("application.process.binary");
// Used only to look up known names; unlike the other three keys, its text is never returned as an
// identifier.
const QString applicationNameKey = QStringLiteral("application.name");

}  // namespace

const std::vector<KnownCallApp>& knownCallApps()
{
    static const std::vector<KnownCallApp> apps{
        {zoom, QStringLiteral("Zoom")},
        {teams, QStringLiteral("Microsoft Teams")},
        {slack, QStringLiteral("Slack")},
        {faceTime, QStringLiteral("FaceTime"), false},
    };
    return apps;
}

std::optional<QString> knownDisplayName(const QString& bundleID)
{
    for (const KnownCallApp& app : knownCallApps()) {
        if (app.bundleID == bundleID) {
            return app.displayName;
        }
    }
    return std::nullopt;
}

const QHash<QString, QString>& callAppProcessAliases()
{
    static const QHash<QString, QString> aliases{{QStringLiteral("com.apple.avconferenced"), faceTime}};
    return aliases;
}

const QHash<QString, QString>& linuxCallAppNames()
{
    // Lookups are exact and case-sensitive, which is why both "slack" and "Slack" are listed.
    static const QHash<QString, QString> names{
        {QStringLiteral("zoom"), zoom},
        {QStringLiteral("zoom.real"), zoom},
        {QStringLiteral("ZOOM VoiceEngine"), zoom},
        {QStringLiteral("us.zoom.Zoom"), zoom},
        {QStringLiteral("teams-for-linux"), teams},
        {QStringLiteral("com.github.IsmaelMartinez.teams_for_linux"), teams},
        {QStringLiteral("teams"), teams},
        {QStringLiteral("slack"), slack},
        {QStringLiteral("Slack"), slack},
        {QStringLiteral("com.slack.Slack"), slack},
    };
    return names;
}

std::optional<QString> bundleIdentifierFromAudioProperties(const std::vector<QMap<QString, QString>>& propertySets)
{
    const QHash<QString, QString>& names = linuxCallAppNames();
    // Property sets come first here and keys second: a known program name in the first set wins
    // over a known application identifier in a later one.
    for (const auto& properties : propertySets) {
        for (const QString& key : {applicationIDKey, portalAppIDKey, binaryKey, applicationNameKey}) {
            const auto known = names.constFind(properties.value(key));
            if (known != names.cend()) {
                return *known;
            }
        }
    }
    // With no known name, the order turns round, keys first and sets second. If the first set has
    // only the binary "firefox" and the second has the identifier "org.mozilla.firefox", the
    // identifier is returned.
    for (const QString& key : {applicationIDKey, portalAppIDKey, binaryKey}) {
        for (const auto& properties : propertySets) {
            const QString value = properties.value(key);
            if (!value.isEmpty()) {
                return value;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> matchingWatchedBundleID(const QString& bundleID, const QSet<QString>& watched,
                                               const AudioProcessListing& processes)
{
    // The longest match, so the answer does not hang on the set's order when
    // one watched identifier is a dotted prefix of another.
    std::optional<QString> match;
    for (const QString& candidate : watched) {
        // The dot is required, so "com.example.app.helper" counts as "com.example.app" but
        // "com.example.apple" does not. The size test comes first to keep the at() index in range.
        const bool matches = bundleID == candidate
            || (bundleID.size() > candidate.size() && bundleID.startsWith(candidate)
                && bundleID.at(candidate.size()) == QLatin1Char('.'));
        if (matches && (!match || candidate.size() > match->size())) {
            match = candidate;
        }
    }
    if (match) {
        return match;
    }
    // Reached only when nothing watched matches directly. The helper's own presence is not enough:
    // the application it stands for must be watched and have a running process.
    const auto alias = callAppProcessAliases().constFind(bundleID);
    if (alias != callAppProcessAliases().cend() && watched.contains(*alias)
        && !processes.runningApplicationProcessIDs(*alias).empty()) {
        return *alias;
    }
    return std::nullopt;
}

std::map<AudioProcessObjectID, QString> watchedProcessObjects(const QSet<QString>& watched,
                                                              const AudioProcessListing& processes)
{
    std::map<AudioProcessObjectID, QString> result;
    const auto objects = processes.processObjects();
    // Callers get the same empty map as when nothing matches, so they cannot tell a failed listing
    // from a quiet one.
    if (!objects) {
        return result;
    }
    for (const AudioProcessObjectID object : *objects) {
        const auto bundleID = processes.bundleIdentifier(object);
        if (!bundleID || bundleID->isEmpty()) {
            continue;
        }
        if (auto match = matchingWatchedBundleID(*bundleID, watched, processes)) {
            // Stores the watched identifier rather than the process's own, so helpers are grouped
            // under their application.
            result.emplace(object, std::move(*match));
        }
    }
    return result;
}

std::vector<AudioProcessObjectID> callAppProcessObjects(const QString& bundleID, std::optional<qint64> processID,
                                                        const AudioProcessListing& processes)
{
    // A set both sorts the objects and removes the duplicate that arises when the given process
    // already matched by identifier.
    std::set<AudioProcessObjectID> objects;
    for (const auto& [object, watchedID] : watchedProcessObjects({bundleID}, processes)) {
        objects.insert(object);
    }
    if (processID) {
        // Added whatever its identifier is, so a process that the matching above does not
        // recognise is still included.
        if (const auto object = processes.processObject(*processID)) {
            objects.insert(*object);
        }
    }
    return {objects.begin(), objects.end()};
}

}  // namespace lirva
