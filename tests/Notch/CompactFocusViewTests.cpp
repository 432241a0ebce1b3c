// The notch at rest during a focus session, in the real panel: the single
// strip on a screen without a camera notch and the two wings beside one,
// what they read out, the progress ring, the level meter beside it, the
// wing's shrinking text and the clicks that expand the notch.

#include "Notch/Views/CompactFocusView.hpp"

#include "FocusSurfaceFixture.hpp"
#include "Notch/Views/CompactFocusProgressIndicator.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/CompactWingText.hpp"
#include "Notch/Views/NotchedCompactFocusView.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;
using Music = std::optional<AppleMusicPlaybackState>;

// rest() brings the notch to its compact focus state on a chosen screen, and value() reads what
// that surface reports to assistive technology. Tests call rest() again within a loop, so it also
// has to clear away what the previous call left.
class CompactFocusViewTest : public ::testing::Test, protected FocusSurfaceFixture {
protected:
    /// A 25-minute session named `name` with 24:59 left, paused or not, with
    /// music in `music` (none: no source).
    void rest(Screen screen, const QString& name, bool paused, Music music)
    {
        if (controller) {
            // The store would bring the session back to the next controller.
            controller->endFocus();
        }
        // The old controller goes before the fakes are changed, so it cannot react to the new
        // screen or music.
        f.controller.reset();
        // Stops the music of an earlier call; otherwise a row without music would still find a
        // source.
        f.base.musicClient->running = false;
        useScreen(screen);
        // Music is set before start(), so the controller finds it when it comes up.
        if (music) {
            playMusic(*music);
        }
        start();
        // Twenty-five minutes with one second gone: 1500 - 1 = 1499 seconds, shown as 24:59.
        startSession(name, 25, 1);
        if (paused) {
            // Paused at the fixture's own time, so no real time enters the countdown and it still
            // reads 24:59.
            controller->pauseFocus(f.base.now);
        }
        ASSERT_TRUE(settle());
        ASSERT_EQ(controller->notchPresentation(), P::compactFocus);
    }

    // Reads the value as a property, so the same helper serves the strip and both wings whatever
    // their classes. A surface that is not shown gives a text that matches no expectation.
    QString value(const char* identifier)
    {
        QWidget* widget = shown(QString::fromLatin1(identifier));
        return widget ? widget->property("accessibilityValue").toString() : QStringLiteral("<missing>");
    }
};

// The value is put together in a fixed order: countdown, title, pause, music. Parts that do not
// apply are left out along with their comma, so a running session without music ends after the
// title.
TEST_F(CompactFocusViewTest, TheStripReadsCountdownTitlePauseAndMusic)
{
    const struct {
        bool paused;
        Music music;
        const char* value;
    } rows[] = {
        {true, AppleMusicPlaybackState::playing, "24:59 remaining, Reading, Paused, Music playing"},
        {false, AppleMusicPlaybackState::paused, "24:59 remaining, Reading, Music paused"},
        {false, std::nullopt, "24:59 remaining, Reading"},
        {true, std::nullopt, "24:59 remaining, Reading, Paused"},
    };
    for (const auto& row : rows) {
        rest(Screen::plain, QStringLiteral("Reading"), row.paused, row.music);
        auto* strip = shown<QAbstractButton>(QStringLiteral("notchCompactFocus"));
        ASSERT_TRUE(strip) << row.value;
        EXPECT_EQ(strip->accessibleName(), QStringLiteral("Expand focus controls"));
        EXPECT_EQ(value("notchCompactFocus"), QString::fromLatin1(row.value));
        EXPECT_EQ(shown<QLabel>(QStringLiteral("notchCompactFocusCountdownText"))->text(), QStringLiteral("24:59"));
        // The level meter depends on there being a music source, not on whether it plays: paused
        // music still shows it.
        EXPECT_EQ(shown(QStringLiteral("notchCompactFocusMedia")) != nullptr, row.music.has_value()) << row.value;
        EXPECT_FALSE(shown(QStringLiteral("notchIdleSurface"))) << "the strip alone takes the clicks";
    }
}

