// The Meetings page over a real store file: what stands in place of the list,
// the list's order, rows and badges, review requests, the error banner, and
// the page following the store.

#include "Meetings/Views/MeetingsView.hpp"

#include "AccessibleTree.hpp"
#include "FakeMeetingServices.hpp"
#include "FullDiskWrites.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "Meetings/MeetingElapsedTime.hpp"
#include "Meetings/MeetingListDate.hpp"
#include "Meetings/Views/MeetingDetailView.hpp"
#include "Meetings/Views/MeetingListView.hpp"
#include "Meetings/Views/MeetingRow.hpp"
#include "Meetings/Views/MeetingStateBadge.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ConfirmationDialog.hpp"
#include "Window/Views/ContentUnavailableView.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"
#include "WindowFixture.hpp"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lirva;

namespace {

// The base fixture supplies the controller, the store's context and the clock; this class adds the
// page and ways to look into it. A test first chooses the engine, then stores meetings, then makes
// the page or the whole window. The page pointer owns nothing: it refers either to the page below
// host or to the one inside the main window, and has to be read again when the window replaces its
// page.
class MeetingsViewTest : public ::testing::Test, protected test::WindowFixture {
protected:
    /// The controller gets a meeting controller over fake services, with
    /// meeting notes on or off.
    void useMeetingEngine(bool enabled = true)
    {
        // The factory has to be in place before makeController(), and the preference can be set
        // only afterwards, on the meeting controller that then exists.
        makeMeetings = test::meetingsOverFakeServices(*this, services);
        makeController();
        meetings().preferences().setEnabled(enabled);
    }

    MeetingNotesController& meetings() const { return controller->meetings(); }

    /// The page alone in a shown window of the main window's size.
    MeetingsView& makePage()
    {
        // A controller from useMeetingEngine() is kept. A test that made none gets a page over a
        // controller without an engine.
        if (!controller) {
            makeController();
        }
        host = std::make_unique<QWidget>();
        host->resize(570, 720);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The callback only counts, so a test can tell one request for Settings from two. The page
        // belongs to host, its Qt parent.
        page = new MeetingsView(*controller, context(), [this] { ++openSettingsCalls; }, host.get());
        layout->addWidget(page);
        host->show();
        // Lets the show and layout events run, so that visibility and the rows' places are settled
        // before a test looks at them.
        QApplication::processEvents();
        return *page;
    }

    /// Stores a meeting that started `minutesAgo` before now and ran for
    /// `seconds` (none: still recording).
    std::shared_ptr<Meeting> addMeeting(const QString& title, const QDateTime& startedAt,
                                        std::optional<double> seconds = 1800,
                                        const QString& state = QStringLiteral("ready"),
                                        std::optional<QString> source = std::nullopt)
    {
        auto meeting = Meeting::make(QUuid::createUuid(), title, std::nullopt, source, startedAt,
                                     MeetingState::ready, false);
        // Overwrites the state given to make(), so a test can also store a string that names no
        // state, such as "somethingNew".
        meeting->stateRawValue = state;
        // Seconds become whole milliseconds, with any rest cut off: 59 gives 59000. Without a
        // value the end stays unset, and the duration runs on with the clock.
        if (seconds) {
            meeting->endedAt = startedAt.addMSecs(static_cast<qint64>(*seconds * 1000));
        }
        context().insert(meeting);
        // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
        EXPECT_TRUE(context().save().has_value());
        return meeting;
    }
    std::shared_ptr<Meeting> addMeeting(const QString& title, int minutesAgo = 60)
    {
        return addMeeting(title, now.addSecs(-60LL * minutesAgo));
    }

