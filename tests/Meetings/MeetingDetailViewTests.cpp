// The meeting detail over a real store file and a meeting controller of
// fakes: the header and its actions in each state, the recording and
// progress cards as the meeting moves on, copying, deleting, renaming, the
// action items and the transcript.

#include "Meetings/Views/MeetingDetailView.hpp"

#include "Inbox/InboxItem.hpp"
#include "Meetings/Meeting.hpp"
#include "Meetings/Views/ActionItemRow.hpp"
#include "Meetings/Views/ActionItemsSection.hpp"
#include "Meetings/Views/MeetingStateBadge.hpp"
#include "Meetings/Views/TranscriptSection.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/WindowButton.hpp"

#include "AccessibleTree.hpp"
#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "ManualTimerDriver.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

// Opens the detail view in a shown window and finds its parts by object name, so the object names
// are part of what these tests depend on. Meetings are either saved straight into the store in a
// chosen state or recorded through the controller, whose fake services can hold their answers
// until a test releases them. The view is expected to follow the meeting by itself: a test changes
// the meeting or clicks, lets events run, then reads the widgets again. Durations and service
// availability that matter at opening are set before open is called.
MeetingNotesContent sampleNotes()
{
    MeetingNotesContent notes;
    notes.summary = QStringLiteral("We agreed on the launch plan.");
    notes.keyPoints = {QStringLiteral("Beta opens Monday")};
    // One item has an owner and the other has none, so both forms of an action item row are
    // covered.
    notes.actionItems = {{QStringLiteral("Send the beta invites"), QStringLiteral("Dana")},
                         {QStringLiteral("Book the review"), std::nullopt}};
    return notes;
}

// A single segment is enough for a meeting to count as having something to write notes from.
const std::vector<TranscriptSegment> oneSegment{{MeetingSpeaker::them, 0, 4, QStringLiteral("Shall we start?")}};

class MeetingDetailViewTest : public ::testing::Test, protected test::WindowFixture {
protected:
    // The factory for the meetings is assigned before makeController, which builds the controller
    // over these fakes. Recording sessions hold their answers, so a stopped recording stays at
    // finishing its transcript until a test calls heldFinish.
    void SetUp() override
    {
        services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
            session.holdsAnswers = true;
        };
        makeMeetings = test::meetingsOverFakeServices(*this, services, timers.factory());
        makeController();
        meetings().preferences().setEnabled(true);
    }

    // The window goes first because its view refers to the controller, which has to outlive it.
    void TearDown() override
    {
        host.reset();
        // The held session's completion goes before the controller.
        services.transcription->sessions.clear();
    }

    MeetingNotesController& meetings() const { return controller->meetings(); }

    // Stores a meeting that started an hour ago and ended half an hour ago, in whatever state is
    // asked for, without running any of the controller's work. Several tests rely on the title
    // being "Launch sync". Everything is set before the one save, so the view opens on a meeting
    // with no pending changes.
    std::shared_ptr<Meeting> addMeeting(MeetingState state, std::vector<TranscriptSegment> segments = {},
                                        std::vector<MeetingJot> jots = {},
                                        std::optional<MeetingNotesContent> notes = std::nullopt,
                                        std::optional<QString> edited = std::nullopt,
                                        std::optional<QString> reason = std::nullopt)
    {
        auto meeting = Meeting::make(QUuid::createUuid(), QStringLiteral("Launch sync"), std::nullopt,
                                     QStringLiteral("Zoom"), now.addSecs(-3600), state, false);
        meeting->endedAt = now.addSecs(-1800);
        meeting->setSegments(segments);
        meeting->setJots(jots);
        meeting->setNotes(notes);
        meeting->editedNotesMarkdown = edited;
        meeting->failureReason = reason;
        context().insert(meeting);
        EXPECT_TRUE(context().save().has_value());
        return meeting;
    }

    /// The detail of `meeting` in a shown window; the back action counts.
    MeetingDetailView& open(const std::shared_ptr<Meeting>& meeting)
    {
        // Replacing the host deletes the previous window together with its view, so widget
        // pointers taken from an earlier open must not be used after this.
        host = std::make_unique<QWidget>();
        host->resize(560, 1000);
        auto* layout = new QVBoxLayout(host.get());
        // The callback notes whether the meeting is already deleted at the moment it is called,
        // which lets a test tell the order of going back and deleting.
        view = new MeetingDetailView(*controller, meeting, [this, meeting] {
            ++backs;
            deletedBeforeBack = meeting->isDeleted();
        }, host.get());
        // The duration is handed over here, so a test that wants another one has to change
        // confirmation before it calls open.
        view->setConfirmationDuration(confirmation);
        layout->addWidget(view);
        host->show();
        // Visibility and geometry are read right after opening, so the show and layout events have
        // to be handled first.
        QApplication::processEvents();
        return *view;
    }

    template <class T = QWidget>
    T* find(const char* name) const
    {
        return test::find<T>(view, QString::fromLatin1(name));
    }
    // A widget that does not exist counts as not shown, the same as a hidden one. A widget inside
    // a hidden parent is not visible either, so this answers for the whole chain up to the window.
    bool shows(const char* name) const
    {
        const auto found = view->findChildren<QWidget*>(QString::fromLatin1(name));
        return !found.isEmpty() && found.front()->isVisible();
    }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }
    WindowButton* button(const char* name) const { return find<WindowButton>(name); }

    /// The title as the store's file holds it.
    QString savedTitle(const Meeting& meeting)
    {
        // A second store opened on the file does not share the first one's context, so a change
        // that was made but not yet saved does not show up here.
        auto other = openStore();
        FetchDescriptor<Meeting> descriptor;
        descriptor.predicate = Meeting::withID(meeting.id);
        const auto found = other->mainContext().fetch(descriptor).value();
        return found.empty() ? QString() : found.front()->title.get();
    }

    /// Lets the store's change notices reach the view.
    static void settle() { QApplication::processEvents(); }

    test::FakeMeetingServices services;
    test::ManualTimerDriver timers;
    std::chrono::milliseconds confirmation = 200ms;
    std::unique_ptr<QWidget> host;
    // Owned by host through Qt's parent relation, so it dangles once host is reset and is set
    // again by the next open.
    MeetingDetailView* view = nullptr;
    int backs = 0;
    bool deletedBeforeBack = false;
};

