// The notes of a finished meeting inside its detail, over a real store file:
// what the reading view shows, the editor's text, saving, cancelling and
// reverting edited notes, and a save that fails.

#include "Meetings/Views/NotesSection.hpp"

#include "Meetings/Meeting.hpp"
#include "Meetings/MeetingMarkdown.hpp"
#include "Meetings/Views/ActionItemRow.hpp"
#include "Meetings/Views/ActionItemsSection.hpp"
#include "Meetings/Views/EditedMeetingMarkdownView.hpp"
#include "Meetings/Views/MeetingDetailView.hpp"
#include "Window/Views/WindowButton.hpp"

#include "WindowFixture.hpp"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// Gives the notes one entry or more in every section the tests look at. Each call builds an equal
// value, so a test can store one copy and compare against `notesMarkdown` of another.
MeetingNotesContent readyNotes()
{
    MeetingNotesContent notes;
    notes.summary = QStringLiteral("We agreed on the launch plan.");
    notes.keyPoints = {QStringLiteral("Beta opens Monday"), QStringLiteral("Pricing stays")};
    notes.decisions = {QStringLiteral("Ship on the 4th")};
    notes.actionItems = {{QStringLiteral("Send the invites"), QStringLiteral("Dana")}};
    notes.enhancedJots = {{QStringLiteral("pricing?"), QStringLiteral("Ask whether pricing changes.")}};
    return notes;
}

class NotesSectionTest : public ::testing::Test, protected test::WindowFixture {
protected:
    void SetUp() override { makeController(); }
    // The host owns the view, so the widgets are destroyed here while the fixture's controller
    // still exists. `view` and `section` must not be used after this.
    void TearDown() override { host.reset(); }

    // Stores a ready meeting before a view opens on it. `edited` has three distinct states: no
    // value means the notes were never edited, an empty string is a stored edit with no text, and
    // other text is shown in place of the generated notes.
    std::shared_ptr<Meeting> addMeeting(std::optional<MeetingNotesContent> notes, std::vector<MeetingJot> jots = {},
                                        std::optional<QString> edited = std::nullopt)
    {
        auto meeting = Meeting::make(QUuid::createUuid(), QStringLiteral("Launch sync"), std::nullopt, std::nullopt,
                                     now.addSecs(-3600), MeetingState::ready, false);
        meeting->setJots(jots);
        meeting->setNotes(notes);
        meeting->editedNotesMarkdown = edited;
        context().insert(meeting);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used
        // in a function that returns the meeting.
        EXPECT_TRUE(context().save().has_value());
        return meeting;
    }

    // Replaces the host and with it the previous view, so tests that loop over cases get fresh
    // widgets for each row. `view` and `section` are plain pointers into the host's tree and hold
    // only until the next call.
    NotesSection& open(const std::shared_ptr<Meeting>& meeting)
    {
        host = std::make_unique<QWidget>();
        host->resize(560, 1200);
        auto* layout = new QVBoxLayout(host.get());
        view = new MeetingDetailView(*controller, meeting, [] {}, host.get());
        layout->addWidget(view);
        // `isVisible` is true only when the ancestors are shown too, so without this `shows` would
        // report false for everything.
        host->show();
        QApplication::processEvents();
        section = view->notesSection();
        EXPECT_NE(section, nullptr);
        return *section;
    }

    // A widget that does not exist and one that is hidden both give false, so an EXPECT_FALSE on
    // this does not tell the two apart. Where several widgets share the name, the first one found
    // decides.
    bool shows(const char* name) const
    {
        const auto found = view->findChildren<QWidget*>(QString::fromLatin1(name));
        return !found.isEmpty() && found.front()->isVisible();
    }
    // Looks the button up at each call, so no test holds a pointer across a click that changes the
    // section.
    WindowButton* button(const char* name) const { return test::find<WindowButton>(view, QString::fromLatin1(name)); }
    QPlainTextEdit* editor() const { return test::find<QPlainTextEdit>(view, QStringLiteral("meetingNotesEditor")); }

    /// The titles and texts of the reading view, in order.
    QStringList readingTexts() const
    {
        // The order is that of the widget tree, not of positions on screen, and hidden labels
        // count as well. Bullet labels are skipped, and rich text is reduced to its plain
        // characters, so a bold word in "A **bold** line" compares as "A bold line".
        QStringList texts;
        auto* reading = test::find<QWidget>(view, QStringLiteral("meetingNotesReading"));
        for (QLabel* label : reading->findChildren<QLabel*>()) {
            if (label->text() != QStringLiteral("\u2022")) {
                texts.append(label->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                                 : label->text());
            }
        }
        return texts;
    }

    /// Lets the store's change notices reach the view.
    static void settle() { QApplication::processEvents(); }

    std::unique_ptr<QWidget> host;
    MeetingDetailView* view = nullptr;
    NotesSection* section = nullptr;
};