    template <class T = QWidget>
    T* find(const char* name) const
    {
        return test::find<T>(page, QString::fromLatin1(name));
    }
    /// True when a widget of that name exists under the page and shows.
    bool shows(const char* name) const
    {
        // A widget that was never made and one that is hidden both give false, also when only a
        // parent is hidden. If several share the name, the first one found decides.
        const auto found = page->findChildren<QWidget*>(QString::fromLatin1(name));
        return !found.isEmpty() && found.front()->isVisible();
    }
    bool showsDetail(const std::shared_ptr<Meeting>& meeting) const
    {
        // Compares the object and not its identifier: the detail has to hold the very meeting the
        // test stored.
        return page->detail() && page->detail()->isVisible() && page->detail()->meeting() == meeting;
    }
    // A detail that exists but is hidden still makes this false, so a return to the list has to do
    // away with the detail and not just cover it.
    bool showsList() const { return page->list() && page->list()->isVisible() && !page->detail(); }
    // Empty while there is no list, so a wait on the rows can begin before the first meeting is
    // stored.
    std::vector<MeetingRow*> rows() const { return page->list() ? page->list()->rows() : std::vector<MeetingRow*>{}; }
    QStringList rowTitles() const
    {
        QStringList titles;
        for (MeetingRow* row : rows()) {
            titles << row->titleLabel()->text();
        }
        return titles;
    }
    MeetingRow* row(const QString& title) const
    {
        // The first match wins, so a test that looks up rows gives its meetings different titles.
        for (MeetingRow* shown : rows()) {
            if (shown->titleLabel()->text() == title) {
                return shown;
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }
    void pressEscape() const
    {
        // Sent to the page itself, not to the widget with the keyboard, so this tests how the page
        // handles the key wherever the focus is.
        QTest::keyClick(page, Qt::Key_Escape);
        QApplication::processEvents();
    }

    test::FakeMeetingServices services;
    std::unique_ptr<QWidget> host;
    MeetingsView* page = nullptr;
    int openSettingsCalls = 0;
};

TEST_F(MeetingsViewTest, WithoutAnEngineThePageOnlySaysSoEvenWithMeetingsStored)
{
    // No factory was set, so this controller has no engine. The stored meeting and the error are
    // there to compete with the message: the meeting must not bring up a list, while the error
    // must still show its banner.
    makeController();
    addMeeting(QStringLiteral("Stored"));
    meetings().setErrorMessage(QStringLiteral("Lirva couldn't save the meeting. Try again."));
    makePage();
    auto* message = find<ContentUnavailableView>("meetingsUnsupportedMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->title(), "Meeting Notes isn't available");
    EXPECT_EQ(message->description(), "Meeting Notes isn't available in this build of Lirva.");
    EXPECT_FALSE(shows("meetingsOpenSettingsButton"));
    EXPECT_TRUE(shows("meetingsErrorBanner"));
    // Null means the list was never made, not merely hidden.
    EXPECT_EQ(page->list(), nullptr);
    EXPECT_TRUE(page->findChildren<MeetingRow*>().isEmpty());
    EXPECT_EQ(test::find<QLabel>(page, "mainMeetingsPageTitle")->text(), "Meetings");
}

TEST_F(MeetingsViewTest, MeetingNotesOffOffersTheSettingsOnceAndTurningThemOnShowsTheMeetings)
{
    useMeetingEngine(false);
    makePage();
    auto* message = find<ContentUnavailableView>("meetingsDisabledMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->title(), "Meeting Notes is off");
    EXPECT_EQ(message->description(), "Turn it on in Settings to record and transcribe your calls.");
    test::click(find<QAbstractButton>("meetingsOpenSettingsButton"));
    EXPECT_EQ(openSettingsCalls, 1);

    // No events are processed before the next lookup: the page exchanges its message within this
    // call. The new one has another object name, because it now speaks of an empty store.
    meetings().preferences().setEnabled(true);
    message = find<ContentUnavailableView>("meetingsEmptyMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->title(), "No meetings yet");
    EXPECT_EQ(message->description(), "Start from the panel, the tray menu, or accept the prompt when a call starts.");
    EXPECT_FALSE(shows("meetingsOpenSettingsButton"));

    // The first meeting replaces the message without any action of the page.
    addMeeting(QStringLiteral("First"));
    // The page learns of the save through the store, so its list may come a little later. The old
    // message is still asked for its visibility afterwards: it is hidden, not deleted.
    ASSERT_TRUE(test::waitUntil([&] { return showsList() && rowTitles() == QStringList{"First"}; }));
    EXPECT_FALSE(message->isVisible());
}

TEST_F(MeetingsViewTest, TheListIsNewestFirstAndFollowsTheStore)
{
    useMeetingEngine();
    const QDateTime day = QDateTime(QDate(2025, 12, 1), QTime(0, 0), Qt::UTC);
    // Stored as nine, eleven, ten, so that neither the order of insertion nor its reverse gives
    // the expected list.
    addMeeting(QStringLiteral("Nine"), day.addSecs(9 * 3600));
    addMeeting(QStringLiteral("Eleven"), day.addSecs(11 * 3600));
    addMeeting(QStringLiteral("Ten"), day.addSecs(10 * 3600));
    makePage();
    EXPECT_TRUE(shows("meetingsList"));
    EXPECT_EQ(rowTitles(), (QStringList{"Eleven", "Ten", "Nine"}));

    auto noon = addMeeting(QStringLiteral("Noon"), day.addSecs(12 * 3600));
    // Waits for the count alone and checks the order once afterwards, so a wrong order fails at
    // once with both lists printed and does not run out the wait.
    ASSERT_TRUE(test::waitUntil([&] { return rowTitles().size() == 4; }));
    EXPECT_EQ(rowTitles(), (QStringList{"Noon", "Eleven", "Ten", "Nine"}));

    // A rename and a deletion made elsewhere show too.
    noon->title = QStringLiteral("Lunch");
    ASSERT_TRUE(context().save().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return rowTitles().value(0) == "Lunch"; }));
    context().remove(noon);
    ASSERT_TRUE(context().save().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return rowTitles() == QStringList({"Eleven", "Ten", "Nine"}); }));
}

TEST_F(MeetingsViewTest, ARowShowsDateDurationAndSourceSeparatedByMiddleDots)
{
    useMeetingEngine();
    const QDateTime start = now.addSecs(-4 * 3600);
    // 3725 seconds are 3600 + 120 + 5, shown as "1:02:05" with no leading zero on the hour. Below
    // an hour the hours drop out and the minutes take two digits: 59 seconds give "00:59" and 90
    // give "01:30".
    addMeeting(QStringLiteral("Long call"), start, 3725, QStringLiteral("ready"), QStringLiteral("Zoom"));
    addMeeting(QStringLiteral("Short chat"), start.addSecs(-3600), 59);
    // Still recording: the duration runs to now.
    addMeeting(QStringLiteral("Running"), now.addSecs(-90), std::nullopt, QStringLiteral("recording"));
    makePage();

    // Taken from the same function the rows' dates are compared with throughout, so the test
    // checks where the date stands and not how it is written.
    const QString date = meetingListDateText(start);
    MeetingRow* zoom = row(QStringLiteral("Long call"));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->dateLabel()->text(), date);
    EXPECT_EQ(zoom->durationLabel()->text(), "1:02:05");
    EXPECT_TRUE(zoom->sourceLabel()->isVisible());
    EXPECT_EQ(zoom->detailsText(), date + QStringLiteral(" \u00B7 1:02:05 \u00B7 Zoom"));

