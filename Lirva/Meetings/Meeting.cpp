/*
 * Maps a meeting record to the object store and translates between its stored fields and the types
 * the rest of the program works with. Transcript, jots and notes are held as JSON bytes: the
 * setters encode into those fields, and the getters decode them again on each call, so nothing
 * decoded is cached. Audio stays outside the record, in a folder whose path is derived from the
 * identifier alone, so the static folder functions work without a loaded meeting. Setters change
 * only the object in memory; storing it takes a separate save of its context.
 */
#include "Meetings/Meeting.hpp"

#include "Meetings/MeetingJSON.hpp"
#include "Meetings/MeetingMarkdown.hpp"
#include "Files/FolderRemover.hpp"
#include "Paths/AppPaths.hpp"

#include <QDir>
#include <QFileInfo>

namespace lirva {

const EntityDescription& Meeting::entity()
{
    // Built on the first call and shared afterwards. The names given here are the ones predicates
    // use: withID matches on "id", so the two must change together.
    static const EntityDescription description =
        Entity<Meeting>(QStringLiteral("Meeting"))
            .field(QStringLiteral("id"), &Meeting::id)
            .field(QStringLiteral("title"), &Meeting::title)
            .field(QStringLiteral("sourceAppBundleID"), &Meeting::sourceAppBundleID)
            .field(QStringLiteral("sourceAppName"), &Meeting::sourceAppName)
            .field(QStringLiteral("startedAt"), &Meeting::startedAt)
            .field(QStringLiteral("endedAt"), &Meeting::endedAt)
            .field(QStringLiteral("stateRawValue"), &Meeting::stateRawValue)
            .field(QStringLiteral("failureReason"), &Meeting::failureReason)
            .field(QStringLiteral("isAutoStopEnabled"), &Meeting::isAutoStopEnabled)
            .field(QStringLiteral("segmentsData"), &Meeting::segmentsData)
            .field(QStringLiteral("jotsData"), &Meeting::jotsData)
            .field(QStringLiteral("notesData"), &Meeting::notesData)
            .field(QStringLiteral("editedNotesMarkdown"), &Meeting::editedNotesMarkdown)
            // The Meetings page lists newest first.
            .index({IndexedField::descendingField(QStringLiteral("startedAt"))})
            .build();
    return description;
}

std::shared_ptr<Meeting> Meeting::make(const QUuid& id, const QString& title,
                                       const std::optional<QString>& sourceAppBundleID,
                                       const std::optional<QString>& sourceAppName, const QDateTime& startedAt,
                                       MeetingState state, bool isAutoStopEnabled)
{
    // The new object is not inserted into a context here; that is left to the caller.
    auto meeting = std::make_shared<Meeting>();
    meeting->id = id;
    meeting->title = title;
    meeting->sourceAppBundleID = sourceAppBundleID;
    meeting->sourceAppName = sourceAppName;
    meeting->startedAt = startedAt;
    meeting->stateRawValue = rawValue(state);
    meeting->isAutoStopEnabled = isAutoStopEnabled;
    meeting->segmentsData = encodeJSON(std::vector<TranscriptSegment>()).value_or(QByteArray());
    meeting->jotsData = encodeJSON(std::vector<MeetingJot>()).value_or(QByteArray());
    return meeting;
}

Predicate Meeting::withID(const QUuid& id)
{
    // Uses the same conversion as the stored field, so both sides of the comparison are upper-case
    // text without braces.
    return Predicate::equal(QStringLiteral("id"), detail::FieldTraits<QUuid>::toVariant(id));
}

MeetingState Meeting::state() const
{
    return meetingStateFromRawValue(stateRawValue);
}

std::vector<TranscriptSegment> Meeting::segments() const
{
    // Bytes that fail to decode look the same to the caller as an empty transcript, but they stay
    // in segmentsData until something overwrites them.
    return decodeJSON<std::vector<TranscriptSegment>>(segmentsData).value_or(std::vector<TranscriptSegment>());
}

std::vector<MeetingJot> Meeting::jots() const
{
    return decodeJSON<std::vector<MeetingJot>>(jotsData).value_or(std::vector<MeetingJot>());
}

std::optional<MeetingNotesContent> Meeting::notes() const
{
    return notesData ? decodeJSON<MeetingNotesContent>(*notesData) : std::nullopt;
}

bool Meeting::setSegments(const std::vector<TranscriptSegment>& segments)
{
    // Encoding comes before the assignment, so a failure leaves the previous transcript in place.
    // MeetingFinisher's storeSegments then clears it itself.
    auto encoded = encodeJSON(segments);
    if (!encoded) {
        return false;
    }
    segmentsData = std::move(*encoded);
    return true;
}

bool Meeting::setJots(const std::vector<MeetingJot>& jots)
{
    auto encoded = encodeJSON(jots);
    if (!encoded) {
        return false;
    }
    jotsData = std::move(*encoded);
    return true;
}

bool Meeting::setNotes(const std::optional<MeetingNotesContent>& notes)
{
    if (!notes) {
        notesData.reset();
        return true;
    }
    auto encoded = encodeJSON(*notes);
    // Unlike the transcript and jots setters, a failure here replaces the earlier value.
    notesData = encoded.value_or(QByteArray());
    return encoded.has_value();
}

double Meeting::duration(const QDateTime& now) const
{
    // A recorded end wins over now. A start of 10:00:00.000 and an end of 10:01:30.500 are 90500
    // ms apart, giving 90.5.
    const QDateTime end = endedAt ? *endedAt : now;
    return static_cast<double>(startedAt->msecsTo(end)) / 1000.0;
}

QString Meeting::markdown() const
{
    return meetingMarkdown(*this);
}

std::optional<QString> Meeting::recordingDirectory(const QUuid& id)
{
    // Without this check, all meetings with a null identifier would share one folder, and deleting
    // one's audio would delete the others'.
    if (id.isNull()) {
        return std::nullopt;
    }
    const QString folderName = id.toString(QUuid::WithoutBraces).toUpper();
    return QDir(paths::applicationSupportDirectory()).filePath(QStringLiteral("Meetings/") + folderName);
}

bool Meeting::hasRecordedAudio(const QUuid& id)
{
    const auto folder = recordingDirectory(id);
    if (!folder) {
        return false;
    }
    const QDir directory(*folder);
    // Either file is enough, and only existence is tested, so an empty file counts too.
    return QFileInfo::exists(directory.filePath(QStringLiteral("me.caf")))
           || QFileInfo::exists(directory.filePath(QStringLiteral("them.caf")));
}

std::optional<QString> Meeting::deleteRecordingDirectory(const QUuid& id)
{
    if (const auto folder = recordingDirectory(id)) {
        // A link in its place goes as a link: what it points to is not the
        // meeting's.
        return removeFolder(*folder);
    }
    // The null identifier gives the same answer as a successful removal.
    return std::nullopt;
}

}  // namespace lirva
