// The notch panel on a real X server (Xvfb) without a compositing manager:
// the window is shaped to the surface, so its rounded corners show what lies
// below instead of black squares. And the focus and media surfaces at the
// panel's real sizes, under the offscreen platform. Writes PNG files for a look by eye to
// $LIRVA_SCREENSHOT_DIR, or to "screenshots" beside the test folder of the
// build.

#include "FakeCompositingManager.hpp"
#include "FocusSurfaceFixture.hpp"
#include "MediaSurfaceFixture.hpp"
#include "MeetingSurfaceFixture.hpp"
#include "NotchPanelFixture.hpp"
#include "WindowScreenshots.hpp"
#include "Media/Views/MusicServiceCard.hpp"
#include "Notch/Views/CompactMediaPlaybackIndicator.hpp"
#include "Notch/Views/CompactWingText.hpp"
#include "Notch/Views/ExpandedTabsView.hpp"
#include "Notch/Views/MusicMarqueeTitle.hpp"
#include "Notch/Views/NotchHostingView.hpp"
#include "Notch/Views/RecordingElapsedLabel.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

using namespace lirva;
using namespace lirva::test;

namespace {

using P = NotchPresentation;

/// The colour of the desktop below the panel.
const QRgb desktopColour = qRgb(0x3b, 0x6e, 0xa5);
// The panel's surface is this colour, and so are clear corners when nothing composites the window.
// Black at a corner therefore means that the window is not shaped.
const QRgb black = qRgb(0, 0, 0);

/// The screen's pixels around `frame`, with a margin of 10 on every side.
QImage grabAround(const QRect& frame)
{
    // The margin is cut at the edges of the 640 × 480 screen. The idle strip at y 3 gets 3 rows
    // above it instead of 10.
    const QRect area = frame.adjusted(-10, -10, 10, 10).intersected(QRect(0, 0, 640, 480));
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QRgb pixelAt(const QPoint& point)
{
    // Window 0 stands for the whole screen, so this reads what the X server really shows, with the
    // desktop and the panel on top of each other. `QWidget::grab` would render the widget alone
    // and could not tell whether the window is shaped.
    return QGuiApplication::primaryScreen()->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixel(0, 0);
}

/// Runs in a child process on the X server its parent started.
void shapeOnXServer()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // A desktop of one colour, below the panel, which is mapped after it.
    QWidget desktop(nullptr, Qt::FramelessWindowHint);
    QPalette palette = desktop.palette();
    palette.setColor(QPalette::Window, QColor(desktopColour));
    desktop.setPalette(palette);
    desktop.setAutoFillBackground(true);
    desktop.setGeometry(0, 0, 640, 480);
    desktop.show();
    // Being exposed does not mean being painted, hence the second wait. Without it, a corner could
    // be compared with a screen on which the desktop's colour has not arrived yet. The point (320,
    // 12) is the middle of the idle strip, so the same pixel later tells when the panel is drawn.
    ASSERT_TRUE(waitUntil([&] { return desktop.windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitUntil([] { return pixelAt({320, 12}) == desktopColour; }));

    NotchPanelFixture f;
    // Drops the fake screens, the fake pointer and the shortened animation times that the
    // fixture's constructor put in, so that the panel runs on the environment's own defaults and
    // sees the Xvfb screen. The launch arguments go with them and have to be set again.
    f.environment = {};
    f.environment.launchArguments = QStringList{QStringLiteral("lirva")};
    AppController& controller = f.start({30, 30, 2.0, 1.2});
    NotchPanelController& panel = *f.panel;
    NotchPanel& window = panel.panel();

    // The idle strip: a card 240 × 18 whose corners round by 9.
    const QRect idle(200, 3, 240, 18);
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    ASSERT_EQ(window.geometry(), idle);
    EXPECT_TRUE(window.isShapedToOutline()) << "Xvfb runs no compositing manager";
    // The corner checks below make sense only after the strip is on screen; before that, each
    // corner would show the desktop for the wrong reason.
    ASSERT_TRUE(waitUntil([] { return pixelAt({320, 12}) == black; })) << "the strip is not drawn";
    // The corner functions of QRect give the last pixel inside the rectangle, for example x 200 +
    // 240 - 1 = 439 on the right, so these four points belong to the window's own rectangle.
    const QPoint idleCorners[] = {idle.topLeft(), idle.topRight(), idle.bottomLeft(), idle.bottomRight()};
    for (const QPoint& corner : idleCorners) {
        EXPECT_EQ(pixelAt(corner), desktopColour) << corner.x() << "," << corner.y();
    }
    saveScreenshot(grabAround(idle), QStringLiteral("notch-idle-no-compositor"));

    // The tabs: a card 320 wide whose corners round by 14.
    controller.expandNotch(false);
    // Evaluated anew on each call, because the controller's content height can still change while
    // the tabs are being laid out. The x centres 320 points on the 640-point screen.
    const auto tabs = [&] {
        return QRect(160, 4, 320, qRound(controller.notchContentSize(P::expandedTabs).height()));
    };
    ASSERT_TRUE(waitUntil([&] { return !panel.isAnimating() && window.geometry() == tabs(); }));
    // Taken only after the wait, when geometry and content height agree, and used for the rest of
    // the test.
    const QRect expanded = tabs();
    const auto corners = [&] {
        std::vector<QRgb> colours;
        // Two pixels inside each corner is still outside the rounding: with radius 14 the arc's
        // centre is at (14, 14), and (2, 2) lies about 17 away from it.
        for (const QPoint& corner : {expanded.topLeft() + QPoint(2, 2), expanded.topRight() + QPoint(-2, 2),
                                     expanded.bottomLeft() + QPoint(2, -2), expanded.bottomRight() + QPoint(-2, -2)}) {
            colours.push_back(pixelAt(corner));
        }
        return colours;
    };
    const std::vector<QRgb> desktopCorners(4, desktopColour);
    EXPECT_TRUE(waitUntil([&] { return corners() == desktopCorners; }));
    EXPECT_EQ(pixelAt(expanded.center()), black);
    saveScreenshot(grabAround(expanded), QStringLiteral("notch-tabs-no-compositor"));

    // A compositing manager starts: the window is translucent again (which
    // without a real manager shows its clear corners black).
    FakeCompositingManager manager(qEnvironmentVariable("DISPLAY"));
    manager.start();
    ASSERT_TRUE(waitUntil([&] { return !window.isShapedToOutline(); }));
    // While a compositing manager runs, the window's mask no longer follows the outline. It is the
    // hosting view's input region, so the mask decides where the pointer reaches the panel and
    // leaves the look of the corners to translucency.
    EXPECT_EQ(window.mask(), window.hostingView()->inputRegion());
    EXPECT_TRUE(waitUntil([&] { return corners() == std::vector<QRgb>(4, black); }));
    saveScreenshot(grabAround(expanded), QStringLiteral("notch-tabs-translucent"));

    // It stops: shaped again.
    manager.stop();
    // The change has to work in both directions while the window stays up, so the same corner
    // points are read again after the manager has gone.
    ASSERT_TRUE(waitUntil([&] { return window.isShapedToOutline(); }));
    EXPECT_TRUE(waitUntil([&] { return corners() == desktopCorners; }));
}

TEST(NotchPanelScreenshotTest, WithoutACompositingManagerTheCornersShowTheDesktop)
{
    // This body runs in two processes. The parent finds no marker in its environment and starts
    // the executable again under Xvfb; the child finds it, does the real work and returns. Without
    // that return the child would start yet another child.
    if (isXServerChild()) {
        shapeOnXServer();
        return;
    }
    // The filter has to repeat this test's suite and name exactly, or the child would not run it.
    // Rename both together.
    runOnXServer("NotchPanelScreenshotTest.WithoutACompositingManagerTheCornersShowTheDesktop");
}

}  // namespace

namespace {

/// The panel as it stands, over the desktop's colour, enlarged so that a
/// person can read it: a strip four times, anything taller twice.
QImage panelImage(NotchPanel& window)
{
    // Grabs the widget itself, so the parts it leaves transparent take the colour filled in below.
    // An idle strip of 240 × 18 becomes 260 × 38 with its margin and, enlarged four times, 1040 ×
    // 152 at a device pixel ratio of 1.
    const QImage surface = window.grab().toImage();
    QImage image(surface.size() + QSize(20, 20), QImage::Format_RGB32);
    image.fill(desktopColour);
    QPainter painter(&image);
    painter.drawImage(QPoint(10, 10), surface);
    painter.end();
    const int factor = surface.height() < 60 ? 4 : 2;
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

/// The colours of a whole image, for telling whether something was drawn in one.
bool hasColourNear(const QImage& image, const QColor& colour, int tolerance = 40)
{
    // One matching pixel is enough. The distance is the sum of the three channel differences: with
    // a tolerance of 40, a pixel that is off by 13 in each channel (39) matches, and one that is
    // off by 14 (42) does not.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < tolerance) {
                return true;
            }
        }
    }
    return false;
}

/// Screenshots of the panel over one of the surface fixtures: `shoot` writes
/// the panel once it stands still and keeps the image in `last`.
template <class SurfaceFixture>
class PanelScreenshotTest : public ::testing::Test, protected SurfaceFixture {
protected:
    void shoot(const QString& name)
    {
        // The members come from a base class that depends on the template parameter, so they are
        // found only through `this->`. A failed assertion leaves just this method: the caller goes
        // on, and `last` still holds the previous image.
        ASSERT_TRUE(this->settle());
        QCoreApplication::processEvents();
        last = panelImage(this->window());
        saveScreenshot(last, name);
    }

