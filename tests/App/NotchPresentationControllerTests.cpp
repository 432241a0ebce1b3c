// The notch presentation: the rules that pick it, what the panel is told,
// the sizes it is asked for, and opening, closing and hiding the notch.

#include "App/NotchPresentationController.hpp"

#include "App/PreviousApplicationRestorer.hpp"
#include "Focus/FocusTimerModel.hpp"
#include "Media/MediaCoordinator.hpp"

#include "ControllerFixture.hpp"

#include <QStringList>

#include <utility>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// The timer, media coordinator and restorer are the real classes, while the meetings, workspace
// and panel are fakes that count or record what reaches them. Everything else the controller may
// ask for is a lambda that appends a word to `calls`, so a test can check both what was asked and
// in which order.
class NotchPresentationControllerTest : public ::testing::Test, protected test::ControllerFixture {
protected:
    // With 25 minutes chosen, the idle timer reads "25:00", five characters, and the wing test
    // counts on that width.
    NotchPresentationControllerTest()
    {
        timer.configure(25, {25, 50, 90});
        notch.setPanel(panel);
    }

    // The snapshot is stamped with the fixture's `now` rather than the real clock, carried over
    // from Qt to chrono as milliseconds since the epoch. A failed ASSERT here returns only from
    // this helper; the calling test goes on.
    void playMusic()
    {
        MediaSnapshot playing;
        playing.sessionID = "appleMusic";
        playing.playbackState = MediaPlaybackState::playing;
        playing.title = "Song";
        const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
        media.update(playing, std::nullopt, at);
        ASSERT_TRUE(media.active());
    }

    // Joins the recorded requests and empties the list, so each check covers only what was asked
    // since the one before. A second call straight after returns an empty string.
    std::string asked()
    {
        const std::string text = calls.join(", ").toStdString();
        calls.clear();
        return text;
    }

    FocusTimerModel timer;
    test::FakeMeetingNotesController meetingNotes{nullptr, std::make_shared<MeetingNotesPreferences>(defaults)};
    MediaCoordinator media{defaults};
    PreviousApplicationRestorer previousApplication{*workspace};
    std::shared_ptr<test::RecordingNotchPanel> panel = std::make_shared<test::RecordingNotchPanel>();
    bool captureSavedInNotch = false;
    bool captureOpenInNotch = false;
    /// What the presentation asked of the others, in order.
    QStringList calls;
    // Declared last because it keeps using the members above: they are built before it and
    // destroyed after it. The text measure is plain arithmetic, 7 per character plus 16, so the
    // expected widths do not depend on an installed font.
    NotchPresentationController notch{NotchPresentationController::Collaborators{
        .focusTimer = timer,
        .meetings = meetingNotes,
        .media = media,
        .workspace = *workspace,
        .previousApplication = previousApplication,
        .measureCompactWingText = [](const QString& text) { return text.size() * 7.0 + 16; },
        .syncMedia = [this] { calls << "sync"; },
        .showsCaptureSavedInNotch = [this] { return captureSavedInNotch; },
        .isCaptureOpenInNotch = [this] { return captureOpenInNotch; },
        .clearCaptureSaved = [this] { calls << "clear confirmation"; },
        .closeNotchCapture =
            [this] {
                // Reports whether a capture was open and closes it in one step, so a second close
                // returns false.
                calls << "close capture";
                return std::exchange(captureOpenInNotch, false);
            },
        .cancelHoverExpansion = [this] { calls << "no hover expansion"; },
        .cancelHoverCollapse = [this] { calls << "no hover collapse"; },
        .updateAppleMusicPolling =
            [this](bool refreshNow) { calls << QStringLiteral("poll(%1)").arg(refreshNow ? "now" : "later"); },
        .presentMainWindow = [this] { calls << "main window"; },
    }};
};

