/*
 * Drives a notch panel controller through fixtures whose screen list, pointer position and motion
 * source are plain values a test sets, then reads back the panel's frame, transition, watched
 * regions and keyboard permission. A typical test sets up the screens, starts the fixture,
 * presents a state or moves the pointer, lets the animation settle and compares exact rectangles.
 * Panel frames and pointer positions count y upwards from the bottom of the screen, while window
 * geometry counts it downwards from the top. Screens and environment hooks are set before the
 * start when the first layout has to see them. The last test repeats hovering and keyboard focus
 * against a real X server in a child process.
 */
#include "Notch/Views/NotchPanelController.hpp"

#include "NotchPanelFixture.hpp"
#include "Notch/Views/NotchHostingView.hpp"
#include "Notch/Views/NotchPanel.hpp"
#include "TemporaryXdgFolders.hpp"
#include "XvfbServer.hpp"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>

using namespace lirva;
using namespace lirva::test;

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must sit in the
// namespace of the Qt types themselves. The macros open that namespace when Qt was built with one
// and expand to nothing otherwise. Without the overloads a failed frame comparison would print raw
// bytes instead of coordinates.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF& rect, std::ostream* out)
{
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
QT_END_NAMESPACE

namespace {

using P = NotchPresentation;

/// Hover that never fires on its own during a test.
const AppController::Delays slowHover{30, 30, 2.0, 1.2};

// Frames read in the middle of an animation are intermediate values, so tests wait here before
// comparing them. It succeeds at once when nothing is animating. The result is false if the wait
// runs out, which is why callers assert it rather than ignore it.
bool settle(NotchPanelController& panel)
{
    return waitUntil([&panel] { return !panel.isAnimating(); });
}

// Drops what else a region carries and keeps the order, so a comparison with a list of rectangles
// also checks the sequence: left of the notch, right of it, then the strip below.
std::vector<QRectF> rectsOf(const std::vector<NotchPanelController::TrackingRegion>& regions)
{
    std::vector<QRectF> rects;
    for (const auto& region : regions) {
        rects.push_back(region.rect);
    }
    return rects;
}

/// Counts the key presses that reach it.
class KeyProbe : public QWidget {
public:
    // Stays unchanged when something ahead of the widget consumes the key. That lets a test tell
    // an Escape taken by the panel from one left to the rest of the application.
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            ++escapes;
        }
    }
};

// Sends the pair of events Qt produces for a real key: first the override that asks whether anyone
// claims the key ahead of shortcuts, then the press. Sending them directly needs no focus and no
// visible window, yet application-wide event filters still see both before the receiver does.
void pressEscape(QObject* receiver)
{
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &press);
}

// MARK: - Screen choice

TEST(NotchPanelControllerTest, ChoosesTheMainDisplayThenTheCurrentThenTheFirst)
{
    using C = NotchDisplayCandidate<quint32>;
    // The current number counts only while it is among the candidates: with 1 and 2 attached and 3
    // current, the choice falls to 1, the first. A main display wins even over a current one that
    // is still attached, as the first row shows with 2 chosen over 1. No candidates give no
    // choice.
    struct Case {
        std::vector<C> candidates;
        std::optional<quint32> current;
        std::optional<quint32> chosen;
    };
    const Case cases[] = {
        {{{1, false}, {2, true}}, 1, 2},
        {{{1, false}, {2, false}}, 2, 2},
        {{{1, false}, {2, false}}, 3, 1},
        {{{1, false}, {2, false}}, std::nullopt, 1},
        {{}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotchPanelController::chooseDisplayID(c.candidates, c.current), c.chosen);
    }
}

TEST(NotchPanelControllerTest, StandsOnTheDisplayWithTheMenuBar)
{
    NotchPanelFixture f;
    // The second screen starts at x 1920, so the centred strip lands at 1920 + 840 = 2760. The key
    // window's screen is deliberately the other one: it must not matter while a numbered main
    // display exists.
    f.screens->list = {plainScreen(2), plainScreen(3, 1920)};
    f.screens->mainID = 3;
    f.screens->keyScreen = plainScreen(2);
    f.start();
    EXPECT_EQ(f.panel->targetScreen()->displayID, 3u);
    EXPECT_EQ(f.panel->currentTargetDisplayID(), 3u);
    EXPECT_EQ(f.panel->panelFrame(), QRectF(2760, 1059, 240, 18));

    // No numbered screen is the main one: the panel stays where it is while
    // that display is attached, and otherwise takes the first.
    f.screens->mainID.reset();
    // The target is worked out anew at each call from the current lists, so no change notice is
    // needed here. Display 3 is kept because the panel already stands on it. Once 3 is gone from
    // the list, the first entry, 2, is taken.
    EXPECT_EQ(f.panel->targetScreen()->displayID, 3u);
    f.screens->list = {plainScreen(2), plainScreen(4, 1920)};
    EXPECT_EQ(f.panel->targetScreen()->displayID, 2u);

    // Screens without numbers cannot be chosen by number: the key window's
    // screen, else the first.
    NotchScreen unnumbered = plainScreen(0);
    f.screens->list = {unnumbered};
    // The key window's screen is returned even though it is not in the list at this point. When it
    // is cleared too, the first listed screen is the last resort, and an empty list leaves no
    // target at all.
    EXPECT_EQ(f.panel->targetScreen()->name, f.screens->keyScreen->name);
    f.screens->keyScreen.reset();
    EXPECT_EQ(f.panel->targetScreen(), unnumbered);
    f.screens->list.clear();
    EXPECT_FALSE(f.panel->targetScreen());
}

TEST(NotchPanelControllerTest, AnUnnumberedScreenIsNoDisplayChange)
{
    NotchPanelFixture f;
    f.screens->list = {plainScreen(0)};
    f.start(slowHover);
    // Having no number is kept as an empty value rather than as a display of its own. The next
    // layout therefore has no earlier display to differ from, and the arrival of number 5 is
    // animated like an ordinary change of presentation.
    EXPECT_FALSE(f.panel->currentTargetDisplayID());

    f.screens->list = {plainScreen(5)};
    f.panel->present(P::expandedTabs);
    EXPECT_TRUE(f.panel->isAnimating()) << "not set at once as after a change of display";
    EXPECT_EQ(f.panel->currentTargetDisplayID(), 5u);
}