    /// The widget's rectangle lies inside the panel's surface, whole, and
    /// overlaps none of `others`.
    void expectInside(const char* identifier, std::vector<const char*> others = {})
    {
        QWidget* widget = this->shown(QString::fromLatin1(identifier));
        ASSERT_TRUE(widget) << identifier;
        // The widget can sit several parents deep, so its corner is mapped to the panel's window
        // before the rectangles are compared.
        const QRect inPanel(widget->mapTo(&this->window(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(this->window().rect().contains(inPanel)) << identifier;
        // A layout that is too tight keeps a widget inside the panel by squeezing it, which the
        // containment check alone would let pass.
        EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << identifier;
        for (const char* other : others) {
            QWidget* second = this->shown(QString::fromLatin1(other));
            ASSERT_TRUE(second) << other;
            EXPECT_FALSE(inPanel.intersects(QRect(second->mapTo(&this->window(), QPoint()), second->size())))
                << identifier << " overlaps " << other;
        }
    }

    /// Waits until the music hub shows whole, or the expanded tabs stand at
    /// their maximum, and the panel has taken their height: a text that
    /// grows inside the hub's scroll area reaches the panel a few turns
    /// later than its own layout.
    bool grown()
    {
        return waitUntil([&] {
            ExpandedTabsView* tabs = nullptr;
            // More than one tabs view can be among the window's children, so the loop keeps one
            // that is visible. With none visible the predicate reports false, and the wait goes
            // on.
            for (auto* candidate : this->window().template findChildren<ExpandedTabsView*>()) {
                tabs = candidate->isVisibleTo(&this->window()) ? candidate : tabs;
            }
            auto* hub = this->template shown<QScrollArea>(QStringLiteral("musicHubScroll"));
            if (!tabs || !hub) {
                return false;
            }
            // A wrapped label that is still shorter than its text needs means that the layout has
            // not caught up. The heights compared below would then agree with each other and still
            // be out of date.
            for (QLabel* label : hub->widget()->template findChildren<QLabel*>()) {
                if (label->isVisibleTo(hub) && label->wordWrap()
                    && label->height() < label->heightForWidth(label->width())) {
                    return false;
                }
            }
            const bool whole = hub->height() >= hub->widget()->heightForWidth(hub->width());
            // Two ways to be done: the hub's content fits without scrolling, or the tabs cannot
            // grow any more. In both cases the controller must already have the same height, since
            // the panel takes its size from there.
            return (whole || tabs->height() == ExpandedTabsView::maximumHeight)
                   && this->controller->notchContentSize(NotchPresentation::expandedTabs).height() == tabs->height();
        }) && this->settle();
    }

    /// Every text under `identifier` shows whole: as tall as its lines
    /// need, and not cut by a parent or the panel's edge (once `scrolling`,
    /// if given, has brought it into view).
    void expectNoTextClipped(const char* identifier, QScrollArea* scrolling = nullptr)
    {
        QWidget* root = this->shown(QString::fromLatin1(identifier));
        ASSERT_TRUE(root) << identifier;
        for (QLabel* label : root->template findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&this->window()) || label->text().isEmpty()) {
                continue;
            }
            // Labels without an object name are reported by their text, so that a failure can be
            // traced.
            const std::string name = label->objectName().isEmpty() ? label->text().toStdString()
                                                                   : label->objectName().toStdString();
            // A wrapped label has no single right width, so its height is judged for the width it
            // was given. A label of one line must reach its size hint in both directions.
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width()) << name;
                EXPECT_GE(label->height(), label->sizeHint().height()) << name;
            }
            // Inside a scroll area a label can be out of view without being wrong. It is scrolled
            // in first, and the events are processed so that the move has happened before the
            // visible region is read.
            if (scrolling) {
                scrolling->ensureWidgetVisible(label, 0, 0);
                QCoreApplication::processEvents();
            }
            // The visible region is what remains after the ancestors have clipped the label. If a
            // parent cuts off even one row, its bounding box is smaller than the label's own
            // rectangle.
            EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << name << " is cut";
        }
    }

