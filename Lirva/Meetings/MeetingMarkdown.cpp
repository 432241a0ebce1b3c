/*
 * Writes a meeting or its notes as Markdown and reads action items back out of such text. A
 * document is a list of blocks joined by blank lines: title, start date, one source of notes, and
 * the transcript. `actionItemsFromMarkdown` understands the section that `actionItemsSection`
 * writes, so its heading, its checkbox prefix and the owner in parentheses must change in both
 * places together.
 */
#include "Meetings/MeetingMarkdown.hpp"

#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingElapsedTime.hpp"

#include <QStringList>

#include <unicode/udat.h>

#include <array>
#include <memory>

namespace lirva {
namespace {

/// "## name" and one "- " line per item; nothing for no items.
void appendListSection(QStringList& blocks, const QString& name, const std::vector<QString>& items)
{
    if (items.empty()) {
        return;
    }
    QString section = QStringLiteral("## ") + name;
    for (const QString& item : items) {
        section += QStringLiteral("\n- ") + item;
    }
    blocks.append(section);
}

// A task "Send plan" owned by "Ana" becomes "- [ ] Send plan (Ana)". No items would leave a bare
// heading, so the caller checks for that first.
QString actionItemsSection(const std::vector<MeetingActionItem>& items)
{
    QString section = QStringLiteral("## Action Items");
    for (const MeetingActionItem& item : items) {
        section += QStringLiteral("\n- [ ] ") + item.task;
        if (item.owner) {
            section += QStringLiteral(" (") + *item.owner + u')';
        }
    }
    return section;
}

QString transcriptSection(const std::vector<TranscriptSegment>& segments)
{
    QStringList lines;
    for (const TranscriptSegment& segment : segments) {
        const QString speaker = segment.speaker == MeetingSpeaker::me ? QStringLiteral("Me") : QStringLiteral("Them");
        // The spoken text is appended after `arg` has run, so a "%1" in it is never taken for a
        // placeholder.
        lines.append(QStringLiteral("**%1** [%2] ").arg(speaker, formatMeetingElapsedTime(segment.start))
                     + segment.text);
    }
    // The blank line makes each segment its own paragraph; Markdown would run lines parted by a
    // single break together.
    return QStringLiteral("## Transcript\n") + lines.join(QStringLiteral("\n\n"));
}

/// Spaces and tabs: the Unicode space separators and the tab.
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Unlike `QString::trimmed`, this leaves line breaks alone. Text of nothing but spaces gives an
// empty string, as the second loop stops at `begin`.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

/// Splits at every line-break character; a carriage return and a line feed
/// give an empty line between them.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The rest is added even when empty, so "a\n" gives "a" and "", and empty text gives one empty
    // line.
    lines.append(text.mid(start));
    return lines;
}

struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

/// The ICU locale for a Qt locale; the C locale reads as US English.
QByteArray icuLocaleName(const QLocale& locale)
{
    if (locale.language() == QLocale::C) {
        return QByteArrayLiteral("en_US");
    }
    return locale.name().toLatin1();
}

}  // namespace

// The summary heading is written even for an empty summary, while the other sections vanish when
// they have no items. The title in the notes is not written, as `meetingMarkdown` takes its
// heading from the meeting.
QString notesMarkdown(const MeetingNotesContent& notes)
{
    QStringList blocks;
    blocks.append(QStringLiteral("## Summary\n") + notes.summary);
    appendListSection(blocks, QStringLiteral("Key Points"), notes.keyPoints);
    appendListSection(blocks, QStringLiteral("Decisions"), notes.decisions);
    if (!notes.actionItems.empty()) {
        blocks.append(actionItemsSection(notes.actionItems));
    }
    std::vector<QString> expanded;
    expanded.reserve(notes.enhancedJots.size());
    // Only the expanded wording is shown; the original jot is left out.
    for (const MeetingEnhancedJot& jot : notes.enhancedJots) {
        expanded.push_back(jot.expanded);
    }
    appendListSection(blocks, QStringLiteral("My Notes"), expanded);
    return blocks.join(QStringLiteral("\n\n"));
}

