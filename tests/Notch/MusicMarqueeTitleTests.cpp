// The track title: when it stands still, how far it has scrolled at a given
// moment of its loop, when it starts its loop again, what it shows without
// motion, that a frame draws from what was laid out before, and what
// assistive technologies read.

#include "Notch/Views/MusicMarqueeTitle.hpp"

#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace lirva;
using namespace std::chrono_literals;

namespace {

using M = MusicMarqueeTitle;

const QString longTitle = QStringLiteral("A title far too long for the little box it was given");

TEST(MusicMarqueeTitleLoopTest, AHundredPointTitleRestsThenMovesTwentyEightPointsASecond)
{
    EXPECT_NEAR(M::cycleDuration(100), 132.0 / 28 + 1.5, 1e-12);
    EXPECT_NEAR(M::cycleDuration(100), 6.214, 0.001);
    const double cycle = M::cycleDuration(100);
    const struct {
        double elapsed;
        qreal offset;
    } rows[] = {
        {0, 0},
        {1.0, 0},
        {1.5, 0},
        {2.5, 28},
        {3.5, 56},
        {cycle - 1e-6, 132 - 28e-6},  // almost a title and a gap
        {cycle, 0},                     // the next cycle begins with its rest
        {cycle + 1.4, 0},
        {cycle + 2.5, 28},
        {-3, 0},  // a time before the loop began
        {std::nan(""), 0},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(M::offset(row.elapsed, 100, 50), row.offset, 1e-6) << row.elapsed;
    }
}

TEST(MusicMarqueeTitleLoopTest, ATitleThatFitsWithinAPointStandsStill)
{
    const struct {
        qreal textWidth;
        qreal boxWidth;
        bool animates;
        bool reducesMotion;
        bool scrolls;
    } rows[] = {
        {100, 200, true, false, false},
        {100, 100, true, false, false},
        {101, 100, true, false, false},  // exactly one point wider
        {101.5, 100, true, false, true},
        {300, 100, true, false, true},
        {300, 100, false, false, false},
        {300, 100, true, true, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(M::scrolls(row.textWidth, row.boxWidth, row.animates, row.reducesMotion), row.scrolls)
            << row.textWidth << " in " << row.boxWidth;
        if (row.textWidth <= row.boxWidth + 1) {
            EXPECT_EQ(M::offset(5.0, row.textWidth, row.boxWidth), 0) << "a title that fits never moves";
        }
    }
}

class MusicMarqueeTitleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        title.setFont(WindowStyle::font(TextStyle::callout, QFont::DemiBold));
        title.setClock([this] { return now; });
        title.resize(160, 18);
    }

    std::chrono::steady_clock::time_point now{100s};
    MusicMarqueeTitle title{longTitle, true};
};

TEST_F(MusicMarqueeTitleTest, MeasuresTheWholeTitleInItsFont)
{
    EXPECT_DOUBLE_EQ(title.textWidth(), QFontMetricsF(title.font()).horizontalAdvance(longTitle));
    EXPECT_EQ(title.sizeHint().height(), std::ceil(QFontMetricsF(title.font()).height()));
    EXPECT_EQ(title.minimumSizeHint().width(), 0) << "it takes whatever width it is offered";
}

TEST_F(MusicMarqueeTitleTest, ScrollsOnlyWhileItIsTooWideAndMotionIsAllowed)
{
    title.show();
    EXPECT_TRUE(title.isScrolling());
    EXPECT_TRUE(title.isTicking());

    for (const auto& [animates, reduces] : {std::pair{false, false}, std::pair{true, true}}) {
        title.setAnimates(animates);
        title.setReducesMotion(reduces);
        EXPECT_FALSE(title.isScrolling()) << animates << reduces;
        EXPECT_FALSE(title.isTicking()) << "still, it runs no timer";
        const QString shown = title.displayedText();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(QFontMetricsF(title.font()).horizontalAdvance(shown), title.width());
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
    }

    // A title that fits is written whole, from the leading edge.
    title.setAnimates(true);
    title.setReducesMotion(false);
    title.setTitle(QStringLiteral("Short"));
    EXPECT_FALSE(title.isScrolling());
    EXPECT_FALSE(title.isTicking());
    EXPECT_EQ(title.displayedText(), QStringLiteral("Short"));
    QPalette palette = title.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    title.setPalette(palette);
    title.setAutoFillBackground(true);
    const QImage image = title.grab().toImage();
    int firstInk = image.width();
    for (int x = 0; x < image.width() && firstInk == image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) > 128) {
                firstInk = x;
                break;
            }
        }
    }
    EXPECT_LE(firstInk, 2) << "leading-aligned";

    // Hidden, a scrolling title stops its timer.
    title.setTitle(longTitle);
    EXPECT_TRUE(title.isTicking());
    title.hide();
    EXPECT_TRUE(title.isScrolling());
    EXPECT_FALSE(title.isTicking());
}

