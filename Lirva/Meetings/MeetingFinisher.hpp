#pragma once

#include "Meetings/CancellableTask.hpp"
#include "Meetings/Capture/DebounceTimer.hpp"
#include "Meetings/MeetingNotesEngine.hpp"
#include "Meetings/MeetingNotesModelAvailability.hpp"
#include "Meetings/MeetingState.hpp"
#include "Meetings/TranscriptSegment.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lirva {

class Meeting;
class MeetingRecordingSession;
class ModelContext;

/// What becomes of a meeting once its recording has stopped: its transcript
/// from the stopped session, or failing that from the saved audio files; the
/// audio's removal once the transcript is stored; the notes, or the reason
/// there are none; and its end, as the ready meeting or as failed. The same
/// steps write the notes again on request.
///
/// A save the store does not take is kept: the meeting keeps showing its
/// values, which are assigned again after every rollback of the context and
/// saved again with the context's next save, or after `retryDelay` until
/// that works; the step that was to follow the save runs once it is stored.
/// While the store refuses them for want of room (the disk is full), the
/// meetings kept so are its waiting meetings, and it says nothing else; a
/// save refused for any other reason is reported (`onSaveFailed`).
///
/// Main thread only. Waiting work resumes on the main thread and does
/// nothing once the finisher is gone; work that waited for a meeting stops
/// without a trace once its meeting has left the store (`abandonIfGone`).
class MeetingFinisher : public QObject {
    Q_OBJECT

public:
    /// What the finisher works with besides the store's context.
    struct Collaborators {
        /// The services; without them nothing is transcribed or written,
        /// and the meetings stay as they are.
        std::shared_ptr<MeetingNotesEngine> engine;
        /// The timer of the waiting saves' retry; none runs it on the main
        /// thread's event loop.
        std::unique_ptr<DebounceTimer> retryTimer;
        /// The meeting being recorded, none while nothing records: a waiting
        /// save puts its values back on that record, and it does not count
        /// among the waiting meetings while it records.
        std::function<std::shared_ptr<Meeting>()> recordedMeeting;
        /// A meeting's state changed in a way the notch shows.
        std::function<void()> onStateChange;
        /// The notes model's availability, read before notes are written.
        std::function<void(const MeetingNotesModelAvailability&)> onNotesModelAvailability;
        /// A meeting ended with notes or its transcript, and is stored.
        std::function<void(const QUuid& meetingID, MeetingState state)> onReady;
        /// Every kept save has been stored.
        std::function<void()> onWaitingStored;
        /// A save was refused for a reason other than want of room; its
        /// changes are kept all the same.
        std::function<void()> onSaveFailed;
        /// `waitingMeetingIDs` changed.
        std::function<void()> onWaitingMeetingsChanged;
    };

    /// How long a save that the store did not take waits before it is
    /// tried again.
    static constexpr std::chrono::seconds retryDelay{30};

    // Reasons a finished meeting carries.
    static inline const QString noSpeechReason = QStringLiteral("No speech was detected.");
    static inline const QString notesFailedReason = QStringLiteral("Notes couldn't be generated. Try again.");
    static inline const QString transcriptionFailedReason = QStringLiteral("The recording couldn't be transcribed.");

    explicit MeetingFinisher(Collaborators collaborators, QObject* parent = nullptr);
    ~MeetingFinisher() override;

    ModelContext* modelContext() const { return m_modelContext; }
    /// From now on the finisher follows the context's saves and rollbacks,
    /// also those of other features: a rollback takes back the waiting
    /// values, which are assigned again; a save stores them.
    void setModelContext(ModelContext* context);

