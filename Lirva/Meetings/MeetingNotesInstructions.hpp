#pragma once

#include "Meetings/MeetingJot.hpp"
#include "Meetings/MeetingNotesContent.hpp"
#include "Meetings/TranscriptSegment.hpp"

#include <QString>

#include <optional>
#include <vector>

namespace lirva {

// Everything the notes generator says to the language model. Every text is
// a fixed English literal of ours; the transcript and jots go in as data.

/// The cleaned notes of one part of a call, or of one merge of partial notes.
struct NotesDraft {
    std::optional<QString> title;
    QString summary;
    std::vector<QString> keyPoints;
    std::vector<QString> decisions;
    std::vector<MeetingActionItem> actionItems;

    bool operator==(const NotesDraft&) const = default;
};

/// The instructions for notes of a whole call in one request.
const QString& wholeCallInstructions();
/// The instructions for notes of one part of a longer call.
const QString& partInstructions();
/// The instructions for merging partial notes into notes of the whole call.
const QString& mergeInstructions();

/// The prompt of a whole-call or part request: "Transcript:" and the
/// transcript lines (when there are segments), then the jots, each with its
/// time, or a sentence saying there are none.
QString notesPrompt(const std::vector<TranscriptSegment>& segments, const std::vector<MeetingJot>& jots);

/// One set of partial notes as a merge prompt shows it, headed "Part n".
/// The title is never shown.
QString draftBlock(const NotesDraft& draft, qint64 partNumber);

/// The prompt of a merge request: the drafts' blocks numbered from 1.
QString mergePrompt(const std::vector<NotesDraft>& drafts);

}  // namespace lirva
