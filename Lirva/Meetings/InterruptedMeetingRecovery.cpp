/*
 * Scans the stored meetings for unfinished ones, gives each an end date and picks its next step by
 * what was saved: audio first, then segments or jots, else failure. Transcription and note writing
 * are only queued during the scan, and one save at its end covers the changes to all meetings.
 * What was assigned is kept in a list until then, so that it can be put back if the save fails.
 */
#include "Meetings/InterruptedMeetingRecovery.hpp"

#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingFinisher.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

namespace lirva {

InterruptedMeetingRecovery::InterruptedMeetingRecovery(MeetingFinisher& finisher, std::function<bool()> saveContext,
                                                       QObject* parent)
    : QObject(parent)
    , m_finisher(finisher)
    , m_saveContext(std::move(saveContext))
{
}

// Takes the later of the two files: 10:05 for one and 10:07 for the other gives 10:07. A missing
// file or an invalid date is passed over, and none is returned when neither file yields a date.
std::optional<QDateTime> InterruptedMeetingRecovery::latestAudioModificationDate(const QUuid& meetingID)
{
    const auto folder = Meeting::recordingDirectory(meetingID);
    if (!folder) {
        return std::nullopt;
    }
    std::optional<QDateTime> latest;
    for (const char* name : {"me.caf", "them.caf"}) {
        const QFileInfo file(QDir(*folder).filePath(QString::fromLatin1(name)));
        if (!file.exists()) {
            continue;
        }
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        if (modified.isValid() && (!latest || modified > *latest)) {
            latest = modified.toUTC();
        }
    }
    return latest;
}

void InterruptedMeetingRecovery::recoverInterruptedMeetings()
{
    ModelContext* context = m_finisher.modelContext();
    if (!context) {
        return;
    }
    // A failed fetch is treated like an empty store: the loop does nothing and the save below
    // still runs.
    auto fetched = context->fetch<Meeting>();
    const std::vector<std::shared_ptr<Meeting>> meetings =
        fetched ? std::move(*fetched) : std::vector<std::shared_ptr<Meeting>>{};

    // What the scan assigns and its final save must store.
    struct Assigned {
        std::shared_ptr<Meeting> meeting;
        QDateTime endedAt;
        bool transcribes = false;
    };
    std::vector<Assigned> assigned;

    const QPointer<InterruptedMeetingRecovery> weak(this);
    for (const std::shared_ptr<Meeting>& meeting : meetings) {
        const QString& state = meeting->stateRawValue.get();
        // A meeting failed for an unsaved end may have been stored so by a
        // later save: it is unfinished work too.
        const bool unsavedEnd = state == rawValue(MeetingState::failed)
                                && meeting->failureReason.get() == std::optional(unsavedEndReason);
        // Other states are left alone, including a meeting that failed for any other reason.
        if (state != rawValue(MeetingState::recording) && state != rawValue(MeetingState::finishingTranscript)
            && state != rawValue(MeetingState::generatingNotes) && !unsavedEnd) {
            continue;
        }
        const QUuid meetingID = meeting->id;
        // The audio was last written when the capture stopped.
        std::optional<QDateTime> endedAt = meeting->endedAt.get();
        if (!endedAt) {
            endedAt = latestAudioModificationDate(meetingID);
        }
        // With no stored end and no dated audio, the meeting ends when it started.
        if (!endedAt) {
            endedAt = meeting->startedAt.get();
        }
        meeting->endedAt = endedAt;

        // Audio takes precedence over saved segments and jots, so a meeting that was already
        // generating notes is transcribed again if its audio is still there.
        if (Meeting::hasRecordedAudio(meetingID)) {
            MeetingFinisher::setState(*meeting, MeetingState::finishingTranscript);
            assigned.push_back({meeting, *endedAt, true});
            // After the scan has returned, and so after its save.
            QTimer::singleShot(0, this, [weak, meeting] {
                // The meeting may have been removed between the scan and this call, so that is
                // checked again before any work starts.
                if (weak && !weak->m_finisher.abandonIfGone(*meeting)) {
                    weak->transcribeInterruptedMeeting(meeting);
                }
            });
        } else if (!meeting->segments().empty() || !meeting->jots().empty()) {
            // No state is set on this path, so the entry has only an end date to restore.
            assigned.push_back({meeting, *endedAt, false});
            QTimer::singleShot(0, this, [weak, meeting] {
                if (weak && !weak->m_finisher.abandonIfGone(*meeting)) {
                    weak->m_finisher.generateNotes(meeting);
                }
            });
        } else {
            assigned.push_back({meeting, *endedAt, false});
            m_finisher.markFailed(*meeting, interruptedWithoutAudioReason);
        }
    }

    // Runs once for the whole scan, even when no meeting was taken up.
    const bool saved = m_saveContext ? m_saveContext() : m_finisher.saveContextQuietly();
    if (!saved) {
        // The rollback discarded the end dates and states: put them back, so
        // the saves of the work that follows store them.
        for (const Assigned& entry : assigned) {
            entry.meeting->endedAt = entry.endedAt;
            // Only the state set directly by the scan is assigned again; a meeting marked as
            // failed gets back just its end date here.
            if (entry.transcribes) {
                MeetingFinisher::setState(*entry.meeting, MeetingState::finishingTranscript);
            }
        }
    }
}

void InterruptedMeetingRecovery::transcribeInterruptedMeeting(std::shared_ptr<Meeting> meeting,
                                                              std::function<void()> done)
{
    // Read before the call because `meeting` is moved from in its argument list, where the order
    // of evaluation is not fixed.
    const QUuid meetingID = meeting->id;
    m_finisher.transcribeSavedAudio(std::move(meeting), meetingID, interruptedTranscriptionFailedReason,
                                    std::move(done));
}

}  // namespace lirva