    MeetingRow* plain = row(QStringLiteral("Short chat"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->durationLabel()->text(), "00:59");
    EXPECT_FALSE(plain->sourceLabel()->isVisible());
    EXPECT_EQ(plain->detailsText(), meetingListDateText(start.addSecs(-3600)) + QStringLiteral(" \u00B7 00:59"));

    MeetingRow* running = row(QStringLiteral("Running"));
    ASSERT_NE(running, nullptr);
    // Exactly 90 seconds, since the start was set from the fixture's own clock and the meeting has
    // no end.
    EXPECT_EQ(running->durationLabel()->text(), "01:30");
    EXPECT_EQ(running->objectName(), "meetingRow");
}

TEST_F(MeetingsViewTest, BadgesNameAndColourEachState)
{
    struct Case {
        const char* stored;
        const char* label;
        // Takes the appearance, as the shade can differ between light and dark. Left empty, the
        // expected colour is the secondary text colour from the badge's own palette.
        std::function<QColor(ColorPalette::Appearance)> color;
    };
    // Two stored states share the label "Processing", and a string that names no state comes out
    // as "Failed", just as the record itself reads it.
    const std::vector<Case> cases{
        {"recording", "Recording", [](auto a) { return ColorPalette::redText(a); }},
        {"finishingTranscript", "Processing", [](auto a) { return ColorPalette::orangeText(a); }},
        {"generatingNotes", "Processing", [](auto a) { return ColorPalette::orangeText(a); }},
        {"ready", "Ready", [](auto a) { return ColorPalette::accentText(a); }},
        {"transcriptOnly", "Transcript only", {}},
        {"failed", "Failed", [](auto a) { return ColorPalette::redText(a); }},
        {"somethingNew", "Failed", [](auto a) { return ColorPalette::redText(a); }},
    };
    useMeetingEngine();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // The stored string doubles as the title, by which row() finds the case again. The starts
        // lie 3600, 7200, 10800 seconds back and so on, which keeps them distinct.
        addMeeting(QString::fromLatin1(cases[index].stored), now.addSecs(-3600 * static_cast<int>(index + 1)), 60,
                   QString::fromLatin1(cases[index].stored));
    }
    makePage();
    const ColorPalette::Appearance appearance = ColorPalette::appearance(page->palette());
    for (const Case& c : cases) {
        MeetingRow* shown = row(QString::fromLatin1(c.stored));
        ASSERT_NE(shown, nullptr) << c.stored;
        EXPECT_EQ(shown->badge()->text(), c.label) << c.stored;
        const QColor expected = c.color ? c.color(appearance)
                                        : WindowStyle::color(shown->badge()->palette(), TextRole::secondary);
        EXPECT_EQ(shown->badge()->color(), expected) << c.stored;
    }
}

// A meeting whose end the store cannot take yet (the disk is full): its row,
// the page and its detail say it waits to be saved, never "Failed", and
// show it as it goes on once a save has stored it.
TEST_F(MeetingsViewTest, AMeetingWaitingToBeSavedShowsAsWaitingUntilItIsStored)
{
    // A held session answers only when the test calls heldStart and heldFinish, which puts the
    // full disk at a chosen moment. The notes generator is held as well, so that after the save
    // the meeting stays at "Processing" and does not run on to "Ready".
    services.transcription->prepareSession = [](test::FakeRecordingSession& session) { session.holdsAnswers = true; };
    services.notesGenerator->holdsAnswers = true;
    useMeetingEngine();
    addMeeting(QStringLiteral("Earlier"));
    makePage();
    meetings().startRecording(std::nullopt);
    ASSERT_TRUE(meetings().isRecording());
    const auto session = services.transcription->sessions.back();
    session->heldStart({});
    // Read while the recording is under way; the checks below need the identifier after it is
    // over.
    const QUuid id = meetings().recording()->meetingID;
    meetings().stopRecording();
    // Set up only now, after the stop, so that the refusal meets the write that stores the
    // finished transcript and not one made earlier.
    test::FullDiskWrites::refuseNextWrite();
    session->heldFinish(std::vector<TranscriptSegment>{{MeetingSpeaker::them, 0, 2, QStringLiteral("Hello there.")}});
    QApplication::processEvents();
    ASSERT_TRUE(meetings().isWaitingToSave(id));

    // Finds the row afresh at each call, by the meeting's identifier. A row pointer kept from
    // before need not be the meeting's row once the list has changed.
    const auto waitingRow = [&]() -> MeetingRow* {
        for (MeetingRow* shown : rows()) {
            if (shown->meeting()->id.get() == id) {
                return shown;
            }
        }
        return nullptr;
    };
    MeetingRow* shownRow = waitingRow();
    ASSERT_TRUE(shownRow);
    const ColorPalette::Appearance appearance = ColorPalette::appearance(page->palette());
    EXPECT_EQ(shownRow->badge()->text(), "Waiting");
    EXPECT_EQ(shownRow->badge()->accessibleName(), "Waiting");
    EXPECT_EQ(shownRow->badge()->color(), ColorPalette::orangeText(appearance));
    EXPECT_TRUE(shownRow->accessibleName().endsWith(QStringLiteral(", Waiting")));
    EXPECT_TRUE(shows("meetingsStorageNotice"));
    EXPECT_EQ(find<QLabel>("meetingsStorageNoticeMessage")->text(),
              "Waiting for disk space. The meeting is saved when there's room.");
    // Nothing the user could do: no error banner.
    EXPECT_FALSE(shows("meetingsErrorBanner"));

    page->select(shownRow->meeting());
    ASSERT_TRUE(page->detail());
    // The same badge is asked again after the save, so the open detail has to update it in place
    // and not build a new one.
    auto* badge = test::find<MeetingStateBadge>(page->detail(), QStringLiteral("meetingStateBadge"));
    EXPECT_EQ(badge->text(), "Waiting");
    EXPECT_EQ(test::find<QLabel>(page->detail(), QStringLiteral("meetingFailureReason"))->text(),
              "Waiting for disk space. The meeting is saved when there's room.");
    // What it holds shows while it waits; no work is under way.
    EXPECT_TRUE(shows("meetingSections"));
    EXPECT_FALSE(shows("meetingProcessingCard"));

    // Room again: any save stores it, and its notes are written.
    ASSERT_TRUE(context().save().has_value());
    // The request reaching the generator shows that the meeting went on to its notes once it was
    // stored. As the answer is held, the state cannot move on during the checks that follow.
    ASSERT_TRUE(test::waitUntil([&] { return !services.notesGenerator->held.empty(); }));
    QApplication::processEvents();
    EXPECT_FALSE(shows("meetingsStorageNotice"));
    EXPECT_EQ(badge->text(), "Processing");
    EXPECT_FALSE(shows("meetingFailureReason"));
    page->showList();
    ASSERT_TRUE(waitingRow());
    EXPECT_EQ(waitingRow()->badge()->text(), "Processing");
}

TEST_F(MeetingsViewTest, OnlyTheRowsOnScreenAreMade)
{
    useMeetingEngine();
    for (int index = 0; index < 300; ++index) {
        addMeeting(QStringLiteral("Meeting %1").arg(index), now.addSecs(-60LL * index), 60);
    }
    makePage();
    MeetingListView* list = page->list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->meetingCount(), 300);
    // Counted among the page's children and not through rows(), so spare or hidden row widgets
    // would count as well.
    const auto made = page->findChildren<MeetingRow*>().size();
    // A loose bound for a page 720 pixels high: what matters is that the number does not follow
    // the 300 meetings.
    EXPECT_LT(made, 25);
    EXPECT_EQ(rowTitles().value(0), "Meeting 0");

