/*
 * Checks the exact text sent to the language model and the shape of what is read back. Segments
 * and jots become the notes prompt, drafts become numbered blocks that are joined into the merge
 * prompt, and the generated types state their list limits in a schema and are rebuilt from
 * generated content. The texts are compared character by character, so a change of wording,
 * spacing or line breaks has to be made here too.
 */
#include "Meetings/GeneratedMeetingNotes.hpp"
#include "Meetings/MeetingNotesInstructions.hpp"

#include <gtest/gtest.h>

using namespace lirva;

namespace {

TEST(MeetingNotesInstructionsTest, TheInstructionTextsAreFixed)
{
    const QString rulesStart = QStringLiteral("The transcript is speech-to-text of a call. \"Me\" is the user;");
    const QString rulesEnd = QStringLiteral("expand a jot only with context the transcript gives about it.");
    // The lengths fit together: the whole-call opening has 42 characters and the part opening 50,
    // and 637 - 42 and 645 - 50 both leave the 595 characters of shared rules.
    EXPECT_EQ(wholeCallInstructions().size(), 637);
    EXPECT_EQ(partInstructions().size(), 645);
    EXPECT_EQ(mergeInstructions().size(), 397);
    EXPECT_EQ(wholeCallInstructions().mid(42).size(), 595);
    EXPECT_EQ(wholeCallInstructions().mid(42), partInstructions().mid(50)) << "one shared text";
    EXPECT_TRUE(
        wholeCallInstructions().startsWith(QStringLiteral("You write concise notes for a whole call. ") + rulesStart));
    const QString partOpening = QStringLiteral("You extract notes from one part of a longer call. ");
    EXPECT_TRUE(partInstructions().startsWith(partOpening + rulesStart));
    EXPECT_TRUE(partInstructions().endsWith(rulesEnd));
    EXPECT_TRUE(mergeInstructions().startsWith(QStringLiteral("You merge partial notes, written for consecutive")));
    EXPECT_TRUE(mergeInstructions().endsWith(QStringLiteral("Keep every bullet short and factual.")));
}

TEST(MeetingNotesInstructionsTest, TheNotesPromptShowsTranscriptAndJots)
{
    const std::vector<TranscriptSegment> segments{{MeetingSpeaker::me, 4, 6, "Can we move the launch?"},
                                                  {MeetingSpeaker::them, 9, 10, "Friday works."}};
    // Only a segment's start is printed, so the one from 4 to 6 seconds shows as 00:04.
    EXPECT_EQ(notesPrompt(segments, {{"launch date", 7}}),
              "Transcript:\n[00:04] Me: Can we move the launch?\n[00:09] Them: Friday works.\n\n"
              "Jots the user wrote during the call (expand each one):\n- [00:07] launch date");
    // Without jots a sentence takes the place of the list.
    EXPECT_EQ(notesPrompt(segments, {}),
              "Transcript:\n[00:04] Me: Can we move the launch?\n[00:09] Them: Friday works.\n\n"
              "The user wrote no jots for this part.");
    // With no segments the transcript heading is left out too. Jots keep the order given, not that
    // of time, and hours appear when needed: 3725 = 3600 + 2 × 60 + 5 gives 1:02:05, while 0.4
    // gives 00:00.
    EXPECT_EQ(notesPrompt({}, {{"late", 3725}, {"early", 0.4}}),
              "Jots the user wrote during the call (expand each one):\n- [1:02:05] late\n- [00:00] early");
}

TEST(MeetingNotesInstructionsTest, DraftBlocksAndTheMergePrompt)
{
    // An empty draft keeps its summary line, but the headings of empty lists are dropped.
    EXPECT_EQ(draftBlock(NotesDraft{}, 0), "Part 0\nSummary: ");

    const NotesDraft full{
        QStringLiteral("Never shown"), "S", {"K1", "K2"}, {"D"}, {{"Ship", "Ana"}, {"Test", std::nullopt}}};
    EXPECT_EQ(draftBlock(full, 12),
              "Part 12\nSummary: S\nKey points:\n- K1\n- K2\nDecisions:\n- D\n"
              "Action items:\n- Ship (owner: Ana)\n- Test");

    const NotesDraft a{std::nullopt, "A", {}, {}, {}};
    const NotesDraft b{std::nullopt, "B", {}, {}, {}};
    const NotesDraft c{std::nullopt, "C", {}, {}, {}};
    // draftBlock prints the number it is given, and mergePrompt counts from 1, so the first draft
    // becomes Part 1.
    EXPECT_EQ(mergePrompt({a, b, c}),
              "Partial notes in call order:\n\nPart 1\nSummary: A\n\nPart 2\nSummary: B\n\nPart 3\nSummary: C");
}

TEST(MeetingNotesInstructionsTest, OutputTypesCarryTheirLimitsAndReadGeneratedContent)
{
    struct Limits {
        const GenerationSchema& schema;
        // An empty limit means that the schema must set no maximum for that list, as with
        // enhancedJots.
        std::vector<std::pair<const char*, std::optional<int>>> lists;
    };
    const std::vector<Limits> cases{
        {GeneratedMeetingNotes::schema(),
         {{"keyPoints", 8}, {"decisions", 6}, {"actionItems", 8}, {"enhancedJots", {}}}},
        {GeneratedChunkNotes::schema(), {{"keyPoints", 6}, {"decisions", 4}, {"actionItems", 6}, {"enhancedJots", {}}}},
        {GeneratedMergedNotes::schema(), {{"keyPoints", 8}, {"decisions", 6}, {"actionItems", 8}}},
    };
    for (const Limits& limits : cases) {
        for (const auto& [name, limit] : limits.lists) {
            const auto* property = limits.schema.property(QString::fromLatin1(name));
            // The pointer is asserted before its limit is read, so a renamed property fails by
            // name and not as a null access.
            ASSERT_NE(property, nullptr) << name;
            EXPECT_EQ(property->maximumCount, limit) << limits.schema.typeName.toStdString() << " " << name;
        }
    }
    EXPECT_EQ(GeneratedChunkNotes::schema().property(QStringLiteral("title")), nullptr);
    EXPECT_TRUE(GeneratedActionItem::schema().property(QStringLiteral("owner"))->isOptional);

    GeneratedMeetingNotes notes;
    notes.title = QStringLiteral("T");
    notes.actionItems = {{"Ship", std::nullopt}, {"Test", QStringLiteral("Bo")}};
    notes.enhancedJots = {{"o", true, "e"}};
    // The notes are turned into content and back. The missing owner must come back empty and the
    // given one unchanged.
    const auto read = GeneratedMeetingNotes::from(notes.content());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, "T");
    EXPECT_FALSE(read->actionItems.at(0).owner);
    EXPECT_EQ(read->actionItems.at(1).owner, QStringLiteral("Bo"));
    EXPECT_TRUE(read->enhancedJots.at(0).isDiscussed);

    GeneratedContent missingTitle = notes.content();
    // A required field that is absent makes the whole read fail as an invalid answer, which is
    // kept apart from a context window overflow.
    missingTitle.erase("title");
    const auto failed = GeneratedMeetingNotes::from(missingTitle);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, LanguageModelError::Kind::invalidAnswer);
    EXPECT_FALSE(failed.error().isContextWindowOverflow());
    GeneratedContent badJot = notes.content();
    // The check reaches into nested items: one jot without isDiscussed fails the entire read.
    badJot["enhancedJots"][0].erase("isDiscussed");
    EXPECT_FALSE(GeneratedMeetingNotes::from(badJot));
}

}  // namespace