    QImage last;
};

// Focus screenshots use the media fixture because the compact focus strip also shows whether music
// plays, and several tests here need a player.
class FocusScreenshotTest : public PanelScreenshotTest<MediaSurfaceFixture> {};

TEST_F(FocusScreenshotTest, CompactStripsAtTheirRealSizes)
{
    // Replaces the fixture's estimate of 7 points a character plus 16 with the real text
    // measurement. It has to be set before `start()`, because the function is handed over when the
    // controller is made.
    f.measureCompactWingText = compactWingTextWidth;
    playMusic(AppleMusicPlaybackState::playing);
    start();
    // The last argument is the time already gone: 25 minutes less 1 second shows as 24:59, and
    // below, 101 minutes less 30 seconds as 100:30.
    startSession(QStringLiteral("Reading the long report on quarterly figures"), 25, 1);
    ASSERT_EQ(controller->notchPresentation(), NotchPresentation::compactFocus);
    shoot(QStringLiteral("focus-strip-running-music"));
    EXPECT_EQ(window().size(), QSize(240, 18)) << "the strip of a screen without a notch";
    expectInside("notchCompactFocusCountdownText");
    expectInside("notchCompactFocusRing");
    expectInside("notchCompactFocusMedia");
    EXPECT_TRUE(hasColourNear(last, ColorPalette::focusAccent())) << "the ring";

    controller->pauseFocus(f.base.now);
    shoot(QStringLiteral("focus-strip-paused"));
    EXPECT_TRUE(hasColourNear(last, ColorPalette::pausedOrange(ColorPalette::Appearance::dark)))
        << "a paused session shows it in the ring";

    // A hundred minutes: the countdown keeps every digit.
    controller->endFocus();
    startSession(QStringLiteral("Reading"), 101, 30);
    shoot(QStringLiteral("focus-strip-100-minutes"));
    auto* countdown = shown<QLabel>(QStringLiteral("notchCompactFocusCountdownText"));
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->text(), QStringLiteral("100:30"));
    // The text alone would be right even if the label were too narrow to show it, so the width is
    // compared with what six characters need.
    EXPECT_GE(countdown->width(), countdown->sizeHint().width());
}