TEST(NotchPanelControllerTest, WithoutAnyScreenThePanelLeavesAndCapturesGoToTheWindow)
{
    NotchPanelFixture f;
    f.screens->list.clear();
    AppController& controller = f.start(slowHover);
    // With nowhere to stand, the panel also stops watching: regions that no longer exist must not
    // keep a timer running.
    EXPECT_FALSE(f.panel->panel().isVisible());
    EXPECT_TRUE(f.panel->trackingRegions().empty());
    EXPECT_FALSE(f.panel->isPointerPollActive());

    // A capture still has to land somewhere the user can type, so with no panel on screen the
    // destination is the main window instead of the notch.
    controller.showQuickCapture();
    EXPECT_EQ(controller.quickCaptureDestination(), QuickCaptureDestination::mainWindow);

    // A screen arrives: the panel lays itself out there.
    f.screens->list = {plainScreen()};
    f.screens->changed();
    EXPECT_TRUE(f.panel->panel().isVisible());
}

// MARK: - Layout and frames

TEST(NotchPanelControllerTest, TheIdleStripShowsAtOnceAtTheTopCentre)
{
    NotchPanelFixture f;
    f.start(slowHover);
    NotchPanelController& panel = *f.panel;
    EXPECT_TRUE(panel.panel().isVisible());
    EXPECT_FALSE(panel.isAnimating()) << "the first idle strip is not animated";
    // The strip is centred on a 1920 × 1080 screen: (1920 - 240) / 2 = 840. Its top edge is 1059 +
    // 18 = 1077, which leaves a gap of 3 below the screen's top. The same gap is the y of 3 in the
    // window geometry, where y runs downwards.
    EXPECT_EQ(panel.panelFrame(), QRectF(840, 1059, 240, 18));
    EXPECT_EQ(panel.panel().geometry(), QRect(840, 3, 240, 18));
    EXPECT_FALSE(panel.panel().allowsKey());
    EXPECT_TRUE(panel.panel().hasShadow());
    EXPECT_EQ(rectsOf(panel.trackingRegions()), std::vector{QRectF(840, 1059, 240, 18)});
    EXPECT_TRUE(panel.isPointerPollActive());
    EXPECT_EQ(panel.layoutModel().renderStyle(), NotchSurfaceRenderStyle::floatingCard());

    // A 300 × 76 call prompt.
    panel.present(P::callPrompt);
    ASSERT_TRUE(settle(panel));
    EXPECT_EQ(panel.panelFrame(), QRectF(820, 1000, 280, 76));
    EXPECT_TRUE(panel.panel().allowsKey());
}

TEST(NotchPanelControllerTest, EachChangeTakesItsTransitionClass)
{
    NotchPanelFixture f;
    f.start(slowHover);
    NotchPanelController& panel = *f.panel;
    struct Step {
        P presentation;
        PanelTransitionKind kind;
        QRectF frame;
    };
    // The rows build on each other, each starting from the state the row before it left, so their
    // order matters. The kind cannot be read from the rectangles: going from idle to compact focus
    // is an expansion although the frame stays 240 × 18, and the return from compact media to
    // idle, also with an equal frame, stays within its class.
    const Step steps[] = {
        {P::compactFocus, PanelTransitionKind::expand, QRectF(840, 1059, 240, 18)},
        {P::expandedTabs, PanelTransitionKind::expand, QRectF(800, 826, 320, 250)},
        {P::expandedCapture, PanelTransitionKind::withinClass, QRectF(820, 1000, 280, 76)},
        {P::captureSaved, PanelTransitionKind::withinClass, QRectF(820, 1000, 280, 76)},
        {P::compactMedia, PanelTransitionKind::collapse, QRectF(840, 1059, 240, 18)},
        {P::idleTarget, PanelTransitionKind::withinClass, QRectF(840, 1059, 240, 18)},
    };
    for (const Step& step : steps) {
        // Taken before presenting, so that the check below proves a new transition was recorded
        // even where kind and target equal those of the previous row, as they do for the saved
        // confirmation after the capture field.
        const qint64 before = panel.panelTransitionGeneration();
        panel.present(step.presentation);
        const std::string name = notchPresentationName(step.presentation).toStdString();
        ASSERT_TRUE(panel.lastTransition()) << name;
        EXPECT_GT(panel.lastTransition()->generation, before) << name;
        EXPECT_EQ(panel.lastTransition()->kind, step.kind) << name;
        EXPECT_EQ(panel.lastTransition()->target, step.frame) << name;
        ASSERT_TRUE(settle(panel));
        EXPECT_EQ(panel.panelFrame(), step.frame) << name;
    }
}

TEST(NotchPanelControllerTest, PresentingTheSameTwiceDoesNotAnimateAgain)
{
    NotchPanelFixture f;
    f.start(slowHover);
    NotchPanelController& panel = *f.panel;

    panel.present(P::expandedTabs);
    // An unchanged generation is the evidence that no new transition began. Restarting one halfway
    // would make the panel stutter whenever the state is refreshed without having changed.
    const qint64 generation = panel.panelTransitionGeneration();
    // Once while the panel is on its way, once after it arrived.
    panel.present(P::expandedTabs);
    EXPECT_EQ(panel.panelTransitionGeneration(), generation);
    ASSERT_TRUE(settle(panel));
    panel.present(P::expandedTabs);
    EXPECT_EQ(panel.panelTransitionGeneration(), generation);
    EXPECT_FALSE(panel.isAnimating());

    // The regions and the layout model are still brought up to date.
    EXPECT_EQ(rectsOf(panel.trackingRegions()), std::vector{QRectF(800, 826, 320, 250)});
}

