#pragma once

#include "Meetings/Capture/CallDetecting.hpp"
#include "Meetings/Capture/MeetingPermissionsProviding.hpp"
#include "Meetings/MeetingNotesGenerating.hpp"
#include "Meetings/Transcription/MeetingTranscriptionProviding.hpp"

#include <memory>

namespace lirva {

class DefaultsStore;

/// The services of the meeting feature: transcription, notes generation,
/// call detection and permissions. The feature exists only where all four
/// are available.
struct MeetingNotesEngine {
    std::shared_ptr<MeetingTranscriptionProviding> transcription;
    std::shared_ptr<MeetingNotesGenerating> notesGenerator;
    std::shared_ptr<CallDetecting> callDetector;
    std::shared_ptr<MeetingPermissionsProviding> permissions;

    /// The engine of this system: speech recognition over a new audio
    /// recorder per session, the notes generator over the system's language
    /// model, call detection and permissions over the audio server, the
    /// system-audio answer kept in `defaults`. Making it connects to the
    /// audio server (the call detector's process list).
    static std::shared_ptr<MeetingNotesEngine> live(std::shared_ptr<DefaultsStore> defaults);
};

}  // namespace lirva