TEST_F(FocusScreenshotTest, TheFloatingStripAndTheWings)
{
    f.measureCompactWingText = compactWingTextWidth;
    useScreen(Screen::safeArea);
    playMusic(AppleMusicPlaybackState::paused);
    start();
    startSession(QStringLiteral("Reading"), 25, 1);
    shoot(QStringLiteral("focus-strip-floating"));
    // This screen has a safe area but no notch, so the strip floats at 300 × 40 instead of 240 ×
    // 18. That leaves room for the session's title, which the smaller strip is not asked to show.
    EXPECT_EQ(window().size(), QSize(300, 40));
    expectInside("notchCompactFocusCountdownText");
    expectInside("notchCompactFocusTitle");
    expectInside("notchCompactFocusMedia");
}

TEST_F(FocusScreenshotTest, WingsBesideTheNotch)
{
    f.measureCompactWingText = compactWingTextWidth;
    useScreen(Screen::notched);
    playMusic(AppleMusicPlaybackState::playing);
    start();
    startSession(QStringLiteral("Reading"), 25, 1);
    shoot(QStringLiteral("focus-wings-running-music"));
    expectInside("notchCompactFocusCountdown");
    expectInside("notchCompactFocus");
    auto* wing = shown<CompactWingText>();
    ASSERT_TRUE(wing);
    // The wing's width came from `compactWingTextWidth`, and the widget draws the same text. A
    // scale below 1 would mean that measuring and drawing disagree.
    EXPECT_EQ(wing->scale(), 1) << "the wing was measured for its text";
    EXPECT_EQ(wing->displayedText(), QStringLiteral("24:59"));

    controller->pauseFocus(f.base.now);
    shoot(QStringLiteral("focus-wings-paused"));
    EXPECT_TRUE(hasColourNear(last, ColorPalette::pausedOrange(ColorPalette::Appearance::dark)));
}

TEST_F(FocusScreenshotTest, TheFocusTabOnBothScreens)
{
    for (const Screen screen : {Screen::plain, Screen::notched}) {
        // Lets the old controller go before anything changes. `NotchPanelFixture::start` builds
        // the new controller before its assignment destroys the previous one, so without this line
        // two of them would exist over the same fakes for a while.
        f.controller.reset();
        useScreen(screen);
        start();
        const QString suffix = screen == Screen::plain ? QStringLiteral("plain") : QStringLiteral("notched");
        controller->showFocusTab();
        QCoreApplication::processEvents();
        shoot(QStringLiteral("focus-setup-") + suffix);
        for (const char* identifier :
             {"notchFocusNameField", "notchFocusPreset1", "notchFocusPreset2", "notchFocusPreset3",
              "notchCustomMinutesStepper", "notchFocusSetupStartButton"}) {
            expectInside(identifier);
        }
        // The Start button does not overlap the stepper.
        auto* stepper = shown(QStringLiteral("notchCustomMinutesStepper"));
        auto* startButton = shown(QStringLiteral("notchFocusSetupStartButton"));
        // `geometry()` is relative to the parent, so comparing these edges relies on the stepper
        // and the button sharing one.
        EXPECT_LE(stepper->geometry().right(), startButton->geometry().left()) << suffix.toStdString();

        // The title is long on purpose: it needs more than the two lines it may take, so the
        // height check below has something to limit.
        startSession(QStringLiteral("Drafting the migration plan for the billing service and its many old reports "
                                    "that nobody reads any more"),
                     90);
        controller->expandNotch(true);
        QCoreApplication::processEvents();
        shoot(QStringLiteral("focus-expanded-running-") + suffix);
        for (const char* identifier :
             {"notchFocusTitle", "notchExpandedFocusCountdown", "notchFocusPrimaryActionButton",
              "notchFocusCaptureButton", "notchAddFocusTimeButton", "endFocusSessionButton"}) {
            expectInside(identifier);
        }
        auto* title = shown<QLabel>(QStringLiteral("notchFocusTitle"));
        EXPECT_LE(title->height(), 2 * title->fontMetrics().lineSpacing() + 2) << "two lines at most";

        controller->pauseFocus(f.base.now);
        shoot(QStringLiteral("focus-expanded-paused-") + suffix);

        // The click opens the question instead of ending the session at once, which is why
        // `endFocus` is still called at the end of the pass.
        shown<QAbstractButton>(QStringLiteral("endFocusSessionButton"))->click();
        QCoreApplication::processEvents();
        shoot(QStringLiteral("focus-end-confirmation-") + suffix);
        for (const char* identifier : {"notchEndFocusQuestion", "notchEndFocusMessage", "keepFocusingButton",
                                       "confirmEndFocusSessionButton"}) {
            expectInside(identifier);
        }
        auto* message = shown<QLabel>(QStringLiteral("notchEndFocusMessage"));
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "the whole message shows";
        // `last` holds the image from the latest `shoot`, here the confirmation. A colour check
        // has to follow its own screenshot, or it would look at an earlier state.
        EXPECT_TRUE(hasColourNear(last, ColorPalette::destructiveFill())) << "the confirming button is red";
        controller->endFocus();
    }
}