TEST(NotchPanelControllerTest, OnANotchedScreenTheCompactPanelWrapsTheNotch)
{
    NotchPanelFixture f;
    f.screens->list = {notchedScreen()};
    f.screens->mainID = 1;
    f.start(slowHover);
    NotchPanelController& panel = *f.panel;

    // At rest the panel is away and the strips around the notch are watched.
    EXPECT_FALSE(panel.panel().isVisible());
    // The notch spans x 660 to 852 and y 945 to 982. At rest a strip of 12 is watched on either
    // side of it and a strip of 20 below it. These stay active while the window is hidden, since
    // otherwise hovering could never bring the panel out.
    EXPECT_EQ(rectsOf(panel.trackingRegions()),
              (std::vector{QRectF(648, 945, 12, 37), QRectF(852, 945, 12, 37), QRectF(660, 925, 192, 20)}));
    EXPECT_TRUE(panel.isPointerPollActive());

    panel.present(P::compactMedia);
    EXPECT_EQ(panel.lastTransition()->kind, PanelTransitionKind::expand);
    ASSERT_TRUE(settle(panel));
    // Wings of 40 beside the notch, widened by the flare of 8.
    EXPECT_EQ(panel.panelFrame(), QRectF(612, 945, 288, 37));
    EXPECT_EQ(panel.panel().hostingView()->flareRadius(), 8);
    EXPECT_FALSE(panel.panel().hasShadow());
    EXPECT_TRUE(panel.layoutModel().usesNotchWings());
    EXPECT_EQ(panel.layoutModel().leftWingWidth(), 40);
    EXPECT_EQ(panel.layoutModel().reservedCenterWidth(), 192);
    EXPECT_EQ(panel.layoutModel().renderStyle(), NotchSurfaceRenderStyle::attachedNotch(8));
    // The watched wings start at 620, not at the frame's 612, because the flare margins are drawn
    // but do not count as part of the panel for the pointer.
    EXPECT_EQ(rectsOf(panel.trackingRegions()),
              (std::vector{QRectF(620, 945, 40, 37), QRectF(852, 945, 40, 37), QRectF(660, 925, 192, 20)}));

    panel.present(P::expandedTabs);
    ASSERT_TRUE(settle(panel));
    // Here the flare is 12 on each side: the frame runs from 523 to 989, the watched body from 535
    // to 977. Both are centred on the middle of the notch at 756. The single region replaces the
    // three of the compact state.
    EXPECT_EQ(panel.panelFrame(), QRectF(523, 695, 466, 287));
    EXPECT_EQ(panel.layoutModel().tabPlacement(),
              NotchTabPlacement::aroundReservedCenter(
                  {ExpandedNotchTab::home, ExpandedNotchTab::focus, ExpandedNotchTab::media}, {}));
    EXPECT_EQ(rectsOf(panel.trackingRegions()), std::vector{QRectF(535, 695, 442, 287)});
}

TEST(NotchPanelControllerTest, RestingShrinksIntoTheNotchThenLeavesUnlessSomethingElseCame)
{
    NotchPanelFixture f;
    f.screens->list = {notchedScreen()};
    f.screens->mainID = 1;
    f.start(slowHover);
    NotchPanelController& panel = *f.panel;

    panel.present(P::compactFocus);
    ASSERT_TRUE(settle(panel));
    panel.present(P::idleTarget);
    EXPECT_EQ(panel.lastTransition()->kind, PanelTransitionKind::collapse);
    // The shrink ends on the notch's own rectangle, so the panel disappears behind it. The window
    // must stay visible until then, or the animation would be cut off.
    EXPECT_EQ(panel.lastTransition()->target, QRectF(660, 945, 192, 37));
    EXPECT_TRUE(panel.panel().isVisible()) << "still shrinking";
    EXPECT_TRUE(waitUntil([&panel] { return !panel.panel().isVisible(); }));

    // Another presentation before the shrinking ends keeps the panel.
    panel.present(P::compactFocus);
    ASSERT_TRUE(settle(panel));
    // There is no wait between these two calls: the second has to overtake the first while its
    // shrink is still running. A leftover hide from the first would otherwise remove the media
    // panel shortly afterwards.
    panel.present(P::idleTarget);
    panel.present(P::compactMedia);
    // Gives a hide left over from the overtaken shrink time to run. Without this pause the checks
    // below could pass before it had a chance to do damage.
    spin(60);
    EXPECT_TRUE(panel.panel().isVisible());
    EXPECT_EQ(panel.panelFrame(), QRectF(612, 945, 288, 37));
}

TEST(NotchPanelControllerTest, AnimationsOffOrReducedMotionSetTheFrameAtOnce)
{
    // The two switches act through different paths. Reduced motion is a hook in the environment
    // and is installed before the start, while the preference is changed on a running controller
    // and has to apply to the very next presentation.
    for (const bool reduceMotion : {false, true}) {
        NotchPanelFixture f;
        if (reduceMotion) {
            f.environment.reduceMotion = [] { return true; };
        }
        f.start(slowHover);
        if (!reduceMotion) {
            f.base.preferences->setAnimationsEnabled(false);
        }
        NotchPanelController& panel = *f.panel;
        panel.present(P::expandedTabs);
        EXPECT_FALSE(panel.isAnimating()) << reduceMotion;
        EXPECT_EQ(panel.panelFrame(), QRectF(800, 826, 320, 250)) << reduceMotion;
    }
}

TEST(NotchPanelControllerTest, TheFirstLayoutOnANewDisplayIsNotAnimated)
{
    NotchPanelFixture f;
    f.screens->list = {plainScreen(2), plainScreen(3, 1920)};
    f.start(slowHover);
    NotchPanelController& panel = *f.panel;
    panel.present(P::compactFocus);
    ASSERT_TRUE(settle(panel));

    // No change notice is sent, so presenting must itself notice that the target moved from
    // display 2 to display 3. A slide across two screens is avoided by setting the frame at once,
    // at 1920 + 800 = 2720.
    f.screens->mainID = 3;
    panel.present(P::expandedTabs);
    EXPECT_FALSE(panel.isAnimating());
    EXPECT_EQ(panel.currentTargetDisplayID(), 3u);
    EXPECT_EQ(panel.panelFrame(), QRectF(2720, 826, 320, 250));
}

