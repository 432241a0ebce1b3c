#include "Meetings/MeetingFinisher.hpp"

#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace lirva {
namespace {

void finish(const std::function<void()>& done)
{
    if (done) {
        done();
    }
}

/// The meeting's audio folder as the transcription service takes it; the
/// null identifier has none, which the service reports as no audio.
QString audioFolder(const QUuid& meetingID)
{
    return Meeting::recordingDirectory(meetingID).value_or(QString());
}

/// The meeting with this identifier in `context`; none when it is not there.
std::shared_ptr<Meeting> fetchMeeting(ModelContext* context, const QUuid& id)
{
    if (!context) {
        return nullptr;
    }
    FetchDescriptor<Meeting> descriptor;
    descriptor.predicate = Meeting::withID(id);
    const auto found = context->fetch(descriptor);
    return found && !found->empty() ? found->front() : nullptr;
}

}  // namespace

// MARK: - Creation

MeetingFinisher::MeetingFinisher(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
    , m_retryTask(m_collaborators.retryTimer ? std::move(m_collaborators.retryTimer)
                                             : std::make_unique<MainThreadDebounceTimer>())
{
}

MeetingFinisher::~MeetingFinisher() = default;

void MeetingFinisher::setModelContext(ModelContext* context)
{
    if (context == m_modelContext) {
        return;
    }
    if (m_modelContext) {
        m_modelContext->disconnect(this);
    }
    m_modelContext = context;
    if (!context) {
        return;
    }
    // Any feature's save stores the meetings' waiting changes with its own,
    // and any feature's failed save takes them back with its own.
    connect(context, &ModelContext::didSave, this, [this] { settleUnsavedMeetings(); });
    connect(context, &ModelContext::didRollback, this, [this] { reassignUnsavedMeetings(); });
}

void MeetingFinisher::reportStateChange()
{
    if (m_collaborators.onStateChange) {
        m_collaborators.onStateChange();
    }
}

void MeetingFinisher::reportNotesModelAvailability(const MeetingNotesModelAvailability& availability)
{
    if (m_collaborators.onNotesModelAvailability) {
        m_collaborators.onNotesModelAvailability(availability);
    }
}

void MeetingFinisher::reportReady(const Meeting& meeting)
{
    if (m_collaborators.onReady) {
        m_collaborators.onReady(meeting.id.get(), meeting.state());
    }
}

// MARK: - Transcript

bool MeetingFinisher::abandonIfGone(const Meeting& meeting)
{
    if (!meeting.isDeleted() && (!m_modelContext || meeting.modelContext() == m_modelContext)) {
        return false;
    }
    // Nothing is assigned or saved for it any more; audio the capture wrote
    // late has no meeting to belong to.
    Meeting::deleteRecordingDirectory(meeting.id);
    return true;
}

void MeetingFinisher::storeSegments(Meeting& meeting, const std::vector<TranscriptSegment>& segments)
{
    if (!meeting.setSegments(segments)) {
        meeting.segmentsData = QByteArray();
    }
}

void MeetingFinisher::setState(Meeting& meeting, MeetingState state)
{
    meeting.stateRawValue = rawValue(state);
}

void MeetingFinisher::finishRecording(std::shared_ptr<MeetingRecordingSession> session,
                                      std::shared_ptr<Meeting> meeting, const QUuid& meetingID,
                                      std::function<void()> done)
{
    const QPointer<MeetingFinisher> weak(this);
    session->finish([weak, meeting, meetingID, done](MeetingRecordingSession::FinishResult finished) {
        if (!weak) {
            return;
        }
        if (weak->abandonIfGone(*meeting)) {
            finish(done);
            return;
        }
        if (finished) {
            storeSegments(*meeting, *finished);
            weak->completeTranscript(meeting, done);
            return;
        }
        // The live transcript failed: read the saved files instead.
        weak->transcribeSavedAudio(meeting, meetingID, transcriptionFailedReason, done);
    });
}

void MeetingFinisher::finishBeforeQuit(std::shared_ptr<MeetingRecordingSession> session,
                                       std::shared_ptr<Meeting> meeting, std::chrono::milliseconds deadline)
{
    // The session's finish closes the files before it answers, so they are
    // complete whatever happens after. A transcript it answers holds all
    // their audio: it is saved, and the audio goes with it. A live
    // transcript that missed audio fails instead, and the files stay.
    QEventLoop waiting;
    const auto answered = std::make_shared<bool>(false);
    session->finish([weak = QPointer<MeetingFinisher>(this), meeting = std::move(meeting), answered,
                     loop = QPointer<QEventLoop>(&waiting)](MeetingRecordingSession::FinishResult finished) {
        *answered = true;
        if (weak && finished && !weak->abandonIfGone(*meeting)) {
            storeSegments(*meeting, *finished);
            weak->completeTranscript(meeting, {});
        }
        if (loop) {
            loop->quit();
        }
    });
    QTimer::singleShot(deadline, &waiting, &QEventLoop::quit);
    if (!*answered) {
        waiting.exec();
    }
}

void MeetingFinisher::transcribeSavedAudio(std::shared_ptr<Meeting> meeting, const QUuid& meetingID,
                                           const QString& failureReason, std::function<void()> done)
{
    // Without an engine nothing can read the files: the meeting keeps its
    // audio, its state and any transcript, for a launch that can.
    if (!m_collaborators.engine) {
        finish(done);
        return;
    }
    m_collaborators.engine->transcription->transcribeRecordedAudio(
        audioFolder(meetingID), [weak = QPointer<MeetingFinisher>(this), meeting, meetingID, failureReason,
                                 done](MeetingTranscriptionProviding::SegmentsResult transcribed) {
            if (!weak) {
                return;
            }
            if (weak->abandonIfGone(*meeting)) {
                finish(done);
                return;
            }
            if (!transcribed) {
                // The audio stays: it goes only with a transcript made from it.
                const QString why = transcribed.error().description();
                weak->markFailed(*meeting, why.isEmpty() ? failureReason : failureReason + u' ' + why);
                finish(done);
                return;
            }
            storeSegments(*meeting, *transcribed);
            weak->completeTranscript(meeting, done);
        });
}

void MeetingFinisher::completeTranscript(std::shared_ptr<Meeting> meeting, std::function<void()> done)
{
    // A transcript that could not be saved keeps its audio and its state
    // ("finishingTranscript"): the next launch takes it up again.
    if (!saveTranscriptAndDiscardAudio(*meeting)) {
        finish(done);
        return;
    }
    generateNotes(std::move(meeting), std::move(done));
}

bool MeetingFinisher::saveTranscriptAndDiscardAudio(Meeting& meeting)
{
    // A transcript the store cannot take yet is kept with the meeting:
    // once stored, its audio goes and the notes follow. Transcribing the
    // files then would lose what the capture could not write.
    if (!saveEnding(meeting, AfterSave::completeTranscript)) {
        return false;
    }
    // The audio exists only until its transcript is saved.
    Meeting::deleteRecordingDirectory(meeting.id);
    return true;
}

// MARK: - Notes and the end

void MeetingFinisher::generateNotes(std::shared_ptr<Meeting> meeting, std::function<void()> done)
{
    if (!m_collaborators.engine) {
        finish(done);
        return;
    }
    std::vector<TranscriptSegment> segments = meeting->segments();
    std::vector<MeetingJot> jots = meeting->jots();
    if (segments.empty() && jots.empty()) {
        setState(*meeting, MeetingState::transcriptOnly);
        meeting->failureReason = noSpeechReason;
        publishReady(*meeting);
        finish(done);
        return;
    }

    const MeetingNotesModelAvailability availability = m_collaborators.engine->notesGenerator->availability();
    reportNotesModelAvailability(availability);
    if (const auto& reason = availability.unavailableReason()) {
        setState(*meeting, MeetingState::transcriptOnly);
        meeting->failureReason = *reason;
        publishReady(*meeting);
        finish(done);
        return;
    }

    setState(*meeting, MeetingState::generatingNotes);
    meeting->failureReason = std::nullopt;
    // The result is saved when it is published; until then a failed save
    // waits with the meeting.
    saveEnding(*meeting);
    reportStateChange();

    m_collaborators.engine->notesGenerator->generate(
        std::move(segments), std::move(jots),
        [weak = QPointer<MeetingFinisher>(this), meeting, done](MeetingNotesGenerating::Result generated) {
            if (!weak) {
                return;
            }
            if (weak->abandonIfGone(*meeting)) {
                finish(done);
                return;
            }
            if (generated) {
                meeting->setNotes(*generated);
                // A title the user gave the meeting is never replaced.
                const QString title = generated->title.value_or(QString()).trimmed();
                if (!title.isEmpty()
                    && meeting->title.get()
                           == MeetingNotesController::defaultTitle(meeting->sourceAppName, meeting->startedAt)) {
                    meeting->title = title;
                }
                setState(*meeting, MeetingState::ready);
            } else {
                // Notes of an earlier generation stay.
                setState(*meeting, MeetingState::transcriptOnly);
                meeting->failureReason = notesFailedReason;
            }
            weak->publishReady(*meeting);
            finish(done);
        });
}

void MeetingFinisher::regenerateNotes(std::shared_ptr<Meeting> meeting)
{
    if (!m_collaborators.engine || !meeting) {
        return;
    }
    switch (meeting->state()) {
    case MeetingState::recording:
    case MeetingState::finishingTranscript:
    case MeetingState::generatingNotes:
        return;
    case MeetingState::ready:
    case MeetingState::transcriptOnly:
    case MeetingState::failed:
        break;
    }
    if (meeting->segments().empty() && meeting->jots().empty()) {
        return;
    }
    // Without the model, generating would only swap the meeting's state and
    // reason for the model's, and a ready meeting would lose its state.
    const auto readAvailability = [this] {
        const MeetingNotesModelAvailability availability = m_collaborators.engine->notesGenerator->availability();
        reportNotesModelAvailability(availability);
        return availability.isAvailable();
    };
    if (!readAvailability()) {
        return;
    }
    QTimer::singleShot(0, this, [this, meeting = std::move(meeting), readAvailability] {
        if (abandonIfGone(*meeting)) {
            return;
        }
        if (readAvailability()) {
            generateNotes(meeting);
        }
    });
}

void MeetingFinisher::markFailed(Meeting& meeting, const QString& reason)
{
    setState(meeting, MeetingState::failed);
    meeting.failureReason = reason;
    saveEnding(meeting);
    reportStateChange();
}

void MeetingFinisher::publishReady(Meeting& meeting)
{
    // Not ready while the store cannot take it: it becomes the ready
    // meeting once stored.
    if (saveEnding(meeting, AfterSave::publish)) {
        reportReady(meeting);
    }
    reportStateChange();
}

// MARK: - Saves that wait for room

bool MeetingFinisher::saveContextQuietly()
{
    if (!m_modelContext) {
        return true;
    }
    const SaveResult saved = m_modelContext->save();
    if (saved) {
        // A save that had nothing to write says nothing: what waited is
        // stored all the same.
        settleUnsavedMeetings();
        return true;
    }
    m_refusedForWantOfRoom = saved.error().wantOfRoom;
    m_modelContext->rollback();
    // The changes shown but not yet stored stay shown; they wait for room
    // only while want of room is what keeps them out.
    reassignUnsavedMeetings();
    updateWaitingMeetings();
    return false;
}

bool MeetingFinisher::saveMeeting(Meeting& meeting)
{
    return saveMeeting(meeting, AfterSave::nothing);
}

bool MeetingFinisher::saveEnding(Meeting& meeting)
{
    return saveEnding(meeting, AfterSave::nothing);
}

bool MeetingFinisher::saveEnding(Meeting& meeting, AfterSave then)
{
    return saveMeeting(meeting, then);
}

MeetingFinisher::MeetingValues MeetingFinisher::MeetingValues::of(const Meeting& meeting)
{
    return {meeting.endedAt,  meeting.stateRawValue, meeting.failureReason, meeting.segmentsData,
            meeting.jotsData, meeting.notesData,     meeting.title};
}

void MeetingFinisher::MeetingValues::assign(Meeting& meeting) const
{
    meeting.endedAt = endedAt;
    meeting.stateRawValue = stateRawValue;
    meeting.failureReason = failureReason;
    meeting.segmentsData = segmentsData;
    meeting.jotsData = jotsData;
    meeting.notesData = notesData;
    meeting.title = title;
}

bool MeetingFinisher::saveMeeting(Meeting& meeting, AfterSave then)
{
    // Taken before the save: a failed one rolls the meeting back as last
    // stored, perhaps "recording" without an end, whose duration would grow
    // with the clock, and without its transcript or jots.
    const MeetingValues shown = MeetingValues::of(meeting);
    if (saveContextQuietly()) {
        return true;
    }
    const QUuid meetingID = meeting.id;
    auto unsaved = std::find_if(m_unsavedMeetings.begin(), m_unsavedMeetings.end(),
                                [&](const UnsavedMeeting& waiting) { return waiting.meetingID == meetingID; });
    if (unsaved == m_unsavedMeetings.end()) {
        m_unsavedMeetings.push_back({meetingID, shown, then});
    } else {
        unsaved->values = shown;
        // A later step of the same meeting replaces what was to follow; a
        // plain save of it keeps that.
        if (then != AfterSave::nothing) {
            unsaved->then = then;
        }
    }
    reassignUnsavedMeetings();
    updateWaitingMeetings();
    m_retryTask.start(retryDelay, [this] { saveUnsavedMeetings(); });
    // A full disk is told by the waiting meetings; anything else is told
    // as it happens.
    if (!m_refusedForWantOfRoom && m_collaborators.onSaveFailed) {
        m_collaborators.onSaveFailed();
    }
    return false;
}

void MeetingFinisher::reassignUnsavedMeetings()
{
    const std::shared_ptr<Meeting> recorded =
        m_collaborators.recordedMeeting ? m_collaborators.recordedMeeting() : nullptr;
    for (const UnsavedMeeting& unsaved : m_unsavedMeetings) {
        if (recorded && recorded->id.get() == unsaved.meetingID) {
            unsaved.values.assign(*recorded);
        } else if (const auto meeting = fetchMeeting(m_modelContext, unsaved.meetingID)) {
            unsaved.values.assign(*meeting);
        }
    }
}

void MeetingFinisher::saveUnsavedMeetings()
{
    if (m_unsavedMeetings.empty()) {
        return;
    }
    const bool waitedForRoom = m_refusedForWantOfRoom;
    if (saveContextQuietly()) {
        return;
    }
    m_retryTask.start(retryDelay, [this] { saveUnsavedMeetings(); });
    // A retry refused for the cause told before says nothing new. One
    // refused for another reason than the want of room its meetings waited
    // for is told, as they stop waiting for room.
    if (waitedForRoom && !m_refusedForWantOfRoom && m_collaborators.onSaveFailed) {
        m_collaborators.onSaveFailed();
    }
}

void MeetingFinisher::settleUnsavedMeetings()
{
    if (m_unsavedMeetings.empty()) {
        return;
    }
    // Every change of the context went into that save: what waited is stored.
    const std::vector<UnsavedMeeting> stored = std::exchange(m_unsavedMeetings, {});
    m_retryTask.cancel();
    if (m_collaborators.onWaitingStored) {
        m_collaborators.onWaitingStored();
    }
    updateWaitingMeetings();
    // After the save has returned: what follows saves again.
    for (const UnsavedMeeting& unsaved : stored) {
        if (unsaved.then == AfterSave::nothing) {
            continue;
        }
        const auto meeting = fetchMeeting(m_modelContext, unsaved.meetingID);
        if (!meeting) {
            continue;
        }
        QTimer::singleShot(0, this, [this, meeting, then = unsaved.then] {
            if (abandonIfGone(*meeting)) {
                return;
            }
            switch (then) {
            case AfterSave::nothing:
                break;
            case AfterSave::completeTranscript:
                Meeting::deleteRecordingDirectory(meeting->id);
                generateNotes(meeting);
                break;
            case AfterSave::publish:
                reportReady(*meeting);
                reportStateChange();
                break;
            }
        });
    }
}

void MeetingFinisher::updateWaitingMeetings()
{
    const std::shared_ptr<Meeting> recorded =
        m_collaborators.recordedMeeting ? m_collaborators.recordedMeeting() : nullptr;
    QSet<QUuid> waiting;
    for (const UnsavedMeeting& unsaved : m_unsavedMeetings) {
        // The recording's own changes wait while it goes on; its views say so.
        if (m_refusedForWantOfRoom && (!recorded || recorded->id.get() != unsaved.meetingID)) {
            waiting.insert(unsaved.meetingID);
        }
    }
    if (waiting == m_waitingMeetingIDs) {
        return;
    }
    m_waitingMeetingIDs = std::move(waiting);
    if (m_collaborators.onWaitingMeetingsChanged) {
        m_collaborators.onWaitingMeetingsChanged();
    }
}

}  // namespace lirva