// The view is opened once and never told about a change, so each new card comes from its own
// watching of the meeting. Holding first the transcript and then the notes stops the meeting in
// each state long enough to look at it.
TEST_F(MeetingDetailViewTest, ARecordingMeetingMovesThroughItsCardsWithoutTheViewActing)
{
    meetings().startRecording(std::nullopt);
    ASSERT_TRUE(meetings().isRecording());
    auto session = services.transcription->sessions.back();
    // Fetched from the controller's context, so this is the meeting the controller goes on to
    // change, and its state can be read directly later.
    auto recorded = context().fetch<Meeting>().value().front();
    open(recorded);

    EXPECT_EQ(find<MeetingStateBadge>("meetingStateBadge")->text(), "Recording");
    EXPECT_TRUE(shows("meetingRecordingCard"));
    EXPECT_EQ(text("meetingRecordingText"), "Recording in progress\u2026 notes appear when it ends.");
    EXPECT_TRUE(button("meetingStopRecordingButton")->isEnabled());
    // While recording, copying is already possible, but deleting and generating notes are not, and
    // the delete button's tooltip gives the reason.
    EXPECT_TRUE(button("meetingCopyMarkdownButton")->isEnabled());
    EXPECT_FALSE(button("meetingRegenerateButton")->isEnabled());
    EXPECT_FALSE(button("meetingDeleteButton")->isEnabled());
    EXPECT_EQ(button("meetingDeleteButton")->toolTip(), "Stop recording before deleting this meeting.");
    EXPECT_FALSE(shows("meetingProcessingCard"));
    EXPECT_FALSE(shows("meetingSections"));

    // The held finish keeps the meeting finishing its transcript.
    services.notesGenerator->holdsAnswers = true;
    test::click(button("meetingStopRecordingButton"));
    settle();
    EXPECT_EQ(recorded->state(), MeetingState::finishingTranscript);
    EXPECT_FALSE(shows("meetingRecordingCard"));
    EXPECT_TRUE(shows("meetingProcessingCard"));
    EXPECT_EQ(text("meetingProcessingText"), "Transcribing\u2026");
    EXPECT_EQ(find<MeetingStateBadge>("meetingStateBadge")->text(), "Processing");
    // Deleting is allowed again as soon as the recording has stopped, even though processing goes
    // on. Generating notes has to wait until the meeting has ended.
    EXPECT_TRUE(button("meetingDeleteButton")->isEnabled());
    EXPECT_EQ(button("meetingDeleteButton")->toolTip(), "Delete this meeting");
    EXPECT_FALSE(button("meetingRegenerateButton")->isEnabled());

    // Calling an empty std::function throws, so the test stops here if the session never got as
    // far as holding its finish.
    ASSERT_TRUE(session->heldFinish);
    session->heldFinish(oneSegment);
    ASSERT_TRUE(test::waitUntil([&] { return !services.notesGenerator->held.empty(); }));
    settle();
    EXPECT_EQ(text("meetingProcessingText"), "Writing notes\u2026");

    // Releasing the held answer is the last step: the sections replace the progress card, and the
    // button now says "Regenerate" because notes exist.
    services.notesGenerator->held.front()(sampleNotes());
    ASSERT_TRUE(test::waitUntil([&] { return shows("meetingSections"); }));
    EXPECT_FALSE(shows("meetingProcessingCard"));
    EXPECT_EQ(find<MeetingStateBadge>("meetingStateBadge")->text(), "Ready");
    EXPECT_EQ(button("meetingRegenerateButton")->text(), "Regenerate Notes");
    EXPECT_TRUE(button("meetingRegenerateButton")->isEnabled());
    EXPECT_EQ(text("meetingNotesSummary"), "We agreed on the launch plan.");
}

