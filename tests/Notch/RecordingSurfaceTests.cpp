// The notch at rest while meeting notes are recorded, in the real panel with
// a real meeting controller over the fake services: the strip on a screen
// without a camera notch and the two wings beside one, what they show and
// read out, the dot inside every elapsed label, the focus countdown a
// session adds, and the clicks that expand the notch.

#include "Notch/Views/CompactRecordingView.hpp"

#include "MeetingSurfaceFixture.hpp"
#include "Notch/Views/CompactWingText.hpp"
#include "Notch/Views/NotchedCompactRecordingView.hpp"
#include "Notch/Views/RecordingDot.hpp"
#include "Notch/Views/RecordingElapsedLabel.hpp"
#include "Window/Views/ColorPalette.hpp"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;

// Brings the panel to its resting state and reads widgets back by identifier. The rest() helper
// builds the whole application anew, so widget pointers taken before a call to it must not be used
// after it.
class RecordingSurfaceTest : public ::testing::Test, protected MeetingSurfaceFixture {
protected:
    /// A fresh application on `screen`, recording `app` for `elapsed` seconds.
    void rest(Screen screen, const std::optional<CallApp>& app, qint64 elapsed)
    {
        // A test may call this repeatedly. An earlier controller has its focus session ended
        // first, then its recording, and only then does the application quit.
        if (controller) {
            controller->endFocus();
            if (meetings().isRecording()) {
                meetings().stopRecording();
            }
        }
        quit();
        // The screen and the function that measures wing text are set before start(), so the new
        // application begins with them.
        useScreen(screen);
        f.measureCompactWingText = compactWingTextWidth;
        start();
        record(app, elapsed);
        // A failed ASSERT ends only this helper, not the test that called it.
        ASSERT_TRUE(settle());
        ASSERT_EQ(controller->notchPresentation(), P::compactRecording);
    }

    // Gives the accessibility value of the widget shown under `identifier`. A widget that isn't
    // shown yields a marker text, distinct from the empty string of a widget without the property,
    // so a comparison fails readably and no null is dereferenced.
    QString value(const char* identifier)
    {
        QWidget* widget = shown(QString::fromLatin1(identifier));
        return widget ? widget->property("accessibilityValue").toString() : QStringLiteral("<missing>");
    }

    /// The elapsed label shown inside the widget called `identifier`.
    RecordingElapsedLabel* elapsedIn(const char* identifier)
    {
        // Null both when the widget isn't shown and when it holds no such label, so callers assert
        // before use.
        QWidget* widget = shown(QString::fromLatin1(identifier));
        return widget ? widget->findChild<RecordingElapsedLabel*>() : nullptr;
    }
};

TEST_F(RecordingSurfaceTest, TheTimeGainsItsHoursAtTheHourAndIsNeverCut)
{
    for (const Screen screen : {Screen::plain, Screen::safeArea, Screen::notched}) {
        // 3599 seconds is one short of the hour: 59 x 60 + 59. The next second changes the format
        // from mm:ss to h:mm:ss, the longer text that tests the room on each kind of screen.
        rest(screen, zoomCall, 3599);
        RecordingElapsedLabel* label = elapsedIn("notchCompactRecording");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QStringLiteral("59:59"));
        // The label pointer is kept across the tick, so the same label has to take the new text.
        passRecordingTime(1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(label->text(), QStringLiteral("1:00:00"));
        if (screen == Screen::notched) {
            EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Zoom, 1:00:00"));
            // The wing grew with the text, which keeps its size.
            EXPECT_GE(label->scale(), CompactWingText::minimumScale);
            EXPECT_EQ(label->scale(), 1);
        } else {
            EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Zoom, 1:00:00"));
            EXPECT_EQ(label->scale(), 1);
            EXPECT_GE(label->width(), label->sizeHint().width()) << "the strip keeps the whole time";
        }
    }
}