    // At the end, the last meetings show on the same few rows.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(rowTitles().value(rowTitles().size() - 1), "Meeting 299");
    // One more is allowed because the scroll position can cut a row at both edges: a view ten rows
    // high touches ten rows when aligned and eleven when not.
    EXPECT_LE(page->findChildren<MeetingRow*>().size(), made + 1);
    // A row taken to another meeting opens that one.
    test::click(row(QStringLiteral("Meeting 299")));
    ASSERT_NE(page->detail(), nullptr);
    EXPECT_EQ(page->detail()->meeting()->title.get(), "Meeting 299");
}

TEST_F(MeetingsViewTest, AWaitingRequestForTheReadyMeetingOpensItAndClearsTheNotice)
{
    useMeetingEngine();
    addMeeting(QStringLiteral("Other"), 30);
    auto ready = addMeeting(QStringLiteral("Ready one"), 90);
    meetings().publishReady(*ready);
    // The request is there before the page is, so the page has to look for one while it is being
    // made and not just follow later changes. "Other" started more recently and heads the list, so
    // opening the first row would not pass.
    meetings().setRequestedMeetingID(ready->id.get());
    makePage();
    EXPECT_TRUE(showsDetail(ready));
    EXPECT_FALSE(meetings().requestedMeetingID().has_value());
    EXPECT_FALSE(meetings().readyMeetingID().has_value());
}

TEST_F(MeetingsViewTest, ARequestForAnotherMeetingOpensItAndLeavesTheNotice)
{
    useMeetingEngine();
    auto ready = addMeeting(QStringLiteral("Ready one"), 30);
    auto other = addMeeting(QStringLiteral("Other"), 90);
    meetings().publishReady(*ready);
    makePage();
    ASSERT_TRUE(showsList());
    meetings().reviewMeeting(other->id.get());
    // Checked with no events in between: the page answers the request within the call. The ready
    // notice belongs to the other meeting and has to survive.
    EXPECT_TRUE(showsDetail(other));
    EXPECT_EQ(meetings().readyMeetingID(), ready->id.get());
    EXPECT_FALSE(meetings().requestedMeetingID().has_value());

    // Back, then the ready meeting's row: opening it clears the notice.
    pressEscape();
    ASSERT_TRUE(showsList());
    test::click(row(QStringLiteral("Ready one")));
    EXPECT_TRUE(showsDetail(ready));
    EXPECT_FALSE(meetings().readyMeetingID().has_value());
}

TEST_F(MeetingsViewTest, ARequestForAnUnknownMeetingIsConsumedAndKeepsWhatShows)
{
    useMeetingEngine();
    auto stored = addMeeting(QStringLiteral("Stored"));
    makePage();

    // Nothing selected: the list.
    meetings().reviewMeeting(QUuid::createUuid());
    // Cleared although no meeting was found. A request left standing would be taken up by the next
    // page that is made.
    EXPECT_FALSE(meetings().requestedMeetingID().has_value());
    EXPECT_TRUE(showsList());

    // A meeting open: it stays open.
    meetings().reviewMeeting(stored->id.get());
    ASSERT_TRUE(showsDetail(stored));
    meetings().reviewMeeting(QUuid::createUuid());
    EXPECT_FALSE(meetings().requestedMeetingID().has_value());
    EXPECT_TRUE(showsDetail(stored));
    // After going back a request without a meeting keeps the list.
    pressEscape();
    // A request that names no meeting only asks for the page itself.
    meetings().reviewMeeting(std::nullopt);
    EXPECT_TRUE(showsList());
}

TEST_F(MeetingsViewTest, EscapeLeavesTheDetailForTheListAndDoesNothingOnTheList)
{
    useMeetingEngine();
    auto stored = addMeeting(QStringLiteral("Stored"));
    makePage();
    pressEscape();
    EXPECT_TRUE(showsList());
    EXPECT_FALSE(page->selectedMeetingID().has_value());

    test::click(row(QStringLiteral("Stored")));
    ASSERT_TRUE(showsDetail(stored));
    EXPECT_FALSE(page->isShowingList());
    pressEscape();
    EXPECT_TRUE(showsList());
    // The selection outlives the detail: it still names the meeting just left while the list
    // shows. To learn what is on screen ask isShowingList(), not whether a meeting is selected.
    EXPECT_EQ(page->selectedMeetingID(), stored->id.get());

    // The detail's own back control does the same.
    test::click(row(QStringLiteral("Stored")));
    test::click(test::find<QAbstractButton>(page->detail(), "meetingBackButton"));
    EXPECT_TRUE(showsList());
}