    /// Takes the stopped session's transcript, or failing that the saved
    /// files', saves it, removes the audio and writes the notes.
    void finishRecording(std::shared_ptr<MeetingRecordingSession> session, std::shared_ptr<Meeting> meeting,
                         const QUuid& meetingID, std::function<void()> done = {});
    /// Finishes the stopped session as the application ends, waiting at
    /// most `deadline` for it. The session closes its files before it
    /// answers; a transcript it answers holds all their audio and is saved,
    /// and the audio goes with it. A live transcript that missed audio, or
    /// none in time, leaves the files to the next launch.
    void finishBeforeQuit(std::shared_ptr<MeetingRecordingSession> session, std::shared_ptr<Meeting> meeting,
                          std::chrono::milliseconds deadline);
    /// Transcribes the meeting's saved audio files, then completes the
    /// transcript; a failure keeps the audio and marks the meeting failed
    /// with `failureReason`, followed by what went wrong.
    void transcribeSavedAudio(std::shared_ptr<Meeting> meeting, const QUuid& meetingID, const QString& failureReason,
                              std::function<void()> done = {});
    /// Saves the transcript and then removes the meeting's audio; a save
    /// that must wait keeps the audio and answers false.
    bool saveTranscriptAndDiscardAudio(Meeting& meeting);
    /// Writes notes from the transcript and jots, or ends the meeting with
    /// its transcript only and the reason; either way it becomes the ready
    /// meeting.
    void generateNotes(std::shared_ptr<Meeting> meeting, std::function<void()> done = {});
    /// Writes the notes again for a finished meeting with a transcript or
    /// jots. While the notes model is unavailable the meeting is left as it
    /// is: a ready meeting keeps its notes and its state.
    void regenerateNotes(std::shared_ptr<Meeting> meeting);
    void markFailed(Meeting& meeting, const QString& reason);
    /// Makes the meeting the ready meeting once it is stored.
    void publishReady(Meeting& meeting);

    /// Work that waited asks this first: when its meeting has left the store
    /// meanwhile (its deletion saved, or its insert rolled back), the audio
    /// left is removed, true is answered and the work stops.
    bool abandonIfGone(const Meeting& meeting);
    /// Stores the transcript; one that cannot be encoded stores empty bytes.
    static void storeSegments(Meeting& meeting, const std::vector<TranscriptSegment>& segments);
    static void setState(Meeting& meeting, MeetingState state);

    /// Saves the meeting's changes; when the store does not take them they
    /// are kept. Answers whether they were stored now.
    bool saveMeeting(Meeting& meeting);
    /// Saves a meeting whose recording has ended (see `saveMeeting`).
    bool saveEnding(Meeting& meeting);
    /// Saves the context; a failure rolls every unsaved change back, puts
    /// the kept values back and shows nothing. True without a context.
    bool saveContextQuietly();

    /// The last save the store refused, refused it for want of room: no
    /// free block or inode on the disk, or the user's quota used up.
    bool lastRefusalWasForWantOfRoom() const { return m_refusedForWantOfRoom; }
    /// The meetings, other than the one recording, whose changes are kept
    /// while the store has no room for them.
    const QSet<QUuid>& waitingMeetingIDs() const { return m_waitingMeetingIDs; }

private:
    /// What follows once a meeting's waiting changes are stored.
    enum class AfterSave {
        nothing,
        /// Its transcript is in place: the audio goes and the notes follow.
        completeTranscript,
        /// It has ended with notes or a transcript: it becomes the ready meeting.
        publish,
    };
    /// The values of a meeting that its end, its transcript, its notes and
    /// its jots write.
    struct MeetingValues {
        std::optional<QDateTime> endedAt;
        QString stateRawValue;
        std::optional<QString> failureReason;
        QByteArray segmentsData;
        QByteArray jotsData;
        std::optional<QByteArray> notesData;
        QString title;

        static MeetingValues of(const Meeting& meeting);
        void assign(Meeting& meeting) const;
    };
    /// A meeting shown with values the store does not have yet.
    struct UnsavedMeeting {
        QUuid meetingID;
        MeetingValues values;
        AfterSave then = AfterSave::nothing;
    };

    bool saveMeeting(Meeting& meeting, AfterSave then);
    bool saveEnding(Meeting& meeting, AfterSave then);
    /// The transcript is in place: save it, drop the audio, write the notes.
    void completeTranscript(std::shared_ptr<Meeting> meeting, std::function<void()> done);
    /// Assigns the values still unsaved again, as a rollback undid them.
    void reassignUnsavedMeetings();
    /// Saves the values still unsaved; tried again later while that fails.
    void saveUnsavedMeetings();
    /// A save stored every change of the context: the meetings that waited
    /// are saved, and what follows for each runs once the save has returned.
    void settleUnsavedMeetings();
    void updateWaitingMeetings();
    void reportStateChange();
    void reportNotesModelAvailability(const MeetingNotesModelAvailability& availability);
    void reportReady(const Meeting& meeting);

    Collaborators m_collaborators;
    ModelContext* m_modelContext = nullptr;
    CancellableTask m_retryTask;
    std::vector<UnsavedMeeting> m_unsavedMeetings;
    bool m_refusedForWantOfRoom = false;
    QSet<QUuid> m_waitingMeetingIDs;
};

}  // namespace lirva
