// The meeting row of the notch's home tab, in the real panel with a real
// meeting controller over the fake services: the recording card with its
// note count, Add Note and Stop; the notice of a finished meeting and the
// Meetings page it opens; the offer to take or set up meeting notes; and
// nothing where meeting notes cannot run or are off.

#include "Notch/Views/MeetingHomeCard.hpp"

#include "FullDiskWrites.hpp"
#include "MeetingSurfaceFixture.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

using Content = MeetingHomeCard::Content;

// Runs the home tab's meeting card against a real controller and panel, with the meeting services
// faked. Settings, engine and microphone are put in place before `start`, then a test moves the
// meeting on through `record`, `stopWith` or the fakes and calls `home` to bring the tab up again
// and read the card. Widgets are looked up by identifier among the visible ones, so a hidden
// widget counts as absent. Tests that go through a table of rows call `quit` at the top of each
// row, which ends the application but keeps the store, the defaults and the fakes for the next
// one.
class MeetingHomeCardTest : public ::testing::Test, protected MeetingSurfaceFixture {
protected:
    /// Opens the home tab; the card on it.
    MeetingHomeCard* home()
    {
        controller->selectExpandedTab(ExpandedNotchTab::home, false);
        settle();
        // Found whether visible or not, unlike with `shown`, so a card that has hidden itself can
        // still be asked for its content.
        return window().findChild<MeetingHomeCard*>(QStringLiteral("notchMeetingHomeCard"));
    }

    // A label that is not shown gives "<missing>", so a comparison fails with readable text
    // instead of dereferencing null.
    QString text(const char* identifier)
    {
        auto* label = shown<QLabel>(QString::fromLatin1(identifier));
        return label ? label->text() : QStringLiteral("<missing>");
    }
};

TEST_F(MeetingHomeCardTest, ARecordingShowsItsNotesWithAddNoteAndStop)
{
    enableMeetingNotes();
    start();
    record(zoomCall, 75);
    MeetingHomeCard* card = home();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->content(), Content::recording);
    ASSERT_TRUE(shown(QStringLiteral("notchMeetingRecordingCard")));
    EXPECT_EQ(text("notchMeetingSourceName"), QStringLiteral("Zoom"));
    // Indexed by the number of jots added so far: none is added at 0, and 1 must read "1 note" in
    // the singular. The card is not reopened between rounds, so the label has to follow each new
    // jot by itself.
    const char* counts[] = {"0 notes", "1 note", "2 notes"};
    for (int jots = 0; jots < 3; ++jots) {
        if (jots > 0) {
            ASSERT_TRUE(meetings().addJot(QStringLiteral("jot %1").arg(jots)));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(text("notchMeetingNoteCount"), QString::fromLatin1(counts[jots]));
    }
    EXPECT_EQ(MeetingHomeCard::noteCountText(12), QStringLiteral("12 notes"));

    auto* addNote = shown<QAbstractButton>(QStringLiteral("notchMeetingAddNoteButton"));
    auto* stop = shown<QAbstractButton>(QStringLiteral("notchMeetingStopButton"));
    ASSERT_TRUE(addNote && stop);
    EXPECT_EQ(addNote->text(), QStringLiteral("Add Note"));
    // Compared with the controller's current text rather than a fixed string, since the tooltip
    // only passes on the shortcut's status.
    EXPECT_EQ(addNote->toolTip(), controller->shortcutStatusText());
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    EXPECT_EQ(stop->accessibleName(), QStringLiteral("Stop meeting notes"));
    EXPECT_TRUE(stop->property("notchProminent").toBool());

    addNote->click();
    EXPECT_EQ(controller->quickCaptureDestination(), QuickCaptureDestination::notch);
    // Quick capture has taken over the notch, so it is cancelled and the home tab opened again
    // before Stop is clicked. The button is looked up anew because the earlier pointer need not be
    // the widget now shown.
    controller->cancelQuickCapture();
    home();
    shown<QAbstractButton>(QStringLiteral("notchMeetingStopButton"))->click();
    EXPECT_FALSE(meetings().isRecording());
}