TEST_F(MeetingsViewTest, TheBannerOffersSettingsOnlyWithoutTheMicrophoneAndDismissClearsTheError)
{
    useMeetingEngine();
    auto stored = addMeeting(QStringLiteral("Stored"));
    makePage();
    EXPECT_FALSE(shows("meetingsErrorBanner"));
    // The rest depends on this: with the permission already granted, the missing Settings button
    // below would prove nothing about the messages.
    ASSERT_NE(meetings().microphonePermission(), MeetingPermissionState::granted);

    // Errors the Settings page can do nothing about offer only Dismiss.
    for (const QString& unhelped :
         {MeetingNotesController::saveFailedMessage,
          QStringLiteral("Lirva deleted the meeting but couldn't remove all of its audio. The folder /x/Meetings/A "
                         "could not be removed: Permission denied.")}) {
        meetings().setErrorMessage(unhelped);
        EXPECT_TRUE(shows("meetingsErrorBanner"));
        EXPECT_EQ(find<QLabel>("meetingsErrorBannerMessage")->text(), unhelped);
        EXPECT_FALSE(shows("meetingsErrorBannerOpenSettingsButton")) << unhelped.toStdString();
        EXPECT_TRUE(shows("meetingsErrorBannerDismissButton"));
    }

    // The permission was just as absent for the two errors before. It takes this message and the
    // missing permission together to bring up the Settings button.
    const QString error = MeetingNotesController::microphoneRequiredMessage;
    meetings().setErrorMessage(error);
    EXPECT_TRUE(shows("meetingsErrorBanner"));
    EXPECT_EQ(find<QLabel>("meetingsErrorBannerMessage")->text(), error);
    EXPECT_TRUE(shows("meetingsErrorBannerOpenSettingsButton"));
    test::click(find<QAbstractButton>("meetingsErrorBannerOpenSettingsButton"));
    EXPECT_EQ(openSettingsCalls, 1);

    // The controller reads the new status when refreshPermissions() is called. The button then
    // goes, while the error stays until it is dismissed.
    services.captureAuthorization->status = CaptureAuthorizationStatus::authorized;
    meetings().refreshPermissions();
    ASSERT_EQ(meetings().microphonePermission(), MeetingPermissionState::granted);
    EXPECT_TRUE(shows("meetingsErrorBanner"));
    EXPECT_FALSE(shows("meetingsErrorBannerOpenSettingsButton"));

    // The detail shows the error itself, so the banner stands aside.
    test::click(row(QStringLiteral("Stored")));
    EXPECT_FALSE(shows("meetingsErrorBanner"));
    pressEscape();
    // The banner is back with the list, so opening the meeting only hid the error and did not
    // clear it.
    EXPECT_TRUE(shows("meetingsErrorBanner"));

    test::click(find<QAbstractButton>("meetingsErrorBannerDismissButton"));
    EXPECT_FALSE(meetings().errorMessage().has_value());
    EXPECT_FALSE(shows("meetingsErrorBanner"));
}

TEST_F(MeetingsViewTest, DeletingTheOpenMeetingReturnsToTheList)
{
    useMeetingEngine();
    auto kept = addMeeting(QStringLiteral("Kept"), 30);
    auto doomed = addMeeting(QStringLiteral("Doomed"), 90);
    makePage();
    test::click(row(QStringLiteral("Doomed")));
    ASSERT_TRUE(showsDetail(doomed));

    meetings().deleteMeeting(doomed);
    // Drops the test's own reference, so that the page cannot lean on the test to keep the deleted
    // meeting alive.
    doomed.reset();
    ASSERT_TRUE(test::waitUntil([&] { return showsList(); }));
    EXPECT_EQ(rowTitles(), QStringList{"Kept"});
    EXPECT_FALSE(page->selectedMeeting());
}

TEST_F(MeetingsViewTest, ARequestWhileAnotherPageShowsOpensAFreshMeetingsPage)
{
    useMeetingEngine();
    auto first = addMeeting(QStringLiteral("First"), 30);
    auto second = addMeeting(QStringLiteral("Second"), 90);
    makeWindow();
    showWindow();
    ASSERT_EQ(content().selectedDestination(), MainWindowDestination::focus);
    // There is no Meetings page while Focus shows. The request below has to switch the window
    // over, have the page made and open the meeting, all within one call.
    EXPECT_EQ(content().meetingsPage(), nullptr);

    meetings().reviewMeeting(second->id.get());
    EXPECT_EQ(content().selectedDestination(), MainWindowDestination::meetings);
    page = content().meetingsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(showsDetail(second));
    EXPECT_FALSE(meetings().requestedMeetingID().has_value());

    // A request while the page shows is answered by the same page.
    meetings().reviewMeeting(first->id.get());
    EXPECT_EQ(content().meetingsPage(), page);
    EXPECT_TRUE(showsDetail(first));
    pressEscape();
    EXPECT_TRUE(showsList());

    // Leaving and coming back starts on the list with a new page.
    QPointer<MeetingsView> left = page;
    test::click(test::find<SidebarItem>(&content(), "mainSidebarFocusItem"));
    test::click(test::find<SidebarItem>(&content(), "mainSidebarMeetingsItem"));
    page = content().meetingsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page, left.data());
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(showsList());
    EXPECT_FALSE(page->selectedMeetingID().has_value());
    // The old page is deleted through a deferred event, which processEvents() does not deliver
    // here, so it is sent by hand. The QPointer turns null once the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(left.isNull());
}

/// The Meetings page in a shown main window, with three meetings, worked
/// from the keyboard and with the pointer.
class MeetingsKeyboardTest : public MeetingsViewTest {
public:
    // The members are public because the functions in WayBack use them from outside the class. The
    // order counts: the engine comes before the window, and the page can be read only after
    // Meetings is selected. The window must also be active, since Qt gives a widget the
    // application's focus only in the active window.
    void SetUp() override
    {
        useMeetingEngine();
        addMeeting(QStringLiteral("Newest"), 30);
        addMeeting(QStringLiteral("Middle"), 90);
        addMeeting(QStringLiteral("Oldest"), 150);
        makeWindow();
        showWindow();
        content().setSelectedDestination(MainWindowDestination::meetings);
        QApplication::processEvents();
        page = content().meetingsPage();
        ASSERT_NE(page, nullptr);
        page->window()->activateWindow();
        ASSERT_TRUE(test::waitUntil([this] { return page->window()->isActiveWindow(); }));
        ASSERT_EQ(rowTitles(), (QStringList{"Newest", "Middle", "Oldest"}));
    }

