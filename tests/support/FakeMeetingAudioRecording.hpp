#pragma once

#include "Meetings/Capture/MeetingAudioRecording.hpp"

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace lirva::test {

/// A recorder that writes nothing: its start hands out two chunk streams the
/// test fills by hand (or fails as told), its stop ends them. Completions run
/// on the main thread after the call, as the real recorder's do. What it was
/// asked lives in `log`, which outlives the recorder.
class FakeMeetingAudioRecording : public MeetingAudioRecording {
public:
    struct Log {
        std::vector<MeetingCaptureTarget> targets;
        QStringList folders;
        int stops = 0;
        /// The streams of the last start.
        MeetingAudioStreams streams;
        /// The next start fails with this.
        std::optional<MeetingAudioCaptureError> startError;
    };

    explicit FakeMeetingAudioRecording(std::shared_ptr<Log> log = std::make_shared<Log>())
        : m_log(std::move(log))
    {
    }

    const std::shared_ptr<Log>& log() const { return m_log; }

    void start(const MeetingCaptureTarget& target, const QString& folder,
               std::function<void(StartResult)> completion) override
    {
        m_log->targets.push_back(target);
        m_log->folders << folder;
        StartResult result;
        if (m_log->startError) {
            result = tl::make_unexpected(*m_log->startError);
        } else {
            m_log->streams = {std::make_shared<MeetingAudioChunkStream>(), std::make_shared<MeetingAudioChunkStream>()};
            result = m_log->streams;
        }
        post([completion = std::move(completion), result = std::move(result)] { completion(result); });
    }

    void stop(std::function<void()> completion) override
    {
        ++m_log->stops;
        if (m_log->streams.me) {
            m_log->streams.me->finish();
            m_log->streams.them->finish();
        }
        post(std::move(completion));
    }

private:
    static void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    }

    std::shared_ptr<Log> m_log;
};

}  // namespace lirva::test