// Changes session and music under a strip that is already on screen; the values must follow
// without the panel being rebuilt by the test.
TEST_F(CompactFocusViewTest, TheStripFollowsTheSessionAndTheMusic)
{
    // A name made only of spaces counts as no name, and the strip falls back to "Focus" both on
    // its label and in its value.
    rest(Screen::plain, QStringLiteral("   "), false, AppleMusicPlaybackState::paused);
    EXPECT_EQ(shown<QLabel>(QStringLiteral("notchCompactFocusTitle"))->text(), QStringLiteral("Focus"));
    EXPECT_EQ(value("notchCompactFocus"), QStringLiteral("24:59 remaining, Focus, Music paused"));

    // Sixty seconds later, 1499 - 60 = 1439 seconds are left, which is 23:59. addSecs() returns a
    // new time, so the fixture's now stays where it was.
    controller->focusTimer().tick(f.base.now.addSecs(60));
    EXPECT_EQ(value("notchCompactFocus"), QStringLiteral("23:59 remaining, Focus, Music paused"));
    changeMusic(AppleMusicPlaybackState::playing);
    EXPECT_EQ(value("notchCompactFocus"), QStringLiteral("23:59 remaining, Focus, Music playing"));
    auto* media = shown<CompactMediaPlaybackIndicator>(QStringLiteral("notchCompactFocusMedia"));
    ASSERT_TRUE(media);
    EXPECT_TRUE(media->isPlaying());
    EXPECT_TRUE(media->isMoving());

    // A session of a hundred minutes keeps every digit.
    controller->endFocus();
    startSession(QStringLiteral("Reading"), 100);
    auto* countdown = shown<QLabel>(QStringLiteral("notchCompactFocusCountdownText"));
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->text(), QStringLiteral("100:00"));
    // The label must have grown for the sixth character; a width kept from "24:59" would cut the
    // text.
    EXPECT_GE(countdown->width(), tabularDigits::width(countdown->font(), QStringLiteral("100:00")));
    // QFontInfo tells which font is really used after matching, while the QFont itself would only
    // repeat the family asked for.
    EXPECT_EQ(QFontInfo(countdown->font()).family(), QStringLiteral("Inter"));
}

// Two switches can stop the meter, the system's reduced motion and the application's own animation
// preference. Either one is enough, and the first is switched back before the second is tried.
TEST_F(CompactFocusViewTest, WithoutMotionTheLevelMeterStandsStill)
{
    rest(Screen::plain, QStringLiteral("Reading"), false, AppleMusicPlaybackState::playing);
    auto* media = shown<CompactMediaPlaybackIndicator>(QStringLiteral("notchCompactFocusMedia"));
    ASSERT_TRUE(media);
    ASSERT_TRUE(media->isMoving());
    f.reduceMotion->setReducesMotion(true);
    EXPECT_FALSE(media->isMoving());
    // The timer must stop as well, not just the bars, or the meter would keep waking the
    // application for nothing.
    EXPECT_FALSE(media->isTicking());
    EXPECT_EQ(media->barColor(), ColorPalette::mediaAccent()) << "still in the accent while playing";
    f.reduceMotion->setReducesMotion(false);
    EXPECT_TRUE(media->isMoving());
    f.base.preferences->setAnimationsEnabled(false);
    EXPECT_FALSE(media->isMoving());

    // Set before the strip is made, too.
    rest(Screen::notched, QStringLiteral("Reading"), false, AppleMusicPlaybackState::playing);
    // Looked up again, because rest() built a new surface and the earlier pointer belongs to the
    // old one. The animation preference is still off from above.
    media = shown<CompactMediaPlaybackIndicator>(QStringLiteral("notchCompactFocusMedia"));
    ASSERT_TRUE(media);
    EXPECT_FALSE(media->isMoving());
}

