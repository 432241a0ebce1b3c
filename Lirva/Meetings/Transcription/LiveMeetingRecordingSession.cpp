/*
 * Runs one live meeting recording: it starts the recorder, transcribes each speaker's audio stream
 * while the call goes on, and ends by merging both transcripts or discarding them. Start is a
 * chain of callbacks, recorder first, then the user's transcription, then the others'. `finish`
 * and `cancel` compete for a single ending, decided under the mutex by `hasEnded`; whichever comes
 * first takes the transcriptions out of the shared state. Callbacks hold the session through
 * `shared_from_this`, so it must be owned by a `shared_ptr` before any of these calls.
 */
#include "Meetings/Transcription/LiveMeetingRecordingSession.hpp"

#include "Meetings/Capture/MeetingAudioCaptureError.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionError.hpp"
#include "Meetings/Transcription/TranscriptMerge.hpp"
#include "Meetings/Transcription/TranscriptionDispatch.hpp"
#include "Meetings/Transcription/TranscriptionLocale.hpp"
#include "Paths/AppPaths.hpp"

namespace lirva {

namespace {

using Segments = LiveStreamTranscription::Segments;

/// Waits for both speakers' finishes, which run side by side, and hands
/// their outcome on once both have ended.
class SpeakerFinishes {
public:
    using Completion = std::function<void(MeetingRecordingSession::FinishResult)>;

    explicit SpeakerFinishes(Completion completion)
        : m_completion(std::move(completion))
    {
    }

