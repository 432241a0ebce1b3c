// Notes typed in a meeting's editor and not saved, in a shown main window over
// a real store file: every way out of the meeting's detail (Escape, the back
// control, a page shortcut, a sidebar row, a request for another meeting)
// asks first whether to save, discard or keep editing, from the keyboard and
// through accessibility alike; nothing is asked when nothing changed.

#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/Views/MeetingDetailView.hpp"
#include "Meetings/Views/MeetingRow.hpp"
#include "Meetings/Views/MeetingsView.hpp"
#include "Meetings/Views/NotesSection.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/WindowButton.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace lirva;

namespace {

// Every meeting the fixture stores carries these same notes. The tests never change them; an edit
// is looked for in the meeting's separate editedNotesMarkdown, which stays empty until a save goes
// through.
MeetingNotesContent generatedNotes()
{
    MeetingNotesContent notes;
    notes.summary = QStringLiteral("We agreed on the launch plan.");
    notes.keyPoints = {QStringLiteral("Beta opens Monday")};
    return notes;
}

// Public: the table of ways out below drives the fixture.
class NotesSectionLeavingTest : public ::testing::Test, public test::WindowFixture {
public:
    // Leaves every test with the detail of `launch` open and nothing being edited. Some tests call
    // edit() as their first step and rely on that. The closing ASSERT also guards them: after a
    // fatal failure in SetUp, GoogleTest skips the test body.
    void SetUp() override
    {
        makeMeetings = test::meetingsOverFakeServices(*this, services);
        makeController();
        controller->meetings().preferences().setEnabled(true);
        // `launch` starts 60 minutes ago and `other` 120, so `launch` is the more recent of the
        // two. The test of where the keyboard goes counts on `launch` being the first row of the
        // list.
        launch = addMeeting(QStringLiteral("Launch sync"), 60);
        other = addMeeting(QStringLiteral("Design review"), 120);
        makeWindow();
        showWindow();
        controller->meetings().reviewMeeting(launch->id.get());
        QApplication::processEvents();
        ASSERT_TRUE(showsDetailOf(launch));
    }

    std::shared_ptr<Meeting> addMeeting(const QString& title, int minutesAgo)
    {
        auto meeting = Meeting::make(QUuid::createUuid(), title, std::nullopt, std::nullopt,
                                     now.addSecs(-60LL * minutesAgo), MeetingState::ready, false);
        // Each meeting lasts 1800 seconds: with minutesAgo = 60 it starts 3600 seconds before
        // `now` and ends 1800 seconds before it. A value under 30 would put the end after `now`.
        meeting->endedAt = now.addSecs(-60LL * minutesAgo + 1800);
        meeting->setNotes(generatedNotes());
        context().insert(meeting);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so don't compile in a function that returns one.
        EXPECT_TRUE(context().save().has_value());
        return meeting;
    }

    MeetingsView* page() const { return content().meetingsPage(); }
    // These lookups go through the window afresh on each call and pass a null along, since the
    // detail goes away when the list is shown. Call them again after a step that may leave instead
    // of keeping an earlier pointer.
    MeetingDetailView* detail() const { return page() ? page()->detail() : nullptr; }
    NotesSection* notes() const { return detail() ? detail()->notesSection() : nullptr; }
    QPlainTextEdit* editor() const { return test::find<QPlainTextEdit>(detail(), QStringLiteral("meetingNotesEditor")); }
    // Compares the meeting by pointer, so the detail has to hold the very object the fixture
    // inserted; an equal copy would fail. Visibility is checked too, so a detail that merely still
    // exists doesn't count.
    bool showsDetailOf(const std::shared_ptr<Meeting>& meeting) const
    {
        return content().selectedDestination() == MainWindowDestination::meetings && detail()
               && detail()->isVisible() && detail()->meeting() == meeting;
    }
    // Null both when nothing is asked and when there is no detail at all. After a way out was
    // taken, a null here therefore says nothing about a dialog left behind elsewhere in the
    // window.
    ConfirmationDialog* question() const { return notes() ? notes()->leaveConfirmation() : nullptr; }
    /// The window comes back once the question is gone, with the editor
    /// holding the keyboard.
    bool editorTakesTheKeyboard() const
    {
        // Polls instead of checking once, since the window may become active again only some time
        // after the dialog has closed.
        return test::waitUntil([this] { return editor() && editor()->hasFocus(); });
    }