// Beside a camera notch the strip's one value is split: the left wing has the countdown, the right
// one the state and the music. The session's title is not read out; "Paused" takes the place of
// "Focus".
TEST_F(CompactFocusViewTest, TheWingsReadTheCountdownAndTheState)
{
    const struct {
        bool paused;
        Music music;
        const char* right;
    } rows[] = {
        {false, AppleMusicPlaybackState::paused, "Focus, Music paused"},
        {true, AppleMusicPlaybackState::playing, "Paused, Music playing"},
        {false, std::nullopt, "Focus"},
        {true, std::nullopt, "Paused"},
    };
    for (const auto& row : rows) {
        rest(Screen::notched, QStringLiteral("Reading"), row.paused, row.music);
        ASSERT_TRUE(f.panel->layoutModel().usesNotchWings());
        auto* left = shown<QAbstractButton>(QStringLiteral("notchCompactFocusCountdown"));
        auto* right = shown<QAbstractButton>(QStringLiteral("notchCompactFocus"));
        ASSERT_TRUE(left && right) << row.right;
        EXPECT_EQ(left->accessibleName(), QStringLiteral("Expand focus controls from countdown, 24:59 remaining"));
        EXPECT_EQ(value("notchCompactFocusCountdown"), QStringLiteral("24:59"));
        EXPECT_EQ(right->accessibleName(), QStringLiteral("Expand focus controls"));
        EXPECT_EQ(value("notchCompactFocus"), QString::fromLatin1(row.right));
        // The wings stand where the layout put them, around the notch.
        const NotchPanelLayoutModel& layout = f.panel->layoutModel();
        // The layout calculates in fractions while widgets have whole widths, hence the rounding.
        EXPECT_EQ(left->width(), qRound(layout.leftWingWidth()));
        EXPECT_EQ(right->width(), qRound(layout.rightWingWidth()));
        // Both left edges are mapped to the surface so that they can be compared. The distance
        // between them is the left wing plus the centre kept free for the notch.
        EXPECT_EQ(right->mapTo(&surface(), QPoint()).x() - left->mapTo(&surface(), QPoint()).x(),
                  qRound(layout.leftWingWidth() + layout.reservedCenterWidth()));
    }
}

// Checks the ring's size, share and colour on both kinds of screen: 12 points with a 1.5 line in
// the strip, 16 with a line of 2 in the wing.
TEST_F(CompactFocusViewTest, TheRingShowsWhatIsLeftAndWhetherItIsPaused)
{
    rest(Screen::plain, QStringLiteral("Reading"), false, std::nullopt);
    auto* ring = shown<CompactFocusProgressIndicator>(QStringLiteral("notchCompactFocusRing"));
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->size(), 12);
    EXPECT_EQ(CompactFocusProgressIndicator::lineWidth(ring->size()), 1.5);
    // 1499 of 1500 seconds are left, about 0.9993. The share is of the time remaining, so the ring
    // empties as the session runs.
    EXPECT_NEAR(ring->progress(), 1499.0 / 1500.0, 1e-9) << "almost full a second in";
    EXPECT_EQ(ring->arcColor(), ColorPalette::focusAccent());
    // Pausing and resuming change the colour of the same ring, so it has to follow the state and
    // not just read it once.
    controller->pauseFocus(f.base.now);
    EXPECT_EQ(ring->arcColor(), ColorPalette::pausedOrange(ColorPalette::Appearance::dark));
    controller->resumeFocus(f.base.now);
    EXPECT_EQ(ring->arcColor(), ColorPalette::focusAccent());

    rest(Screen::notched, QStringLiteral("Reading"), false, std::nullopt);
    ring = shown<CompactFocusProgressIndicator>(QStringLiteral("notchCompactFocusRing"));
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->size(), 16);
    EXPECT_EQ(CompactFocusProgressIndicator::lineWidth(ring->size()), 2);
}

