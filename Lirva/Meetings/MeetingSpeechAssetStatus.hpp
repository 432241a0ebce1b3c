#pragma once

namespace lirva {

/// Whether the on-device speech model for the transcription language is here.
enum class MeetingSpeechAssetStatus {
    installed,
    notInstalled,
    unsupported,
};

}  // namespace lirva
