/*
 * Assembles the live meeting services, putting one concrete class behind each interface of the
 * engine struct. No recorder exists until the transcription provider calls its factory; the caller
 * gets shared ownership of the finished set.
 */
#include "Meetings/MeetingNotesEngine.hpp"

#include "Defaults/DefaultsStore.hpp"
#include "Meetings/Capture/LiveMeetingAudioRecorder.hpp"
#include "Meetings/Capture/LiveMeetingPermissions.hpp"
#include "Meetings/Capture/PulseAudioCallDetector.hpp"
#include "Meetings/FoundationMeetingNotesGenerator.hpp"
#include "Meetings/SystemLanguageModel.hpp"
#include "Meetings/Transcription/SpeechMeetingTranscriptionProvider.hpp"

namespace lirva {
namespace {

/// How often a part of a long call is halved when it still overflows the
/// language model's context.
constexpr int notesMaxSplitDepth = 3;

}  // namespace

std::shared_ptr<MeetingNotesEngine> MeetingNotesEngine::live(std::shared_ptr<DefaultsStore> defaults)
{
    auto engine = std::make_shared<MeetingNotesEngine>();
    // Takes a factory instead of a recorder, because a session owns its recorder outright through
    // a `unique_ptr` and needs one of its own.
    engine->transcription = std::make_shared<SpeechMeetingTranscriptionProvider>(
        []() -> std::unique_ptr<MeetingAudioRecording> { return std::make_unique<LiveMeetingAudioRecorder>(); });
    engine->notesGenerator = std::make_shared<FoundationMeetingNotesGenerator>(std::make_shared<SystemLanguageModel>(),
                                                                               notesMaxSplitDepth);
    engine->callDetector = PulseAudioCallDetector::live();
    // The last use of `defaults`, so the pointer is moved rather than copied.
    engine->permissions = std::make_shared<LiveMeetingPermissions>(std::move(defaults));
    return engine;
}

}  // namespace lirva
