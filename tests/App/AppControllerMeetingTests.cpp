// Meeting notes inside the application, with a real meeting controller over
// fake services: recovery when the store is attached, the tray, the menu's
// stop row and the notch following a recording, captures becoming jots, and
// action items filed in the inbox.

#include "App/Views/LirvaMenuBarView.hpp"
#include "App/Views/LirvaStatusItem.hpp"
#include "Inbox/InboxItem.hpp"
#include "Meetings/Meeting.hpp"

#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "ManualTimerDriver.hpp"
#include "WindowFixture.hpp"

#include <QAction>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

// These tests start a recording, a capture or a copy through the application controller or the
// menu action, then read the outcome from the store, the tray's properties and the fakes. Whatever
// supplies the meeting controller or its engine has to be set before the controller is made. Two
// clocks are in play: now decides elapsed times and timestamps, while the manual timer driver
// decides when timers fire, so a test moves both to see a running display change. Transcription
// and note writing finish later, which is why their results are awaited.
class AppMeetingsTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// The controller will take a meeting controller over the fakes, on the
    /// fixture's clocks and pasteboard.
    void useFakeServices()
    {
        // This only sets the factory, so it must be called before the application controller is
        // built.
        makeMeetings = test::meetingsOverFakeServices(*this, services, timers.factory());
    }

    // Looks the meeting controller up through the application controller on each call, so it can
    // be used only once that one exists.
    MeetingNotesController& meetings() const { return controller->meetings(); }

    std::shared_ptr<Meeting> storedMeeting(const QUuid& id) const
    {
        // Fetches afresh each time, so a test sees the stored meeting rather than an object it
        // kept. The result is null when no meeting has the id.
        const auto all = context().fetch<Meeting>().value();
        for (const auto& meeting : all) {
            if (meeting->id.get() == id) {
                return meeting;
            }
        }
        return nullptr;
    }

    test::FakeMeetingServices services;
    test::ManualTimerDriver timers;
};

TEST_F(AppMeetingsTest, InterruptedMeetingsAreTakenUpWhenTheStoreIsAttachedOnlyWithAnEngine)
{
    for (const bool withEngine : {true, false}) {
        // Each pass has a fixture of its own, so the meetings and the controller of the first pass
        // do not reach the second.
        test::WindowFixture f;
        test::FakeMeetingServices fakes;
        QUuid silent;
        QUuid heard;
        {
            // This store stands for an earlier run. It is closed at the end of the block, before
            // the controller opens the store again and finds the meetings left in it.
            auto earlier = f.openStore();
            for (QUuid* id : {&silent, &heard}) {
                *id = QUuid::createUuid();
                // Both meetings began ten minutes ago and are still marked as recording, as a run
                // that ended abruptly would leave them.
                earlier->mainContext().insert(Meeting::make(*id, QStringLiteral("Left"), std::nullopt, std::nullopt,
                                                            f.now.addSecs(-600), MeetingState::recording, false));
            }
            ASSERT_TRUE(earlier->mainContext().save());
        }
        const QString folder = *Meeting::recordingDirectory(heard);
        ASSERT_TRUE(QDir().mkpath(folder));
        // Only the second meeting gets an audio file. An empty one is enough for recovery to treat
        // the meeting as having something to transcribe.
        QFile audio(QDir(folder).filePath(QStringLiteral("me.caf")));
        ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
        audio.close();

        // A null engine stands for a system without meeting notes, where recovery must leave the
        // meetings alone.
        f.makeMeetingNotesEngine = [&] { return withEngine ? fakes.engine() : nullptr; };
        f.makeController();
        const auto state = [&](const QUuid& id) {
            const auto all = f.context().fetch<Meeting>().value();
            for (const auto& meeting : all) {
                if (meeting->id.get() == id) {
                    return meeting->stateRawValue.get();
                }
            }
            return QString();
        };
        if (withEngine) {
            // With no audio there is nothing to wait for, so this meeting has already failed once
            // the controller is made. The other one fails only after its transcription was tried.
            EXPECT_EQ(state(silent), "failed");
            // The saved audio is transcribed (the fake has no transcript to give).
            ASSERT_TRUE(test::waitUntil([&] { return state(heard) == "failed"; }));
            EXPECT_EQ(fakes.transcription->transcribedFolders, std::vector<QString>{folder});
            // Audio that was not transcribed stays.
            EXPECT_TRUE(QFileInfo::exists(folder));
        } else {
            // Gives a recovery the time to run, so that the unchanged states below mean that none
            // was started.
            test::spin(30);
            EXPECT_EQ(state(silent), "recording");
            EXPECT_EQ(state(heard), "recording");
            EXPECT_TRUE(QFileInfo::exists(folder));
        }
    }
}

