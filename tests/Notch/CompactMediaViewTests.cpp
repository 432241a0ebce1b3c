// The notch at rest while music is the thing to show, in the real panel: the
// single strip and the two wings beside a camera notch, what they read out,
// the artwork tile's symbol and size, the level meter and the clicks.

#include "Notch/Views/CompactMediaView.hpp"

#include "MediaSurfaceFixture.hpp"
#include "Media/Views/MediaArtworkTile.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/MusicMarqueeTitle.hpp"
#include "Notch/Views/NotchedCompactMediaView.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;

// Most tests bring up the real panel and look for widgets by name; two build a strip of their own
// on the controller. The helpers read the value and the tile's symbol from whatever is on screen.
class CompactMediaViewTest : public ::testing::Test, protected MediaSurfaceFixture {
protected:
    /// What assistive technology reads as the value of a strip or wing,
    /// and as its description where it reads no value.
    QString value(const char* identifier)
    {
        QWidget* widget = shown(QString::fromLatin1(identifier));
        // Asks the accessibility interface and not the widget, so the test sees what a screen
        // reader would be given.
        QAccessibleInterface* element = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        if (!element) {
            return QStringLiteral("<missing>");
        }
        // Checked on each call, so any test that reads a value also proves that the description
        // agrees with it.
        EXPECT_EQ(element->text(QAccessible::Description), element->text(QAccessible::Value)) << identifier;
        return element->text(QAccessible::Value);
    }

    QString tileSymbol()
    {
        auto* tile = shown<MediaArtworkTile>();
        return tile ? tile->fallbackSymbol() : QStringLiteral("<missing>");
    }
};