TEST_F(NotesSectionTest, TheReadingViewShowsWhatTheMeetingHas)
{
    MeetingNotesContent sparse;
    sparse.summary = QStringLiteral("Short one.");
    struct Case {
        const char* name;
        std::optional<MeetingNotesContent> notes;
        std::vector<MeetingJot> jots;
        std::optional<QString> edited;
        // Object name of the widget that must be visible for this row.
        const char* shown;
        QStringList texts;
    };
    const std::vector<MeetingJot> twoJots = {{QStringLiteral("pricing?"), 3}, {QStringLiteral("dates"), 9}};
    // The rows fix which source wins: edited text over generated notes, generated notes over raw
    // jots, and a placeholder when there is nothing. With generated notes, "My Notes" holds the
    // enhanced text, so the raw jots "pricing?" and "dates" are not expected. `QString()` is an
    // edit with no text, unlike `std::nullopt`, yet the reading view treats both alike.
    const std::vector<Case> cases = {
        {"generated notes", readyNotes(), twoJots, std::nullopt, "meetingGeneratedNotes",
         {"Summary", "We agreed on the launch plan.", "Key Points", "Beta opens Monday", "Pricing stays", "Decisions",
          "Ship on the 4th", "My Notes", "Ask whether pricing changes."}},
        {"a summary alone", sparse, {}, std::nullopt, "meetingGeneratedNotes", {"Summary", "Short one."}},
        {"jots only", std::nullopt, twoJots, std::nullopt, "meetingJotNotes", {"My Notes", "pricing?", "dates"}},
        {"nothing", std::nullopt, {}, std::nullopt, "meetingNotesPlaceholder", {"No notes for this meeting yet."}},
        {"empty edits show the generated notes", sparse, {}, QString(), "meetingGeneratedNotes",
         {"Summary", "Short one."}},
        {"edited notes", sparse, {}, QStringLiteral("# Mine\nA **bold** line"), "meetingEditedNotes",
         {"Mine", "A bold line"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        open(addMeeting(row.notes, row.jots, row.edited));
        EXPECT_FALSE(section->isEditing());
        EXPECT_EQ(button("meetingNotesEditButton")->text(), "Edit");
        EXPECT_TRUE(shows(row.shown));
        EXPECT_EQ(readingTexts(), row.texts);
    }
}

// The editor follows the stored value more strictly than the reading view does: an empty edit
// opens an empty editor, although reading the same meeting shows the generated notes.
TEST_F(NotesSectionTest, EditOpensTheCurrentNotesAsMarkdown)
{
    struct Case {
        const char* name;
        std::optional<MeetingNotesContent> notes;
        std::vector<MeetingJot> jots;
        std::optional<QString> edited;
        QString text;
        // True exactly in the rows where `edited` holds a value, even an empty one, since there is
        // then something to drop.
        bool offersRevert;
    };
    const std::vector<MeetingJot> twoJots = {{QStringLiteral("pricing?"), 3}, {QStringLiteral("dates"), 9}};
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, {}, std::nullopt, QString(), false},
        {"jots", std::nullopt, twoJots, std::nullopt, QStringLiteral("## My Notes\n- pricing?\n- dates"), false},
        {"generated", readyNotes(), twoJots, std::nullopt, notesMarkdown(readyNotes()), false},
        {"empty edits", readyNotes(), {}, QString(), QString(), true},
        {"edits", readyNotes(), {}, QStringLiteral("Mine"), QStringLiteral("Mine"), true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        open(addMeeting(row.notes, row.jots, row.edited));
        test::click(button("meetingNotesEditButton"));
        EXPECT_TRUE(section->isEditing());
        // One button serves both ways and keeps its object name, so clicking
        // "meetingNotesEditButton" a second time cancels.
        EXPECT_EQ(button("meetingNotesEditButton")->text(), "Cancel");
        EXPECT_TRUE(shows("meetingNotesEditor"));
        EXPECT_FALSE(shows("meetingNotesReading"));
        EXPECT_EQ(editor()->toPlainText(), row.text);
        EXPECT_EQ(editor()->accessibleName(), "Meeting notes editor");
        EXPECT_GE(editor()->parentWidget()->height(), 160);
        EXPECT_TRUE(shows("meetingNotesSaveButton"));
        EXPECT_EQ(shows("meetingNotesRevertButton"), row.offersRevert);
    }
}

// Takes one meeting through the states of `editedNotesMarkdown`: no value, the generated text, an
// empty string, no value again, and finally the generated text with a line added. Each step starts
// from what the one before it stored, so their order matters.
TEST_F(NotesSectionTest, SaveStoresTheTextAsTypedAndRevertDropsIt)
{
    auto meeting = addMeeting(readyNotes());
    open(meeting);

    // Saving the generated text unchanged makes it the edited notes.
    test::click(button("meetingNotesEditButton"));
    test::click(button("meetingNotesSaveButton"));
    EXPECT_FALSE(section->isEditing());
    // The stored value is checked straight after the click. What the view shows is checked only
    // after `settle`, because it follows the store's change notices.
    EXPECT_EQ(meeting->editedNotesMarkdown.get(), std::optional(notesMarkdown(readyNotes())));
    settle();
    EXPECT_TRUE(shows("meetingEditedNotes"));
    // The edited Action Items section is listed by the detail, not drawn here.
    EXPECT_FALSE(readingTexts().contains(QStringLiteral("Action Items")));
    // `readyNotes` has one action item, so one row must remain now that the notes come from edited
    // markdown.
    ASSERT_EQ(view->actionItemsSection()->rows().size(), 1u);

    // An empty text is stored too: the generated notes show, yet the editor opens empty.
    test::click(button("meetingNotesEditButton"));
    EXPECT_TRUE(shows("meetingNotesRevertButton"));
    editor()->clear();
    test::click(button("meetingNotesSaveButton"));
    // An optional holding an empty string is not equal to an empty optional, so this fails if
    // saving an empty text were to clear the edit instead.
    EXPECT_EQ(meeting->editedNotesMarkdown.get(), std::optional(QString()));
    settle();
    EXPECT_TRUE(shows("meetingGeneratedNotes"));
    test::click(button("meetingNotesEditButton"));
    EXPECT_EQ(editor()->toPlainText(), "");
    EXPECT_TRUE(shows("meetingNotesRevertButton"));

    // Cancel after typing stores nothing.
    QTest::keyClicks(editor(), QStringLiteral("typed"));
    test::click(button("meetingNotesEditButton"));
    EXPECT_FALSE(section->isEditing());
    EXPECT_EQ(meeting->editedNotesMarkdown.get(), std::optional(QString()));

    // Opening again must start from the stored empty text, not from the "typed" that was
    // cancelled.
    test::click(button("meetingNotesEditButton"));
    EXPECT_EQ(editor()->toPlainText(), "");
    test::click(button("meetingNotesRevertButton"));
    EXPECT_FALSE(section->isEditing());
    // Revert removes the value instead of storing an empty text. That is why the editor opens with
    // the generated markdown afterwards and offers no revert.
    EXPECT_FALSE(meeting->editedNotesMarkdown.get().has_value());
    settle();
    EXPECT_TRUE(shows("meetingGeneratedNotes"));
    test::click(button("meetingNotesEditButton"));
    EXPECT_EQ(editor()->toPlainText(), notesMarkdown(readyNotes()));
    EXPECT_FALSE(shows("meetingNotesRevertButton"));

    // What was saved is in the file.
    editor()->moveCursor(QTextCursor::End);
    editor()->insertPlainText(QStringLiteral("\nMore"));
    test::click(button("meetingNotesSaveButton"));
    // Reads through a second store, so the answer cannot come from the `meeting` object this test
    // has been changing in memory.
    auto other = openStore();
    FetchDescriptor<Meeting> descriptor;
    descriptor.predicate = Meeting::withID(meeting->id);
    EXPECT_EQ(other->mainContext().fetch(descriptor).value().front()->editedNotesMarkdown.get(),
              std::optional(notesMarkdown(readyNotes()) + QStringLiteral("\nMore")));
}

TEST_F(NotesSectionTest, AFailedSaveKeepsTheEditorOpenWithTheTypedText)
{
    auto meeting = addMeeting(readyNotes(), {}, QStringLiteral("Earlier edits"));
    open(meeting);
    test::click(button("meetingNotesEditButton"));
    // With everything selected, the first key typed replaces "Earlier edits", so the editor holds
    // the new text alone.
    editor()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("Typed with care"));

    // Affects one save only, so the second click on Save below goes through without any reset.
    context().failNextSave();
    test::click(button("meetingNotesSaveButton"));
    EXPECT_TRUE(section->isEditing());
    EXPECT_TRUE(shows("meetingNotesEditor"));
    EXPECT_EQ(editor()->toPlainText(), "Typed with care");
    // The rollback kept the stored notes as they were.
    EXPECT_EQ(meeting->editedNotesMarkdown.get(), std::optional(QStringLiteral("Earlier edits")));
    // The section is checked before and after the notices arrive: a refresh of the view must
    // neither close the editor nor replace the typed text with the stored one.
    settle();
    EXPECT_TRUE(shows("meetingErrorMessage"));
    EXPECT_EQ(test::find<QLabel>(view, QStringLiteral("meetingErrorMessage"))->text(),
              "Lirva couldn't save the meeting. Try again.");
    EXPECT_TRUE(section->isEditing());
    EXPECT_EQ(editor()->toPlainText(), "Typed with care");

    // Trying again stores the text and closes the editor.
    test::click(button("meetingNotesSaveButton"));
    EXPECT_FALSE(section->isEditing());
    EXPECT_EQ(meeting->editedNotesMarkdown.get(), std::optional(QStringLiteral("Typed with care")));

    // A failed revert keeps the editor open as well.
    test::click(button("meetingNotesEditButton"));
    // Revert saves through the same context, so it can fail in the same way, and the stored text
    // must then survive.
    context().failNextSave();
    test::click(button("meetingNotesRevertButton"));
    EXPECT_TRUE(section->isEditing());
    EXPECT_EQ(meeting->editedNotesMarkdown.get(), std::optional(QStringLiteral("Typed with care")));
}

}  // namespace