// The facts pile up from row to row, so each row also proves that its rule beats the ones before
// it. Reordering the rows would change what they prove.
TEST_F(NotchPresentationControllerTest, TheFirstRuleThatHoldsWinsAndThePanelHearsEveryRefresh)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        NotchPresentation expected;
    };
    // Each case adds one fact, stronger than all before it.
    const Case cases[] = {
        {"nothing", [] {}, NotchPresentation::idleTarget},
        {"a completed session",
         [&] {
             // One minute is the whole session, so a tick at 61 seconds lands past its end. A
             // completed session does not claim the notch: the expected presentation is still the
             // idle one.
             timer.setCustomMinutes(QStringLiteral("1"));
             timer.selectCustomDuration();
             timer.start(now);
             timer.tick(now.addSecs(61));
             ASSERT_EQ(timer.state(), TimerState::completed);
         },
         NotchPresentation::idleTarget},
        {"music", [&] { playMusic(); }, NotchPresentation::compactMedia},
        {"a paused session", [&] {
             // Clears the completed session before starting the next. Being paused is enough for a
             // session to win over playing music.
             timer.reset();
             timer.start(now);
             timer.pause(now.addSecs(5));
         },
         NotchPresentation::compactFocus},
        {"a recording", [&] { meetingNotes.setRecordingNow(true); }, NotchPresentation::compactRecording},
        {"a call prompt", [&] { meetingNotes.setPrompt(CallApp{"us.zoom.xos", "Zoom", 7}); },
         NotchPresentation::callPrompt},
        {"a tab", [&] { notch.setSelectedTab(ExpandedNotchTab::home); }, NotchPresentation::expandedTabs},
        {"a capture in the notch", [&] { captureOpenInNotch = true; }, NotchPresentation::expandedCapture},
        {"its confirmation", [&] { captureSavedInNotch = true; }, NotchPresentation::captureSaved},
    };
    for (const Case& c : cases) {
        c.change();
        // Emptied after the change and before the refresh, so the expectations see one
        // presentation and one "sync" from this refresh alone, not what the change itself caused.
        panel->presented.clear();
        calls.clear();
        notch.refresh();
        EXPECT_EQ(notch.presentation(), c.expected) << c.what;
        EXPECT_EQ(panel->presented, std::vector{c.expected}) << c.what;
        EXPECT_EQ(asked(), "sync") << c.what;
    }
    // The prompt's time runs only while it shows.
    meetingNotes.promptDismissalsScheduled = 0;
    // The counter was set to zero above because the loop has already shown the prompt. With the
    // confirmation, the capture and the tab gone, the prompt left over from the loop is the
    // strongest fact again, and this refresh schedules its dismissal once.
    captureSavedInNotch = captureOpenInNotch = false;
    notch.setSelectedTab(std::nullopt);
    notch.refresh();
    EXPECT_EQ(meetingNotes.promptDismissalsScheduled, 1);
}

TEST_F(NotchPresentationControllerTest, SizesAndWingsFollowTheContent)
{
    EXPECT_EQ(notch.contentSize(NotchPresentation::idleTarget), QSizeF(300, 40));
    EXPECT_EQ(notch.contentSize(NotchPresentation::captureSaved), QSizeF(300, 76));
    notch.setSelectedTab(ExpandedNotchTab::home);
    notch.refresh();
    // A measured height is rounded up to a whole number, 180.2 to 181, so the content is not cut
    // off. The height reported next is for a presentation that is not on show, and it is ignored:
    // the prompt keeps its 76.
    notch.recordMeasuredHeight(180.2, NotchPresentation::expandedTabs);
    notch.recordMeasuredHeight(120, NotchPresentation::callPrompt);
    EXPECT_EQ(notch.contentSize(NotchPresentation::expandedTabs), QSizeF(400, 181));
    EXPECT_EQ(notch.contentSize(NotchPresentation::callPrompt), QSizeF(300, 76)) << "not the one shown";

    // "25:00" measures 51; the recording's "00:00" 51 + 14.
    EXPECT_EQ(notch.wingWidth(NotchPresentation::compactFocus), 51);
    EXPECT_EQ(notch.wingWidth(NotchPresentation::compactRecording), 65);
    // The timer text is unchanged, yet the focus wing goes from 51 to 54 once music is active: the
    // wings depend on more than their own text.
    playMusic();
    EXPECT_EQ(notch.wingWidth(NotchPresentation::compactFocus), 54);
    EXPECT_EQ(notch.wingWidth(NotchPresentation::compactMedia), 40);
    EXPECT_EQ(notch.wingWidth(NotchPresentation::callPrompt), 125);
}

