/*
 * Runs a meeting recording from two audio sources into two files. start and stop queue their work
 * on a serial queue and bring the completion back through m_context; startRecording and
 * stopRecording do the same work on the calling thread. Both routes meet at m_controlMutex, which
 * lets one start or stop run at a time, while m_mutex covers just the moments when the sources and
 * writers are stored, taken or read. Audio flows from a source's handler into its
 * AudioChunkWriter, whose stream goes to the caller.
 */
#include "Meetings/Capture/LiveMeetingAudioRecorder.hpp"

#include "Meetings/Capture/MicrophoneCapture.hpp"
#include "Meetings/Capture/ProcessTapCapture.hpp"

#include "Paths/AppPaths.hpp"

#include <QDir>

#include <algorithm>

namespace lirva {

const QString LiveMeetingAudioRecorder::meFileName = QStringLiteral("me.caf");
const QString LiveMeetingAudioRecorder::themFileName = QStringLiteral("them.caf");

MeetingAudioSources MeetingAudioSources::live()
{
    return {
        []() -> Made {
            auto microphone = MicrophoneCapture::make();
            if (!microphone) {
                return tl::make_unexpected(microphone.error());
            }
            // make gives the concrete capture type, so its pointer is moved into a new result of
            // the interface type.
            return std::unique_ptr<MeetingAudioSource>(std::move(*microphone));
        },
        [](const MeetingCaptureTarget& target) -> Made {
            auto tap = ProcessTapCapture::make(target);
            if (!tap) {
                return tl::make_unexpected(tap.error());
            }
            return std::unique_ptr<MeetingAudioSource>(std::move(*tap));
        },
    };
}

LiveMeetingAudioRecorder::LiveMeetingAudioRecorder(MeetingAudioSources sources)
    : m_sources(std::move(sources))
    , m_controlQueue(std::make_unique<SerialQueue>(QStringLiteral("com.lirva.meeting-audio.recorder")))
{
}

LiveMeetingAudioRecorder::~LiveMeetingAudioRecorder()
{
    // Queued work uses this object, so the queue goes while the other members still exist. The
    // stop comes second, to end a recording that queued work may have begun.
    m_controlQueue.reset();
    stopRecording();
}

void LiveMeetingAudioRecorder::post(std::function<void()> work)
{
    // Qt discards a queued call when its context object is destroyed, so a completion still
    // waiting then never runs.
    QMetaObject::invokeMethod(&m_context, std::move(work), Qt::QueuedConnection);
}

void LiveMeetingAudioRecorder::start(const MeetingCaptureTarget& target, const QString& folder,
                                     std::function<void(StartResult)> completion)
{
    m_controlQueue->async([this, target, folder, completion = std::move(completion)]() mutable {
        auto result = startRecording(target, folder);
        post([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion) {
                completion(std::move(result));
            }
        });
    });
}

void LiveMeetingAudioRecorder::stop(std::function<void()> completion)
{
    m_controlQueue->async([this, completion = std::move(completion)]() mutable {
        stopRecording();
        post([completion = std::move(completion)] {
            if (completion) {
                completion();
            }
        });
    });
}

LiveMeetingAudioRecorder::StartResult LiveMeetingAudioRecorder::startRecording(const MeetingCaptureTarget& target,
                                                                               const QString& folder)
{
    std::lock_guard control(m_controlMutex);
    auto result = startLocked(target, folder);
    // startLocked may return early with a source or writer already stored. When the far side
    // cannot be made, for example, the microphone is already in m_microphone and is released here.
    if (!result) {
        stopLocked();
    }
    return result;
}

void LiveMeetingAudioRecorder::stopRecording()
{
    std::lock_guard control(m_controlMutex);
    stopLocked();
}

bool LiveMeetingAudioRecorder::isRecording() const
{
    std::lock_guard lock(m_mutex);
    // Writers are stored before the captures start, so this is already true during the last part
    // of a start; a failed start empties the list again.
    return !m_writers.empty();
}