TEST_F(MusicMarqueeTitleTest, TheOffsetFollowsTheClockFromTheLoopsStart)
{
    title.show();
    ASSERT_TRUE(title.isScrolling());
    const double cycle = M::cycleDuration(title.textWidth());
    EXPECT_EQ(title.currentOffset(), 0);
    now += 1400ms;
    EXPECT_EQ(title.currentOffset(), 0) << "resting";
    now += 1100ms;
    EXPECT_NEAR(title.currentOffset(), 28, 1e-6);

    // A clock set back before the loop's start draws the title at rest.
    now -= 10s;
    EXPECT_EQ(title.currentOffset(), 0);
    now += 10s;

    // Well into a later cycle.
    now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(cycle));
    EXPECT_NEAR(title.currentOffset(), 28, 1e-3);
}

TEST_F(MusicMarqueeTitleTest, ANewTitleOrBoxStartsTheLoopAgainWithItsRest)
{
    title.show();
    now += 3s;
    ASSERT_GT(title.currentOffset(), 0);

    title.setTitle(longTitle + QStringLiteral(" (live)"));
    EXPECT_EQ(title.currentOffset(), 0);
    now += 1400ms;
    EXPECT_EQ(title.currentOffset(), 0) << "the new title rests 1.5 s";
    now += 1100ms;
    EXPECT_NEAR(title.currentOffset(), 28, 1e-6);

    title.resize(150, 18);
    QCoreApplication::processEvents();
    EXPECT_EQ(title.currentOffset(), 0) << "a new box width starts again";

    // The same title again keeps its place.
    now += 3s;
    const qreal moved = title.currentOffset();
    title.setTitle(title.title());
    EXPECT_EQ(title.currentOffset(), moved);

    // Leaving the scrolling form and coming back starts again too.
    title.setAnimates(false);
    title.setAnimates(true);
    EXPECT_EQ(title.currentOffset(), 0);
}

/// `title` as the widget's paint draws it directly, black on white, with
/// its leading edge at `x`.
QImage drawnDirectly(const MusicMarqueeTitle& title, qreal x)
{
    QImage image(title.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(title.font());
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(title.font());
    const qreal baseline = (title.height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(x, baseline), title.title());
    painter.drawText(QPointF(x + title.textWidth() + M::gap, baseline), title.title());
    return image;
}

/// The most that two images of one size differ in any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST_F(MusicMarqueeTitleTest, AFrameDrawsFromTilesLaidOutOnceWhateverTheTitlesLength)
{
    QPalette palette = title.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    title.setPalette(palette);
    title.setAutoFillBackground(true);
    QString words;
    while (words.size() < 4000) {
        words += QStringLiteral("Tile %1 of a title no box could hold; ").arg(words.size());
    }
    title.setTitle(words);
    title.show();
    ASSERT_TRUE(title.isScrolling());

    // Ten seconds of frames: each draws what was laid out before, and only
    // the tiles that come into view are laid out, one at a time.
    now += 1500ms;
    int frames = 0;
    for (auto t = 0ms; t < 10s; t += 34ms, now += 34ms, ++frames) {
        title.repaint();
    }
    const int tilesPassed = static_cast<int>(std::ceil((10 * M::speed + title.width()) / M::tileWidth));
    EXPECT_LE(title.tilesLaidOut(), tilesPassed + 1) << "over " << frames << " frames";

    // Drawn from tiles, it looks as drawn directly, across a tile's edge.
    for (const qreal offset : {0.0, 200.0, 250.0, 1000.0}) {
        title.setClock([this] { return now; });  // the loop starts again now
        now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(M::restSeconds + offset / M::speed));
        ASSERT_NEAR(title.currentOffset(), offset, 1e-3);
        const QImage grabbed = title.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_LE(largestDifference(grabbed, drawnDirectly(title, -offset)), 64) << "at " << offset;
    }
}

TEST_F(MusicMarqueeTitleTest, AssistiveTechnologiesReadTheTitleOnce)
{
    title.setObjectName(QStringLiteral("notchMediaTitle"));
    title.show();
    for (const bool animates : {true, false}) {
        title.setAnimates(animates);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&title);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->text(QAccessible::Name), longTitle);
        EXPECT_EQ(element->childCount(), 0) << "one element, no copies inside";
        EXPECT_TRUE(element->text(QAccessible::Description).isEmpty());
        EXPECT_TRUE(element->text(QAccessible::Value).isEmpty());
    }
}

}  // namespace