// The strip is built by hand here, because without music the panel has no reason to show it. Each
// part must have a sensible resting state: the note symbol, the title "Music", still bars and
// "Paused".
TEST_F(CompactMediaViewTest, WithoutASnapshotTheStripRestsOnMusic)
{
    start();
    CompactMediaView strip(*controller);
    strip.resize(300, 40);
    strip.show();
    QCoreApplication::processEvents();
    auto* tile = strip.findChild<MediaArtworkTile*>();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->fallbackSymbol(), QStringLiteral("music.note"));
    // The symbol is also published as a property, and both ways of reading it must agree.
    EXPECT_EQ(tile->property("symbolName").toString(), QStringLiteral("music.note"));
    auto* title = strip.findChild<MusicMarqueeTitle*>(QStringLiteral("notchCompactMusicTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->title(), QStringLiteral("Music"));
    EXPECT_FALSE(title->isScrolling());
    auto* bars = strip.findChild<CompactMediaPlaybackIndicator*>();
    ASSERT_TRUE(bars);
    EXPECT_FALSE(bars->isMoving());
    EXPECT_EQ(bars->barColor(), WindowStyle::color(bars->palette(), TextRole::secondary));
    EXPECT_EQ(strip.accessibleName(), QStringLiteral("Expand Music controls"));
    EXPECT_EQ(strip.accessibilityValue(), QStringLiteral("Paused"));
    EXPECT_EQ(strip.toolTip(), QStringLiteral("Music"));
}

// The expected sides match the height less 8, kept between 1 and 24: 20 gives 12, 40 would give 32
// and is held at 24, and both 8 and 4 end at 1 so that the tile never vanishes.
TEST_F(CompactMediaViewTest, TheTileFollowsTheStripsHeight)
{
    start();
    CompactMediaView strip(*controller);
    strip.show();
    auto* tile = strip.findChild<MediaArtworkTile*>();
    for (const auto& [height, side] : std::vector<std::pair<int, qreal>>{{40, 24}, {20, 12}, {8, 1}, {4, 1}, {60, 24}}) {
        strip.resize(300, height);
        // Lets pending layout work finish before the tile's size is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(tile->tileSize(), side) << height;
    }
}

TEST_F(CompactMediaViewTest, TheStripShowsYouTubeMusicAndExpandsOnAClick)
{
    // Screen and music source are chosen before start(); the extension connects afterwards, as it
    // needs a running application to report to.
    useScreen(Screen::safeArea);
    useYouTubeMusic();
    start();
    connectExtension(session("playing", "Night Drive"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(controller->notchPresentation(), P::compactMedia);
    auto* strip = shown<QAbstractButton>(QStringLiteral("notchCompactMedia"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->accessibleName(), QStringLiteral("Expand YouTube Music controls"));
    EXPECT_EQ(strip->toolTip(), QStringLiteral("YouTube Music"));
    EXPECT_EQ(value("notchCompactMedia"), QStringLiteral("Playing"));
    EXPECT_EQ(tileSymbol(), QStringLiteral("play.rectangle.fill")) << "no artwork came";
    // The strip's 40 points would allow 32, so this is the upper limit of the tile's size.
    EXPECT_EQ(shown<MediaArtworkTile>()->tileSize(), 24) << "a strip 40 high";
    auto* bars = shown<CompactMediaPlaybackIndicator>();
    ASSERT_TRUE(bars);
    EXPECT_TRUE(bars->isMoving());

    // Buffering is not playing.
    report(session("buffering", "Night Drive"));
    // Only "playing" counts as playing. While buffering, both the value and the bars must say that
    // nothing is heard.
    EXPECT_EQ(value("notchCompactMedia"), QStringLiteral("Paused"));
    EXPECT_FALSE(bars->isMoving());

    // Without motion the bars stand still in the accent while playing.
    report(session("playing", "Night Drive"));
    f.reduceMotion->setReducesMotion(true);
    EXPECT_FALSE(bars->isMoving());
    EXPECT_EQ(bars->barColor(), ColorPalette::mediaAccent());
    // Reduced motion reaches the title as well: it must not scroll while the bars stand still.
    EXPECT_FALSE(shown<MusicMarqueeTitle>()->animates());

    // Three points from the right edge, away from the tile and the title, to show that the strip
    // takes clicks over its full width.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 3, strip->height() / 2));
    EXPECT_EQ(controller->notchPresentation(), P::expandedTabs);
    EXPECT_EQ(controller->selectedExpandedTab(), ExpandedNotchTab::media);
}

// The two wings are separate buttons, so each needs its own name. The left one names the source
// and has its tooltip; the right one adds the song's title and has none.
TEST_F(CompactMediaViewTest, TheWingsCarryTheirOwnLabelsAndClicks)
{
    useScreen(Screen::notched);
    useYouTubeMusic();
    start();
    connectExtension(session("paused", "Night Drive"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(controller->notchPresentation(), P::compactMedia);
    ASSERT_TRUE(f.panel->layoutModel().usesNotchWings());
    auto* left = shown<QAbstractButton>(QStringLiteral("notchCompactMedia"));
    auto* right = shown<QAbstractButton>(QStringLiteral("notchCompactMediaState"));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->accessibleName(), QStringLiteral("Expand YouTube Music controls"));
    EXPECT_EQ(left->toolTip(), QStringLiteral("YouTube Music"));
    EXPECT_EQ(right->accessibleName(), QStringLiteral("Expand YouTube Music controls for Night Drive"));
    EXPECT_TRUE(right->toolTip().isEmpty());
    EXPECT_EQ(value("notchCompactMedia"), QStringLiteral("Paused"));
    EXPECT_EQ(value("notchCompactMediaState"), QStringLiteral("Paused"));
    EXPECT_EQ(tileSymbol(), QStringLiteral("play.rectangle.fill"));

    // Wings where the layout puts them, the tile beside the notch.
    const NotchPanelLayoutModel& layout = f.panel->layoutModel();
    EXPECT_EQ(left->width(), qRound(layout.leftWingWidth()));
    EXPECT_EQ(right->width(), qRound(layout.rightWingWidth()));
    auto* tile = shown<MediaArtworkTile>();
    // right() is the last column inside the tile, one less than its true edge, hence the + 1. Six
    // points remain between the tile and the notch.
    EXPECT_EQ(left->width() - (tile->geometry().right() + 1), 6);

    // The centre takes no clicks; either wing expands.
    QWidget* centre = shown(QStringLiteral("notchCompactMediaCenter"));
    ASSERT_TRUE(centre);
    // With this attribute the mouse passes through the centre to whatever lies beneath it.
    EXPECT_TRUE(centre->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Clicked close to the outer edge, where there is only the wing itself.
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(right->width() - 2, 5));
    EXPECT_EQ(controller->notchPresentation(), P::expandedTabs);
    // The click has replaced the wings with the open panel, so it has to be closed and settled
    // before the other wing can be tried.
    controller->collapseNotch();
    ASSERT_TRUE(settle());
    // Looked up again, since the earlier pointer may belong to a widget that went when the panel
    // opened.
    left = shown<QAbstractButton>(QStringLiteral("notchCompactMedia"));
    QTest::mouseClick(left, Qt::LeftButton, {}, QPoint(2, 5));
    EXPECT_EQ(controller->notchPresentation(), P::expandedTabs);
}

}  // namespace