/// The ring drawn large on black, for looking at where its arc lies.
QImage ringImage(double progress, TimerState state)
{
    // The same 40 points as the image below, so one point of the ring is one pixel. The widget is
    // never shown, as render() paints it without a window.
    CompactFocusProgressIndicator ring(40);
    ring.setState(state);
    ring.setProgress(progress);
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // DrawChildren alone leaves out the window background that render() would paint by default, so
    // the black fill stays visible around the ring.
    ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Adds up the differences in red, green and blue, which leaves room for the soft edges of the
// drawing. Nineteen off in each channel gives 57 and counts as near; twenty in each gives 60 and
// does not. Transparency is not compared.
bool isNear(const QColor& pixel, const QColor& colour)
{
    return std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
               + std::abs(pixel.blue() - colour.blue())
           < 60;
}

// Reads single pixels to prove where the arc lies, as a share of 0.25 could be drawn in any
// quarter.
TEST(CompactFocusProgressIndicatorTest, TheArcEndsAtTheTopAndRunsBackAsTimePasses)
{
    const QColor accent = ColorPalette::focusAccent();
    // Points on the ring halfway along each quarter, 19 points from its centre.
    const QPoint upperLeft(6, 6), lowerLeft(6, 33), lowerRight(33, 33), upperRight(33, 6);
    // Pixel 6 has its centre at 6.5, which is 13.5 from the middle at 20 both across and down, and
    // 13.5 times the root of 2 is about 19.1. In the rows the gap opens at the top and grows
    // clockwise: the upper right quarter goes first, the upper left last.
    const struct {
        double progress;
        std::vector<QPoint> inArc;
        std::vector<QPoint> onTrack;
    } rows[] = {
        {1.0, {upperLeft, lowerLeft, lowerRight, upperRight}, {}},
        {0.75, {upperLeft, lowerLeft, lowerRight}, {upperRight}},
        {0.5, {upperLeft, lowerLeft}, {lowerRight, upperRight}},
        {0.25, {upperLeft}, {lowerLeft, lowerRight, upperRight}},  // from the leftmost point up to the top
        {0.0, {}, {upperLeft, lowerLeft, lowerRight, upperRight}},
    };
    for (const auto& row : rows) {
        const QImage image = ringImage(row.progress, TimerState::running);
        for (const QPoint& point : row.inArc) {
            EXPECT_TRUE(isNear(image.pixelColor(point), accent))
                << row.progress << " at " << point.x() << "," << point.y();
        }
        for (const QPoint& point : row.onTrack) {
            EXPECT_FALSE(isNear(image.pixelColor(point), accent))
                << row.progress << " at " << point.x() << "," << point.y();
            // The image was filled with black, whose grey value is 0, so anything brighter here
            // was drawn by the ring.
            EXPECT_GT(qGray(image.pixel(point)), 30) << "the track shows";
        }
    }
    // The upper left point is still within the arc at 0.25, so it shows the paused colour.
    const QImage paused = ringImage(0.25, TimerState::paused);
    EXPECT_TRUE(isNear(paused.pixelColor(upperLeft), ColorPalette::pausedOrange(ColorPalette::Appearance::dark)));

    // Nothing to draw at the end, or for a session shorter than a second
    // (whose share left is 0); shares outside 0 to 1 are kept inside.
    CompactFocusProgressIndicator ring(16);
    // NaN needs its own row: comparisons with it are false, so an ordinary limit to 0 and 1 could
    // let it through.
    for (const auto& [given, kept] : {std::pair{0.0, 0.0}, std::pair{-0.5, 0.0}, std::pair{2.0, 1.0},
                                      std::pair{std::nan(""), 0.0}}) {
        ring.setProgress(given);
        EXPECT_EQ(ring.progress(), kept) << given;
        // A share of 0 must draw no arc at all, since even an arc without length could leave a
        // dot.
        EXPECT_EQ(ring.drawsArc(), kept > 0) << given;
    }
    // The line steps from 1.5 to 2 at size 16 and does not grow gradually: 15.9 still has the thin
    // one, and 24 has no more than 16.
    const std::pair<qreal, qreal> lines[] = {{12, 1.5}, {15.9, 1.5}, {16, 2}, {24, 2}};
    for (const auto& [size, line] : lines) {
        EXPECT_EQ(CompactFocusProgressIndicator::lineWidth(size), line) << size;
    }
}

// Tries the label with enough room, a little too little and far too little, which gives full size,
// smaller text and cut text in turn.
TEST(CompactWingTextTest, ShrinksToAtMostEightyFivePercentThenCuts)
{
    CompactWingText text;
    text.setText(QStringLiteral("100:00"));
    EXPECT_EQ(QFontInfo(text.font()).family(), QStringLiteral("Inter"));
    // The width of the text at full size with equally wide digits; the sizes tried below are all
    // worked out from it.
    const qreal natural = tabularDigits::width(text.font(), text.text());
    const qreal padding = CompactWingText::leadingPadding + CompactWingText::trailingPadding;
    EXPECT_EQ(compactWingTextWidth(text.text()), std::ceil(natural) + padding);
    // The wings are measured once for a clock: its width holds as it runs.
    for (const char* clock : {"11:11", "59:59", "--:--"}) {
        // The narrow ones of "11:11" and even the dashes must measure like zeros, or the wing
        // would change its width while the clock runs.
        EXPECT_EQ(compactWingTextWidth(QString::fromLatin1(clock)), compactWingTextWidth(QStringLiteral("00:00")))
            << clock;
    }
    EXPECT_EQ(compactWingTextWidth(QStringLiteral("1:11:11")), compactWingTextWidth(QStringLiteral("1:00:00")));

    text.resize(static_cast<int>(compactWingTextWidth(text.text())), 32);
    EXPECT_EQ(text.scale(), 1);
    EXPECT_EQ(text.displayedText(), QStringLiteral("100:00"));

    // Nine tenths of the text's width are available. The needed scale of about 0.9 lies above the
    // smallest one allowed, so the text shrinks and nothing is cut.
    text.resize(static_cast<int>(std::ceil(natural * 0.9 + padding)), 32);
    EXPECT_GT(text.scale(), 0.85);
    EXPECT_LT(text.scale(), 1);
    EXPECT_EQ(text.displayedText(), QStringLiteral("100:00")) << "smaller, still whole";

    // Half the width would need a scale of 0.5. Shrinking stops at the smallest scale, and what
    // still does not fit is replaced by an ellipsis.
    text.resize(static_cast<int>(natural * 0.5 + padding), 32);
    EXPECT_EQ(text.scale(), CompactWingText::minimumScale);
    EXPECT_TRUE(text.displayedText().endsWith(QChar(0x2026))) << text.displayedText().toStdString();
}

// All three targets must open the same tab, so the loop builds the notch anew for each and clicks
// once.
TEST_F(CompactFocusViewTest, AClickOnTheStripOrEitherWingOpensTheFocusTab)
{
    const std::pair<Screen, const char*> targets[] = {
        {Screen::plain, "notchCompactFocus"},
        {Screen::notched, "notchCompactFocusCountdown"},
        {Screen::notched, "notchCompactFocus"},
    };
    for (const auto& [screen, identifier] : targets) {
        rest(screen, QStringLiteral("Reading"), false, std::nullopt);
        ASSERT_TRUE(settle());
        QWidget* target = shown(QString::fromLatin1(identifier));
        ASSERT_TRUE(target) << identifier;
        // Near an edge of the button, away from its text and glyphs.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, target->height() / 2));
        EXPECT_EQ(controller->notchPresentation(), P::expandedTabs) << identifier;
        EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::focus) << identifier;
        EXPECT_TRUE(window().allowsKey());
        // Activation is granted by the window system and may arrive later, so the test waits for
        // it; allowsKey() can be checked at once.
        EXPECT_TRUE(waitUntil([&] { return window().isActiveWindow(); })) << identifier;
    }

    // Over the notch itself nothing happens.
    rest(Screen::notched, QStringLiteral("Reading"), false, std::nullopt);
    ASSERT_TRUE(settle());
    QWidget* center = shown(QStringLiteral("notchCompactFocusCenter"));
    ASSERT_TRUE(center);
    // The click goes to the window at the centre's position, so Qt itself finds the widget that
    // receives it. Sent straight to the centre widget, it would skip that search and prove less.
    const QPoint middle = center->mapTo(&window(), center->rect().center());
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, middle);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->notchPresentation(), P::compactFocus);
}

}  // namespace
