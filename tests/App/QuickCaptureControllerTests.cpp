// Quick capture: where it opens, what a submit and a cancel ask of the
// others, the confirmation's time, and the meeting's action items.

#include "App/QuickCaptureController.hpp"

#include "App/PreviousApplicationRestorer.hpp"
#include "Inbox/InboxItem.hpp"
#include "Inbox/InboxModel.hpp"
#include "Inbox/InboxStore.hpp"

#include "ControllerFixture.hpp"

#include <QStringList>

#include <gtest/gtest.h>

using namespace lirva;
using test::waitUntil;

namespace {

// The inbox works over a real store, while the meetings and the workspace are fakes. Requests to
// the rest of the program end up in `calls` as words, in the order they were made.
class QuickCaptureControllerTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    QuickCaptureControllerTest() { inbox.setStore(std::make_shared<InboxStore>(store->mainContext())); }

    std::string asked()
    {
        const std::string text = calls.join(", ").toStdString();
        calls.clear();
        return text;
    }

    // Declared before the inbox, which works on this store's context, so the store is destroyed
    // after it.
    std::unique_ptr<ObjectStore> store = openStore();
    InboxModel inbox{pasteboard};
    test::FakeMeetingNotesController meetingNotes{nullptr, std::make_shared<MeetingNotesPreferences>(defaults)};
    PreviousApplicationRestorer previousApplication{*workspace};
    bool panelHasScreen = true;
    /// What quick capture asked of the others, in order.
    QStringList calls;
    /// Quick capture over `model`, telling `calls` what it asks of the others.
    QuickCaptureController::Collaborators collaborators(InboxModel& model)
    {
        // The model is a parameter so that a test can build a second controller over another
        // inbox. It is held by reference and must outlive the controller.
        return {
            .inbox = model,
            .meetings = meetingNotes,
            .previousApplication = previousApplication,
            .now = [this] { return now; },
            .canOpenInNotch = [this] { return panelHasScreen; },
            .revealIfHidden = [this] { calls << "reveal"; },
            .showMainWindow = [this] { calls << "main window"; },
            .stopAppleMusicPolling = [this] { calls << "stop polling"; },
            .updateAppleMusicPolling =
                [this](bool refreshNow) { calls << QStringLiteral("poll(%1)").arg(refreshNow ? "now" : "later"); },
            .setTextEntryActive =
                [this](bool active) { calls << QStringLiteral("text entry %1").arg(active ? "on" : "off"); },
            .clearSelectedTab = [this] { calls << "close tab"; },
            .refreshNotchPresentation = [this] { calls << "notch"; },
            .cancelHoverCollapse = [this] { calls << "keep open"; },
        };
    }

    // The confirmation's time is tiny so that a test can wait for it to run out.
    QuickCaptureController capture{collaborators(inbox), 0.02};
};

TEST_F(QuickCaptureControllerTest, TheCaptureOpensInTheNotchOrElseOnTheMainWindow)
{
    // Turned off first to show that opening a capture turns it on again.
    capture.setTargetsMeeting(false);
    capture.show();
    EXPECT_EQ(capture.destination(), QuickCaptureDestination::notch);
    EXPECT_TRUE(capture.targetsMeeting()) << "every capture starts with the meeting chip on";
    EXPECT_EQ(previousApplication.previouslyActiveApplication(), workspace->frontmost);
    EXPECT_TRUE(previousApplication.shouldRestore());
    EXPECT_EQ(asked(), "reveal, stop polling, text entry on, notch");
    // Ends the first capture, and the next line throws away what that asked for, so the second
    // half starts with an empty record.
    capture.cancel();
    asked();

    // Without a screen, and nothing in front to return to: the window
    // takes the capture and the keyboard still goes back when it ends.
    panelHasScreen = false;
    workspace->frontmost.reset();
    capture.show();
    EXPECT_EQ(capture.destination(), QuickCaptureDestination::mainWindow);
    EXPECT_TRUE(previousApplication.shouldRestore());
    // No text entry is switched on here, as that hold belongs to a capture in the notch. The main
    // window is asked for last instead.
    EXPECT_EQ(asked(), "reveal, stop polling, notch, main window");

    // A notch that collapses leaves a capture in the window open.
    inbox.setDraft(QStringLiteral("half"));
    // Returns false because no capture was open in the notch, and the half-written draft survives.
    EXPECT_FALSE(capture.closeNotchCapture());
    EXPECT_EQ(capture.destination(), QuickCaptureDestination::mainWindow);
    EXPECT_EQ(inbox.draft(), QStringLiteral("half"));
}