    /// What holds the window's keyboard (also while a dialog over it holds
    /// the application's).
    QWidget* keyboard() const { return page->window()->focusWidget(); }
    /// What assistive technology calls the widget with the keyboard.
    std::string keyboardName() const
    {
        // Without a focus widget the name is empty, the same as for a control that has none, so a
        // check against an expected name catches both.
        QAccessibleInterface* element = keyboard() ? QAccessible::queryAccessibleInterface(keyboard()) : nullptr;
        return element ? element->text(QAccessible::Name).toStdString() : std::string();
    }
    /// The title of the row with the keyboard, if a row has it.
    std::string keyboardRow() const
    {
        auto* row = qobject_cast<MeetingRow*>(keyboard());
        // Empty when the keyboard is on no row, on another kind of control or on a hidden row, so
        // one comparison with a title covers these cases.
        return row && row->isVisible() ? row->titleLabel()->text().toStdString() : std::string();
    }
    bool ringShows() const { return keyboard() && WindowStyle::showsFocusRing(keyboard()); }
    WindowButton* backButton() const { return page->detail() ? page->detail()->backButton() : nullptr; }

    /// Tabs from the sidebar to the row titled `title` and presses Return.
    void openFromTheKeyboard(const QString& title)
    {
        // A failed assertion in here returns from this helper only; the test that called it goes
        // on.
        ASSERT_TRUE(showsList());
        content().sidebarItem(MainWindowDestination::meetings)->setFocus(Qt::OtherFocusReason);
        // The limit of 20 makes a tab order that never reaches the row end in the assertion below
        // and not in an endless loop. The key goes to keyboard() anew each time, since every Tab
        // moves it.
        for (int step = 0; step < 20 && keyboardRow() != title.toStdString(); ++step) {
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        }
        ASSERT_EQ(keyboardRow(), title.toStdString());
        ASSERT_TRUE(ringShows());
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(page->detail() && page->detail()->isVisible());
        ASSERT_EQ(page->detail()->meeting()->title.get(), title);
    }
};

/// A way from a meeting's detail back to the list.
struct WayBack {
    const char* name;
    // Takes the one step that should lead back; the caller processes the events afterwards.
    std::function<void(MeetingsKeyboardTest&)> take;
    /// Taken with the pointer: the keyboard follows without a ring.
    bool byPointer;
};

TEST_F(MeetingsKeyboardTest, EveryWayBackReturnsTheKeyboardToTheRowOfTheMeetingJustLeft)
{
    const std::vector<WayBack> ways = {
        {"Escape", [](MeetingsKeyboardTest& test) { QTest::keyClick(test.keyboard(), Qt::Key_Escape); }, false},
        {"Space on the back control",
         [](MeetingsKeyboardTest& test) { QTest::keyClick(test.backButton(), Qt::Key_Space); }, false},
        {"Return on the back control",
         [](MeetingsKeyboardTest& test) { QTest::keyClick(test.backButton(), Qt::Key_Return); }, false},
        {"the back control through accessibility",
         [](MeetingsKeyboardTest& test) { test::pressThroughAccessibility(test.backButton()); }, false},
        {"a click on the back control",
         [](MeetingsKeyboardTest& test) { QTest::mouseClick(test.backButton(), Qt::LeftButton); }, true},
    };
    for (const WayBack& way : ways) {
        // Five ways from three rows make 15 rounds on the same page. Each starts again from the
        // sidebar, so none depends on where the last one left the keyboard, and the first and last
        // rows cover both ends of the list.
        for (const QString& title : {QStringLiteral("Newest"), QStringLiteral("Middle"), QStringLiteral("Oldest")}) {
            SCOPED_TRACE(std::string(way.name) + " from " + title.toStdString());
            openFromTheKeyboard(title);
            // The detail opened from the keyboard shows where the keyboard is.
            EXPECT_EQ(keyboard(), backButton());
            EXPECT_EQ(keyboardName(), "Back to meetings list");
            EXPECT_TRUE(ringShows());

            way.take(*this);
            QApplication::processEvents();
            ASSERT_TRUE(showsList());
            EXPECT_EQ(keyboardRow(), title.toStdString());
            // The three key presses and the accessibility press keep the ring; the click, the one
            // way marked byPointer, must leave the row without it.
            EXPECT_EQ(ringShows(), !way.byPointer);
            // What the page as a whole claims has to match what the widget with the keyboard
            // claims, so no second widget may pose as focused.
            EXPECT_EQ(test::focusClaims(page), test::focusClaims(keyboard()));
        }
    }
}

TEST_F(MeetingsKeyboardTest, AfterClicksTheKeyboardStaysOnNamedControlsWithoutARing)
{
    // Tabbed to a row, so that the window would draw a ring wherever the
    // keyboard goes.
    content().sidebarItem(MainWindowDestination::meetings)->setFocus(Qt::OtherFocusReason);
    for (int step = 0; step < 20 && keyboardRow() != "Middle"; ++step) {
        QTest::keyClick(keyboard(), Qt::Key_Tab);
    }
    ASSERT_EQ(keyboardRow(), "Middle");
    ASSERT_TRUE(ringShows());

    QTest::mouseClick(row(QStringLiteral("Oldest")), Qt::LeftButton);
    ASSERT_TRUE(page->detail() && page->detail()->isVisible());
    EXPECT_EQ(keyboard(), backButton());
    EXPECT_FALSE(ringShows());
    // Escape still reaches the page.
    QTest::keyClick(keyboard(), Qt::Key_Escape);
    ASSERT_TRUE(showsList());
    // The row that was clicked, not "Middle", where the Tab key had left the keyboard before.
    EXPECT_EQ(keyboardRow(), "Oldest");

    // Clicked again, and back by a click: the row, named, without a ring.
    QTest::mouseClick(row(QStringLiteral("Middle")), Qt::LeftButton);
    QTest::mouseClick(backButton(), Qt::LeftButton);
    ASSERT_TRUE(showsList());
    EXPECT_EQ(keyboardRow(), "Middle");
    EXPECT_FALSE(keyboardName().empty());
    EXPECT_FALSE(ringShows());
    // The next key goes on from there, and shows it.
    QTest::keyClick(keyboard(), Qt::Key_Tab);
    // From "Middle" the next stop is the row below it. A keyboard that had been lost in between
    // would have started somewhere else.
    EXPECT_EQ(keyboardRow(), "Oldest");
    EXPECT_TRUE(ringShows());
}