using MediaScreenshotTest = FocusScreenshotTest;

// The suite's name is an alias of the focus test class. GoogleTest registers these tests under the
// name written here, so a filter can choose them apart from the focus tests although the fixture
// is the same.
TEST_F(MediaScreenshotTest, CompactMediaOnEveryScreen)
{
    // Each row names what its screen has room for: the plain strip shows no title, the floating
    // one does, and the wings put the artwork and the playback state on either side of the notch.
    const struct {
        Screen screen;
        const char* name;
        std::vector<const char*> inside;
    } rows[] = {
        {Screen::plain, "media-strip", {"notchCompactMedia"}},
        {Screen::safeArea, "media-strip-floating", {"notchCompactMedia", "notchCompactMusicTitle"}},
        {Screen::notched, "media-wings", {"notchCompactMedia", "notchCompactMediaState"}},
    };
    for (const auto& row : rows) {
        f.controller.reset();
        // The client outlives the controller, so it is set back to not running before `playMusic`
        // describes the player for this row.
        f.base.musicClient->running = false;
        useScreen(row.screen);
        playMusic(AppleMusicPlaybackState::playing);
        start();
        shoot(QString::fromLatin1(row.name));
        for (const char* identifier : row.inside) {
            expectInside(identifier);
        }
        expectInside("notchMediaArtworkFallback");
        EXPECT_TRUE(hasColourNear(last, ColorPalette::mediaAccent())) << row.name << ": the bars";
    }
}

TEST_F(MediaScreenshotTest, TheMediaTabWithATrackAndAFailedCommand)
{
    for (const Screen screen : {Screen::plain, Screen::notched}) {
        f.controller.reset();
        // The connection of the previous pass belongs to a controller that is already gone, so it
        // is dropped before a new one is made.
        extension.reset();
        useScreen(screen);
        useYouTubeMusic();
        start();
        const QString suffix = screen == Screen::plain ? QStringLiteral("plain") : QStringLiteral("notched");
        // The long title tests the wrapping. The commands listed are playPause and next, yet the
        // previous button is expected in the panel as well, so a command that is not offered must
        // not remove its button.
        connectExtension(session("playing", "A Night Drive Through The Long Tunnels Of The City", "The Artist",
                                 "The Album", Json::array({"playPause", "next"})));
        controller->expandNotch(true);
        shoot(QStringLiteral("media-expanded-") + suffix);
        for (const char* identifier : {"notchMediaArtworkFallback", "notchMediaSource", "notchExpandedMusicTitle",
                                       "notchMediaArtist", "notchMediaAlbum", "notchMediaPreviousButton",
                                       "notchMediaPlayPauseButton", "notchMediaNextButton"}) {
            expectInside(identifier);
        }
        EXPECT_TRUE(hasColourNear(last, ColorPalette::mediaAccent())) << "the play button";

        shown<QAbstractButton>(QStringLiteral("notchMediaPlayPauseButton"))->click();
        // The extension receives the command and never answers it. Waiting for the arrival first
        // makes sure that the time passed on the next line counts against a command that was
        // really sent.
        ASSERT_TRUE(extension->receive("server.command"));
        passYouTubeMusicTime(3);
        shoot(QStringLiteral("media-expanded-error-") + suffix);
        expectInside("notchMediaCommandError");
    }
}