int LiveMeetingAudioRecorder::audioWriteError() const
{
    std::lock_guard lock(m_mutex);
    // The lock keeps stopLocked from taking the writers away during the loop. The microphone's
    // writer comes first, so its error wins when both have one.
    for (const std::unique_ptr<AudioChunkWriter>& writer : m_writers) {
        if (const int error = writer->writeError()) {
            return error;
        }
    }
    return 0;
}

LiveMeetingAudioRecorder::StartResult LiveMeetingAudioRecorder::startLocked(const MeetingCaptureTarget& target,
                                                                            const QString& folder)
{
    stopLocked();

    // Owner-only, like the data folder it sits in.
    if (const auto problem = paths::makePrivateFolders(folder)) {
        return tl::make_unexpected(MeetingAudioCaptureError::recordingDirectoryUnavailable(*problem));
    }

    auto microphone = m_sources.makeMicrophone();
    if (!microphone) {
        return tl::make_unexpected(microphone.error());
    }
    // The raw pointer stays valid through the rest of the start: only stopLocked empties the
    // member, and it runs under m_controlMutex, held here.
    MeetingAudioSource* me = microphone->get();
    {
        std::lock_guard lock(m_mutex);
        m_microphone = std::move(*microphone);
    }
    auto farSide = m_sources.makeFarSide(target);
    if (!farSide) {
        return tl::make_unexpected(farSide.error());
    }
    MeetingAudioSource* them = farSide->get();
    {
        std::lock_guard lock(m_mutex);
        m_farSide = std::move(*farSide);
    }

    const QDir directory(folder);
    auto meWriter = AudioChunkWriter::make(directory.filePath(meFileName), me->format());
    if (!meWriter) {
        return tl::make_unexpected(meWriter.error());
    }
    auto themWriter = AudioChunkWriter::make(directory.filePath(themFileName), them->format());
    if (!themWriter) {
        return tl::make_unexpected(themWriter.error());
    }
    // Taken before the writers move into m_writers, which leaves these local pointers null.
    MeetingAudioStreams streams{(*meWriter)->stream(), (*themWriter)->stream()};
    AudioChunkWriter* meSink = meWriter->get();
    AudioChunkWriter* themSink = themWriter->get();
    {
        std::lock_guard lock(m_mutex);
        m_writers.push_back(std::move(*meWriter));
        m_writers.push_back(std::move(*themWriter));
    }

    // One clock for both files: a time in "them.caf" is the same moment as in "me.caf".
    const auto origin = std::chrono::steady_clock::now();
    me->countTimeFrom(origin);
    them->countTimeFrom(origin);
    // The writers outlive both captures: stop ends the captures first.
    if (auto started =
            me->start([meSink](std::shared_ptr<const PcmBuffer> buffer) { meSink->append(std::move(buffer)); });
        !started) {
        return tl::make_unexpected(started.error());
    }
    if (auto started =
            them->start([themSink](std::shared_ptr<const PcmBuffer> buffer) { themSink->append(std::move(buffer)); });
        !started) {
        return tl::make_unexpected(started.error());
    }
    them->followProcessChanges();
    return streams;
}

void LiveMeetingAudioRecorder::stopLocked()
{
    // The fields are emptied under the lock and the slow work is done on the locals, so
    // isRecording and audioWriteError are not held up and see the recording as over at once. With
    // nothing recording, all three are empty and nothing happens.
    std::unique_ptr<MeetingAudioSource> microphone;
    std::unique_ptr<MeetingAudioSource> farSide;
    std::vector<std::unique_ptr<AudioChunkWriter>> writers;
    {
        std::lock_guard lock(m_mutex);
        microphone = std::move(m_microphone);
        farSide = std::move(m_farSide);
        writers.swap(m_writers);
    }
    // A source is stopped even if its start was never reached, as after a writer that could not be
    // made.
    if (microphone) {
        microphone->stop();
    }
    if (farSide) {
        farSide->stop();
    }
    // Each writer's queue writes what it accepted, then its stream ends.
    for (const auto& writer : writers) {
        writer->finish();
    }
}

}  // namespace lirva