TEST_F(MeetingsKeyboardTest, AClickOnARowGivesItTheKeyboardWhereItIsAndTabGoesOnFromThere)
{
    for (int index = 0; index < 20; ++index) {
        // These start 200, 260 and so on up to 1340 minutes back, before "Oldest" at 150, so they
        // go below the three rows already there.
        addMeeting(QStringLiteral("Earlier %1").arg(index), 200 + 60 * index);
    }
    QApplication::processEvents();
    MeetingListView* list = page->list();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list must scroll";

    // The keyboard came into the window by a key, so it would draw a ring
    // wherever the keyboard goes; the list is scrolled until a row is half
    // hidden under its lower edge.
    content().sidebarItem(MainWindowDestination::meetings)->setFocus(Qt::TabFocusReason);
    // Qt sets this attribute on a window when a key moves the focus. No key was sent here, only
    // setFocus(), so it is set by hand.
    page->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    ASSERT_TRUE(ringShows());
    const int rowHeight = rows().front()->height();
    // Aims the lower edge of the view at five and a half row heights: with rows of 100 and a view
    // of 400 pixels, 550 - 400 = 150. A scroll bar clamps values to its range, so the row that is
    // cut is then looked up by its place and not assumed to be the sixth.
    bar->setValue(5 * rowHeight + rowHeight / 2 - list->viewport()->height());
    QApplication::processEvents();
    const int placed = bar->value();
    MeetingRow* halfHidden = nullptr;
    for (MeetingRow* shown : rows()) {
        const QRect place = shown->geometry();
        // QRect::bottom() is top + height - 1. With a view 400 high, a row of 100 from 350 ends at
        // 449 and is cut; one from 300 ends at 399, shows whole and is passed over.
        if (place.top() < list->viewport()->height() && place.bottom() >= list->viewport()->height()) {
            halfHidden = shown;
        }
    }
    ASSERT_NE(halfHidden, nullptr);
    // The title and the index are noted before the press because they stand for the meeting, while
    // a row widget can be taken to another one when the list scrolls.
    const std::string pressed = halfHidden->titleLabel()->text().toStdString();
    const qint64 index = list->indexOf(halfHidden->meeting()).value();

    // Pressed, the row takes the keyboard without a ring, the list where it
    // is; the pointer let go off the row opens nothing.
    const QPoint top(halfHidden->width() / 2, 4);
    // Four pixels below the row's upper edge, in the part that is on screen; its middle may
    // already lie under the edge of the list.
    QTest::mousePress(halfHidden, Qt::LeftButton, Qt::NoModifier, top);
    EXPECT_EQ(keyboard(), halfHidden) << "the keyboard is on " << keyboardName();
    EXPECT_FALSE(ringShows());
    // Let go one row height above the row's own top, so the release falls outside it and the press
    // does not become a click.
    QTest::mouseRelease(halfHidden, Qt::LeftButton, Qt::NoModifier, QPoint(top.x(), -rowHeight));
    QApplication::processEvents();
    ASSERT_TRUE(showsList());
    EXPECT_EQ(keyboardRow(), pressed);
    EXPECT_EQ(bar->value(), placed) << "a click needs no scroll";

    // Tab goes on to the next meeting, and shows it.
    QTest::keyClick(keyboard(), Qt::Key_Tab);
    // Asked for only after the Tab, since the list makes rows just for what is on screen and may
    // first have to scroll to this one.
    MeetingRow* next = list->rowAt(index + 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(keyboard(), next) << "the keyboard is on " << keyboardName();
    EXPECT_TRUE(ringShows());

    // A whole click on another row opens its meeting, which takes the
    // keyboard along without a ring; Tab goes on in the detail.
    MeetingRow* clicked = list->rowAt(index - 1);
    ASSERT_NE(clicked, nullptr);
    // Noted before the click, after which the row need not stand for this meeting any more.
    const auto meeting = clicked->meeting();
    QTest::mouseClick(clicked, Qt::LeftButton);
    ASSERT_TRUE(showsDetail(meeting));
    EXPECT_EQ(keyboard(), backButton()) << "the keyboard is on " << keyboardName();
    EXPECT_FALSE(ringShows());
    QTest::keyClick(keyboard(), Qt::Key_Tab);
    EXPECT_TRUE(keyboard() && keyboard() != backButton() && page->detail()->isAncestorOf(keyboard()))
        << "the keyboard is on " << keyboardName();
    EXPECT_TRUE(ringShows());
}

TEST_F(MeetingsKeyboardTest, DeletingTheOpenMeetingHandsTheKeyboardToItsNeighbour)
{
    const auto deleteOpenMeeting = [this] {
        auto* remove = test::find<WindowButton>(page->detail(), QStringLiteral("meetingDeleteButton"));
        ASSERT_NE(remove, nullptr);
        remove->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(remove, Qt::Key_Space);
        QApplication::processEvents();
        // The key press has returned and the question is open, so the dialog does not block its
        // caller and can be answered from here.
        ConfirmationDialog* confirmation = page->detail()->deleteConfirmation();
        ASSERT_NE(confirmation, nullptr);
        test::pressThroughAccessibility(confirmation->actionButton());
        // Once the question is gone the window has the keyboard back.
        ASSERT_TRUE(test::waitUntil([this] { return page->window()->isActiveWindow(); }));
    };
    // A deletion the store refuses leaves the meeting, and the keyboard on it.
    openFromTheKeyboard(QStringLiteral("Middle"));
    // Refuses a single save, the one this deletion makes. The deletions further down go through.
    context().failNextSave();
    deleteOpenMeeting();
    ASSERT_TRUE(test::waitUntil([this] { return shows("meetingsErrorBanner"); }));
    EXPECT_EQ(rowTitles(), (QStringList{"Newest", "Middle", "Oldest"}));
    // The page has gone back to the list although nothing was deleted, so the keyboard belongs on
    // the row of the meeting that is still there.
    EXPECT_EQ(keyboardRow(), "Middle");
    meetings().setErrorMessage(std::nullopt);
    // The row after it takes the keyboard...
    openFromTheKeyboard(QStringLiteral("Middle"));
    deleteOpenMeeting();
    ASSERT_TRUE(test::waitUntil([this] { return rowTitles() == QStringList{"Newest", "Oldest"}; }));
    EXPECT_EQ(keyboardRow(), "Oldest");
    // Asks for more than keyboard() does: a window remembers its focus widget even while a dialog
    // is active, but hasFocus() is true only once the application's focus is back on it.
    EXPECT_TRUE(test::waitUntil([this] { return keyboard()->hasFocus(); }));
    EXPECT_TRUE(ringShows());
    // ...or, after the last one, the row before it...
    openFromTheKeyboard(QStringLiteral("Oldest"));
    deleteOpenMeeting();
    ASSERT_TRUE(test::waitUntil([this] { return rowTitles() == QStringList{"Newest"}; }));
    EXPECT_EQ(keyboardRow(), "Newest");
    // ...and after the only one, the page that says there are none.
    openFromTheKeyboard(QStringLiteral("Newest"));
    deleteOpenMeeting();
    ASSERT_TRUE(test::waitUntil([this] { return shows("meetingsEmptyMessage"); }));
    // With no row left the message itself holds the keyboard, which also lets the next meeting's
    // row take it over from there.
    EXPECT_EQ(keyboard(), find("meetingsEmptyMessage"));
    EXPECT_EQ(keyboardName(), "No meetings yet");
    // The next meeting's row takes it over from there.
    addMeeting(QStringLiteral("Next"), 5);
    ASSERT_TRUE(test::waitUntil([this] { return rowTitles() == QStringList{"Next"}; }));
    EXPECT_EQ(keyboardRow(), "Next");
}

TEST_F(MeetingsKeyboardTest, ChangesBehindTheExplanationLeaveItsButtonWithTheKeyboard)
{
    meetings().preferences().setEnabled(false);
    auto* settings = find<QAbstractButton>("meetingsOpenSettingsButton");
    ASSERT_TRUE(settings && settings->isVisible());
    settings->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(keyboard(), settings);
    // The save makes the page follow the store while the explanation is what shows. The new row
    // must not draw the keyboard away, as it does when the keyboard waits on the message about
    // having no meetings.
    addMeeting(QStringLiteral("Recorded meanwhile"), 5);
    QApplication::processEvents();
    ASSERT_TRUE(shows("meetingsDisabledMessage"));
    EXPECT_EQ(keyboard(), settings);
}

TEST_F(MeetingsKeyboardTest, EveryTabStopOfTheListAndTheDetailHasAName)
{
    // Tab goes from the last row of the sidebar into the page.
    QWidget* sidebar = content().sidebarItem(MainWindowDestination::settings);
    const QStringList listStops = test::stopNames(test::tabStops(sidebar, page));
    // Checked first because an empty list of stops would pass the search for a nameless one
    // without proving anything. A stop without a name appears in the list as an empty string.
    ASSERT_FALSE(listStops.isEmpty());
    EXPECT_FALSE(listStops.contains(QString())) << listStops.join(u'|').toStdString();
    EXPECT_EQ(test::indistinctControls(page), "");

    // A meeting with everything its detail can show: notes with action
    // items, jots and a transcript; then with the notes editor open.
    auto full = addMeeting(QStringLiteral("Full"), now.addSecs(-60LL * 200));
    MeetingNotesContent notes;
    notes.summary = QStringLiteral("We agreed on the launch plan.");
    notes.keyPoints = {QStringLiteral("Beta opens Monday")};
    // One item names a person and the other does not, so both forms are among the controls the
    // detail has to name.
    notes.actionItems = {{QStringLiteral("Book the venue"), QStringLiteral("Ana")},
                         {QStringLiteral("Send the invite"), std::nullopt}};
    full->setNotes(notes);
    full->setJots({{QStringLiteral("Ask about the budget"), 12}});
    full->setSegments({{MeetingSpeaker::me, 0, 4, QStringLiteral("Shall we start?")},
                       {MeetingSpeaker::them, 4, 9, QStringLiteral("Yes, the plan first.")}});
    // addMeeting() saved the meeting before the notes, jots and transcript were set, so they need
    // a save of their own.
    ASSERT_TRUE(context().save().has_value());
    QApplication::processEvents();
    // Both rounds begin and end on the list, because openFromTheKeyboard() requires it to be
    // showing.
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing the notes" : "reading");
        openFromTheKeyboard(QStringLiteral("Full"));
        if (editing) {
            test::click(test::find<WindowButton>(page->detail(), QStringLiteral("meetingNotesEditButton")));
        }
        const QStringList detailStops = test::stopNames(test::tabStops(sidebar, page));
        ASSERT_FALSE(detailStops.isEmpty());
        EXPECT_EQ(detailStops.front(), "Back to meetings list");
        EXPECT_FALSE(detailStops.contains(QString())) << detailStops.join(u'|').toStdString();
        EXPECT_EQ(test::indistinctControls(page), "");
        if (editing) {
            // The button that opened the editor closes it again, so the way back starts from the
            // plain detail in both rounds.
            test::click(test::find<WindowButton>(page->detail(), QStringLiteral("meetingNotesEditButton")));
        }
        QTest::keyClick(page->detail()->backButton(), Qt::Key_Space);
        ASSERT_TRUE(showsList());
    }
}

}  // namespace