TEST_F(NotchPresentationControllerTest, OpeningFromTheKeyboardRemembersTheApplicationAndClosingGivesItBack)
{
    playMusic();
    // True opens the notch for the keyboard: the panel is asked to take it and the application in
    // front is remembered. With music active and no tab chosen, the media tab is the one that
    // opens.
    notch.expand(true);
    EXPECT_EQ(notch.selectedTab(), ExpandedNotchTab::media);
    EXPECT_EQ(panel->keyRequests, 1);
    EXPECT_TRUE(previousApplication.shouldRestore());
    EXPECT_EQ(asked(), "clear confirmation, no hover expansion, sync");

    // Moving to the media tab polls at once, while moving to another tab leaves polling for later.
    // Both moves drop the pending hover waits first and sync last.
    notch.selectTab(ExpandedNotchTab::focus, false);
    EXPECT_EQ(asked(), "no hover expansion, no hover collapse, poll(later), sync");
    notch.selectTab(ExpandedNotchTab::media, false);
    EXPECT_EQ(asked(), "no hover expansion, no hover collapse, poll(now), sync");

    // Closing clears the tab, so the rules fall back to the playing music. The remembered
    // application is activated once, and the request to restore it ends there.
    notch.collapse();
    EXPECT_FALSE(notch.selectedTab());
    EXPECT_EQ(notch.presentation(), NotchPresentation::compactMedia);
    EXPECT_EQ(workspace->activated.size(), 1u);
    EXPECT_FALSE(previousApplication.shouldRestore());
    EXPECT_EQ(asked(), "clear confirmation, no hover expansion, no hover collapse, close capture, sync");

    // Opened by the pointer and closed: nobody to give the keyboard back to.
    notch.expandForHover();
    notch.collapse();
    EXPECT_EQ(workspace->activated.size(), 1u);
    EXPECT_EQ(panel->keyRequests, 1);
}

TEST_F(NotchPresentationControllerTest, TheFocusSetupAndTheCaptureHoldTheKeyboard)
{
    // Going to the focus setup takes the keyboard and marks text entry as active, which holds the
    // notch open while the user types.
    notch.showFocusTab();
    EXPECT_EQ(notch.selectedTab(), ExpandedNotchTab::focus);
    EXPECT_TRUE(notch.shouldAutofocusFocusSetup());
    EXPECT_TRUE(notch.isTextEntryActive());
    EXPECT_EQ(panel->keyRequests, 1);

    // Tabs stay as they are while a capture is open in the notch.
    captureOpenInNotch = true;
    // The request is refused as a whole: neither the tab nor the number of keyboard requests
    // changes, although the keyboard was asked for.
    notch.selectTab(ExpandedNotchTab::home, true);
    EXPECT_EQ(notch.selectedTab(), ExpandedNotchTab::focus);
    EXPECT_EQ(panel->keyRequests, 1);

    // Closing a capture counts as interaction even when its return was not asked for.
    previousApplication.setShouldRestore(false);
    notch.setTextEntryActive(false);
    // The close callback returns true here because a capture was open. The remembered application
    // is dropped all the same, so a later collapse cannot activate a stale one.
    notch.collapse();
    EXPECT_FALSE(captureOpenInNotch);
    EXPECT_FALSE(notch.shouldAutofocusFocusSetup());
    EXPECT_FALSE(previousApplication.previouslyActiveApplication()) << "forgotten without being activated";
    EXPECT_TRUE(workspace->activated.empty());
}

TEST_F(NotchPresentationControllerTest, HidingKeepsThePanelAwayAndTheMeetingsPageBringsLirvaBack)
{
    // The leading false in the panel's record comes from the fixture's constructor: a panel is
    // told the current hidden state as soon as it is set.
    notch.hide();
    EXPECT_TRUE(notch.isHidden());
    EXPECT_EQ(panel->hiddenCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(workspace->hides, 1);

    // A panel made while hidden stays away from the start.
    auto later = std::make_shared<test::RecordingNotchPanel>();
    notch.setPanel(later);
    EXPECT_EQ(later->hiddenCalls, std::vector<bool>{true});

    // Without a meeting engine the Meetings page opens instead.
    calls.clear();
    // Read beforehand because only the step matters: the request is a counter, and raising it by
    // one is what asks for the page.
    const qint64 reviews = meetingNotes.meetingReviewRequest();
    notch.startMeetingNotes();
    EXPECT_FALSE(notch.isHidden());
    EXPECT_EQ(later->hiddenCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(meetingNotes.meetingReviewRequest(), reviews + 1);
    EXPECT_EQ(workspace->selfActivations, 1);
    EXPECT_TRUE(calls.contains("main window"));

    // After the release the controller holds no panel and therefore reports no screen.
    notch.releasePanel();
    EXPECT_EQ(notch.panel(), nullptr);
    EXPECT_FALSE(notch.hasScreen());
}

}  // namespace
