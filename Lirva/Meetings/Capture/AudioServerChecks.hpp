#pragma once

#include "Meetings/Capture/SerialQueue.hpp"
#include "Meetings/MeetingPermissionState.hpp"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace lirva {

/// Asks the audio server whether Lirva can use the microphone, on a thread of
/// its own, so the main thread never waits on the server. Lives on the main
/// thread: `microphone()` gives the last answer at once, `check()` asks again
/// in the background, and the answer comes back to the main thread. Every
/// check carries a generation number; an answer older than one already
/// given is dropped. While no server answers, it looks again after a delay
/// that doubles from `firstRetryDelay` up to `longestRetryDelay`, so it
/// notices a server that starts later; `microphoneChanged` tells of every new
/// answer. Other work that talks to the server (the system-audio probe) runs
/// on the same thread through `run`.
class AudioServerChecks : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(MeetingPermissionState)>;

    struct Options {
        /// Run on the checks' thread; may wait on the server.
        std::function<MeetingPermissionState()> microphoneState;
        std::chrono::milliseconds firstRetryDelay{500};
        std::chrono::milliseconds longestRetryDelay{4000};
    };

    explicit AudioServerChecks(Options options, QObject* parent = nullptr);
    ~AudioServerChecks() override;

    /// The checks of the session's audio server, shared by everyone who asks
    /// while one of them holds it. Made on the main thread.
    static std::shared_ptr<AudioServerChecks> shared();
    /// The microphone's state on the session's audio server: `noAudioServer`
    /// when none answers within `connectTimeout`, `denied` when it answers
    /// without a capture source, else `granted`. Waits on the server.
    static MeetingPermissionState liveMicrophoneState(std::chrono::milliseconds connectTimeout);

    /// The last answer; `notDetermined` before the first.
    MeetingPermissionState microphone() const { return m_microphone; }
    /// Asks again unless a check that started after the last call still runs;
    /// `answer`, when given, receives the first answer of a check that
    /// started after this call, on the main thread.
    void check(Answer answer = {});
    /// Runs `work` on the checks' thread, after what is queued there; then
    /// `done` on the main thread, unless these checks are gone by then.
    void run(std::function<MeetingPermissionState()> work, Answer done);

signals:
    void microphoneChanged();

private:
    void startCheck();
    void answered(quint64 generation, MeetingPermissionState state);

    Options m_options;
    MeetingPermissionState m_microphone = MeetingPermissionState::notDetermined;
    quint64 m_generation = 0;
    quint64 m_answeredGeneration = 0;
    bool m_checking = false;
    bool m_checkAgain = false;
    std::vector<Answer> m_waiting;
    std::vector<Answer> m_waitingForNext;
    std::chrono::milliseconds m_retryDelay;
    QTimer m_retry;
    /// Held weakly by the answers on their way back; gone first.
    std::shared_ptr<AudioServerChecks*> m_self;
    std::unique_ptr<SerialQueue> m_queue;
};

}  // namespace lirva
