// Quick capture: where it opens, where the text goes, the confirmation and
// handing the keyboard back.

#include "App/AppController.hpp"
#include "Inbox/InboxItem.hpp"

#include "ControllerFixture.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace lirva;
using test::waitUntil;

namespace {

class CaptureTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    std::unique_ptr<ObjectStore> store = openStore();
    std::unique_ptr<AppController> controller;

    void start()
    {
        controller = makeController({0.12, 0.4, 2.0, 0.05});
        controller->configure(store->mainContext());
        controller->start();
    }

    // The text travels through the inbox's draft, because submitQuickCapture takes only the time;
    // the result is false when the text is refused.
    bool submit(const QString& text)
    {
        controller->inbox().setDraft(text);
        return controller->submitQuickCapture(now);
    }

    std::vector<std::shared_ptr<InboxItem>> items()
    {
        return store->mainContext().fetch<InboxItem>({{}, {{"createdAt"}}, {}}).value();
    }
};

TEST_F(CaptureTest, TheHotKeyOpensTheCaptureInTheNotch)
{
    start();
    // The target and the error start out opposite to what is expected below, so the test proves
    // that opening a capture resets both.
    controller->setCaptureTargetsMeeting(false);
    controller->inbox().setCaptureErrorMessage(QStringLiteral("old"));
    hotKey->pressed();
    ASSERT_TRUE(waitUntil([&] { return controller->quickCaptureDestination().has_value(); }));
    EXPECT_EQ(controller->quickCaptureDestination(), QuickCaptureDestination::notch);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedCapture);
    EXPECT_TRUE(controller->captureTargetsMeeting());
    EXPECT_TRUE(controller->isTextEntryActive());
    EXPECT_FALSE(controller->inbox().captureErrorMessage().has_value());
    EXPECT_TRUE(controller->shouldRestorePreviouslyActiveApplication());
}

TEST_F(CaptureTest, WhileRecordingTheTextGoesToTheMeetingUnlessTyped)
{
    start();
    meetings->setRecordingNow(true);
    controller->showQuickCapture();
    ASSERT_TRUE(submit("hello"));
    // Text without a type prefix becomes a jot while recording, and the draft is emptied once it
    // is accepted.
    EXPECT_EQ(meetings->jots, QStringList{"hello"});
    EXPECT_EQ(controller->captureSavedMessage(), QStringLiteral("Added to meeting notes"));
    EXPECT_EQ(controller->inbox().draft(), QString());

    controller->showQuickCapture();
    ASSERT_TRUE(submit("todo: call Bob"));
    EXPECT_EQ(controller->captureSavedMessage(), QStringLiteral("Saved to Inbox"));
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0]->text, QStringLiteral("call Bob"));
    EXPECT_EQ(items()[0]->type(), InboxItemType::todo);

    controller->showQuickCapture();
    ASSERT_TRUE(submit("todo"));
    EXPECT_EQ(meetings->jots, (QStringList{"hello", "todo"}));

    // With the chip off every text goes to the inbox.
    controller->showQuickCapture();
    // Must follow showQuickCapture, since opening a capture turns the meeting target on again. The
    // inbox then holds two items, "call Bob" and "plain".
    controller->setCaptureTargetsMeeting(false);
    ASSERT_TRUE(submit("plain"));
    EXPECT_EQ(items().size(), 2u);
}

TEST_F(CaptureTest, AFailedSubmitLeavesTheCaptureOpen)
{
    start();
    controller->showQuickCapture();
    EXPECT_FALSE(submit("note"));
    EXPECT_EQ(controller->inbox().captureErrorMessage(),
              QStringLiteral("Enter a thought after the optional todo, idea, or note prefix."));
    EXPECT_EQ(controller->quickCaptureDestination(), QuickCaptureDestination::notch);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::expandedCapture);
    // The keyboard is not handed back while the capture is still open for correction.
    EXPECT_TRUE(workspace->activated.empty());
}

TEST_F(CaptureTest, TheConfirmationLastsItsTimeThenTheKeyboardIsBack)
{
    start();
    controller->showQuickCapture();
    ASSERT_TRUE(submit("a thought"));
    EXPECT_TRUE(controller->isCaptureSaved());
    EXPECT_TRUE(controller->showsCaptureSavedInNotch());
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::captureSaved);
    // The hand-back happens during submit, while the confirmation is still showing, and not when
    // it ends.
    ASSERT_EQ(workspace->activated.size(), 1u);
    EXPECT_EQ(workspace->activated[0].processIdentifier, 4242);
    ASSERT_TRUE(waitUntil([&] { return !controller->isCaptureSaved(); }));
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
    EXPECT_EQ(controller->inbox().openItemCount(), 1);
}

TEST_F(CaptureTest, WithoutAScreenTheCaptureGoesToTheMainWindow)
{
    // Both are changed before start() builds the controller, so it never has a panel to open the
    // capture in.
    providesPanel = false;
    workspace->frontmost.reset();
    start();
    int windowShown = 0;
    controller->presentMainWindow = [&] { ++windowShown; };
    controller->showQuickCapture();
    EXPECT_EQ(controller->quickCaptureDestination(), QuickCaptureDestination::mainWindow);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
    // The flag is set even though no frontmost application was there to remember.
    EXPECT_TRUE(controller->shouldRestorePreviouslyActiveApplication());
    EXPECT_EQ(windowShown, 1);
    EXPECT_EQ(workspace->selfActivations, 1);

    ASSERT_TRUE(submit("from the window"));
    // The confirmation follows the place of the capture: it is on, but not shown in the notch, and
    // submitting has cleared the restore flag.
    EXPECT_FALSE(controller->showsCaptureSavedInNotch());
    EXPECT_TRUE(controller->isCaptureSaved());
    EXPECT_FALSE(controller->shouldRestorePreviouslyActiveApplication());
}

TEST_F(CaptureTest, CancellingDiscardsTheDraftAndCollapsingEndsANotchCapture)
{
    start();
    controller->showQuickCapture();
    controller->inbox().setDraft("half");
    controller->cancelQuickCapture();
    EXPECT_EQ(controller->inbox().draft(), QString());
    EXPECT_FALSE(controller->quickCaptureDestination().has_value());
    // Cancelling hands the keyboard back just as a successful submit does.
    EXPECT_EQ(workspace->activated.size(), 1u);

    controller->showQuickCapture();
    controller->inbox().setDraft("again");
    // Collapsing the notch drops the draft as cancelling does, and neither way leaves an item in
    // the store.
    controller->collapseNotch();
    EXPECT_EQ(controller->inbox().draft(), QString());
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::idleTarget);
    EXPECT_TRUE(items().empty());
}

TEST_F(CaptureTest, OurOwnWindowInFrontIsNotRemembered)
{
    start();
    // Carries this process's own identifier and is set just before opening, which is when the
    // frontmost application is looked up. Remembering it would make the end of the capture
    // activate Lirva itself.
    workspace->frontmost = RunningApplication{QCoreApplication::applicationPid(), 5, QStringLiteral("lirva")};
    controller->showQuickCapture();
    EXPECT_FALSE(controller->previouslyActiveApplication().has_value());
    EXPECT_FALSE(controller->shouldRestorePreviouslyActiveApplication());
    controller->cancelQuickCapture();
    EXPECT_TRUE(workspace->activated.empty());
}

}  // namespace
