// Renders a meeting's detail, as the Meetings page shows it, to PNG files for
// a look by eye: a ready meeting with notes, action items and a transcript
// (its whole column, and with the notes editor open), and a meeting being
// recorded, in the light and the dark appearance, on a private X server.
// The files go to $LIRVA_SCREENSHOT_DIR, or to "screenshots" beside the test
// folder of the build.

#include "FakeMeetingServices.hpp"
#include "MeetingsOverFakeServices.hpp"
#include "WindowFixture.hpp"
#include "WindowScreenshots.hpp"
#include "XServerTestRun.hpp"

#include "Meetings/Meeting.hpp"
#include "Meetings/Views/MeetingDetailView.hpp"
#include "Meetings/Views/NotesSection.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

using namespace lirva;

namespace {

// Puts a meeting's detail view alone into a bare host widget, without the main window, and saves
// pictures of it in several states. Away from a private X server, SetUp and TearDown return at
// once and each test body only starts its own rerun there. On the server, SetUp prepares the fake
// services and the controller, show() builds the host and the view for one meeting, and capture()
// then draws the host or a widget inside it. So show() has to come before any capture(), since
// both work through the shared host and view.
MeetingNotesContent launchNotes()
{
    MeetingNotesContent notes;
    notes.summary = QStringLiteral(
        "The team agreed to open the beta on Monday with the current pricing and to move the public launch to the 4th, "
        "once the onboarding fixes are in.");
    notes.keyPoints = {QStringLiteral("Beta opens Monday for the first 200 sign-ups"),
                       QStringLiteral("Pricing stays as it is until the public launch"),
                       QStringLiteral("Onboarding needs two fixes before the 4th")};
    notes.decisions = {QStringLiteral("Public launch moves to the 4th")};
    notes.actionItems = {{QStringLiteral("Send the beta invites"), QStringLiteral("Dana")},
                         {QStringLiteral("Fix the onboarding copy"), QStringLiteral("Sam")},
                         {QStringLiteral("Book the launch review"), std::nullopt}};
    // The first string is the same text as the jot that readyMeeting() gives the meeting, so the
    // two belong together; change them as a pair.
    notes.enhancedJots = {{QStringLiteral("pricing?"), QStringLiteral("Ask whether pricing changes after the beta.")}};
    return notes;
}

class MeetingDetailScreenshotTest : public ::testing::Test,
                                    protected test::WindowFixture,
                                    public ::testing::WithParamInterface<ColorPalette::Appearance> {
protected:
    void SetUp() override
    {
        if (!test::isOnXServer()) {
            return;
        }
        m_windowAppearance.emplace(GetParam());
        // The hook sets the flag on each session it is handed, so it has to be in place before the
        // recording test starts one.
        services.transcription->prepareSession = [](test::FakeRecordingSession& session) {
            session.holdsAnswers = true;
        };
        makeMeetings = test::meetingsOverFakeServices(*this, services);
        makeController();
        controller->meetings().preferences().setEnabled(true);
    }

    void TearDown() override
    {
        if (!test::isOnXServer()) {
            return;
        }
        // The host goes first, and its child view with it, while the controller the view was given
        // still lives. The order is written out because m_windowAppearance is declared after host:
        // left to the destructor, the appearance would end before the widgets drawn in it.
        host.reset();
        services.transcription->sessions.clear();
        m_windowAppearance.reset();
    }

    /// The detail in a window of the page's size, padded and centred as the page does.
    MeetingDetailView& show(const std::shared_ptr<Meeting>& meeting)
    {
        // Assigning a new host deletes an earlier one together with its view, so a reference
        // returned by an earlier call is then no longer valid.
        host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        host->resize(640, 820);
        auto* centring = new QHBoxLayout(host.get());
        centring->setContentsMargins(28, 28, 28, 28);
        view = new MeetingDetailView(*controller, meeting, [] {}, host.get());
        // Of the host's 640 points, the two margins of 28 leave 584. The view takes at most 560 of
        // them, and the remaining 24 are split into 12 on either side.
        view->setMaximumWidth(560);
        centring->addWidget(view);
        host->show();
        // A widget has no window handle until its native window exists, hence the null test first.
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // reference can't do.
        EXPECT_TRUE(test::waitUntil([&] { return host->windowHandle() && host->windowHandle()->isExposed(); }));
        return *view;
    }

    /// Writes `shown` (the window unless given), its top left `size` when given.
    void capture(const QString& name, QWidget* shown = nullptr, QSize size = {})
    {
        test::settleLayouts();
        test::saveWidgetScreenshot(shown ? shown : host.get(), name, GetParam(), size);
    }

    std::shared_ptr<Meeting> readyMeeting()
    {
        auto meeting = Meeting::make(QUuid::createUuid(), QStringLiteral("Launch planning with Dana and Sam"),
                                     QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), now.addSecs(-3600),
                                     MeetingState::ready, false);
        // The meeting starts 3600 seconds before now and ends 1500 before it, so it lasts 2100
        // seconds, or 35 minutes.
        meeting->endedAt = now.addSecs(-1500);
        meeting->setSegments({
            {MeetingSpeaker::them, 0, 5, QStringLiteral("Shall we start with the beta dates?")},
            {MeetingSpeaker::me, 6, 14, QStringLiteral("Yes. I'd like to open it on Monday for the first two hundred sign-ups.")},
            {MeetingSpeaker::them, 15, 22, QStringLiteral("That works. Does pricing change after the beta?")},
            {MeetingSpeaker::me, 3725, 3731, QStringLiteral("Not until the public launch on the 4th.")},
        });
        // The jot's 15 is also where the third segment starts, the one that asks about pricing.
        meeting->setJots({{QStringLiteral("pricing?"), 15}});
        meeting->setNotes(launchNotes());
        context().insert(meeting);
        EXPECT_TRUE(context().save().has_value());
        return meeting;
    }

