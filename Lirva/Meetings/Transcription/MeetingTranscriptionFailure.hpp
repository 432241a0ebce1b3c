#pragma once

#include <QString>

namespace lirva {

/// A failure of a transcription service or a recording session, carried as
/// the sentence the user reads. `cancelled` marks the failure of a start that
/// lost to a finish or cancel of the same session.
struct MeetingTranscriptionFailure {
    QString message;
    bool cancelled = false;

    QString description() const { return message; }
    bool operator==(const MeetingTranscriptionFailure&) const = default;
};

}  // namespace lirva
