#pragma once

#include "Meetings/Capture/AudioChunkWriter.hpp"
#include "Meetings/Capture/MeetingAudioRecording.hpp"
#include "Meetings/Capture/MeetingAudioSource.hpp"
#include "Meetings/Capture/SerialQueue.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lirva {

/// Where the recorder gets its two sides from.
struct MeetingAudioSources {
    using Made = tl::expected<std::unique_ptr<MeetingAudioSource>, MeetingAudioCaptureError>;

    std::function<Made()> makeMicrophone;
    std::function<Made(const MeetingCaptureTarget&)> makeFarSide;

    /// The microphone capture and the process tap over the audio server.
    static MeetingAudioSources live();
};

/// Records the microphone into "me.caf" and the far side into "them.caf",
/// each file in its source's own format, and hands each written buffer on
/// through the side's stream. Starting and stopping run on a queue of the
/// recorder's own, so the main thread never waits for the audio server or
/// the files.
class LiveMeetingAudioRecorder : public MeetingAudioRecording {
public:
    static const QString meFileName;
    static const QString themFileName;

    explicit LiveMeetingAudioRecorder(MeetingAudioSources sources = MeetingAudioSources::live());
    /// Stops the recording first.
    ~LiveMeetingAudioRecorder() override;
    LiveMeetingAudioRecorder(const LiveMeetingAudioRecorder&) = delete;
    LiveMeetingAudioRecorder& operator=(const LiveMeetingAudioRecorder&) = delete;

    void start(const MeetingCaptureTarget& target, const QString& folder,
               std::function<void(StartResult)> completion) override;
    void stop(std::function<void()> completion) override;

    /// The same, on the caller's thread, returning when done.
    StartResult startRecording(const MeetingCaptureTarget& target, const QString& folder);
    void stopRecording();

    bool isRecording() const;
    /// The error of a side's writer that is losing audio; 0 while neither is.
    int audioWriteError() const override;

private:
    StartResult startLocked(const MeetingCaptureTarget& target, const QString& folder);
    void stopLocked();
    /// Runs `work` on the thread that made the recorder, unless it is gone.
    void post(std::function<void()> work);

    MeetingAudioSources m_sources;
    /// Serialises start and stop.
    std::mutex m_controlMutex;
    /// Guards the three fields below; never held while a capture starts or stops.
    mutable std::mutex m_mutex;
    std::unique_ptr<MeetingAudioSource> m_microphone;
    std::unique_ptr<MeetingAudioSource> m_farSide;
    std::vector<std::unique_ptr<AudioChunkWriter>> m_writers;

    /// Receives the completions, on the thread that made the recorder.
    QObject m_context;
    std::unique_ptr<SerialQueue> m_controlQueue;
};

}  // namespace lirva