TEST(NotchPanelControllerTest, HidingLeavesAtOnceAndShowingComesBack)
{
    NotchPanelFixture f;
    f.screens->list = {notchedScreen()};
    f.screens->mainID = 1;
    AppController& controller = f.start(slowHover);
    NotchPanelController& panel = *f.panel;

    // Hidden while shrinking into the notch: away at once, and the shrink's
    // end never runs.
    panel.present(P::compactFocus);
    ASSERT_TRUE(settle(panel));
    panel.present(P::idleTarget);
    // The generation identifies the running shrink. Hiding has to raise it, so that an end still
    // due for the old number no longer matches and cannot act on a panel that has been shown
    // again.
    const qint64 shrinking = panel.panelTransitionGeneration();
    panel.setExplicitlyHidden(true);
    EXPECT_FALSE(panel.panel().isVisible());
    EXPECT_FALSE(panel.isAnimating());
    EXPECT_GT(panel.panelTransitionGeneration(), shrinking);
    EXPECT_TRUE(panel.trackingRegions().empty());
    EXPECT_FALSE(panel.isPointerPollActive());

    // Whatever is presented while hidden stays away.
    panel.present(P::expandedTabs);
    EXPECT_FALSE(panel.panel().isVisible());
    // The hidden controller still records what it is asked to present. Showing it again can then
    // go straight to the tabs without anyone presenting them a second time.
    EXPECT_EQ(panel.presentation(), P::expandedTabs);

    panel.setExplicitlyHidden(false);
    EXPECT_TRUE(panel.panel().isVisible());
    ASSERT_TRUE(settle(panel));
    EXPECT_EQ(panel.panelFrame(), QRectF(523, 695, 466, 287));

    // The application's Hide and reveal go the same way.
    controller.hideLirva();
    EXPECT_TRUE(panel.isExplicitlyHidden());
    EXPECT_FALSE(panel.panel().isVisible());
    // Starting a focus session changes the presentation but must not override the user's Hide. The
    // compact focus panel appears only with the reveal below.
    controller.startFocus(f.base.now);
    EXPECT_FALSE(panel.panel().isVisible());
    controller.revealIfHidden();
    EXPECT_TRUE(panel.panel().isVisible());
    EXPECT_EQ(panel.presentation(), P::compactFocus);
}

TEST(NotchPanelControllerTest, WithoutTheApplicationControllerTheDefaultsStandIn)
{
    NotchPanelFixture f;
    auto controller = f.makeController(slowHover);
    NotchPanelController panel(*controller, f.environment);
    // Destroys the application controller while the panel lives on, so later calls must cope with
    // its absence. The size falls back to 320 × 250, the same one the tabs have in the tests with
    // a controller.
    controller.reset();

    panel.present(P::expandedTabs);
    EXPECT_FALSE(panel.isAnimating()) << "without the controller the panel jumps";
    EXPECT_EQ(panel.panelFrame(), QRectF(800, 826, 320, 250));

    // Escape is still taken, and does nothing.
    KeyProbe probe;
    // The panel is expanded, so it claims the key before the probe sees it, even though no
    // controller is left to dismiss anything.
    pressEscape(&probe);
    EXPECT_EQ(probe.escapes, 0);
}

// MARK: - Keys

TEST(NotchPanelControllerTest, OnlyExpandedPresentationsMayTakeTheKeyboard)
{
    NotchPanelFixture f;
    f.start(slowHover);
    NotchPanel& window = f.panel->panel();
    for (P presentation : allNotchPresentations) {
        f.panel->present(presentation);
        const std::string name = notchPresentationName(presentation).toStdString();
        EXPECT_EQ(window.allowsKey(), isExpanded(presentation)) << name;
        // The native window exists only once the widget has been created on the platform, so the
        // handle is checked before its flags are read.
        ASSERT_TRUE(window.windowHandle()) << name;
        // The window flag must be the exact opposite of the permission. If the two drifted apart,
        // the window system could give the keyboard to a compact strip that is meant to leave it
        // with the application in use.
        EXPECT_EQ(window.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus), !isExpanded(presentation))
            << name;
        EXPECT_TRUE(window.isVisible()) << name;
    }
}

TEST(NotchPanelControllerTest, MakingThePanelKeyNeedsAnExpandedPanelThatIsNotHidden)
{
    NotchPanelFixture f;
    AppController& controller = f.start(slowHover);
    NotchPanel& window = f.panel->panel();

    f.panel->makePanelKey();
    EXPECT_FALSE(window.allowsKey()) << "the idle strip never takes the keyboard";

    controller.expandNotch(false);
    // Asking for the keyboard while hidden must not bring the window back as a side effect. The
    // notch is expanded first, so that being hidden is the one thing left to refuse the request.
    f.panel->setExplicitlyHidden(true);
    f.panel->makePanelKey();
    EXPECT_FALSE(window.isVisible());
    f.panel->setExplicitlyHidden(false);
    EXPECT_TRUE(window.isVisible());

    // A click on the idle surface opens the notch for the keyboard.
    controller.collapseNotch();
    auto* idle = window.findChild<QPushButton*>(QStringLiteral("notchIdleSurface"));
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->accessibleName(), QStringLiteral("Expand Lirva"));
    idle->click();
    EXPECT_EQ(controller.notchPresentation(), P::expandedTabs);
    EXPECT_TRUE(window.allowsKey());
}

