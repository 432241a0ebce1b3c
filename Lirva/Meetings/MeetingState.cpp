/*
 * Converts meeting states to and from the strings they are stored as. Reading goes through
 * `rawValue` as well, so both directions share one set of spellings.
 */
#include "Meetings/MeetingState.hpp"

#include <array>

namespace lirva {
namespace {

// The states the reverse lookup tries. One missing from this list would still be written, but its
// string would read back as `failed`.
constexpr std::array<MeetingState, 6> allStates{MeetingState::recording,      MeetingState::finishingTranscript,
                                                MeetingState::generatingNotes, MeetingState::ready,
                                                MeetingState::transcriptOnly, MeetingState::failed};

}  // namespace

QString rawValue(MeetingState state)
{
    switch (state) {
    case MeetingState::recording:
        return QStringLiteral("recording");
    case MeetingState::finishingTranscript:
        return QStringLiteral("finishingTranscript");
    case MeetingState::generatingNotes:
        return QStringLiteral("generatingNotes");
    case MeetingState::ready:
        return QStringLiteral("ready");
    case MeetingState::transcriptOnly:
        return QStringLiteral("transcriptOnly");
    case MeetingState::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

MeetingState meetingStateFromRawValue(const QString& raw)
{
    // The match is exact, case included.
    for (MeetingState state : allStates) {
        if (rawValue(state) == raw) {
            return state;
        }
    }
    return MeetingState::failed;
}

}  // namespace lirva
