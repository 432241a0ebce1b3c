#pragma once

#include <memory>

namespace lirva {

/// The services of the meeting feature: transcription, notes generation,
/// call detection and permissions. The feature exists only where all four
/// are available.
struct MeetingNotesEngine {
    /// The engine of this system; none until its services are available here.
    static std::shared_ptr<MeetingNotesEngine> live() { return nullptr; }
};

}  // namespace lirva