QString meetingMarkdown(const Meeting& meeting, const QLocale& locale, const QTimeZone& zone)
{
    QStringList blocks;
    blocks.append(QStringLiteral("# ") + meeting.title.get());
    blocks.append(meetingStartDateText(meeting.startedAt, locale, zone));

    // Just one source is used: the user's edited text first, then the generated notes, then the
    // raw jots. An edited text that is empty counts as none, so the generated notes show again.
    if (meeting.editedNotesMarkdown && !meeting.editedNotesMarkdown->isEmpty()) {
        blocks.append(*meeting.editedNotesMarkdown);
    } else if (const auto notes = meeting.notes()) {
        blocks.append(notesMarkdown(*notes));
    } else if (const auto jots = meeting.jots(); !jots.empty()) {
        std::vector<QString> texts;
        texts.reserve(jots.size());
        for (const MeetingJot& jot : jots) {
            texts.push_back(jot.text);
        }
        appendListSection(blocks, QStringLiteral("My Notes"), texts);
    }

    if (const auto segments = meeting.segments(); !segments.empty()) {
        blocks.append(transcriptSection(segments));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString meetingStartDateText(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    const QByteArray zoneID = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    const QString zoneName = QString::fromLatin1(zoneID);
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style before the date style, so this is a short time with a medium date.
    // The pattern is unused with these styles. `zoneName` is a named variable because its buffer
    // must last through the call.
    std::unique_ptr<UDateFormat, DateFormatCloser> format(
        udat_open(UDAT_SHORT, UDAT_MEDIUM, icuLocaleName(locale).constData(),
                  reinterpret_cast<const UChar*>(zoneName.utf16()), static_cast<int32_t>(zoneName.size()), nullptr,
                  -1, &status));
    if (U_SUCCESS(status)) {
        std::array<UChar, 128> buffer{};
        const int32_t length = udat_format(format.get(), static_cast<UDate>(date.toMSecsSinceEpoch()), buffer.data(),
                                           static_cast<int32_t>(buffer.size()), nullptr, &status);
        // A text longer than the buffer sets a failure status and falls through to Qt's format.
        // One that fills it exactly has no terminator, which is fine because the length is passed
        // on.
        if (U_SUCCESS(status) && length <= static_cast<int32_t>(buffer.size())) {
            return QString::fromUtf16(buffer.data(), length);
        }
    }
    return locale.toString(date.toTimeZone(zone), QLocale::ShortFormat);
}

std::vector<MeetingActionItem> actionItemsFromMarkdown(const QString& markdown)
{
    static const QString checkbox = QStringLiteral("- [ ] ");
    static const QString bullet = QStringLiteral("- ");
    static const QString ownerOpening = QStringLiteral(" (");

    std::vector<MeetingActionItem> items;
    bool inSection = false;
    for (const QString& rawLine : splitLines(markdown)) {
        const QString line = trimSpacesAndTabs(rawLine);
        // Every heading, whatever its level, decides anew whether the lines below count: "###
        // action items" opens the section and the next other heading closes it.
        if (line.startsWith(u'#')) {
            qsizetype hashes = 0;
            while (hashes < line.size() && line[hashes] == u'#') {
                ++hashes;
            }
            const QString heading = trimSpacesAndTabs(line.mid(hashes));
            inSection = heading.compare(QStringLiteral("Action Items"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) {
            continue;
        }
        QString text;
        // The checkbox has to be tried first: "- [ ] Call" also starts with the plain bullet,
        // which would leave "[ ] Call" as the task.
        if (line.startsWith(checkbox)) {
            text = line.mid(checkbox.size());
        } else if (line.startsWith(bullet)) {
            text = line.mid(bullet.size());
        } else {
            continue;
        }
        text = trimSpacesAndTabs(text);
        if (text.isEmpty()) {
            continue;
        }
        // The last opening is taken, so "Call Ana (again) (Ben)" keeps "(again)" in the task.
        // "Check f(x)" has no space before its parenthesis and stays whole, without an owner.
        const qsizetype opening = text.lastIndexOf(ownerOpening);
        if (text.endsWith(u')') && opening >= 0) {
            const qsizetype ownerStart = opening + ownerOpening.size();
            // For "Send plan (Ana)", 15 characters long, `opening` is 9 and `ownerStart` 11, so
            // the owner has 15 - 1 - 11 = 3 characters; the 1 drops the closing parenthesis.
            items.push_back({text.left(opening), text.mid(ownerStart, text.size() - 1 - ownerStart)});
        } else {
            items.push_back({text, std::nullopt});
        }
    }
    return items;
}

}  // namespace lirva