    test::FakeMeetingServices services;
    std::unique_ptr<QWidget> host;
    // Not owned here: the host deletes the view as its child, so the pointer is good only between
    // show() and the host's reset.
    MeetingDetailView* view = nullptr;
    std::optional<test::WindowAppearanceGuard> m_windowAppearance;
};

TEST_P(MeetingDetailScreenshotTest, ReadyMeeting)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    show(readyMeeting());
    capture(QStringLiteral("meeting-detail-ready"));

    // The whole column, laid out at the detail's width.
    auto* area = test::find<QScrollArea>(view, QStringLiteral("meetingDetailScrollArea"));
    // The scroll area shows only part of a column taller than itself. Growing the column to its
    // hinted height and activating its layout places all the rows at once, without waiting for an
    // event. The size is read before capture() settles the layouts, so the picture keeps this
    // height whatever settling does to the column.
    QWidget* column = area->widget();
    column->resize(column->width(), column->sizeHint().height());
    column->layout()->activate();
    capture(QStringLiteral("meeting-detail-ready-whole"), column, column->size());

    // Edited notes, drawn line by line.
    view->meeting()->editedNotesMarkdown = std::optional(QStringLiteral(
        "# Launch plan\n## Summary\nBeta opens **Monday**; the public launch moves to the *4th*.\n\n"
        "## Action Items\n- [ ] Send the beta invites (Dana)\n\n## Open questions\n"
        "- Does `pricing` change after the beta?\n* See [the plan](https://example.com/plan)\n"
        "1. Numbered lines stay plain\n> and so do quotes\n### and third-level headings\n~~dropped idea~~"));
    ASSERT_TRUE(controller->meetings().saveContext());
    capture(QStringLiteral("meeting-detail-edited-notes"));
    // Takes the edit away and saves again, so that the editor picture below starts from a meeting
    // without edited notes.
    view->meeting()->editedNotesMarkdown.reset();
    ASSERT_TRUE(controller->meetings().saveContext());

    // The editor open, under an error.
    view->notesSection()->toggleEditing();
    // The message is set by hand on the controller's meetings, not on the view; no save has failed
    // here.
    controller->meetings().setErrorMessage(QStringLiteral("Lirva couldn't save the meeting. Try again."));
    capture(QStringLiteral("meeting-detail-editing"));
}

TEST_P(MeetingDetailScreenshotTest, RecordingMeeting)
{
    if (!test::isOnXServer()) {
        return test::rerunOnXServer();
    }
    controller->meetings().startRecording(std::nullopt);
    ASSERT_TRUE(controller->meetings().isRecording());
    // This test inserts no meeting itself: the one fetched comes from startRecording(), and the
    // check above stops the test before front() if no recording began.
    show(context().fetch<Meeting>().value().front());
    capture(QStringLiteral("meeting-detail-recording"));

    // The view isn't built again, so the second picture shows what the open view makes of the
    // change when recording stops.
    controller->meetings().stopRecording();
    capture(QStringLiteral("meeting-detail-transcribing"));
}

INSTANTIATE_TEST_SUITE_P(Appearances, MeetingDetailScreenshotTest, test::bothAppearances(), test::appearanceTestName);

}  // namespace