TEST_F(MediaScreenshotTest, TheHubWithoutASource)
{
    for (const Screen screen : {Screen::plain, Screen::notched}) {
        f.controller.reset();
        f.base.musicClient->running = false;
        useScreen(screen);
        useYouTubeMusic();
        start();
        // The service is switched off only after the start, and the Apple Music client is not
        // running, so the media tab has no source and shows the hub.
        controller->youtubeMusic().disable();
        const QString suffix = screen == Screen::plain ? QStringLiteral("plain") : QStringLiteral("notched");
        controller->selectExpandedTab(ExpandedNotchTab::media, false);
        ASSERT_TRUE(grown());
        shoot(QStringLiteral("media-hub-off-") + suffix);
        expectNoTextClipped("musicHub");
        for (const char* identifier : {"musicHubHeading", "musicHubExplanation", "musicHubAppleMusicToggle",
                                       "musicHubAppleMusicStatus", "musicHubYouTubeMusicToggle",
                                       "musicHubYouTubeMusicStatus", "musicHubManageButton"}) {
            expectInside(identifier);
        }
        auto* status = shown<QLabel>(QStringLiteral("musicHubYouTubeMusicStatus"));
        EXPECT_GE(status->height(), status->heightForWidth(status->width())) << "every line of the status shows";

        // Apple Music denied, YouTube Music pairing: every button out.
        f.base.musicClient->running = true;
        // The refusal is put in place before Apple Music is switched on, so the first answer the
        // controller gets is already the denied permission that brings out the retry button.
        f.base.musicClient->answer = tl::unexpected(AppleMusicAutomationFailure::permissionDenied());
        controller->setAppleMusicEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("musicHubAppleMusicRetryButton")) != nullptr; }));
        controller->youtubeMusic().enable();
        // Listening starts asynchronously, so the test waits for a port before it asks for
        // pairing.
        ASSERT_TRUE(waitUntil([&] { return controller->youtubeMusic().listeningPort().has_value(); }));
        controller->youtubeMusic().startPairing();
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("musicHubYouTubeMusicPairingCode")) != nullptr; }));
        // The pairing code and the buttons make the hub taller: the panel
        // takes the new height a few turns of the event loop later.
        ASSERT_TRUE(grown());
        shoot(QStringLiteral("media-hub-setup-") + suffix);
        expectNoTextClipped("musicHub");
        for (const char* identifier :
             {"musicHubAppleMusicRetryButton", "musicHubYouTubeMusicPairingCode",
              "musicHubYouTubeMusicPairButton", "musicHubYouTubeMusicRetryButton", "musicHubManageButton"}) {
            expectInside(identifier);
        }
        // Both widgets are mapped to the window because they need not share a parent. Neither
        // pointer is checked, so pass only identifiers that are known to be on screen at that
        // moment.
        const auto overlaps = [&](const char* above, const char* below) {
            QWidget* first = shown(QString::fromLatin1(above));
            QWidget* second = shown(QString::fromLatin1(below));
            return QRect(first->mapTo(&window(), QPoint()), first->size())
                .intersects(QRect(second->mapTo(&window(), QPoint()), second->size()));
        };
        EXPECT_FALSE(overlaps("musicHubYouTubeMusicStatus", "musicHubYouTubeMusicPairingCode"));
        EXPECT_FALSE(overlaps("musicHubAppleMusicStatus", "musicHubAppleMusicRetryButton"));

        // Statuses of several lines each: the panel grows, or the hub
        // scrolls, and no line is cut.
        const QString longStatus = QStringLiteral(
            "The extension stopped answering while a command was on its way; Lirva keeps trying and shows "
            "the track again as soon as the browser tab plays, which can take a moment after a restart.");
        // Writes the text straight into the cards, past the services, because no service state
        // produces a status of this length on demand.
        for (MusicServiceCard* card : shown(QStringLiteral("musicHub"))->findChildren<MusicServiceCard*>()) {
            card->setStatus(longStatus);
        }
        // The new height climbs one layout a turn of the event loop.
        ASSERT_TRUE(grown());
        shoot(QStringLiteral("media-hub-long-status-") + suffix);
        expectNoTextClipped("musicHub");
        EXPECT_FALSE(overlaps("musicHubYouTubeMusicStatus", "musicHubYouTubeMusicPairingCode"));
        auto* scrolling = shown<QScrollArea>(QStringLiteral("musicHubScroll"));
        ASSERT_TRUE(scrolling);
        EXPECT_FALSE(scrolling->verticalScrollBar()->isVisible()) << "the panel grew instead";

        // Statuses of eight lines and more: the panel stops at its maximum,
        // the hub scrolls inside it, and every text stays whole.
        for (MusicServiceCard* card : shown(QStringLiteral("musicHub"))->findChildren<MusicServiceCard*>()) {
            // Five copies joined by spaces: enough text to push the hub past the tabs' maximum
            // height.
            card->setStatus(QStringList(5, longStatus).join(QLatin1Char(' ')));
        }
        ASSERT_TRUE(grown());
        shoot(QStringLiteral("media-hub-longest-status-") + suffix);
        auto* longest = shown<QLabel>(QStringLiteral("musicHubYouTubeMusicStatus"));
        // Guards the premise of this part. If a wider card or a smaller font made the text shorter
        // than eight lines, the checks on maximum height and scroll bar would no longer test what
        // they are meant to.
        EXPECT_GE(longest->heightForWidth(longest->width()), 8 * longest->fontMetrics().lineSpacing());
        EXPECT_EQ(shown(QStringLiteral("notchExpandedTabs"))->height(), ExpandedTabsView::maximumHeight);
        EXPECT_TRUE(scrolling->verticalScrollBar()->isVisible());
        expectInside("musicHubScroll");
        // The hub is now taller than its viewport, so the scroll area is passed along and each
        // label is brought into view before it is judged.
        expectNoTextClipped("musicHub", scrolling);
        // The label loop leaves the hub scrolled to wherever the last label was. The manage button
        // is expected at the end, so the bar is moved to its maximum explicitly.
        scrolling->verticalScrollBar()->setValue(scrolling->verticalScrollBar()->maximum());
        shoot(QStringLiteral("media-hub-longest-status-scrolled-") + suffix);
        expectInside("musicHubManageButton");
        // Undoes the switch made in this pass, because the next controller is built over the same
        // `base.defaults`.
        controller->setAppleMusicEnabled(false);
    }
}