TEST_F(RecordingSurfaceTest, TheStripReadsSourceTimeAndTheFocusCountdown)
{
    // Without a call app the source falls back to the word Meeting, and a time under a minute
    // keeps its two minute digits.
    rest(Screen::safeArea, std::nullopt, 5);
    EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Meeting, 00:05"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notchCompactRecordingSource"))->text(), QStringLiteral("Meeting"));
    EXPECT_FALSE(shown(QStringLiteral("notchCompactRecordingCountdown")));
    EXPECT_EQ(shown(QStringLiteral("notchCompactRecording"))->accessibleName(),
              QStringLiteral("Expand meeting notes controls"));

    // 754 seconds is 12 x 60 + 34, read as 12:34. The test moves no time on, so the 20-minute
    // session stays at 20:00 throughout.
    rest(Screen::safeArea, zoomCall, 754);
    startSession(QStringLiteral("Reading"), 20);
    EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Zoom, 12:34, Focus 20:00 remaining"));
    auto* countdown = shown<QLabel>(QStringLiteral("notchCompactRecordingCountdown"));
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->text(), QStringLiteral("20:00"));
    // Paused, the strip's countdown stays in the secondary colour.
    const QColor running = countdown->palette().color(countdown->foregroundRole());
    // The widget's colour was read while the countdown ran and is compared after the pause. The
    // right wing differs here: its countdown changes colour.
    controller->pauseFocus(f.base.now);
    EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Zoom, 12:34, Focus 20:00 remaining"));
    EXPECT_EQ(countdown->palette().color(countdown->foregroundRole()), running);
    controller->endFocus();
    EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Zoom, 12:34"));
    EXPECT_FALSE(shown(QStringLiteral("notchCompactRecordingCountdown")));
}

// While the capture cannot write the audio, the strip and both wings say so
// to the eye, the pointer and the accessibility bus, in the words of its
// cause (the disk is full, or another failure), and stop saying it once the
// audio is written again.
TEST_F(RecordingSurfaceTest, AudioThatCannotBeSavedIsToldWhileItLasts)
{
    const struct Cause {
        int error;
        QString notice;
    } causes[] = {
        {ENOSPC, QStringLiteral("The disk is full. Lirva isn't saving this meeting's audio until there's room.")},
        {EIO, QStringLiteral("Lirva can't save this meeting's audio. The transcript still includes it.")},
    };
    for (const auto& [error, notice] : causes) {
        SCOPED_TRACE(error);
        for (const Screen screen : {Screen::safeArea, Screen::notched}) {
            rest(screen, zoomCall, 754);
            const auto session = services.transcription->sessions.back();
            session->lostAudioError = error;
            session->losesAudio = true;
            // The second that passes here gives the panel a turn to pick up the failure, and takes
            // the time from 754 to 755 seconds, 12:35.
            passRecordingTime(1);
            ASSERT_TRUE(settle());
            EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Zoom, 12:35, ") + notice);
            EXPECT_EQ(shown(QStringLiteral("notchCompactRecording"))->toolTip(), notice);
            // The wings reuse the waveform's place for the warning symbol, so only the symbol name
            // changes. The strip has a separate warning widget, which goes away again once the
            // audio is written.
            if (screen == Screen::notched) {
                EXPECT_EQ(value("notchCompactRecordingStatus"), QStringLiteral("Recording, ") + notice);
                EXPECT_EQ(shown(QStringLiteral("notchCompactRecordingWaveform"))->property("symbolName").toString(),
                          QStringLiteral("exclamationmark.triangle"));
            } else {
                QWidget* warning = shown(QStringLiteral("notchCompactRecordingWarning"));
                ASSERT_TRUE(warning);
                EXPECT_EQ(warning->property("symbolName").toString(), QStringLiteral("exclamationmark.triangle"));
            }

            // Only the flag is cleared; lostAudioError keeps its value. The notice must therefore
            // follow the flag, not the last error.
            session->losesAudio = false;
            passRecordingTime(1);
            ASSERT_TRUE(settle());
            EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Zoom, 12:36"));
            EXPECT_EQ(shown(QStringLiteral("notchCompactRecording"))->toolTip(), QString());
            EXPECT_FALSE(shown(QStringLiteral("notchCompactRecordingWarning")));
            if (screen == Screen::notched) {
                EXPECT_EQ(value("notchCompactRecordingStatus"), QStringLiteral("Recording"));
            }
        }
    }
}

