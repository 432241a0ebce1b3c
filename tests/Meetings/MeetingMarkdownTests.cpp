/*
 * Pins the exact Markdown that a meeting and its notes are rendered to, and the parser that reads
 * action items back out of such text. The first test fixes the notes alone, the next two place
 * them in a whole meeting and settle which body wins, and the last two go from text to items,
 * ending in a round trip. Locale and time zone are passed in, so the expected dates do not depend
 * on the machine.
 */
#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingMarkdown.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
const QTimeZone utc = QTimeZone::utc();

MeetingNotesContent shipNotes()
{
    MeetingNotesContent notes;
    notes.summary = QStringLiteral("S");
    notes.decisions = {QStringLiteral("D")};
    notes.actionItems = {{QStringLiteral("Ship"), QStringLiteral("Ana")}};
    return notes;
}

std::shared_ptr<Meeting> meetingAt(const QDateTime& start)
{
    return Meeting::make(QUuid::createUuid(), QStringLiteral("Launch review"), std::nullopt, std::nullopt, start,
                         MeetingState::ready, false);
}

TEST(MeetingMarkdownTest, NotesRenderTheirSectionsInOrder)
{
    EXPECT_EQ(notesMarkdown(shipNotes()), "## Summary\nS\n\n## Decisions\n- D\n\n## Action Items\n- [ ] Ship (Ana)");
    // The summary heading is written even for empty notes, while the other sections vanish with
    // their lists.
    EXPECT_EQ(notesMarkdown(MeetingNotesContent{}), "## Summary\n");

    MeetingNotesContent full;
    full.title = QStringLiteral("Not shown");
    full.summary = QStringLiteral("  kept as stored ");
    full.keyPoints = {"K1", "K2"};
    // A missing second value and an empty one differ: the first adds nothing, the second still
    // leaves its brackets, as in "Nobody ()".
    full.actionItems = {{"Plain", std::nullopt}, {"Nobody", QString()}};
    full.enhancedJots = {{"budget", "The budget grows."}};
    EXPECT_EQ(notesMarkdown(full), "## Summary\n  kept as stored \n\n## Key Points\n- K1\n- K2\n\n## Action Items\n"
                                   "- [ ] Plain\n- [ ] Nobody ()\n\n## My Notes\n- The budget grows.");
}

TEST(MeetingMarkdownTest, AMeetingShowsTitleDateNotesAndTranscript)
{
    const auto meeting = meetingAt(QDateTime(QDate(2025, 1, 5), QTime(15, 4, 30), Qt::UTC));
    meeting->setNotes(shipNotes());
    // Times are cut, not rounded: 65.9 s gives [01:05]. From an hour on the form changes: 3725 s
    // is 1 h, 2 min and 5 s, so [1:02:05].
    meeting->setSegments({{MeetingSpeaker::them, 65.9, 70, "Hello there"}, {MeetingSpeaker::me, 3725, 3730, "Bye"}});
    EXPECT_EQ(meetingMarkdown(*meeting, usEnglish, utc),
              QStringLiteral("# Launch review\n\nJan 5, 2025, 3:04\u202FPM\n\n") + notesMarkdown(shipNotes())
                  + "\n\n## Transcript\n**Them** [01:05] Hello there\n\n**Me** [1:02:05] Bye");

    // The date follows the locale and time zone it is given.
    const QString german = meetingStartDateText(meeting->startedAt, QLocale(QLocale::German, QLocale::Germany),
                                                QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    // Berlin is an hour ahead of UTC in January, so 15:04 reads 16:04.
    EXPECT_TRUE(german.contains(QStringLiteral("16:04"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("2025"))) << german.toStdString();
}

TEST(MeetingMarkdownTest, EditedNotesComeFirstThenNotesThenJots)
{
    const auto meeting = meetingAt(QDateTime(QDate(2025, 1, 5), QTime(9, 0), Qt::UTC));
    const auto body = [&] {
        // Title and date are the first two blocks between blank lines; dropping them leaves the
        // body, joined again as it was.
        const QStringList blocks = meetingMarkdown(*meeting, usEnglish, utc).split(QStringLiteral("\n\n"));
        return blocks.mid(2).join(QStringLiteral("\n\n"));
    };
    EXPECT_EQ(body(), QString()) << "no notes, jots or transcript: title and date only";

    meeting->setJots({{"first", 1}, {"second", 2}});
    EXPECT_EQ(body(), "## My Notes\n- first\n- second");

    meeting->setNotes(shipNotes());
    EXPECT_EQ(body(), notesMarkdown(shipNotes()));

    meeting->editedNotesMarkdown = QString();
    EXPECT_EQ(body(), notesMarkdown(shipNotes())) << "empty edited text falls back";

    meeting->editedNotesMarkdown = QStringLiteral("   ");
    EXPECT_EQ(body(), QStringLiteral("   ")) << "spaces are an edit";

    meeting->editedNotesMarkdown = QStringLiteral("## Mine\nEdited");
    EXPECT_EQ(body(), QStringLiteral("## Mine\nEdited"));

    meeting->notesData = QByteArray("{broken");
    // Edited text would win over the broken notes, so it has to go before the fallback to the jots
    // can show.
    meeting->editedNotesMarkdown.reset();
    EXPECT_EQ(body(), "## My Notes\n- first\n- second") << "notes that do not decode fall back to the jots";
}

TEST(MeetingMarkdownTest, ActionItemsAreReadFromEveryActionItemsSection)
{
    const QString markdown = QStringLiteral(
        "- [ ] Before any heading\n"
        "### action items\n"
        "- [ ] Call Bob (Ana)\n"
        "  - Send deck\n"
        "- [x] Done\n"
        "Note this\n"
        "* Starred\n"
        "1. Numbered\n"
        "- [ ] Call Bob (budget)\n"
        "- [ ] Fix (a) (Ana)\n"
        "- [ ] (Ana)\n"
        "- [ ] Fix ()\n"
        "-    \n"
        "## Next steps\n"
        "- [ ] Not an action\n"
        "#Action Items\r\n"
        "\t- [ ] Tabbed\u2028- Other line\n");
    // Heading level, case and a missing space after the marks do not matter, but lines without a
    // dash are skipped. Only the last brackets are split off, so "Fix (a) (Ana)" keeps "(a)", and
    // "(Ana)" alone stays text because nothing would be left before it.
    const std::vector<MeetingActionItem> expected{
        {"Call Bob", "Ana"}, {"Send deck", std::nullopt}, {"[x] Done", std::nullopt}, {"Call Bob", "budget"},
        {"Fix (a)", "Ana"},  {"(Ana)", std::nullopt},     {"Fix", QString()},         {"Tabbed", std::nullopt},
        {"Other line", std::nullopt},
    };
    EXPECT_EQ(actionItemsFromMarkdown(markdown), expected);
    EXPECT_TRUE(actionItemsFromMarkdown(QStringLiteral("## Summary\n- [ ] Nothing here")).empty());
}

TEST(MeetingMarkdownTest, RenderedActionItemsReadBack)
{
    MeetingNotesContent notes = shipNotes();
    notes.actionItems.push_back({"Write it up", std::nullopt});
    // This holds because neither text ends in brackets of its own, which would be read as a second
    // value.
    EXPECT_EQ(actionItemsFromMarkdown(notesMarkdown(notes)), notes.actionItems);
}

}  // namespace