// The card tells what cannot be saved: the recording's audio while the
// capture cannot write it, then a meeting whose end waits for room; and
// nothing once all is saved.
TEST_F(MeetingHomeCardTest, TheCardSaysWhatWaitsForRoomOnTheDisk)
{
    enableMeetingNotes();
    start();
    // Set before the recording starts, so that the session is already holding its answers when it
    // is asked to start. The test then gives them itself with `heldStart` and `heldFinish`, which
    // fixes the moment of each step.
    services.transcription->prepareSession = [](FakeRecordingSession& session) { session.holdsAnswers = true; };
    services.notesGenerator->holdsAnswers = true;
    record(zoomCall, 5);
    const auto session = services.transcription->sessions.back();
    session->heldStart({});
    MeetingHomeCard* card = home();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->showsStorageNotice());
    EXPECT_FALSE(shown(QStringLiteral("notchMeetingStorageNotice")));

    session->losesAudio = true;
    // A second passes on both clocks so that the controller's timers run after the flag is set and
    // before the card is read.
    passRecordingTime(1);
    card = home();
    EXPECT_EQ(card->content(), Content::recording);
    EXPECT_TRUE(card->showsStorageNotice());
    EXPECT_EQ(text("notchMeetingStorageNoticeText"),
              QStringLiteral("The disk is full. Lirva isn't saving this meeting's audio until there's room."));
    EXPECT_TRUE(shown(QStringLiteral("notchMeetingStopButton")));

    // Taken before the stop, since afterwards there is no current recording to read it from.
    const QUuid id = meetings().recording()->meetingID;
    meetings().stopRecording();
    // Armed after the stop and right before the transcript arrives: only one write is refused, and
    // it has to be the one that saves the finished meeting.
    FullDiskWrites::refuseNextWrite();
    session->heldFinish(std::vector<TranscriptSegment>{{MeetingSpeaker::them, 0, 2, QStringLiteral("Hello there.")}});
    ASSERT_TRUE(meetings().isWaitingToSave(id));
    card = home();
    // The storage notice does not depend on the content: the card already offers new notes while
    // the earlier meeting still waits to be saved.
    EXPECT_EQ(card->content(), Content::takeNotes);
    EXPECT_EQ(text("notchMeetingStorageNoticeText"),
              QStringLiteral("Waiting for disk space. The meeting is saved when there's room."));

    // One successful save of the store is enough to end the waiting; the meeting controller is not
    // told separately.
    ASSERT_TRUE(store->mainContext().save().has_value());
    EXPECT_FALSE(meetings().isWaitingToSave(id));
    card = home();
    EXPECT_FALSE(card->showsStorageNotice());
    EXPECT_FALSE(shown(QStringLiteral("notchMeetingStorageNotice")));
}

TEST_F(MeetingHomeCardTest, AFinishedMeetingsNoticeOpensItOnTheMeetingsPage)
{
    // The three ways a meeting can end: transcript and notes, transcript without a language model,
    // and a failed transcription. A null `notice` marks the failed row, which must raise none.
    const struct {
        std::optional<MeetingNotesContent> notes;
        bool said;
        const char* notice;
    } rows[] = {
        {MeetingNotesContent{std::nullopt, QStringLiteral("Hello."), {}, {}, {}, {}}, true,
         "Meeting notes ready \u00B7 Open"},
        {std::nullopt, true, "Meeting saved \u00B7 Open"},
        {std::nullopt, false, nullptr},
    };
    for (const auto& row : rows) {
        quit();
        // `stopWith` without notes leaves the generator unavailable, and the fakes outlive `quit`,
        // so each row has to make it available again.
        services.notesGenerator->available = MeetingNotesModelAvailability::available();
        enableMeetingNotes();
        start();
        makeWindow();
        record(zoomCall, 30);
        const QUuid id = meetings().recording()->meetingID;
        stopWith(row.notes, row.said);
        MeetingHomeCard* card = home();
        ASSERT_TRUE(card);
        if (!row.notice) {
            EXPECT_EQ(meetingState(id), MeetingState::failed);
            EXPECT_EQ(card->content(), Content::takeNotes) << "a failed meeting raises no notice";
            EXPECT_FALSE(shown(QStringLiteral("notchMeetingNotesReadyButton")));
            continue;
        }
        auto* notice = shown<QAbstractButton>(QStringLiteral("notchMeetingNotesReadyButton"));
        ASSERT_TRUE(notice) << row.notice;
        // The middle dot takes two bytes in UTF-8, which `fromLatin1` would turn into two
        // characters.
        EXPECT_EQ(notice->text(), QString::fromUtf8(row.notice));
        EXPECT_EQ(notice->property("symbolName").toString(), QStringLiteral("doc.text"));

        // The page takes the requested meeting and clears the request.
        std::vector<std::optional<QUuid>> requested;
        // Declared after `requested` and so destroyed before it, which ends the connection before
        // the vector filled by the lambda goes away.
        QObject watcher;
        QObject::connect(&meetings(), &MeetingNotesController::requestedMeetingIDChanged, &watcher,
                         [&] { requested.push_back(meetings().requestedMeetingID()); });
        notice->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(controller->selectedExpandedTab().has_value()) << "the notch collapsed";
        EXPECT_EQ(meetings().meetingReviewRequest(), 1);
        ASSERT_FALSE(requested.empty());
        EXPECT_EQ(requested.front(), id);
        EXPECT_FALSE(meetings().readyMeetingID().has_value()) << "the notice is cleared";
        EXPECT_TRUE(mainWindow->contentView()->isVisible());
        EXPECT_EQ(destination(), MainWindowDestination::meetings);
        EXPECT_EQ(home()->content(), Content::takeNotes);
    }
}