    /// Opens the editor from the keyboard and types a new line and `text`
    /// at its end.
    void edit(const QString& text)
    {
        // An ASSERT that fails in here ends only this helper, not the calling test, which runs on
        // with whatever state was reached.
        auto* edit = test::find<WindowButton>(detail(), QStringLiteral("meetingNotesEditButton"));
        ASSERT_NE(edit, nullptr);
        // The same button cancels while the editor is open, so pressing it unconditionally would
        // drop a running edit instead of continuing it.
        if (!notes()->isEditing()) {
            edit->setFocus(Qt::TabFocusReason);
            QTest::keyClick(edit, Qt::Key_Space);
            QApplication::processEvents();
        }
        ASSERT_TRUE(notes()->isEditing());
        ASSERT_TRUE(editorTakesTheKeyboard());
        editor()->moveCursor(QTextCursor::End);
        // Return adds a line break before the text, so edit("x") adds two characters, not one. A
        // test that types back to the start has to delete both.
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClicks(editor(), text);
    }

    test::FakeMeetingServices services;
    std::shared_ptr<Meeting> launch;
    std::shared_ptr<Meeting> other;
};

/// A way out of the detail and how to tell that it was taken.
struct WayOut {
    const char* name;
    // Expects the detail of `launch` with its editor open. It only starts leaving: with unsaved
    // text it ends with the question showing, and the answer decides the rest.
    std::function<void(NotesSectionLeavingTest&)> take;
    // Read on both sides of the answer: it has to be false while the question is open or after
    // editing is kept, and true after saving or discarding. It must not already hold while the
    // detail of `launch` is showing.
    std::function<bool(NotesSectionLeavingTest&)> wasTaken;
};

/// The ways out, each by a keyboard user or an assistive technology's user.
std::vector<WayOut> waysOut()
{
    const auto showsList = [](NotesSectionLeavingTest& test) {
        return test.page() && test.page()->isShowingList() && !test.page()->detail();
    };
    // The order matters to the tests that walk this table by index. The first three entries have
    // to be the ones that end at the list, and even and odd positions are answered in different
    // ways when saving. Put a new way to the list among the first three and adjust the bound
    // there.
    return {
        {"Escape in the editor",
         [](NotesSectionLeavingTest& test) {
             QTest::keyClick(test.editor(), Qt::Key_Escape);
             QApplication::processEvents();
         },
         showsList},
        {"the back control from the keyboard",
         [](NotesSectionLeavingTest& test) {
             auto* back = test::find<WindowButton>(test.detail(), QStringLiteral("meetingBackButton"));
             back->setFocus(Qt::BacktabFocusReason);
             QTest::keyClick(back, Qt::Key_Space);
             QApplication::processEvents();
         },
         showsList},
        {"the back control through accessibility",
         [](NotesSectionLeavingTest& test) {
             test::pressThroughAccessibility(test::find<WindowButton>(test.detail(), QStringLiteral("meetingBackButton")));
         },
         showsList},
        {"Ctrl+2 in the editor",
         [](NotesSectionLeavingTest& test) {
             // Sent to the editor, so the shortcut has to work while a text field holds the
             // keyboard.
             QTest::keyClick(test.editor(), Qt::Key_2, Qt::ControlModifier);
             QApplication::processEvents();
         },
         [](NotesSectionLeavingTest& test) {
             return test.content().selectedDestination() == MainWindowDestination::inbox;
         }},
        {"the Focus row of the sidebar through accessibility",
         [](NotesSectionLeavingTest& test) {
             test::pressThroughAccessibility(test.content().sidebarItem(MainWindowDestination::focus));
         },
         [](NotesSectionLeavingTest& test) {
             return test.content().selectedDestination() == MainWindowDestination::focus;
         }},
        {"a request to review another meeting",
         [](NotesSectionLeavingTest& test) {
             // The destination stays the meetings page here, so only the meeting shown in the
             // detail tells whether this way was taken.
             test.controller->meetings().reviewMeeting(test.other->id.get());
             QApplication::processEvents();
         },
         [](NotesSectionLeavingTest& test) { return test.showsDetailOf(test.other); }},
    };
}

TEST_F(NotesSectionLeavingTest, UnchangedNotesAreLeftWithoutAQuestion)
{
    // All ways run in one window, so each pass first comes back from wherever the last one ended:
    // the list, another page or the other meeting.
    for (const WayOut& way : waysOut()) {
        content().setSelectedDestination(MainWindowDestination::meetings);
        controller->meetings().reviewMeeting(launch->id.get());
        QApplication::processEvents();
        ASSERT_TRUE(showsDetailOf(launch)) << way.name;
        // Opened, and typed back to what it opened with.
        edit(QStringLiteral("x"));
        // Two presses, one for the "x" and one for the line break that edit() typed before it.
        QTest::keyClick(editor(), Qt::Key_Backspace);
        QTest::keyClick(editor(), Qt::Key_Backspace);
        // Changes are judged by the text and not by whether a key was ever pressed: typing and
        // deleting again counts as unchanged.
        ASSERT_FALSE(notes()->hasUnsavedChanges()) << way.name;

        way.take(*this);
        EXPECT_TRUE(way.wasTaken(*this)) << way.name;
        // Searched from the window, because question() goes through the detail and would be null
        // after leaving even if a dialog had stayed open.
        EXPECT_EQ(window->window()->findChild<ConfirmationDialog*>(QStringLiteral("meetingNotesLeaveConfirmation")),
                  nullptr)
            << way.name;
        EXPECT_FALSE(launch->editedNotesMarkdown.get().has_value()) << way.name;
    }
}

// Each way is taken three times over the same draft: kept with Escape, kept with the button, then
// discarded. The second and third rounds show that keeping doesn't use up the question. Discarding
// comes last because it leaves the detail and ends the draft.
TEST_F(NotesSectionLeavingTest, EveryWayOutAsksAndKeepEditingStaysWithTheText)
{
    for (const WayOut& way : waysOut()) {
        content().setSelectedDestination(MainWindowDestination::meetings);
        controller->meetings().reviewMeeting(launch->id.get());
        QApplication::processEvents();
        ASSERT_TRUE(showsDetailOf(launch)) << way.name;
        edit(QStringLiteral("Call the venue."));
        const QString typed = notes()->draft();

        way.take(*this);
        ConfirmationDialog* asked = question();
        ASSERT_NE(asked, nullptr) << way.name;
        EXPECT_TRUE(asked->isVisible()) << way.name;
        EXPECT_EQ(asked->questionLabel()->text(), "Save your changes to the notes?");
        EXPECT_EQ(asked->messageLabel()->text(), "Your edits to this meeting's notes haven't been saved.");
        EXPECT_EQ(asked->actionButton()->text(), "Discard");
        EXPECT_EQ(asked->cancelButton()->text(), "Keep Editing");
        ASSERT_NE(asked->preferredButton(), nullptr);
        EXPECT_EQ(asked->preferredButton()->text(), "Save");
        // Nothing may move while the question is open; the way out waits for the answer.
        EXPECT_FALSE(way.wasTaken(*this)) << way.name;
        ASSERT_TRUE(showsDetailOf(launch)) << way.name;

        // Escape in the question keeps editing.
        QTest::keyClick(asked, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(question(), nullptr) << way.name;
        EXPECT_TRUE(showsDetailOf(launch)) << way.name;
        EXPECT_TRUE(notes()->isEditing()) << way.name;
        EXPECT_EQ(notes()->draft(), typed) << way.name;
        EXPECT_TRUE(editorTakesTheKeyboard()) << way.name;
        EXPECT_FALSE(launch->editedNotesMarkdown.get().has_value()) << way.name;

        // Asked again through accessibility: "Keep Editing" does the same.
        way.take(*this);
        ASSERT_NE(question(), nullptr) << way.name;
        test::pressThroughAccessibility(question()->cancelButton());
        EXPECT_EQ(question(), nullptr) << way.name;
        EXPECT_TRUE(notes()->isEditing()) << way.name;
        EXPECT_EQ(notes()->draft(), typed) << way.name;
        EXPECT_FALSE(way.wasTaken(*this)) << way.name;

        // Discarded through accessibility, the way out is taken and nothing
        // is stored.
        way.take(*this);
        ASSERT_NE(question(), nullptr) << way.name;
        test::pressThroughAccessibility(question()->actionButton());
        EXPECT_TRUE(way.wasTaken(*this)) << way.name;
        // With nothing stored, the next way starts from the same notes without a reset.
        EXPECT_FALSE(launch->editedNotesMarkdown.get().has_value()) << way.name;
    }
}

TEST_F(NotesSectionLeavingTest, SavingFromTheQuestionStoresTheTextAndThenLeaves)
{
    const std::vector<WayOut> ways = waysOut();
    for (std::size_t index = 0; index < ways.size(); ++index) {
        const WayOut& way = ways[index];
        // The pass before stored its text in this meeting, so the edit is cleared and saved to let
        // each way start from a meeting without one.
        launch->editedNotesMarkdown.reset();
        ASSERT_TRUE(context().save().has_value());
        content().setSelectedDestination(MainWindowDestination::meetings);
        controller->meetings().reviewMeeting(launch->id.get());
        QApplication::processEvents();
        ASSERT_TRUE(showsDetailOf(launch)) << way.name;
        edit(QStringLiteral("Call the venue."));
        const QString typed = notes()->draft();

        way.take(*this);
        ConfirmationDialog* asked = question();
        ASSERT_NE(asked, nullptr) << way.name;
        // Return chooses "Save", and so does a press through accessibility.
        if (index % 2 == 0) {
            QTest::keyClick(asked, Qt::Key_Return);
            QApplication::processEvents();
        } else {
            test::pressThroughAccessibility(asked->preferredButton());
        }
        EXPECT_TRUE(way.wasTaken(*this)) << way.name;
        EXPECT_EQ(launch->editedNotesMarkdown.get(), std::optional<QString>(typed)) << way.name;
    }
}

TEST_F(NotesSectionLeavingTest, AFailedSaveFromTheQuestionStaysWithTheText)
{
    edit(QStringLiteral("Call the venue."));
    const QString typed = notes()->draft();
    QTest::keyClick(editor(), Qt::Key_Escape);
    ASSERT_NE(question(), nullptr);
    // Set right before the answer, so that the save made by "Save" is the one that fails. It
    // covers a single save, which is why the second attempt below succeeds without any reset.
    context().failNextSave();
    QTest::keyClick(question(), Qt::Key_Return);
    QApplication::processEvents();

    EXPECT_TRUE(showsDetailOf(launch));
    EXPECT_TRUE(notes()->isEditing());
    EXPECT_EQ(notes()->draft(), typed);
    EXPECT_TRUE(editorTakesTheKeyboard());
    // The failure is reported through the controller, while the detail, the editor and the draft
    // stay as they were.
    EXPECT_TRUE(controller->meetings().errorMessage().has_value());

    // Once the store takes it, the way out goes on.
    QTest::keyClick(editor(), Qt::Key_Escape);
    ASSERT_NE(question(), nullptr);
    QTest::keyClick(question(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(page()->isShowingList());
    EXPECT_EQ(launch->editedNotesMarkdown.get(), std::optional<QString>(typed));
}

TEST_F(NotesSectionLeavingTest, TheEditorsOwnButtonsAskNothing)
{
    // "Cancel" is the editor's own way to drop the text; "Save" stores it.
    edit(QStringLiteral("Call the venue."));
    // While the editor is open, the button that opened it acts as "Cancel", under the same object
    // name.
    test::click(test::find<WindowButton>(detail(), QStringLiteral("meetingNotesEditButton")));
    EXPECT_EQ(question(), nullptr);
    EXPECT_FALSE(notes()->isEditing());
    EXPECT_FALSE(launch->editedNotesMarkdown.get().has_value());

    edit(QStringLiteral("Call the venue."));
    const QString typed = notes()->draft();
    test::click(test::find<WindowButton>(detail(), QStringLiteral("meetingNotesSaveButton")));
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(launch->editedNotesMarkdown.get(), std::optional<QString>(typed));
    // After the save nothing is unsaved, so Escape on the detail leaves straight for the list.
    QTest::keyClick(detail(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(window->window()->findChild<ConfirmationDialog*>(QStringLiteral("meetingNotesLeaveConfirmation")), nullptr);
    EXPECT_TRUE(page()->isShowingList());
}

// Runs every way with every answer that leaves, 6 × 3 = 18 passes. Wherever a pass ends, the
// keyboard must rest on a visible widget with an accessible name, and in the list on the row of
// the meeting that was left.
TEST_F(NotesSectionLeavingTest, AnAnswerThatLeavesGivesTheKeyboardBackToTheMeetingsRow)
{
    // The meeting left is the first row: the row after it must not take
    // the keyboard.
    struct Answer {
        const char* name;
        std::function<void(ConfirmationDialog*)> give;
    };
    const std::vector<Answer> answers = {
        {"Save by Return",
         [](ConfirmationDialog* asked) {
             QTest::keyClick(asked, Qt::Key_Return);
             QApplication::processEvents();
         }},
        {"Discard through accessibility",
         [](ConfirmationDialog* asked) { test::pressThroughAccessibility(asked->actionButton()); }},
        {"Save by a click",
         [](ConfirmationDialog* asked) {
             QTest::mouseClick(asked->preferredButton(), Qt::LeftButton);
             QApplication::processEvents();
         }},
    };
    const std::vector<WayOut> ways = waysOut();
    for (std::size_t index = 0; index < ways.size(); ++index) {
        const WayOut& way = ways[index];
        // Escape and the back control lead to the list; the others to
        // another page or another meeting.
        const bool toTheList = index < 3;
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(way.name) + ", " + answer.name);
            launch->editedNotesMarkdown.reset();
            ASSERT_TRUE(context().save().has_value());
            content().setSelectedDestination(MainWindowDestination::meetings);
            controller->meetings().reviewMeeting(launch->id.get());
            QApplication::processEvents();
            ASSERT_TRUE(showsDetailOf(launch));
            edit(QStringLiteral("Call the venue."));

            way.take(*this);
            ASSERT_NE(question(), nullptr);
            answer.give(question());
            ASSERT_TRUE(way.wasTaken(*this));

            // Asks the window which of its widgets would hold the keyboard, which Qt answers even
            // while the window isn't active. Whether that widget really has the focus is waited
            // for at the end of the pass.
            QWidget* keyboard = window->window()->focusWidget();
            ASSERT_NE(keyboard, nullptr);
            EXPECT_TRUE(keyboard->isVisible()) << keyboard->objectName().toStdString();
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(keyboard);
            ASSERT_NE(element, nullptr);
            // Without a name a screen reader would have nothing to announce for the place the user
            // lands on.
            EXPECT_FALSE(element->text(QAccessible::Name).isEmpty()) << keyboard->objectName().toStdString();
            if (toTheList) {
                auto* row = qobject_cast<MeetingRow*>(keyboard);
                ASSERT_NE(row, nullptr) << keyboard->objectName().toStdString();
                EXPECT_EQ(row->titleLabel()->text().toStdString(), "Launch sync");
            }
            // Once the question is gone the window has it back, there.
            EXPECT_TRUE(test::waitUntil([keyboard] { return keyboard->hasFocus(); }));
        }
    }
}

}  // namespace