class MeetingScreenshotTest : public PanelScreenshotTest<MeetingSurfaceFixture> {};

TEST_F(MeetingScreenshotTest, CompactRecordingStripsAndWings)
{
    f.measureCompactWingText = compactWingTextWidth;
    for (const Screen screen : {Screen::plain, Screen::safeArea, Screen::notched}) {
        quit();
        useScreen(screen);
        enableMeetingNotes();
        start();
        // The recording starts at 754 seconds, which is 12:34. The 3600 passed later bring it to
        // 4354 seconds, or 1:12:34, so the last picture shows the longer form with hours.
        record(zoomCall, 754);
        const QString name = screen == Screen::plain      ? QStringLiteral("recording-strip")
                             : screen == Screen::safeArea ? QStringLiteral("recording-strip-floating")
                                                          : QStringLiteral("recording-wings");
        shoot(name);
        EXPECT_TRUE(hasColourNear(last, ColorPalette::recordingRed(ColorPalette::Appearance::dark))) << "the dot";
        if (screen == Screen::notched) {
            expectInside("notchCompactRecording");
            expectInside("notchCompactRecordingStatus");
            expectInside("notchCompactRecordingWaveform");
            auto* label = shown<RecordingElapsedLabel>();
            ASSERT_TRUE(label);
            EXPECT_EQ(label->scale(), 1) << "the wing was measured for the dot and the time";
        } else {
            expectInside("notchCompactRecording");
            expectInside("notchCompactRecordingSource");
        }

        // A focus session joins the running recording. The recording keeps the strip, and the
        // countdown is looked for only on the two screens where it is expected beside it.
        startSession(QStringLiteral("Reading"), 20);
        shoot(name + QStringLiteral("-focus"));
        if (screen == Screen::notched) {
            expectInside("notchCompactRecordingCountdown");
            EXPECT_TRUE(hasColourNear(last, ColorPalette::focusAccent())) << "the countdown";
            controller->pauseFocus(f.base.now);
            shoot(name + QStringLiteral("-focus-paused"));
            EXPECT_TRUE(hasColourNear(last, ColorPalette::pausedOrange(ColorPalette::Appearance::dark)));
        } else if (screen == Screen::safeArea) {
            // The countdown and the source name share one row here, so being inside the panel is
            // not enough: they must not run into each other.
            expectInside("notchCompactRecordingCountdown", {"notchCompactRecordingSource"});
        }
        passRecordingTime(3600);
        shoot(name + QStringLiteral("-past-an-hour"));
        controller->endFocus();
    }
}

TEST_F(MeetingScreenshotTest, TheCallPromptWithAndWithoutTheMicrophone)
{
    for (const Screen screen : {Screen::plain, Screen::notched}) {
        for (const bool granted : {true, false}) {
            quit();
            useScreen(screen);
            enableMeetingNotes(granted);
            start();
            callStarts();
            const QString name = QStringLiteral("call-prompt-%1-%2")
                                     .arg(granted ? QStringLiteral("granted") : QStringLiteral("microphone-needed"),
                                          screen == Screen::plain ? QStringLiteral("plain") : QStringLiteral("notched"));
            shoot(name);
            const char* button = granted ? "notchCallPromptStartButton" : "notchCallPromptSetupButton";
            // The checks go from neighbour to neighbour: symbol against title, both texts against
            // the main button, and that button against the dismiss button. The main button depends
            // on whether the microphone was granted.
            expectInside("notchCallPromptSymbol", {"notchCallPromptTitle"});
            expectInside("notchCallPromptTitle", {button});
            expectInside("notchCallPromptSubtitle", {button});
            expectInside(button, {"notchCallPromptDismissButton"});
            expectInside("notchCallPromptDismissButton");
            EXPECT_TRUE(hasColourNear(last, ColorPalette::accent())) << "the prominent button";
            // Takes the call away again, so that the next combination begins without one and gets
            // its own prompt.
            services.callDetector->send({});
        }
    }
}