TEST_F(QuickCaptureControllerTest, ASubmitFilesTheTextConfirmsForItsTimeAndHandsTheKeyboardBack)
{
    capture.show();
    asked();
    // The word alone is read as a type prefix with nothing behind it, so the submit is refused.
    // The capture stays open and nobody is asked for anything.
    inbox.setDraft(QStringLiteral("note"));
    EXPECT_FALSE(capture.submit(now)) << "a prefix without a thought";
    EXPECT_EQ(capture.destination(), QuickCaptureDestination::notch);
    EXPECT_TRUE(calls.isEmpty());

    inbox.setDraft(QStringLiteral("todo: call Bob"));
    ASSERT_TRUE(capture.submit(now));
    EXPECT_EQ(inbox.openItemCount(), 1);
    EXPECT_EQ(capture.savedMessage(), QStringLiteral("Saved to Inbox"));
    EXPECT_TRUE(capture.isCaptureSaved());
    EXPECT_TRUE(capture.showsSavedInNotch());
    EXPECT_FALSE(capture.destination());
    EXPECT_EQ(workspace->activated.size(), 1u);
    // The hover collapse is called off before the tab closes, so the confirmation is not swept
    // away, and the notch is refreshed last, when everything it reads has settled.
    EXPECT_EQ(asked(), "keep open, close tab, text entry off, poll(now), notch");

    // When the time runs out, the controller clears the confirmation by itself and asks for a
    // single refresh of the notch.
    ASSERT_TRUE(waitUntil([&] { return !capture.isCaptureSaved(); }));
    EXPECT_FALSE(capture.showsSavedInNotch());
    EXPECT_EQ(asked(), "notch");
}

// A jot needs a recording in progress, the meeting chip on and a text without a type prefix. The
// draft is emptied and the inbox gets nothing.
TEST_F(QuickCaptureControllerTest, WhileRecordingAnUntypedTextBecomesAJot)
{
    meetingNotes.setRecordingNow(true);
    capture.show();
    inbox.setDraft(QStringLiteral("the budget is fine"));
    ASSERT_TRUE(capture.submit(now));
    EXPECT_EQ(meetingNotes.jots, QStringList{"the budget is fine"});
    EXPECT_EQ(inbox.draft(), QString());
    EXPECT_EQ(capture.savedMessage(), QStringLiteral("Added to meeting notes"));
    EXPECT_EQ(inbox.openItemCount(), 0);

    // The chip off, the inbox takes it.
    panelHasScreen = false;
    // The recording still runs, so the chip alone decides where this text goes. Without a screen
    // the capture is in the window, which is why it counts as saved but not as shown in the notch.
    capture.show();
    capture.setTargetsMeeting(false);
    inbox.setDraft(QStringLiteral("plain"));
    ASSERT_TRUE(capture.submit(now));
    EXPECT_EQ(inbox.openItemCount(), 1);
    EXPECT_FALSE(capture.showsSavedInNotch()) << "confirmed on the Inbox page";
    EXPECT_TRUE(capture.isCaptureSaved());
}

TEST_F(QuickCaptureControllerTest, TheHotKeyOpensOnALaterTurn)
{
    // The handler returns before anything opens; the capture appears only once the event loop has
    // run, which `waitUntil` lets it do.
    capture.handleGlobalShortcut();
    EXPECT_FALSE(capture.destination());
    ASSERT_TRUE(waitUntil([&] { return capture.destination().has_value(); }));
    EXPECT_EQ(capture.destination(), QuickCaptureDestination::notch);
}

TEST_F(QuickCaptureControllerTest, AMeetingsActionItemBecomesAnInboxTodoOnceTheStoreIsThere)
{
    // This inbox has no store yet, so the item is refused and the inbox carries the message that
    // says why.
    InboxModel starting;
    QuickCaptureController early{collaborators(starting), 1.2};
    EXPECT_FALSE(early.addMeetingActionItemToInbox(QStringLiteral("Send the notes")));
    EXPECT_EQ(starting.itemActionErrorMessage(), InboxModel::stillStartingMessage());

    // An older error is set to show that a successful add clears it.
    inbox.setItemActionErrorMessage(QStringLiteral("old"));
    ASSERT_TRUE(capture.addMeetingActionItemToInbox(QStringLiteral("Send the notes")));
    EXPECT_FALSE(inbox.itemActionErrorMessage());
    EXPECT_EQ(inbox.openItemCount(), 1);
    auto items = store->mainContext().fetch<InboxItem>().value();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->type(), InboxItemType::todo);
    // The creation date comes from the `now` collaborator, not from the system clock.
    EXPECT_EQ(items[0]->createdAt, now);
}

}  // namespace