TEST(NotchPanelControllerTest, EscapeDismissesWhatTheExpandedNotchShows)
{
    NotchPanelFixture f;
    AppController& controller = f.start(slowHover);
    // A widget outside the panel receives the keys, which shows that the panel catches Escape
    // across the whole application and not just when its own window has the focus.
    KeyProbe elsewhere;

    // The capture field: the draft is thrown away.
    controller.showQuickCapture();
    controller.inbox().setDraft(QStringLiteral("half a thought"));
    pressEscape(&elsewhere);
    EXPECT_EQ(elsewhere.escapes, 0);
    EXPECT_FALSE(controller.quickCaptureDestination());
    EXPECT_EQ(controller.inbox().draft(), QString());
    EXPECT_EQ(controller.notchPresentation(), P::idleTarget);

    // The tabs collapse, also through the panel's own cancel.
    controller.expandNotch(false);
    pressEscape(&elsewhere);
    EXPECT_FALSE(controller.selectedExpandedTab());
    controller.expandNotch(false);
    // Calls the panel's cancel handler directly, without a key event. Both ways must end in the
    // same state, so the tabs are opened again before the second attempt.
    f.panel->panel().onCancel();
    EXPECT_FALSE(controller.selectedExpandedTab());

    // The confirmation goes.
    controller.showCaptureSaved(true);
    controller.refreshNotchPresentation();
    EXPECT_EQ(controller.notchPresentation(), P::captureSaved);
    pressEscape(&elsewhere);
    EXPECT_EQ(controller.notchPresentation(), P::idleTarget);

    // A call prompt collapses but stays while it is pending.
    f.base.meetings->setPrompt(CallApp{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), 4711});
    // Opening the tabs over a pending prompt gives Escape something to close. Afterwards the
    // prompt is back, because dismissing the tabs does not answer the call; it goes when the
    // meeting source clears it.
    controller.expandNotch(false);
    pressEscape(&elsewhere);
    EXPECT_FALSE(controller.selectedExpandedTab());
    EXPECT_EQ(controller.notchPresentation(), P::callPrompt);
    EXPECT_EQ(elsewhere.escapes, 0);
    f.base.meetings->setPrompt(std::nullopt);

    // Idle and compact: Escape is the application's.
    EXPECT_EQ(controller.notchPresentation(), P::idleTarget);
    // From here the count rises, as the key passes through to the widget. The focus session also
    // survives it: Escape in a compact state must not stop something the user started.
    pressEscape(&elsewhere);
    EXPECT_EQ(elsewhere.escapes, 1);
    controller.startFocus(f.base.now);
    EXPECT_EQ(controller.notchPresentation(), P::compactFocus);
    pressEscape(&elsewhere);
    EXPECT_EQ(elsewhere.escapes, 2);
    EXPECT_TRUE(controller.isFocusActive());
}

// MARK: - Pointer

TEST(NotchPanelControllerTest, ThePointerIsReportedWhenItEntersAndLeavesTheRegions)
{
    NotchPanelFixture f;
    f.screens->list = {notchedScreen()};
    f.screens->mainID = 1;
    AppController& controller = f.start(slowHover);
    NotchPanelController& panel = *f.panel;
    // Collects one entry for each signal, so the list shows repeated or missing reports that a
    // check of the current value alone would hide.
    std::vector<bool> reports;
    QObject::connect(&controller, &AppController::pointerInsideNotchChanged, &controller,
                     [&] { reports.push_back(controller.isPointerInsideNotch()); });
    const auto moveTo = [&](qreal x, qreal y) {
        f.screens->pointer = QPointF(x, y);
        panel.updatePointerTracking();
    };

    panel.present(P::compactMedia);
    moveTo(630, 960);  // left wing
    moveTo(700, 930);  // under the notch: same screen, nothing new
    // Two moves give one report: going from the left wing to the strip below the notch changes the
    // region but not the fact of being inside.
    EXPECT_EQ(reports, std::vector{true});
    moveTo(756, 960);  // over the notch itself, which is not watched
    moveTo(870, 960);  // right wing
    EXPECT_EQ(reports, (std::vector{true, false, true}));
    // The right wing covers 852 up to but not including 852 + 40 = 892. A pointer at 891.5 is
    // inside again, as is y 981.5, just below the region's top edge at 982.
    moveTo(892, 960);  // the right edge is outside
    EXPECT_EQ(reports, (std::vector{true, false, true, false}));
    moveTo(891.5, 981.5);
    EXPECT_EQ(reports, (std::vector{true, false, true, false, true}));

    // Hiding empties the regions, which counts as leaving.
    panel.setExplicitlyHidden(true);
    EXPECT_EQ(reports.back(), false);
    EXPECT_FALSE(panel.activeTrackingScreen());
}

TEST(NotchPanelControllerTest, MovingToAnotherScreensRegionIsAnExitAndAnEntry)
{
    NotchPanelFixture f;
    f.screens->list = {notchedScreen(1), plainScreen(2, 1512)};
    f.screens->mainID = 1;
    AppController& controller = f.start(slowHover);
    std::vector<bool> reports;
    QObject::connect(&controller, &AppController::pointerInsideNotchChanged, &controller,
                     [&] { reports.push_back(controller.isPointerInsideNotch()); });

    f.screens->pointer = QPointF(700, 930);
    f.panel->updatePointerTracking();
    EXPECT_EQ(reports, std::vector{true});

    // The menu bar moves to the other display, where the pointer is on the strip.
    f.screens->mainID = 2;
    // The second screen begins at x 1512, so its idle strip covers 2352 to 2592 and the pointer at
    // 2412 lies on it. The pointer is never seen outside, yet the controller has to hear of an
    // exit first, since a stay belongs to one screen.
    f.screens->pointer = QPointF(1512 + 900, 1065);
    f.screens->changed();
    EXPECT_EQ(f.panel->currentTargetDisplayID(), 2u);
    EXPECT_EQ(reports, (std::vector{true, false, true}));
    EXPECT_EQ(f.panel->activeTrackingScreen()->first, 2u);
}