TEST_F(AppMeetingsTest, WhileRecordingTheTrayMenuAndNotchFollowAndCapturesBecomeJots)
{
    useFakeServices();
    makeController();
    controller->start();
    meetings().preferences().setEnabled(true);
    LirvaMenuBarView menu(*controller);
    LirvaStatusItem tray(*controller);
    EXPECT_EQ(tray.property("symbolName").toString(), "timer");
    EXPECT_EQ(tray.toolTip(), "Lirva");

    controller->startMeetingNotes();
    ASSERT_TRUE(meetings().isRecording());
    // Kept now because the recording is over by the time the meeting is looked up at the end.
    const QUuid id = meetings().recording()->meetingID;
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::compactRecording);
    EXPECT_EQ(tray.property("symbolName").toString(), "record.circle");
    EXPECT_EQ(tray.property("accessibilityLabel").toString(), "Lirva, recording meeting notes");
    EXPECT_EQ(tray.toolTip(), "Lirva, recording meeting notes");
    EXPECT_EQ(menu.meetingAction()->text(), "Stop Meeting Notes \u00B7 00:00");
    now = now.addSecs(75);
    // One second of timer time only makes the label refresh. The text comes from the clock, which
    // moved 75 seconds, hence 01:15.
    timers.advance(1s);
    EXPECT_EQ(menu.meetingAction()->text(), "Stop Meeting Notes \u00B7 01:15");

    // A capture becomes a jot of the meeting, unless typed for the inbox.
    controller->showQuickCapture();
    // The spaces and the line break around the text are there to be trimmed. The jot also carries
    // its offset into the recording, 75 seconds.
    controller->inbox().setDraft(QStringLiteral("  Ask Ana about the deck \n"));
    ASSERT_TRUE(controller->submitQuickCapture(now));
    EXPECT_EQ(controller->captureSavedMessage(), "Added to meeting notes");
    EXPECT_EQ(storedMeeting(id)->jots(), (std::vector<MeetingJot>{{QStringLiteral("Ask Ana about the deck"), 75}}));
    EXPECT_EQ(meetings().recording()->jotCount, 1);
    controller->showQuickCapture();
    controller->inbox().setDraft(QStringLiteral("todo: call Bob"));
    ASSERT_TRUE(controller->submitQuickCapture(now));
    EXPECT_EQ(controller->captureSavedMessage(), "Saved to Inbox");
    EXPECT_EQ(controller->inbox().openItemCount(), 1);
    EXPECT_EQ(storedMeeting(id)->jots().size(), 1u);

    // The answer has to be queued before the recording stops, because stopping leads straight on
    // to writing the notes.
    services.notesGenerator->answers.push_back(MeetingNotesContent{});
    // The same action starts and stops notes. During a recording, triggering it stops.
    menu.meetingAction()->trigger();
    EXPECT_FALSE(meetings().isRecording());
    EXPECT_EQ(tray.property("symbolName").toString(), "timer");
    EXPECT_EQ(tray.toolTip(), "Lirva");
    EXPECT_NE(controller->notchPresentation(), NotchPresentation::compactRecording);
    EXPECT_EQ(menu.meetingAction()->text(), "Start Meeting Notes");
    // The recording ends at once, but the notes are written afterwards, so readiness has to be
    // awaited.
    ASSERT_TRUE(test::waitUntil([&] { return meetings().readyMeetingID() == id; }));
    EXPECT_EQ(storedMeeting(id)->state(), MeetingState::ready);
    // The jot was what the notes were written from.
    ASSERT_EQ(services.notesGenerator->requests.size(), 1u);
    EXPECT_EQ(services.notesGenerator->requests[0].jots.size(), 1u);
}

TEST_F(AppMeetingsTest, ActionItemsAreFiledAsInboxTodosOnceTheInboxIsReady)
{
    useFakeServices();
    // The base fixture's version is named explicitly to get a controller with no store attached.
    // The inbox then has nowhere to save, and the first attempt must fail with a message.
    controller = test::ControllerFixture::makeController();
    EXPECT_FALSE(meetings().addActionItemToInbox(QStringLiteral("Send deck"), QStringLiteral("Ana")));
    EXPECT_EQ(meetings().errorMessage(), "Lirva couldn't add that action item to Inbox. Try again.");

    store = openStore();
    controller->configure(context());
    EXPECT_TRUE(meetings().addActionItemToInbox(QStringLiteral("Send deck"), QStringLiteral("Ana")));
    // A successful attempt also clears the message left by the failed one.
    EXPECT_FALSE(meetings().errorMessage().has_value());
    const auto items = context().fetch<InboxItem>().value();
    ASSERT_EQ(items.size(), 1u);
    // The owner is added in parentheses after the task, so both fit in the item's one text.
    EXPECT_EQ(items[0]->text.get(), "Send deck (Ana)");
    EXPECT_EQ(items[0]->type(), InboxItemType::todo);
    EXPECT_EQ(items[0]->createdAt.get(), now);
    EXPECT_EQ(controller->inbox().openItemCount(), 1);
}

TEST_F(AppMeetingsTest, AMeetingIsCopiedThroughTheApplicationsPasteboard)
{
    // The meeting controller the application builds for itself.
    makeMeetingNotesEngine = [this] { return services.engine(); };
    makeController();
    // A meeting with only a transcript will do, since copying does not depend on written notes.
    auto meeting = Meeting::make(QUuid::createUuid(), QStringLiteral("Q3 sync"), std::nullopt, std::nullopt, now,
                                 MeetingState::transcriptOnly, false);
    context().insert(meeting);
    ASSERT_TRUE(context().save());
    ASSERT_TRUE(meetings().copyMarkdown(*meeting));
    EXPECT_EQ(pasteboard->contents, meeting->markdown());
}

}  // namespace