    // Called once per speaker from background jobs. The first call only stores its outcome; the
    // second finds both and delivers the result.
    void settle(MeetingSpeaker speaker, Segments outcome)
    {
        Completion completion;
        MeetingRecordingSession::FinishResult result;
        {
            std::lock_guard lock(m_mutex);
            (speaker == MeetingSpeaker::me ? m_me : m_them) = std::move(outcome);
            if (!m_me || !m_them) {
                return;
            }
            result = combined();
            // Taken out under the lock and run later on the main thread, so the callback never
            // runs with the mutex held.
            completion = std::exchange(m_completion, nullptr);
        }
        runOnMainThread([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    }

private:
    /// A speaker that failed fails the whole finish, the user's failure
    /// first: the recorded files are then transcribed instead, so no side's
    /// speech is lost silently.
    MeetingRecordingSession::FinishResult combined() const
    {
        if (!*m_me) {
            return tl::make_unexpected(m_me->error());
        }
        if (!*m_them) {
            return tl::make_unexpected(m_them->error());
        }
        // The first `*` opens the optional, the second the expected value.
        return mergeTranscriptSegments(**m_me, **m_them);
    }

    std::mutex m_mutex;
    Completion m_completion;
    // Empty until that speaker has settled, whether with segments or with an error.
    std::optional<Segments> m_me;
    std::optional<Segments> m_them;
};

/// One speaker's share of a finish. Without a transcription, the speaker's
/// stream (none when the recorder never started) tells whether audio came
/// that nothing heard.
void finishSpeaker(std::shared_ptr<SpeakerFinishes> finishes, MeetingSpeaker speaker,
                   std::shared_ptr<LiveStreamTranscription> transcription,
                   std::shared_ptr<MeetingAudioChunkStream> stream)
{
    // Each speaker gets a background job of its own, so a slow finish on one side need not hold up
    // the other's.
    runInBackground([finishes = std::move(finishes), speaker, transcription = std::move(transcription),
                     stream = std::move(stream)]() mutable {
        Segments outcome = Segments{};
        // Three outcomes: what the transcription's own finish returns, a failure when chunks
        // arrived but no transcription was installed, or no segments when there was nothing to
        // hear. For example, a finish that comes after the user's transcription is installed but
        // before the others' fails if their stream had received a chunk.
        if (transcription) {
            outcome = transcription->finish();
        } else if (stream && stream->receivedCount() > 0) {
            outcome = tl::make_unexpected(liveAudioUnheardFailure());
        }
        // Released before settling, so this job's reference is gone by the time the completion can
        // run.
        transcription.reset();
        finishes->settle(speaker, std::move(outcome));
    });
}

}  // namespace

LiveMeetingRecordingSession::LiveMeetingRecordingSession(QUuid meetingID, MeetingCaptureTarget target,
                                                         std::unique_ptr<MeetingAudioRecording> recorder,
                                                         std::shared_ptr<SpeechRecognizing> recognizer)
    : m_meetingID(meetingID)
    , m_target(std::move(target))
    , m_recorder(std::move(recorder))
    , m_recognizer(std::move(recognizer))
{
}

LiveMeetingRecordingSession::~LiveMeetingRecordingSession() = default;

void LiveMeetingRecordingSession::start(std::function<void(StartResult)> completion)
{
    const auto folder = Meeting::recordingDirectory(m_meetingID);
    if (!folder) {
        failStart({MeetingAudioCaptureError::recordingDirectoryUnavailable(
                       QStringLiteral("the meeting has no identifier."))
                       .description(),
                   false},
                  std::move(completion));
        return;
    }
    if (const auto problem = paths::makePrivateFolders(*folder)) {
        failStart({MeetingAudioCaptureError::recordingDirectoryUnavailable(*problem).description(), false},
                  std::move(completion));
        return;
    }
    // Checked before the recorder starts, so an unsupported language fails without recording
    // anything.
    auto locale = supportedTranscriptionLocale(*m_recognizer);
    if (!locale) {
        failStart(std::move(locale.error()), std::move(completion));
        return;
    }
    m_recorder->start(m_target, *folder,
                      [self = shared_from_this(), locale = *locale,
                       completion = std::move(completion)](MeetingAudioRecording::StartResult streams) mutable {
                          if (!streams) {
                              self->failStart({streams.error().description(), false}, std::move(completion));
                              return;
                          }
                          {
                              // Stored even if the session has ended meanwhile, because `finish`
                              // reads the streams after its stop to learn whether audio went
                              // unheard.
                              std::lock_guard lock(self->m_mutex);
                              self->m_state.streams = *streams;
                          }
                          self->startSpeaker(MeetingSpeaker::me, streams->me, std::move(locale), *streams,
                                             std::move(completion));
                      });
}

// Starts one speaker's transcription in the background, then calls itself for the other side, so
// the start succeeds only once both are installed. `streams` travels along to supply the second
// stream.
void LiveMeetingRecordingSession::startSpeaker(MeetingSpeaker speaker, std::shared_ptr<MeetingAudioChunkStream> stream,
                                               QString locale, MeetingAudioStreams streams,
                                               std::function<void(StartResult)> completion)
{
    runInBackground<LiveStreamTranscription::Started>(
        [recognizer = m_recognizer, stream = std::move(stream), speaker, locale] {
            return LiveStreamTranscription::start(stream, speaker, locale, *recognizer);
        },
        [self = shared_from_this(), speaker, locale, streams = std::move(streams),
         completion = std::move(completion)](LiveStreamTranscription::Started started) mutable {
            if (!started) {
                self->failStart(std::move(started.error()), std::move(completion));
                return;
            }
            std::shared_ptr<LiveStreamTranscription> transcription = std::move(*started);
            if (!self->install(transcription)) {
                // Overtaken by finish or cancel: this one is nobody's to end but ours.
                runInBackground<bool>(
                    [transcription = std::move(transcription)]() mutable {
                        transcription->cancel();
                        transcription.reset();
                        return true;
                    },
                    [self, completion = std::move(completion)](bool) mutable {
                        self->failStart(recordingEndedBeforeStartFailure(), std::move(completion));
                    });
                return;
            }
            if (speaker == MeetingSpeaker::me) {
                // Copied out first, since `streams` itself is moved in the same call and the order
                // of argument evaluation is not fixed.
                auto them = streams.them;
                self->startSpeaker(MeetingSpeaker::them, std::move(them), std::move(locale), std::move(streams),
                                   std::move(completion));
                return;
            }
            completion(StartResult{});
        });
}

// Hands a transcription to the session unless it has ended. The check and the store share one lock
// with `end`, so a transcription is either taken by `end` or refused here and left to the caller.
bool LiveMeetingRecordingSession::install(const Transcription& transcription)
{
    std::lock_guard lock(m_mutex);
    if (m_state.hasEnded) {
        return false;
    }
    (transcription->speaker() == MeetingSpeaker::me ? m_state.me : m_state.them) = transcription;
    return true;
}

void LiveMeetingRecordingSession::failStart(MeetingTranscriptionFailure failure,
                                            std::function<void(StartResult)> completion)
{
    // Ends the session like any other cancel, which also cancels a transcription already installed
    // for the first speaker. If the session had ended before, this only calls back, and the
    // failure is still reported.
    cancel([self = shared_from_this(), failure = std::move(failure), completion = std::move(completion)]() mutable {
        // Stopped once more: a start that lost to finish or cancel may have
        // started the recorder after their stop.
        self->m_recorder->stop([self, failure = std::move(failure), completion = std::move(completion)]() mutable {
            completion(tl::make_unexpected(std::move(failure)));
        });
    });
}

// Claims the ending: the first caller gets the transcriptions, possibly null, and true; later
// callers get false and must not end anything.
bool LiveMeetingRecordingSession::end(Transcription& me, Transcription& them)
{
    std::lock_guard lock(m_mutex);
    if (m_state.hasEnded) {
        return false;
    }
    me = std::exchange(m_state.me, nullptr);
    them = std::exchange(m_state.them, nullptr);
    m_state.hasEnded = true;
    return true;
}

void LiveMeetingRecordingSession::finish(std::function<void(FinishResult)> completion)
{
    Transcription me;
    Transcription them;
    if (!end(me, them)) {
        // Already ended by an earlier `finish` or `cancel`, so the answer is an empty transcript,
        // not an error.
        runOnMainThread([completion = std::move(completion)] { completion(std::vector<TranscriptSegment>{}); });
        return;
    }
    // Stopping the recorder ends both chunk streams, which lets both feeds end.
    m_recorder->stop([self = shared_from_this(), me = std::move(me), them = std::move(them),
                      completion = std::move(completion)]() mutable {
        // A recorder start still under way when the finish came has
        // answered by now: its streams are known here either way.
        MeetingAudioStreams streams;
        {
            std::lock_guard lock(self->m_mutex);
            streams = self->m_state.streams;
        }
        // The closure holds the session until both speakers have settled and the result is
        // delivered.
        auto finishes = std::make_shared<SpeakerFinishes>(
            [self = std::move(self), completion = std::move(completion)](FinishResult result) {
                completion(std::move(result));
            });
        finishSpeaker(finishes, MeetingSpeaker::me, std::move(me), streams.me);
        finishSpeaker(finishes, MeetingSpeaker::them, std::move(them), streams.them);
    });
}

int LiveMeetingRecordingSession::audioWriteError() const
{
    return m_recorder->audioWriteError();
}

void LiveMeetingRecordingSession::cancel(std::function<void()> completion)
{
    Transcription me;
    Transcription them;
    if (!end(me, them)) {
        // Another call owns the ending; this one reports back without waiting for it.
        runOnMainThread(std::move(completion));
        return;
    }
    m_recorder->stop([self = shared_from_this(), me = std::move(me), them = std::move(them),
                      completion = std::move(completion)]() mutable {
        runInBackground<bool>(
            [me = std::move(me), them = std::move(them)]() mutable {
                // One after the other, never side by side.
                if (me) {
                    me->cancel();
                }
                if (them) {
                    them->cancel();
                }
                // Dropped inside the job, not with the closure, so these references are gone
                // before `completion` runs.
                me.reset();
                them.reset();
                return true;
            },
            [self = std::move(self), completion = std::move(completion)](bool) mutable { completion(); });
    });
}

}  // namespace lirva
