#pragma once

#include "Meetings/MeetingJot.hpp"
#include "Meetings/MeetingNotesContent.hpp"
#include "Meetings/MeetingState.hpp"
#include "Meetings/TranscriptSegment.hpp"
#include "ObjectStore/EntityDescription.hpp"
#include "ObjectStore/FetchDescriptor.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace lirva {

namespace detail {

/// An identifier is stored as its canonical text in upper case; a stored
/// text that is not an identifier reads as the null identifier.
template <>
struct FieldTraits<QUuid> {
    static constexpr FieldType type = FieldType::text;
    static QVariant toVariant(const QUuid& value) { return value.toString(QUuid::WithoutBraces).toUpper(); }
    static QUuid fromVariant(const QVariant& value)
    {
        return value.isValid() ? QUuid::fromString(value.toString()) : QUuid();
    }
};

}  // namespace detail

/// One meeting in the object store: who it was with, when it ran, where it
/// is in its life, and its transcript, jots and notes, kept as JSON bytes
/// (see MeetingJSON.hpp). Main thread only, like its context.
///
/// The meeting's audio lives in a folder of its own, named after its
/// identifier; deleting the record leaves the folder, so whoever deletes a
/// meeting also calls `deleteRecordingDirectory`.
class Meeting : public PersistentModel {
public:
    Tracked<QUuid> id{this};
    Tracked<QString> title{this};
    /// The call application the meeting was recorded from, when one was detected.
    Tracked<std::optional<QString>> sourceAppBundleID{this};
    Tracked<std::optional<QString>> sourceAppName{this};
    Tracked<QDateTime> startedAt{this};
    /// When recording stopped; none while it runs.
    Tracked<std::optional<QDateTime>> endedAt{this};
    /// The `MeetingState` as its raw string; any string may be written.
    Tracked<QString> stateRawValue{this};
    /// Why the meeting failed, as a sentence for the user.
    Tracked<std::optional<QString>> failureReason{this};
    Tracked<bool> isAutoStopEnabled{this};
    /// The transcript: a JSON array of segments.
    Tracked<QByteArray> segmentsData{this};
    /// The jots: a JSON array of jots.
    Tracked<QByteArray> jotsData{this};
    /// The generated notes as one JSON object; none until notes exist.
    Tracked<std::optional<QByteArray>> notesData{this};
    /// The user's edited notes as Markdown; none until the user edits them.
    Tracked<std::optional<QString>> editedNotesMarkdown{this};

    static const EntityDescription& entity();

    /// A new meeting: empty transcript and jots (each the JSON text "[]"),
    /// no end, failure reason, notes or edited notes.
    static std::shared_ptr<Meeting> make(const QUuid& id, const QString& title,
                                         const std::optional<QString>& sourceAppBundleID,
                                         const std::optional<QString>& sourceAppName, const QDateTime& startedAt,
                                         MeetingState state, bool isAutoStopEnabled);

    /// Matches the meetings with this identifier (the store does not keep
    /// identifiers unique).
    static Predicate withID(const QUuid& id);

    /// The state `stateRawValue` names; a string that names none reads as failed.
    MeetingState state() const;
    /// The transcript; empty when the stored bytes do not decode.
    std::vector<TranscriptSegment> segments() const;
    /// The jots; empty when the stored bytes do not decode.
    std::vector<MeetingJot> jots() const;
    /// The notes; none when none are stored or they do not decode.
    std::optional<MeetingNotesContent> notes() const;

    /// Stores the transcript. A transcript that cannot be encoded (a time
    /// that is not a finite number) is not written, and false is returned.
    bool setSegments(const std::vector<TranscriptSegment>& segments);
    /// Stores the jots, as `setSegments` does.
    bool setJots(const std::vector<MeetingJot>& jots);
    /// Stores the notes, or clears them for none, in one write of
    /// `notesData`. Notes that cannot be encoded store empty bytes, which
    /// read back as no notes, and false is returned.
    bool setNotes(const std::optional<MeetingNotesContent>& notes);

    /// Seconds from the start to the end, or to `now` while the meeting has
    /// no end; negative when the end lies before the start.
    double duration(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    /// The whole meeting as Markdown (see MeetingMarkdown.hpp).
    QString markdown() const;

    // The audio folder of a meeting: "Meetings/<identifier>" in the
    // application support folder, the identifier in upper case. The path
    // is made only from a parsed identifier, never from stored text; the
    // null identifier has no folder.

    /// Where the meeting's audio is kept; creates nothing.
    static std::optional<QString> recordingDirectory(const QUuid& id);
    /// Whether the folder holds "me.caf" or "them.caf".
    static bool hasRecordedAudio(const QUuid& id);
    /// Removes the folder and everything in it. A missing folder is no
    /// failure; what could not be removed is named in the returned sentence,
    /// which callers that act for the user show.
    static std::optional<QString> deleteRecordingDirectory(const QUuid& id);
};

}  // namespace lirva