TEST(NotchPanelControllerTest, HoverOpensAndLeavingClosesTheNotch)
{
    NotchPanelFixture f;
    // The first delay is the wait before opening and the second the wait before closing, both in
    // seconds. They are short here so that the default poll can drive the whole round trip.
    AppController& controller = f.start({0.01, 0.02, 2.0, 1.2});
    f.screens->pointer = QPointF(960, 1065);
    // The poll finds the pointer on the idle strip.
    EXPECT_TRUE(waitUntil([&] { return controller.notchPresentation() == P::expandedTabs; }));
    f.screens->pointer = QPointF(960, 500);
    EXPECT_TRUE(waitUntil([&] { return controller.notchPresentation() == P::idleTarget; }));
}

TEST(NotchPanelControllerTest, TheHoverOpensAfterTheExpansionDelayAndClosesAfterTheCollapseDelay)
{
    // One wait ends at once, the other outlasts the test: the move under
    // test acts only if it waits its own delay.
    const int waitLimit = 10'000;
    struct Case {
        const char* name;
        AppController::Delays delays;
        bool entering;
    };
    // A wait of 3600 seconds can never end within the limit. If the two delays were swapped, the
    // move under test would hang on the long one and the wait would fail instead of passing
    // slowly.
    const Case cases[] = {
        {"resting on the idle strip, a short expansion delay", {0, 3600, 2.0, 1.2}, true},
        {"leaving the open notch, a short collapse delay", {3600, 0, 2.0, 1.2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchPanelFixture f;
        AppController& controller = f.start(c.delays);
        if (c.entering) {
            ASSERT_TRUE(f.movePointerOntoPanel());
            EXPECT_TRUE(waitUntil([&] { return controller.notchPresentation() == P::expandedTabs; }, waitLimit))
                << "the expansion waited the collapse delay";
        } else {
            // The notch is opened directly because hovering would need the long expansion delay in
            // this case. The pointer must still be brought onto the panel first: without an entry
            // there is no exit to start the collapse.
            controller.expandNotch(false);
            ASSERT_TRUE(f.movePointerOntoPanel());
            ASSERT_EQ(controller.notchPresentation(), P::expandedTabs);
            ASSERT_TRUE(f.movePointerAway());
            EXPECT_TRUE(waitUntil([&] { return controller.notchPresentation() == P::idleTarget; }, waitLimit))
                << "the collapse waited the expansion delay";
        }
    }
}

TEST(NotchPanelControllerTest, WhereMovesAreReportedThePointerIsReadOnlyWhenItMovesOrCrossesTheWindow)
{
    NotchPanelFixture f;
    f.pointerMotion->available = true;
    // A poll, were one running, would find the pointer at once.
    f.environment.pointerPollInterval = std::chrono::milliseconds(1);
    AppController& controller = f.start(slowHover);
    NotchPanelController& panel = *f.panel;
    EXPECT_TRUE(panel.isFollowingPointerMotion());
    EXPECT_FALSE(panel.isPointerPollActive());

    f.screens->pointer = QPointF(960, 1065);
    // At an interval of 1 ms a running poll would have many chances to find the pointer in this
    // time, so staying outside proves that no poll is at work.
    spin(20);
    EXPECT_FALSE(controller.isPointerInsideNotch()) << "read without a move";
    f.pointerMotion->move();
    EXPECT_TRUE(controller.isPointerInsideNotch());
    f.screens->pointer = QPointF(960, 500);
    f.pointerMotion->move();
    EXPECT_FALSE(controller.isPointerInsideNotch());

    // A warped pointer moves no device: the panel's window entering and
    // leaving tells instead.
    QWindow* window = panel.panel().windowHandle();
    ASSERT_TRUE(window);
    f.screens->pointer = QPointF(960, 1065);
    QEnterEvent enter(QPointF(120, 9), QPointF(120, 9), QPointF(960, 12));
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(controller.isPointerInsideNotch());
    f.screens->pointer = QPointF(960, 500);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window, &leave);
    EXPECT_FALSE(controller.isPointerInsideNotch());

    // Nothing watched, nothing followed; and back.
    panel.setExplicitlyHidden(true);
    EXPECT_FALSE(f.pointerMotion->watching);
    EXPECT_FALSE(panel.isPointerPollActive());
    panel.setExplicitlyHidden(false);
    EXPECT_TRUE(f.pointerMotion->watching);
    EXPECT_FALSE(panel.isPointerPollActive());

    // Gone with the panel: the source stops.
    f.controller.reset();
    EXPECT_FALSE(f.pointerMotion->watching);
}

TEST(NotchPanelControllerTest, TheTestingArgumentSwitchesHoverOff)
{
    NotchPanelFixture f;
    // The argument is in place before the start and the motion source is available, so neither a
    // missing source nor a late setting can explain why nothing is followed.
    f.environment.launchArguments = QStringList{QStringLiteral("lirva"), QStringLiteral("--ui-testing-reset-state")};
    f.pointerMotion->available = true;
    AppController& controller = f.start({0.01, 0.02, 2.0, 1.2});
    EXPECT_TRUE(f.panel->isHoverDisabledForUITesting());
    EXPECT_FALSE(f.panel->isPointerPollActive());
    EXPECT_FALSE(f.panel->isFollowingPointerMotion());

    f.screens->pointer = QPointF(960, 1065);
    // Even a direct request to read the pointer must stay without effect. The expansion delay is
    // 10 ms, so the following 40 ms would be enough for a hover to open the notch if one had been
    // registered.
    f.panel->updatePointerTracking();
    spin(40);
    EXPECT_FALSE(controller.isPointerInsideNotch());
    EXPECT_EQ(controller.notchPresentation(), P::idleTarget);
}

// MARK: - Surface

TEST(NotchPanelControllerTest, TheFlareMarginsLetClicksThrough)
{
    NotchHostingView view(new QWidget);
    view.resize(100, 40);
    struct Case {
        qreal flare;
        QPointF point;
        bool hits;
    };
    // With a width of 100 and a flare of 12 the surface covers x from 12 up to but not including
    // 88. The left edge belongs to it, the right and bottom edges do not. The margins let clicks
    // through over their full height, including the top row where the flare is drawn.
    const Case cases[] = {
        {12, {5, 20}, false},   {12, {11.9, 20}, false}, {12, {12, 20}, true},  {12, {87.9, 20}, true},
        {12, {88, 20}, false},  {12, {95, 0}, false},    {0, {0, 0}, true},     {0, {99.5, 39.5}, true},
        {0, {100, 20}, false},  {0, {-1, 20}, false},    {12, {50, 40}, false},
    };
    for (const Case& c : cases) {
        view.setFlareRadius(c.flare);
        EXPECT_EQ(view.hitsSurface(c.point), c.hits) << c.flare << " " << c.point.x() << "," << c.point.y();
    }
    view.setFlareRadius(12);
    EXPECT_TRUE(view.inputRegion().contains(QPoint(50, 30)));
    EXPECT_FALSE(view.inputRegion().contains(QPoint(5, 30)));
    view.setFlareRadius(0);
    // An empty region stands for no restriction, not for no input: with a flare of 0 the cases
    // above still hit the surface at its very corner.
    EXPECT_TRUE(view.inputRegion().isEmpty());
}

TEST(NotchPanelControllerTest, ShapedToItsOutlineTheWindowKeepsOnlyTheSurface)
{
    NotchPanelFixture f;
    f.screens->list = {notchedScreen(1), plainScreen(2, 1512)};
    f.screens->mainID = 2;
    AppController& controller = f.start(slowHover);
    NotchPanelController& panel = *f.panel;
    NotchPanel& window = panel.panel();
    EXPECT_FALSE(window.isShapedToOutline()) << "offscreen windows are composited";
    EXPECT_TRUE(window.mask().isEmpty());

    // Points count from the left and top, or when negative from the right
    // and bottom (-1 is the last pixel).
    struct Case {
        const char* name;
        std::vector<QPoint> inside;
        std::vector<QPoint> outside;
    };
    const auto check = [&](const Case& c) {
        // The outline follows the window's size, so the mask is read only after the animation has
        // ended. A failed assertion here leaves just this lambda, and the test goes on with the
        // next shape.
        ASSERT_TRUE(settle(panel)) << c.name;
        const QRegion mask = window.mask();
        const auto place = [&](QPoint point) {
            // For a width of 240, x = -1 becomes 239, the last column. The same list of points can
            // therefore describe corners without repeating the size of the window.
            return QPoint(point.x() < 0 ? window.width() + point.x() : point.x(),
                          point.y() < 0 ? window.height() + point.y() : point.y());
        };
        for (const QPoint& point : c.inside) {
            EXPECT_TRUE(mask.contains(place(point))) << c.name << " " << point.x() << "," << point.y();
        }
        for (const QPoint& point : c.outside) {
            EXPECT_FALSE(mask.contains(place(point))) << c.name << " " << point.x() << "," << point.y();
        }
    };

    // The idle card, 240 × 18: its corners round by half its height.
    window.setShapedToOutline(true);
    ASSERT_EQ(window.size(), QSize(240, 18));
    // With a radius of 9 the left edge is reached only around the middle row, and the top edge
    // from column 9 on. The point 1,2 lies close to the corner but still outside the curve, so a
    // mask with barely rounded corners would fail.
    check({"idle", {{120, 9}, {0, 9}, {-1, 9}, {9, 0}, {-10, -1}}, {{0, 0}, {-1, 0}, {0, -1}, {-1, -1}, {1, 2}}});

    // The tabs: corners of 14.
    controller.expandNotch(false);
    check({"tabs", {{160, 100}, {0, 100}, {-1, 20}, {14, 0}, {10, 4}}, {{0, 0}, {2, 2}, {-1, 0}, {0, -1}, {-3, -3}}});

    // Attached to a notch: the flare margins (8) are clear below the flared
    // corners, which stay, and the body's lower corners round by 10.
    f.screens->mainID = 1;
    controller.collapseNotch();
    controller.startFocus(f.base.now);
    ASSERT_EQ(panel.presentation(), P::compactFocus);
    ASSERT_EQ(panel.layoutModel().flareRadius(), 8);
    // The window is 288 wide with margins of 8, so the body covers columns 8 to 279, and -9 is its
    // last one. At row 20 columns 3 and -3 must be clear, while near the top the flare still
    // reaches to 7,1 and 4,0.
    check({"wings",
           {{144, 20}, {8, 20}, {-9, 20}, {7, 1}, {-8, 1}, {4, 0}, {144, -1}},
           {{0, 0}, {1, 6}, {3, 20}, {-3, 20}, {-1, 0}, {8, -1}, {-9, -1}}});

    // A compositing manager again: the input region alone.
    window.setShapedToOutline(false);
    EXPECT_EQ(window.mask(), panel.panel().hostingView()->inputRegion());
}

TEST(NotchPanelControllerTest, TheSurfaceShowsTheConfirmation)
{
    NotchPanelFixture f;
    AppController& controller = f.start(slowHover);
    controller.showCaptureSaved(true);
    controller.refreshNotchPresentation();
    auto* saved = f.panel->panel().findChild<QLabel*>(QStringLiteral("notchCaptureSaved"));
    ASSERT_TRUE(saved);
    // Visibility is asked relative to the panel, so the answer depends on which surface is chosen
    // inside it and not on whether the window itself is on screen. The idle button is checked as
    // well, because both live in the same panel.
    EXPECT_TRUE(saved->isVisibleTo(&f.panel->panel()));
    EXPECT_TRUE(saved->text().contains(QStringLiteral("Saved to Inbox")));
    EXPECT_EQ(saved->property("symbolName").toString(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_FALSE(f.panel->panel().findChild<QPushButton*>(QStringLiteral("notchIdleSurface"))->isVisibleTo(
        &f.panel->panel()));
}

// MARK: - On a real X server

/// Runs in a child process on the X server its parent started.
void hoverOnXServer()
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    NotchPanelFixture f;
    // Clears the hooks the fixture installed, so that the controller works with the real screen
    // and pointer. The arguments are then given explicitly, without the one that switches hovering
    // off. Starting without delays uses the default ones, which the timings below rely on.
    f.environment = {};
    f.environment.launchArguments = QStringList{QStringLiteral("lirva")};
    AppController& controller = f.start();
    NotchPanelController& panel = *f.panel;
    NotchPanel& window = panel.panel();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry(), QRect(0, 0, 640, 480));

    // The idle strip at the top centre, black on the screen.
    const QRect idle(200, 3, 240, 18);
    // Being visible is not enough for reading pixels: the window must also be exposed, and the
    // grab below still repeats until the strip has been painted.
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    EXPECT_EQ(window.geometry(), idle);
    ASSERT_TRUE(waitUntil([&] { return screen->grabWindow(0, 320, 12, 1, 1).toImage().pixel(0, 0) == qRgb(0, 0, 0); }))
        << "the strip is not drawn";
    // Xvfb speaks XInput 2: the pointer is followed as it moves, never polled.
    EXPECT_TRUE(panel.isFollowingPointerMotion());
    EXPECT_FALSE(panel.isPointerPollActive());

    // Hovering opens the tabs after 0.12 s. The pointer is warped there: no
    // device moves, and the panel's window seeing the pointer enter is what
    // tells.
    QElapsedTimer clock;
    // Started before the pointer is moved, so the measured time includes the whole delay. The
    // check is a lower bound: it catches an opening that comes too early, while one that never
    // comes is caught by the wait.
    clock.start();
    QCursor::setPos(320, 12);
    ASSERT_TRUE(waitUntil([&] { return controller.notchPresentation() == P::expandedTabs; }));
    EXPECT_GE(clock.elapsed(), 120);
    // The tabs take the height their content measured.
    const auto tabs = [&] {
        return QRect(160, 4, 320, qRound(controller.notchContentSize(P::expandedTabs).height()));
    };
    ASSERT_TRUE(waitUntil([&] { return !panel.isAnimating() && window.geometry() == tabs(); }));
    EXPECT_TRUE(waitUntil([&] {
        return screen->grabWindow(0, 320, tabs().center().y(), 1, 1).toImage().pixel(0, 0) == qRgb(0, 0, 0);
    }));

    // The same presentation again neither moves nor animates the panel.
    const qint64 generation = panel.panelTransitionGeneration();
    controller.refreshNotchPresentation();
    EXPECT_EQ(panel.panelTransitionGeneration(), generation);
    EXPECT_FALSE(panel.isAnimating());

    // Leaving closes it after 0.4 s.
    clock.restart();
    QCursor::setPos(320, 400);
    ASSERT_TRUE(waitUntil([&] { return controller.notchPresentation() == P::idleTarget; }));
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_TRUE(waitUntil([&] { return !panel.isAnimating() && window.geometry() == idle; }));
    EXPECT_FALSE(window.isActiveWindow()) << "hovering never takes the keyboard";

    // The same with the pointer device moving (XTest), after the same delays.
    clock.restart();
    // The pointer stands at y 400, so moving up by 388 puts it back at 12, on the strip. The
    // double dash ends the options; without it the negative distance would be read as one.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {"mousemove_relative", "--", "0", "-388"}), 0);
    ASSERT_TRUE(waitUntil([&] { return controller.notchPresentation() == P::expandedTabs; }));
    EXPECT_GE(clock.elapsed(), 120);
    clock.restart();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {"mousemove_relative", "--", "0", "388"}), 0);
    ASSERT_TRUE(waitUntil([&] { return controller.notchPresentation() == P::idleTarget; }));
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_TRUE(waitUntil([&] { return !panel.isAnimating() && window.geometry() == idle; }));

    // Only the capture field takes the keyboard by itself.
    const auto isKey = [&window] { return window.isActiveWindow(); };
    controller.showQuickCapture();
    EXPECT_EQ(panel.presentation(), P::expandedCapture);
    EXPECT_TRUE(waitUntil(isKey));
    // The confirmation gives it up.
    panel.present(P::captureSaved);
    EXPECT_TRUE(waitUntil([&] { return !isKey(); }));
    // The tabs keep it only when the panel already had it.
    panel.present(P::expandedTabs);
    // Waits a fixed time because focus changes arrive from the X server with a delay. Checking at
    // once would pass even if the panel had just asked for the keyboard.
    spin(100);
    EXPECT_FALSE(isKey());
    panel.makePanelKey();
    EXPECT_TRUE(waitUntil(isKey));
    // The panel holds the keyboard at this point, so the call prompt keeps it. This is the
    // counterpart to the tabs above, which were presented without it and did not take it.
    panel.present(P::callPrompt);
    spin(100);
    EXPECT_TRUE(isKey());
    controller.cancelQuickCapture();
    EXPECT_EQ(panel.presentation(), P::idleTarget);
    EXPECT_TRUE(waitUntil([&] { return !isKey(); }));

    // A click on the idle strip opens the tabs with the keyboard.
    auto* target = window.findChild<QPushButton*>(QStringLiteral("notchIdleSurface"));
    ASSERT_TRUE(target);
    target->click();
    EXPECT_EQ(panel.presentation(), P::expandedTabs);
    EXPECT_TRUE(waitUntil(isKey));
}

TEST(NotchPanelOnX11Test, TheIdleStripOpensOnHoverAndClosesWhenLeft)
{
    // The same test runs twice: the parent starts a server and launches the child, and the child
    // does the checking. The question comes first, or the child would start yet another server
    // instead of testing.
    if (isXServerChild()) {
        hoverOnXServer();
        return;
    }
    // Repeats the suite and test name by hand to tell the child which test to run, so it has to be
    // changed together with the name above.
    runOnXServer("NotchPanelOnX11Test.TheIdleStripOpensOnHoverAndClosesWhenLeft");
}

}  // namespace