TEST_F(MeetingScreenshotTest, TheHomeCardRecordingReadyAndOffering)
{
    // The card goes through four states under one controller: offering notes, recording, notes
    // ready and set-up needed. The notch is collapsed in between, so each state is opened afresh.
    for (const Screen screen : {Screen::plain, Screen::notched}) {
        quit();
        useScreen(screen);
        enableMeetingNotes();
        start();
        const QString suffix = screen == Screen::plain ? QStringLiteral("plain") : QStringLiteral("notched");
        controller->selectExpandedTab(ExpandedNotchTab::home, false);
        shoot(QStringLiteral("home-take-notes-") + suffix);
        expectInside("notchStartMeetingNotesButton", {"notchStartFocusButton"});
        controller->collapseNotch();

        record(zoomCall, 754);
        // One jotted line gives the card's note count something to show.
        ASSERT_TRUE(meetings().addJot(QStringLiteral("Send the deck")));
        controller->selectExpandedTab(ExpandedNotchTab::home, false);
        shoot(QStringLiteral("home-recording-") + suffix);
        expectInside("notchMeetingRecordingCard", {"notchStartFocusButton"});
        expectInside("notchMeetingSourceName", {"notchMeetingAddNoteButton"});
        expectInside("notchMeetingNoteCount", {"notchMeetingAddNoteButton"});
        expectInside("notchMeetingAddNoteButton", {"notchMeetingStopButton"});
        expectInside("notchMeetingStopButton");
        EXPECT_FALSE(shown(QStringLiteral("notchRecordingBadge"))) << "the card shows the time on the home tab";
        controller->collapseNotch();

        stopWith(MeetingNotesContent{std::nullopt, QStringLiteral("Hello."), {}, {}, {}, {}});
        controller->selectExpandedTab(ExpandedNotchTab::home, false);
        shoot(QStringLiteral("home-notes-ready-") + suffix);
        expectInside("notchMeetingNotesReadyButton", {"notchStartFocusButton"});
        controller->collapseNotch();

        // Both lines are needed for the last state: the finished meeting has to be cleared for the
        // card to offer notes again, and without the microphone that offer turns into the set-up
        // button.
        allowMicrophone(false);
        meetings().clearReadyMeeting();
        controller->selectExpandedTab(ExpandedNotchTab::home, false);
        shoot(QStringLiteral("home-set-up-") + suffix);
        expectInside("notchMeetingSetupButton", {"notchStartFocusButton"});
    }
}

TEST(MarqueeScreenshotTest, TitlesAndBars)
{
    // The children below are local variables with `board` as their parent. Declared after it, they
    // are destroyed first and take themselves off its list; the other way round, the board would
    // try to delete objects on the stack.
    QWidget board;
    board.setAutoFillBackground(true);
    board.setPalette(WindowStyle::windowPalette(ColorPalette::Appearance::dark));
    QPalette black = board.palette();
    black.setColor(QPalette::Window, Qt::black);
    board.setPalette(black);
    board.resize(240, 110);
    auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
    // The clock captures `now` by reference, so moving that one variable moves the time of the
    // three titles together, with no real waiting.
    const auto clock = [&now] { return now; };
    MusicMarqueeTitle fits(QStringLiteral("Short"), true, &board);
    MusicMarqueeTitle cut(QStringLiteral("A title far too long for its little box"), false, &board);
    MusicMarqueeTitle moving(QStringLiteral("A title far too long for its little box"), true, &board);
    for (MusicMarqueeTitle* title : {&fits, &cut, &moving}) {
        title->setClock(clock);
        title->setFont(WindowStyle::font(TextStyle::callout, QFont::DemiBold));
    }
    fits.setGeometry(10, 10, 160, 18);
    cut.setGeometry(10, 34, 160, 18);
    moving.setGeometry(10, 58, 160, 18);
    CompactMediaPlaybackIndicator still(false, false, &board);
    CompactMediaPlaybackIndicator playing(true, false, &board);
    still.move(10, 84);
    playing.move(34, 84);
    board.show();
    // Lets the titles show and start their loop at second 100, before the clock is moved.
    QCoreApplication::processEvents();
    // Two and a half seconds into the loop: one second past the rest.
    now += std::chrono::milliseconds(2500);
    // The rest lasts 1.5 of the 2.5 seconds, and the one that is left moves the text by exactly
    // one second's worth, which is `speed`.
    EXPECT_EQ(moving.currentOffset(), MusicMarqueeTitle::speed);
    const QImage image = board.grab().toImage();
    saveScreenshot(image.scaled(image.size() * 3), QStringLiteral("marquee-and-bars"));
    EXPECT_TRUE(hasColourNear(image, ColorPalette::mediaAccent()));
}

}  // namespace