// A recording covers the notice without clearing it: the ready meeting's id is the same before and
// after.
TEST_F(MeetingHomeCardTest, ARecordingHidesAPendingNoticeUntilItStops)
{
    enableMeetingNotes();
    start();
    record(zoomCall, 30);
    stopWith(std::nullopt);
    ASSERT_TRUE(meetings().readyMeetingID().has_value());
    const QUuid earlier = *meetings().readyMeetingID();
    MeetingHomeCard* card = home();
    ASSERT_EQ(card->content(), Content::readyNotice);

    record(std::nullopt, 5);
    card = home();
    EXPECT_EQ(card->content(), Content::recording);
    EXPECT_FALSE(shown(QStringLiteral("notchMeetingNotesReadyButton")));
    EXPECT_TRUE(shown(QStringLiteral("notchMeetingRecordingCard")));

    // Stopped: the earlier notice is back while the new meeting finishes.
    meetings().stopRecording();
    // Read from the same card with no event processing or `home` in between, so the card has to
    // switch within the call to `stopRecording`.
    EXPECT_EQ(card->content(), Content::readyNotice);
    EXPECT_EQ(meetings().readyMeetingID(), earlier);
    EXPECT_TRUE(shown(QStringLiteral("notchMeetingNotesReadyButton")));
    EXPECT_FALSE(shown(QStringLiteral("notchMeetingRecordingCard")));
}

