#pragma once

#include <QString>

namespace lirva {

/// Where a meeting is in its life; stored as its raw string.
enum class MeetingState { recording, finishingTranscript, generatingNotes, ready, transcriptOnly, failed };

QString rawValue(MeetingState state);
/// A string that names no state reads as `failed`.
MeetingState meetingStateFromRawValue(const QString& rawValue);

}  // namespace lirva