// The title depends on whether the meeting has notes, and being enabled on whether there is a
// segment or a jot to write from. A transcript-only meeting with just the jot at 12 seconds can
// generate; one with neither shows the same title on a disabled button.
TEST_F(MeetingDetailViewTest, TheNotesButtonAndTheFailureReasonFollowTheMeeting)
{
    struct Case {
        const char* name;
        MeetingState state;
        std::vector<TranscriptSegment> segments;
        std::vector<MeetingJot> jots;
        bool hasNotes;
        std::optional<QString> reason;
        QString title;
        bool enabled;
    };
    const MeetingJot jot{QStringLiteral("Ask about pricing"), 12};
    const QString reason = QStringLiteral("Lirva couldn't write notes for this meeting.");
    const std::vector<Case> cases = {
        {"ready with notes", MeetingState::ready, oneSegment, {}, true, std::nullopt, "Regenerate Notes", true},
        {"transcript only with a segment", MeetingState::transcriptOnly, oneSegment, {}, false, reason,
         "Generate Notes", true},
        {"transcript only with a jot", MeetingState::transcriptOnly, {}, {jot}, false, std::nullopt, "Generate Notes",
         true},
        {"transcript only with neither", MeetingState::transcriptOnly, {}, {}, false, std::nullopt, "Generate Notes",
         false},
        {"failed with a reason", MeetingState::failed, {}, {}, false, reason, "Generate Notes", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        open(addMeeting(row.state, row.segments, row.jots,
                        row.hasNotes ? std::optional(sampleNotes()) : std::nullopt, std::nullopt, row.reason));
        EXPECT_EQ(button("meetingRegenerateButton")->text(), row.title);
        EXPECT_EQ(button("meetingRegenerateButton")->isEnabled(), row.enabled);
        // The reason shows whenever one is set, not only in the failed state: the transcript-only
        // case with a segment has one too.
        EXPECT_EQ(shows("meetingFailureReason"), row.reason.has_value());
        if (row.reason) {
            EXPECT_EQ(text("meetingFailureReason"), *row.reason);
        }
        EXPECT_TRUE(button("meetingDeleteButton")->isEnabled());
        EXPECT_TRUE(shows("meetingSections"));
    }
    // Generating again for a transcript-only meeting goes through the controller.
    services.notesGenerator->holdsAnswers = true;
    // No reason and no notes, only a segment, so the button is enabled. The held answer keeps the
    // meeting at writing its notes while the card is read.
    auto meeting = addMeeting(MeetingState::transcriptOnly, oneSegment);
    open(meeting);
    test::click(button("meetingRegenerateButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !services.notesGenerator->held.empty(); }));
    settle();
    EXPECT_EQ(text("meetingProcessingText"), "Writing notes\u2026");
}

TEST_F(MeetingDetailViewTest, WithoutANotesModelNeitherNotesActionChangesAMeeting)
{
    const QString unavailable = QStringLiteral("On-device notes aren't available on this computer.");
    // Set before a view opens, so the button has to be right from the start and not only after a
    // refresh.
    services.notesGenerator->available = MeetingNotesModelAvailability::unavailable(unavailable);
    struct Case {
        const char* name;
        MeetingState state;
        bool hasNotes;
        const char* title;
    };
    const Case cases[] = {
        {"a ready meeting with notes", MeetingState::ready, true, "Regenerate Notes"},
        {"a transcript-only meeting", MeetingState::transcriptOnly, false, "Generate Notes"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto meeting =
            addMeeting(row.state, oneSegment, {}, row.hasNotes ? std::optional(sampleNotes()) : std::nullopt);
        open(meeting);
        WindowButton* notesButton = button("meetingRegenerateButton");
        EXPECT_EQ(notesButton->text(), row.title);
        EXPECT_FALSE(notesButton->isEnabled());
        // The model's sentence says why, to the pointer and to a screen reader.
        EXPECT_EQ(notesButton->toolTip(), unavailable);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(notesButton);
        ASSERT_NE(accessible, nullptr);
        // Both the disabled state and the sentence must reach accessibility, since a tooltip alone
        // depends on the pointer.
        EXPECT_TRUE(accessible->state().disabled);
        EXPECT_EQ(accessible->text(QAccessible::Description), unavailable);

        // A call that comes anyway leaves the meeting as it was.
        meetings().regenerateNotes(meeting);
        // Work started by the call may be queued, so a few turns of the event loop are given
        // before concluding that nothing happened.
        for (int turn = 0; turn < 3; ++turn) {
            settle();
        }
        EXPECT_TRUE(services.notesGenerator->requests.empty());
        // Neither the state, the notes nor the reason may change: a refused call must not turn a
        // ready meeting into a failed one or cost it its notes.
        EXPECT_EQ(meeting->state(), row.state);
        EXPECT_FALSE(meeting->failureReason.get().has_value());
        EXPECT_EQ(meeting->notes().has_value(), row.hasNotes);
        EXPECT_FALSE(shows("meetingFailureReason"));
        EXPECT_EQ(shows("meetingGeneratedNotes"), row.hasNotes);
        EXPECT_EQ(find<MeetingStateBadge>("meetingStateBadge")->text(), MeetingStateBadge::label(row.state));
    }

    // Once the model can write, the button offers it again without a reason.
    auto meeting = addMeeting(MeetingState::ready, oneSegment, {}, sampleNotes());
    open(meeting);
    // Changing the fake is not enough; the controller has to ask it again, which the refresh does.
    // The button is then checked without another turn of the event loop.
    services.notesGenerator->available = MeetingNotesModelAvailability::available();
    meetings().refreshNotesModelAvailability();
    EXPECT_TRUE(button("meetingRegenerateButton")->isEnabled());
    EXPECT_TRUE(button("meetingRegenerateButton")->toolTip().isEmpty());

    // A model that goes away between the press and the work leaves the meeting too.
    meetings().regenerateNotes(meeting);
    services.notesGenerator->available = MeetingNotesModelAvailability::unavailable(unavailable);
    for (int turn = 0; turn < 3; ++turn) {
        settle();
    }
    // The call was accepted while the model was available, and no refresh follows the change. The
    // availability therefore has to be checked again when the queued work starts, before a request
    // is made.
    EXPECT_TRUE(services.notesGenerator->requests.empty());
    EXPECT_EQ(meeting->state(), MeetingState::ready);
    EXPECT_TRUE(meeting->notes().has_value());
    EXPECT_FALSE(meeting->failureReason.get().has_value());
}

TEST_F(MeetingDetailViewTest, CopiedShowsForItsOwnTimeAndAFailedCopyShowsTheError)
{
    // Longer than the fixture's 200 ms, to leave room for a second click well inside the period.
    // It has to be set before open, which passes it on.
    confirmation = 300ms;
    auto meeting = addMeeting(MeetingState::ready, oneSegment, {}, sampleNotes());
    open(meeting);
    WindowButton* copy = button("meetingCopyMarkdownButton");
    EXPECT_EQ(copy->text(), "Copy as Markdown");
    EXPECT_EQ(copy->property("symbolName").toString(), "doc.on.doc");
    // The button keeps its width through "Copied": nothing beside it moves.
    const QRect place = copy->geometry();

    // Started before the first click, so the elapsed time counts from the beginning of the first
    // "Copied".
    QElapsedTimer clock;
    clock.start();
    test::click(copy);
    EXPECT_EQ(pasteboard->contents, meeting->markdown());
    EXPECT_EQ(copy->text(), "Copied");
    EXPECT_EQ(copy->property("symbolName").toString(), "checkmark");
    EXPECT_FALSE(shows("meetingErrorMessage"));
    // A changed label would move things only when the layout runs, so events are handled before
    // the geometry is compared.
    settle();
    EXPECT_EQ(copy->geometry(), place);

    // A second copy does not put the first one's end off.
    test::spin(150);
    test::click(copy);
    const qint64 secondCopy = clock.elapsed();
    ASSERT_TRUE(test::waitUntil([&] { return !view->didCopyMarkdown(); }, 2000));
    // The first copy is at about 0 ms and the second at about 150, so the label is due back at
    // about 300. If the second click had started the period again, it would last until about 450,
    // which is the limit here.
    EXPECT_LT(clock.elapsed(), secondCopy + 300);
    EXPECT_EQ(copy->text(), "Copy as Markdown");
    EXPECT_EQ(copy->property("symbolName").toString(), "doc.on.doc");

    // From here the pasteboard refuses, so the label must not claim "Copied" and the error message
    // appears instead.
    pasteboard->refuses = true;
    test::click(copy);
    EXPECT_EQ(copy->text(), "Copy as Markdown");
    EXPECT_TRUE(shows("meetingErrorMessage"));
    EXPECT_EQ(text("meetingErrorMessage"), "Lirva couldn't copy the meeting notes. Try again.");
}

// Goes through the question twice: cancelling must change nothing, neither calling back nor
// deleting, and confirming must do both in order.
TEST_F(MeetingDetailViewTest, DeleteAsksFirstAndGoesBackBeforeDeleting)
{
    auto meeting = addMeeting(MeetingState::ready, oneSegment, {}, sampleNotes());
    open(meeting);

    test::click(button("meetingDeleteButton"));
    ConfirmationDialog* dialog = view->deleteConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->questionLabel()->text(), "Delete this meeting?");
    EXPECT_EQ(dialog->messageLabel()->text(), "This removes the notes, transcript, and jots. This can't be undone.");
    test::click(dialog->cancelButton());
    EXPECT_FALSE(view->isConfirmingDelete());
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(context().fetchCount<Meeting>().value(), 1);

    // The question is asked afresh, so the dialog is fetched again instead of using the pointer
    // from the cancelled one.
    test::click(button("meetingDeleteButton"));
    ASSERT_NE(view->deleteConfirmation(), nullptr);
    test::click(view->deleteConfirmation()->actionButton());
    EXPECT_EQ(backs, 1);
    // The callback saw a meeting that was not yet deleted, so the view was left before the meeting
    // it shows was removed.
    EXPECT_FALSE(deletedBeforeBack);
    EXPECT_TRUE(meeting->isDeleted());
    EXPECT_EQ(context().fetchCount<Meeting>().value(), 0);
    EXPECT_FALSE(view->isConfirmingDelete());
}

TEST_F(MeetingDetailViewTest, TheBackControlCallsTheBackAction)
{
    open(addMeeting(MeetingState::ready));
    WindowButton* back = button("meetingBackButton");
    EXPECT_EQ(back->text(), "Meetings");
    // The visible text names only where the button leads, so the accessible name has to say that
    // it goes back.
    EXPECT_EQ(back->accessibleName(), "Back to meetings list");
    EXPECT_EQ(back->property("symbolName").toString(), "chevron.left");
    test::click(back);
    EXPECT_EQ(backs, 1);
}

TEST_F(MeetingDetailViewTest, TheTitleFieldIsNamedOnceAndReadsTheTitle)
{
    open(addMeeting(MeetingState::ready));
    auto* field = find<QLineEdit>("meetingTitleField");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
    // Both a filled and an empty field are tried, because the placeholder shows only in an empty
    // one and has the same wording as the name. It must not be read out a second time as a
    // description.
    for (const QString& typed : {QStringLiteral("Launch sync"), QString()}) {
        field->setText(typed);
        EXPECT_EQ(element->text(QAccessible::Name), "Meeting title") << typed.toStdString();
        EXPECT_EQ(element->text(QAccessible::Value), typed);
        EXPECT_EQ(element->text(QAccessible::Description), "") << typed.toStdString();
        EXPECT_EQ(test::echoedDescriptions(view), "") << typed.toStdString();
        EXPECT_EQ(test::placeholderDescriptions(view), "") << typed.toStdString();
    }
}

TEST_F(MeetingDetailViewTest, EveryKeystrokeRenamesButABlankTitleIsKept)
{
    auto meeting = addMeeting(MeetingState::ready);
    open(meeting);
    auto* field = find<QLineEdit>("meetingTitleField");
    EXPECT_EQ(field->text(), "Launch sync");
    EXPECT_EQ(field->placeholderText(), "Meeting title");
    // Away from the keyboard the field shows the title's beginning; typing
    // goes where the caret is put.
    EXPECT_EQ(field->cursorPosition(), 0);
    // The field needs the keyboard focus to count as being edited, and a widget gets it only in an
    // active window.
    host->activateWindow();
    field->setFocus();
    // Moves the caret to the end without selecting, so the typed text is appended and not put
    // before the title.
    field->end(false);

    QTest::keyClicks(field, QStringLiteral(" 2"));
    EXPECT_EQ(meeting->title.get(), "Launch sync 2");
    // The field still has the focus here, so the rename was stored while typing and not on
    // leaving.
    EXPECT_EQ(savedTitle(*meeting), "Launch sync 2");

    // Clearing the field keeps the stored title; leaving it shows that title.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(meeting->title.get(), "Launch sync 2");
    // Spaces alone are as blank as nothing at all: the field may show them, but the meeting keeps
    // its last real title.
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_EQ(meeting->title.get(), "Launch sync 2");
    // Emitted by hand to stand for leaving the field, which brings the stored title back in place
    // of the blanks.
    emit field->editingFinished();
    EXPECT_EQ(field->text(), "Launch sync 2");

    // A title changed elsewhere shows while the field is not being edited.
    field->clearFocus();
    meetings().renameMeeting(*meeting, QStringLiteral("Renamed"));
    settle();
    EXPECT_EQ(field->text(), "Renamed");
}

TEST_F(MeetingDetailViewTest, ALongTitleShowsItsBeginningWhenShownAndWhenLeft)
{
    auto meeting = addMeeting(MeetingState::ready);
    const QString title = QStringLiteral("Quarterly planning with the design, research and platform teams, "
                                         "second half, including the migration plan");
    // Renamed before opening, so the view meets the long title when it is first built.
    meetings().renameMeeting(*meeting, title);
    open(meeting);
    auto* field = find<QLineEdit>("meetingTitleField");
    ASSERT_EQ(field->text(), title);
    // Makes sure the title really is too long for the field; with a title that fits, the caret
    // position would say nothing about which part shows.
    ASSERT_LT(field->width(), field->fontMetrics().horizontalAdvance(title));
    EXPECT_EQ(field->cursorPosition(), 0);

    host->activateWindow();
    field->setFocus();
    // The caret at the end scrolls the field to the title's tail, so the check below proves that
    // finishing the edit brings the beginning back.
    field->end(false);
    emit field->editingFinished();
    EXPECT_EQ(field->cursorPosition(), 0);
}

TEST_F(MeetingDetailViewTest, ALongTitleEndsInAnEllipsisWhileItIsNotEdited)
{
    auto meeting = addMeeting(MeetingState::ready);
    const QString title = QStringLiteral("Quarterly planning with the design, research and platform teams, "
                                         "second half, including the migration plan");
    meetings().renameMeeting(*meeting, title);
    open(meeting);
    auto* field = find<QLineEdit>("meetingTitleField");
    // These two conditions are what the ellipsis depends on: a field that is not being edited and
    // a title wider than it.
    ASSERT_FALSE(field->hasFocus());
    ASSERT_LT(field->width(), field->fontMetrics().horizontalAdvance(title));
    // Taken before the loop below changes the text, as the picture to be matched.
    const QImage shown = field->grab().toImage();

    // It looks exactly like the same field holding the title's beginning
    // and an ellipsis, whole letters only.
    std::optional<QString> match;
    // The width the field has for text is smaller than the widget by margins not known here, so
    // each width is tried, one pixel less at a time, down to half. The first shortened text that
    // draws the same picture is what the field showed.
    for (int width = field->width(); width > field->width() / 2 && !match; --width) {
        const QString cut = field->fontMetrics().elidedText(title, Qt::ElideRight, width);
        field->setText(cut);
        if (field->grab().toImage() == shown) {
            match = cut;
        }
    }
    // The loop left its last attempt in the field, so the whole title is put back before the
    // checks.
    field->setText(title);
    ASSERT_TRUE(match.has_value()) << "the field shows no ellipsis";
    EXPECT_TRUE(match->endsWith(QChar(0x2026)));
    // Taking off the last character, the ellipsis, must leave an exact beginning of the title.
    EXPECT_TRUE(title.startsWith(match->chopped(1)));

    // The title itself stays whole, for editing and for a screen reader.
    EXPECT_EQ(field->text(), title);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), title);
    // The texts set by the loop must not have renamed the meeting. QLineEdit emits textEdited for
    // typing but not for setText.
    EXPECT_EQ(meeting->title.get(), title);
}

TEST_F(MeetingDetailViewTest, ADetailWindowClosedWithItsTitleFocusedGoesQuietly)
{
    auto meeting = addMeeting(MeetingState::ready);
    // Has no parent and is not put into host, so the test itself decides when it is destroyed.
    auto* window = new MeetingDetailView(*controller, meeting, [] {});
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    auto* field = test::find<QLineEdit>(window, QStringLiteral("meetingTitleField"));
    field->setFocus();
    // The case needs a field that really has the focus, since it is losing it during destruction
    // that is being tried.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" notes"));
    // Losing the focus on the way out reaches no half-destroyed view (the
    // sanitizers fail the test if it does).
    delete window;
    // Lets events still queued at the deletion arrive, so that one reaching a destroyed object
    // would show up in this test.
    QApplication::processEvents();
    EXPECT_EQ(meeting->title.get(), "Launch sync notes");
}

// Edited notes replace the generated ones completely, even when they hold no action items, so the
// section is then empty. Edits that are empty count as no edits. From the line "- [ ] Ship it
// (Sam)" the task is "Ship it" and the owner "Sam".
TEST_F(MeetingDetailViewTest, ActionItemsComeFromEditedNotesWhenThereAreAny)
{
    struct Case {
        const char* name;
        std::optional<QString> edited;
        std::vector<MeetingActionItem> items;
    };
    const std::vector<Case> cases = {
        {"generated", std::nullopt, sampleNotes().actionItems},
        {"empty edits read as none", QString(), sampleNotes().actionItems},
        {"edits without items", QStringLiteral("## Summary\nNothing to do."), {}},
        {"edits with items", QStringLiteral("## Action Items\n- [ ] Ship it (Sam)"),
         {{QStringLiteral("Ship it"), QStringLiteral("Sam")}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto meeting = addMeeting(MeetingState::ready, oneSegment, {}, sampleNotes(), row.edited);
        EXPECT_EQ(MeetingDetailView::actionItems(*meeting), row.items);
        open(meeting);
        ActionItemsSection* section = view->actionItemsSection();
        ASSERT_NE(section, nullptr);
        // The section exists in every case and is only hidden when there is nothing to list.
        EXPECT_EQ(section->isVisible(), !row.items.empty());
        EXPECT_EQ(section->rows().size(), row.items.size());
        // There is one divider for each row, so the two generated items give two dividers, not one
        // between them.
        EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("meetingActionItemDivider")).size(), row.items.size());
    }
}

TEST_F(MeetingDetailViewTest, AddToInboxFilesATodoAndSaysAddedForAMoment)
{
    auto meeting = addMeeting(MeetingState::ready, oneSegment, {}, sampleNotes());
    open(meeting);
    const auto& rows = view->actionItemsSection()->rows();
    // The rows are indexed below, so the test stops here if there are fewer.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(test::find<QLabel>(rows[0], QStringLiteral("meetingActionItemTask"))->text(), "Send the beta invites");
    EXPECT_TRUE(test::find<QLabel>(rows[0], QStringLiteral("meetingActionItemOwner"))->isVisible());
    EXPECT_EQ(test::find<QLabel>(rows[0], QStringLiteral("meetingActionItemOwner"))->text(), "Dana");
    EXPECT_FALSE(test::find<QLabel>(rows[1], QStringLiteral("meetingActionItemOwner"))->isVisible());

    auto* add = test::find<WindowButton>(rows[0], QStringLiteral("meetingAddToInboxButton"));
    test::click(add);
    const auto items = context().fetch<InboxItem>().value();
    ASSERT_EQ(items.size(), 1u);
    // The owner goes into the to-do's text in parentheses, because that is where the inbox item
    // carries it.
    EXPECT_EQ(items.front()->text.get(), "Send the beta invites (Dana)");
    EXPECT_EQ(items.front()->type(), InboxItemType::todo);
    EXPECT_EQ(add->text(), "Added");
    // Disabled while it says "Added", so a second click in that moment cannot file the same item
    // twice.
    EXPECT_FALSE(add->isEnabled());
    // Waits for the confirmation, 200 ms here, with a limit of two seconds that leaves room for a
    // slow machine.
    ASSERT_TRUE(test::waitUntil([&] { return add->isEnabled(); }, 2000));
    EXPECT_EQ(add->text(), "Add to Inbox");

    // A refused add keeps the button and shows the controller's message.
    context().failNextSave();
    auto* second = test::find<WindowButton>(rows[1], QStringLiteral("meetingAddToInboxButton"));
    test::click(second);
    // A failed save must not show as "Added", and the button stays enabled so that the item can be
    // tried again at once.
    EXPECT_EQ(second->text(), "Add to Inbox");
    EXPECT_TRUE(second->isEnabled());
    EXPECT_TRUE(shows("meetingErrorMessage"));
    EXPECT_EQ(text("meetingErrorMessage"), "Lirva couldn't add that action item to Inbox. Try again.");
}

TEST_F(MeetingDetailViewTest, EachAddToInboxSaysWhichActionItemItFiles)
{
    auto meeting = addMeeting(MeetingState::ready, oneSegment, {}, sampleNotes());
    open(meeting);
    const auto& rows = view->actionItemsSection()->rows();
    ASSERT_EQ(rows.size(), 2u);
    // Reads what a screen reader gets beyond the name. The buttons all carry the same text, so
    // this is what tells the rows apart: the task and the owner joined by a comma, or the task
    // alone when there is no owner.
    const auto description = [](QWidget* row) {
        auto* add = test::find<WindowButton>(row, QStringLiteral("meetingAddToInboxButton"));
        return QAccessible::queryAccessibleInterface(add)->text(QAccessible::Description).toStdString();
    };
    EXPECT_EQ(description(rows[0]), "Send the beta invites, Dana");
    EXPECT_EQ(description(rows[1]), sampleNotes().actionItems.at(1).task.toStdString());
    EXPECT_EQ(test::indistinctControls(view), "");
    EXPECT_EQ(test::echoedDescriptions(view->actionItemsSection()), "");
}

TEST_F(MeetingDetailViewTest, TheTranscriptListsSpeakersAndJotsByTime)
{
    // Given out of order on purpose: 3725 seconds comes before 59.9, so the list is right only if
    // it is sorted by start time.
    const std::vector<TranscriptSegment> segments = {
        {MeetingSpeaker::me, 0, 4, QStringLiteral("Hello")},
        {MeetingSpeaker::them, 5, 9, QStringLiteral("Hi there")},
        {MeetingSpeaker::them, 3725, 3730, QStringLiteral("Late words")},
        {MeetingSpeaker::me, 59.9, 61, QStringLiteral("Almost a minute")},
    };
    const std::vector<MeetingJot> jots = {{QStringLiteral("Check pricing"), 5}};
    open(addMeeting(MeetingState::transcriptOnly, segments, jots));

    auto* transcript = find<TranscriptSection>("meetingTranscript");
    EXPECT_TRUE(transcript->isVisible());
    struct Line {
        QString speaker;
        QString time;
        QString text;
    };
    // Times are cut down to whole seconds, so 59.9 reads 00:59 and not 01:00. Hours appear only
    // when there are any: 3725 is one hour, two minutes and five seconds, shown as 1:02:05. The
    // jot at 5 seconds follows the segment that starts at 5.
    const std::vector<Line> expected = {
        {"Me", "00:00", "Hello"},          {"Them", "00:05", "Hi there"}, {"Your note", "00:05", "Check pricing"},
        {"Me", "00:59", "Almost a minute"}, {"Them", "1:02:05", "Late words"},
    };
    auto* entries = test::find<QWidget>(transcript, QStringLiteral("meetingTranscriptEntries"));
    // The anchored pattern and the limit to direct children pick just the entries, leaving out the
    // labels inside them. Children come back in their order in the parent, which is compared with
    // the expected order below.
    const auto shown = entries->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^meetingTranscript(Segment|Jot)$")),
                                                       Qt::FindDirectChildrenOnly);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        QWidget* entry = shown[static_cast<qsizetype>(index)];
        EXPECT_EQ(test::find<QLabel>(entry, QStringLiteral("meetingTranscriptSpeaker"))->text(), expected[index].speaker);
        EXPECT_EQ(test::find<QLabel>(entry, QStringLiteral("meetingTranscriptTime"))->text(), expected[index].time);
        EXPECT_EQ(test::find<QLabel>(entry, QStringLiteral("meetingTranscriptText"))->text(), expected[index].text);
    }
    // The third entry is the jot, which has its own object name and an accessible name that joins
    // the speaker label and the text.
    EXPECT_EQ(shown[2]->objectName(), "meetingTranscriptJot");
    EXPECT_EQ(shown[2]->accessibleName(), "Your note: Check pricing");
}

