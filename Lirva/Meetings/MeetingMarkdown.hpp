#pragma once

#include "Meetings/MeetingNotesContent.hpp"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <vector>

namespace lirva {

class Meeting;

/// The notes as Markdown: "## Summary" and the summary, then the sections
/// "Key Points", "Decisions", "Action Items" (as "- [ ] " check lines) and
/// "My Notes" (the expanded jots), each left out when it has nothing.
/// Blocks are separated by a blank line; texts go in exactly as stored.
QString notesMarkdown(const MeetingNotesContent& notes);

/// The whole meeting as Markdown: "# " and the title, the start date, the
/// notes (the user's edited text when there is one, else the generated
/// notes, else the jots as "## My Notes") and the transcript with a time
/// stamp per line.
QString meetingMarkdown(const Meeting& meeting, const QLocale& locale = QLocale::system(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

/// A meeting's start as its Markdown shows it: the abbreviated date and the
/// time to the minute, in the locale's own order and words.
QString meetingStartDateText(const QDateTime& date, const QLocale& locale = QLocale::system(),
                             const QTimeZone& zone = QTimeZone::systemTimeZone());

/// The action items of every "Action Items" section (any heading level, any
/// case) of a Markdown text: the lines "- [ ] task" or "- task", each with
/// an optional trailing " (owner)". A section ends at the next heading.
std::vector<MeetingActionItem> actionItemsFromMarkdown(const QString& markdown);

}  // namespace lirva