TEST_F(MeetingHomeCardTest, TakeOrSetUpMeetingNotesOnlyWhereTheyCanRunAndAreOn)
{
    // Engine and setting must both be there for the card to offer anything; the microphone only
    // decides between taking notes and setting them up. With engine and setting but no microphone
    // the row expects `setUp`; with the microphone but no engine it expects `none`.
    const struct {
        bool engine;
        bool enabled;
        bool microphone;
        Content content;
        const char* identifier;
        const char* title;
    } rows[] = {
        {true, true, true, Content::takeNotes, "notchStartMeetingNotesButton", "Take Meeting Notes"},
        {true, true, false, Content::setUp, "notchMeetingSetupButton", "Set Up Meeting Notes"},
        {true, false, true, Content::none, nullptr, nullptr},
        {false, true, true, Content::none, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        quit();
        // Read when `start` makes the meeting controller, so it has to be set between `quit` and
        // `start`.
        withEngine = row.engine;
        f.base.defaults->set("meetingNotes.enabled", row.enabled);
        allowMicrophone(row.microphone);
        start();
        makeWindow();
        MeetingHomeCard* card = home();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->content(), row.content) << row.engine << row.enabled << row.microphone;
        if (!row.identifier) {
            EXPECT_FALSE(card->isVisibleTo(&window()));
            continue;
        }
        auto* button = shown<QAbstractButton>(QString::fromLatin1(row.identifier));
        ASSERT_TRUE(button) << row.identifier;
        EXPECT_EQ(button->text(), QString::fromLatin1(row.title));
        EXPECT_EQ(button->property("symbolName").toString(), QStringLiteral("waveform.badge.mic"));
        if (row.content == Content::setUp) {
            EXPECT_EQ(button->toolTip(), QStringLiteral("Allow microphone access in Settings"));
            std::vector<qint64> requests;
            QObject watcher;
            QObject::connect(controller, &AppController::meetingNotesSettingsRequestChanged, &watcher,
                             [&] { requests.push_back(controller->meetingNotesSettingsRequest()); });
            button->click();
            QCoreApplication::processEvents();
            // Raised by one; the Settings page puts it back once it has scrolled.
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests.front(), 1);
            EXPECT_FALSE(controller->selectedExpandedTab().has_value());
            EXPECT_EQ(destination(), MainWindowDestination::settings);
        } else {
            button->click();
            QCoreApplication::processEvents();
            ASSERT_TRUE(meetings().isRecording());
            // No call was detected, so the recording has no application to be named after and
            // carries the general name.
            EXPECT_EQ(meetings().recordingSourceName(), QStringLiteral("Meeting"));
            EXPECT_EQ(home()->content(), Content::recording);
            meetings().stopRecording();
        }
    }
}

TEST_F(MeetingHomeCardTest, AfterAClickOnStopThePanelClosesWhenLeftAndTheNextCallIsOffered)
{
    enableMeetingNotes();
    // The first two delays are 0.01 and 0.05 instead of the fixture's 30 and 30, so that the waits
    // for the panel to open and close under the pointer end quickly.
    start({0.01, 0.05, 2.0, 1.2});
    callStarts();
    ASSERT_EQ(controller->notchPresentation(), NotchPresentation::callPrompt);
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("notchCallPromptStartButton")), Qt::LeftButton);
    ASSERT_TRUE(meetings().isRecording());
    // The sessions exist only once recording has begun, so their answer is set here, ahead of the
    // click on Stop.
    for (const auto& session : services.transcription->sessions) {
        session->finishAnswer =
            std::vector<TranscriptSegment>{{MeetingSpeaker::them, 0, 2, QStringLiteral("Hello there.")}};
    }
    services.notesGenerator->available = MeetingNotesModelAvailability::unavailable(QStringLiteral("No model here."));

    // Another application has the keyboard; the pointer opens the panel, and
    // clicks go to the home tab, then to Stop.
    ASSERT_TRUE(f.movePointerOntoPanel());
    ASSERT_TRUE(waitUntil([&] { return controller->notchPresentation() == NotchPresentation::expandedTabs; }));
    ASSERT_TRUE(settle());
    // The keyboard is moved away first, so that the panel being active afterwards can only come
    // from the click.
    ASSERT_TRUE(f.giveKeyboardElsewhere());
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("notchHomeTab")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); })) << "the click gave the panel the keyboard";
    // Changing tabs can change the panel's height; the next click waits until the panel stands
    // still.
    ASSERT_TRUE(settle());
    // This click hides the very button it lands on, while the panel holds the keyboard. The panel
    // must still close once the pointer leaves.
    QTest::mouseClick(shown<QAbstractButton>(QStringLiteral("notchMeetingStopButton")), Qt::LeftButton);
    EXPECT_FALSE(meetings().isRecording());

    // Left, it closes.
    ASSERT_TRUE(f.movePointerAway());
    EXPECT_TRUE(waitUntil([&] { return controller->notchPresentation() != NotchPresentation::expandedTabs; }));

    // The call ends and the next one begins: it is offered notes.
    services.callDetector->send({});
    QCoreApplication::processEvents();
    services.callDetector->send({zoomCall});
    QCoreApplication::processEvents();
    EXPECT_EQ(meetings().pendingCallPrompt(), zoomCall);
    EXPECT_EQ(controller->notchPresentation(), NotchPresentation::callPrompt);
    EXPECT_TRUE(shown(QStringLiteral("notchCallPrompt")));
}

}  // namespace
