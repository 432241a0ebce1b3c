#pragma once

#include "Meetings/Capture/MeetingCaptureTarget.hpp"
#include "Meetings/MeetingSpeechAssetStatus.hpp"
#include "Meetings/TranscriptSegment.hpp"
#include "Meetings/Transcription/MeetingRecordingSession.hpp"
#include "Meetings/Transcription/MeetingTranscriptionFailure.hpp"

#include <QString>
#include <QUuid>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace lirva {

/// The transcription role of the meeting feature. Called on the main thread;
/// every completion runs once, on the main thread, later than the call.
class MeetingTranscriptionProviding {
public:
    using SegmentsResult = tl::expected<std::vector<TranscriptSegment>, MeetingTranscriptionFailure>;
    using InstallResult = tl::expected<void, MeetingTranscriptionFailure>;

    virtual ~MeetingTranscriptionProviding() = default;

    /// A new session for one meeting; nothing starts until its `start`.
    virtual std::shared_ptr<MeetingRecordingSession> makeSession(const QUuid& meetingID,
                                                                 const MeetingCaptureTarget& target) = 0;
    /// Transcribes the "me.caf" and "them.caf" a recording left in `folder`,
    /// merged and in time order. Fails when neither file is there.
    virtual void transcribeRecordedAudio(const QString& folder, std::function<void(SegmentsResult)> completion) = 0;
    /// Whether the speech model is installed.
    virtual void speechAssetStatus(std::function<void(MeetingSpeechAssetStatus)> completion) = 0;
    /// Installs the speech model where that can be done.
    virtual void installSpeechAssets(std::function<void(InstallResult)> completion) = 0;
};

}  // namespace lirva