TEST_F(RecordingSurfaceTest, TheRightWingShowsTheWaveformOrTheCountdown)
{
    rest(Screen::notched, zoomCall, 754);
    ASSERT_TRUE(f.panel->layoutModel().usesNotchWings());
    auto* left = shown<QAbstractButton>(QStringLiteral("notchCompactRecording"));
    auto* right = shown<QAbstractButton>(QStringLiteral("notchCompactRecordingStatus"));
    // Both buttons are kept for the whole test: starting and pausing focus has to change them in
    // place and not replace them.
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->accessibleName(), QStringLiteral("Expand meeting notes controls"));
    EXPECT_EQ(value("notchCompactRecording"), QStringLiteral("Recording Zoom, 12:34"));
    EXPECT_EQ(right->accessibleName(), QStringLiteral("Expand meeting notes controls"));
    EXPECT_EQ(value("notchCompactRecordingStatus"), QStringLiteral("Recording"));
    QWidget* waveform = shown(QStringLiteral("notchCompactRecordingWaveform"));
    ASSERT_TRUE(waveform);
    EXPECT_EQ(waveform->property("symbolName").toString(), QStringLiteral("waveform"));
    EXPECT_FALSE(shown(QStringLiteral("notchCompactRecordingCountdown")));

    // The order of the rows matters. The first starts a session, and the second finds it active
    // and only pauses it; nothing resumes focus, so with the rows swapped the running case would
    // find a paused countdown.
    const struct {
        bool paused;
        QColor colour;
    } rows[] = {{false, ColorPalette::focusAccent()},
                {true, ColorPalette::pausedOrange(ColorPalette::Appearance::dark)}};
    for (const auto& row : rows) {
        if (!controller->isFocusActive()) {
            startSession(QStringLiteral("Reading"), 20);
        }
        if (row.paused) {
            controller->pauseFocus(f.base.now);
        }
        ASSERT_TRUE(settle());
        auto* countdown = shown<CompactWingText>(QStringLiteral("notchCompactRecordingCountdown"));
        ASSERT_TRUE(countdown) << row.paused;
        EXPECT_EQ(countdown->text(), QStringLiteral("20:00"));
        EXPECT_EQ(countdown->color(), row.colour) << row.paused;
        EXPECT_FALSE(shown(QStringLiteral("notchCompactRecordingWaveform")));
        // The right wing's name follows what a click on it opens, the focus tab, while the left
        // wing stays with the meeting.
        EXPECT_EQ(right->accessibleName(), QStringLiteral("Expand focus controls"));
        EXPECT_EQ(value("notchCompactRecordingStatus"), QStringLiteral("20:00 remaining"));
        EXPECT_EQ(left->accessibleName(), QStringLiteral("Expand meeting notes controls"));
    }

    // The wings stand where the layout put them, around the notch.
    const NotchPanelLayoutModel& layout = f.panel->layoutModel();
    EXPECT_EQ(left->width(), qRound(layout.leftWingWidth()));
    EXPECT_EQ(right->width(), qRound(layout.rightWingWidth()));
    // The left edges lie one left wing plus the reserved centre apart. The sum is rounded once:
    // 40.4 and 200.4, for example, give 241, where rounding each part first would give 240.
    EXPECT_EQ(right->mapTo(&surface(), QPoint()).x() - left->mapTo(&surface(), QPoint()).x(),
              qRound(layout.leftWingWidth() + layout.reservedCenterWidth()));
}

