/*
 * Asks the audio server for the microphone's state on a background queue and brings each result
 * back to the main thread. A request passes from check() through startCheck() to the queue, then
 * through answerOnMainThread() into answered(), which stores the state, arms the retry timer and
 * calls those waiting. The flags, lists and counters are touched on the main thread only and so
 * need no lock; queued work carries copies and a weak pointer instead of `this`. Requests made
 * during a check are folded into a single follow-up check.
 */
#include "Meetings/Capture/AudioServerChecks.hpp"

#include "Meetings/Capture/PulseAudioConnection.hpp"

#include <QCoreApplication>

namespace lirva {

namespace {

/// Hands `work` to the main thread, where it runs if the checks still exist.
void answerOnMainThread(const std::weak_ptr<AudioServerChecks*>& self, std::function<void(AudioServerChecks&)> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [self, work = std::move(work)] {
            // The lock keeps alive only the small cell holding the pointer, not the checks
            // themselves, so this test holds only while they are destroyed on the main thread.
            if (const auto checks = self.lock()) {
                work(**checks);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

AudioServerChecks::AudioServerChecks(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_retryDelay(m_options.firstRetryDelay)
    , m_self(std::make_shared<AudioServerChecks*>(this))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.lirva.meeting-audio.permissions")))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { check(); });
}

AudioServerChecks::~AudioServerChecks()
{
    // Expires the weak pointers first, so an answer already posted to the main thread finds
    // nothing to call.
    m_self.reset();
    // Finishes the check under way; its answer finds no one.
    m_queue.reset();
}

std::shared_ptr<AudioServerChecks> AudioServerChecks::shared()
{
    // Held weakly, so the checks and their queue end with the last holder and a later call makes
    // new ones.
    static std::weak_ptr<AudioServerChecks> current;
    if (auto checks = current.lock()) {
        return checks;
    }
    auto checks = std::make_shared<AudioServerChecks>(
        Options{[] { return liveMicrophoneState(std::chrono::seconds(2)); }});
    current = checks;
    return checks;
}

MeetingPermissionState AudioServerChecks::liveMicrophoneState(std::chrono::milliseconds connectTimeout)
{
    const auto connection = PulseAudioConnection::open(connectTimeout);
    if (!connection) {
        return MeetingPermissionState::noAudioServer;
    }
    const auto server = (*connection)->serverInfo();
    if (!server) {
        return MeetingPermissionState::noAudioServer;
    }
    if (server->defaultSourceName.empty() || !(*connection)->sourceInfo(server->defaultSourceName)) {
        return MeetingPermissionState::denied;
    }
    return MeetingPermissionState::granted;
}

void AudioServerChecks::check(Answer answer)
{
    if (m_checking) {
        // The check under way may have started before whatever the caller
        // wants to learn about: one more runs after it.
        m_checkAgain = true;
        if (answer) {
            m_waitingForNext.push_back(std::move(answer));
        }
        return;
    }
    if (answer) {
        m_waiting.push_back(std::move(answer));
    }
    startCheck();
}

void AudioServerChecks::startCheck()
{
    // This check takes the place of a pending retry, which would otherwise ask again soon after.
    m_retry.stop();
    m_checking = true;
    m_checkAgain = false;
    const quint64 generation = ++m_generation;
    m_queue->async([self = std::weak_ptr<AudioServerChecks*>(m_self), state = m_options.microphoneState, generation] {
        const MeetingPermissionState answer = state ? state() : MeetingPermissionState::noAudioServer;
        answerOnMainThread(self, [generation, answer](AudioServerChecks& checks) {
            checks.answered(generation, answer);
        });
    });
}

void AudioServerChecks::answered(quint64 generation, MeetingPermissionState state)
{
    m_checking = false;
    // Taken out before any callback runs, because a callback may call check() and change these
    // lists. Those who asked during this check move up to be answered by the next.
    std::vector<Answer> waiting = std::move(m_waiting);
    m_waiting = std::move(m_waitingForNext);
    m_waitingForNext.clear();
    if (generation < m_answeredGeneration) {
        return;
    }
    m_answeredGeneration = generation;
    const bool changed = state != m_microphone;
    m_microphone = state;
    if (state == MeetingPermissionState::noAudioServer) {
        // With the default delays the waits are 500, 1000, 2000 and then 4000 ms, until a server
        // answers and resets them.
        m_retry.start(m_retryDelay);
        m_retryDelay = std::min(m_retryDelay * 2, m_options.longestRetryDelay);
    } else {
        m_retryDelay = m_options.firstRetryDelay;
    }
    // Comes before the callbacks, so a check() made from one of them sees a check under way and
    // queues behind it. It also stops the retry just armed.
    if (m_checkAgain) {
        startCheck();
    }
    for (const Answer& answer : waiting) {
        answer(state);
    }
    if (changed) {
        emit microphoneChanged();
    }
}

// The result goes to `done` alone; the stored microphone state and the generation stay as they
// were.
void AudioServerChecks::run(std::function<MeetingPermissionState()> work, Answer done)
{
    m_queue->async([self = std::weak_ptr<AudioServerChecks*>(m_self), work = std::move(work), done = std::move(done)] {
        const MeetingPermissionState state = work();
        answerOnMainThread(self, [done, state](AudioServerChecks&) {
            if (done) {
                done(state);
            }
        });
    });
}

}  // namespace lirva