TEST_F(MeetingDetailViewTest, TheTranscriptShowsForJotsAloneAndNotForNothing)
{
    // One jot without a segment is enough for the section to show, with a jot entry and no segment
    // entry.
    open(addMeeting(MeetingState::transcriptOnly, {}, {{QStringLiteral("Only a jot"), 3}}));
    EXPECT_TRUE(find<TranscriptSection>("meetingTranscript")->isVisible());
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("meetingTranscriptJot")).size(), 1);
    EXPECT_TRUE(view->findChildren<QWidget*>(QStringLiteral("meetingTranscriptSegment")).isEmpty());

    open(addMeeting(MeetingState::failed));
    // With neither segments nor jots the section is still there to be found, but hidden.
    EXPECT_FALSE(find<TranscriptSection>("meetingTranscript")->isVisible());
}

// Needs no window or store, as entries is a static function over the two lists. At 0 seconds "a"
// comes before "j0"; at 5 the segments "b" and "b2" keep the order they were given in and "j1"
// follows them; "c" at 12 is last, although it was given first.
TEST(TranscriptSectionEntries, AreStablySortedWithSegmentsBeforeJotsOfTheSameTime)
{
    const std::vector<TranscriptSegment> segments = {
        {MeetingSpeaker::me, 12, 13, QStringLiteral("c")},
        {MeetingSpeaker::me, 0, 1, QStringLiteral("a")},
        {MeetingSpeaker::them, 5, 6, QStringLiteral("b")},
        {MeetingSpeaker::me, 5, 6, QStringLiteral("b2")},
    };
    const std::vector<MeetingJot> jots = {{QStringLiteral("j1"), 5}, {QStringLiteral("j0"), 0}};
    QStringList order;
    for (const auto& entry : TranscriptSection::entries(segments, jots)) {
        // Each entry is a variant holding either a segment or a jot, so its kind is checked before
        // its text is read; std::get throws on the wrong one.
        order.append(std::holds_alternative<TranscriptSegment>(entry) ? std::get<TranscriptSegment>(entry).text
                                                                      : std::get<MeetingJot>(entry).text);
    }
    EXPECT_EQ(order, QStringList({"a", "j0", "b", "b2", "j1", "c"}));
}

}  // namespace