TEST_F(RecordingSurfaceTest, EveryElapsedLabelHoldsTheDot)
{
    // The ASSERTs return from the lambda only, so one surface that fails doesn't keep the later
    // ones from being checked. The `where` text names the surface in each message.
    const auto expectDot = [](RecordingElapsedLabel* label, const char* where) {
        ASSERT_TRUE(label) << where;
        const auto dots = label->findChildren<RecordingDot*>(QStringLiteral("notchRecordingDot"));
        ASSERT_EQ(dots.size(), 1) << where;
        EXPECT_EQ(dots.front()->accessibleName(), QStringLiteral("Recording meeting notes")) << where;
        EXPECT_TRUE(dots.front()->isVisibleTo(label)) << where;
        EXPECT_EQ(label->text(), QStringLiteral("01:01")) << where;
    };
    rest(Screen::notched, zoomCall, 61);
    expectDot(elapsedIn("notchCompactRecording"), "wing");
    rest(Screen::plain, zoomCall, 61);
    expectDot(elapsedIn("notchCompactRecording"), "strip");
    // From here on the application started for the strip is carried on: first expanded, then
    // switched to quick capture.
    controller->expandNotch(false);
    ASSERT_TRUE(settle());
    expectDot(elapsedIn("notchMeetingRecordingCard"), "home card");
    controller->showQuickCapture();
    ASSERT_TRUE(settle());
    expectDot(shown<RecordingElapsedLabel>(QStringLiteral("notchRecordingBadge")), "badge");

    // A note added to the meeting confirms itself without the badge over its
    // words.
    auto* field = shown<QLineEdit>(QStringLiteral("quickCaptureField"));
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Follow up on pricing"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle());
    ASSERT_EQ(controller->notchPresentation(), NotchPresentation::captureSaved);
    auto* saved = shown<QLabel>(QStringLiteral("notchCaptureSaved"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->text().endsWith(QStringLiteral("Added to meeting notes")));
    // The label can be larger than its words, so their rectangle is worked out from the font
    // metrics and centred in the contents area. Overlap with the badge counts only there, not over
    // the label's empty margin.
    const QSize words = saved->fontMetrics().size(0, saved->text());
    const QRect text = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, words, saved->contentsRect());
    const QRect textInPanel(saved->mapTo(&window(), text.topLeft()), text.size());
    // The badge may be gone by now, which is fine as well.
    if (QWidget* badge = shown(QStringLiteral("notchRecordingBadge"))) {
        EXPECT_FALSE(QRect(badge->mapTo(&window(), QPoint()), badge->size()).intersects(textInPanel));
    }
    EXPECT_TRUE(window().rect().contains(textInPanel));
}

TEST_F(RecordingSurfaceTest, AClickExpandsToTheFocusTabWithFocusElseToTheHomeTab)
{
    const struct {
        Screen screen;
        const char* target;
        bool focus;
        ExpandedNotchTab tab;
    } rows[] = {
        {Screen::plain, "notchCompactRecording", false, ExpandedNotchTab::home},
        {Screen::plain, "notchCompactRecording", true, ExpandedNotchTab::focus},
        {Screen::notched, "notchCompactRecording", false, ExpandedNotchTab::home},
        {Screen::notched, "notchCompactRecordingStatus", false, ExpandedNotchTab::home},
        {Screen::notched, "notchCompactRecordingStatus", true, ExpandedNotchTab::focus},
    };
    // rest() also checks that each row begins from the compact recording presentation, so the
    // click is what expands the notch.
    for (const auto& row : rows) {
        rest(row.screen, zoomCall, 10);
        if (row.focus) {
            startSession(QStringLiteral("Reading"), 20);
            ASSERT_TRUE(settle());
        }
        QWidget* target = shown(QString::fromLatin1(row.target));
        ASSERT_TRUE(target) << row.target;
        // Three pixels from the left edge and halfway down: the button has to react at its margin,
        // not just over its text.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, target->height() / 2));
        EXPECT_EQ(controller->notchPresentation(), P::expandedTabs) << row.target;
        EXPECT_EQ(controller->selectedExpandedTab(), row.tab) << row.target;
        EXPECT_TRUE(window().allowsKey());
    }

    // Over the notch itself nothing happens.
    rest(Screen::notched, zoomCall, 10);
    QWidget* center = shown(QStringLiteral("notchCompactRecordingCenter"));
    ASSERT_TRUE(center);
    // Sent to the window and not to the centre widget, so Qt works out itself what lies under the
    // point, as for a real click.
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, center->mapTo(&window(), center->rect().center()));
    // Gives a queued expansion the chance to run before the check that nothing changed.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->notchPresentation(), P::compactRecording);
}

}  // namespace
