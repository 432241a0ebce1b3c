/*
 * Places the notch panel on a chosen screen, shapes it for the current presentation and tells the
 * application controller when the pointer enters or leaves it. Work runs through present(), which
 * picks the screen, computes a layout, sets the regions to watch, moves or animates the window and
 * settles who has the keyboard. Screen changes and waking run it again with the stored
 * presentation. holdCurrentFrame and animatePanel raise a shared generation number, by which a
 * delayed completion can tell that it has been overtaken.
 */
#include "Notch/Views/NotchPanelController.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/CompactWingText.hpp"
#include "Notch/Views/DesktopNotchScreenSource.hpp"
#include "Notch/Views/NotchHostingView.hpp"
#include "Notch/Views/NotchPanel.hpp"
#include "Notch/Views/NotchSurfaceView.hpp"
#include "Workspace/X11PointerMotion.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cmath>
#include <limits>

namespace lirva {
namespace {

const QString uiTestingResetStateArgument = QStringLiteral("--ui-testing-reset-state");

/// Screen rectangles hold their left and bottom edges but not their right
/// and top ones.
bool containsPoint(const QRectF& rect, const QPointF& point)
{
    // A rectangle starting at x = 100 and 50 wide holds 100 but not 150, so two regions that share
    // an edge cannot both claim a point.
    return point.x() >= minX(rect) && point.x() < maxX(rect) && point.y() >= minY(rect) && point.y() < maxY(rect);
}

bool isEscape(QEvent* event)
{
    // The cast relies on the caller passing only key presses and shortcut overrides, both of which
    // Qt delivers as QKeyEvent.
    return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

/// The desktop's pointer moves: XInput 2 on an X11 display, when it speaks it.
std::shared_ptr<PointerMotionWatching> desktopPointerMotion()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto motion = std::make_shared<X11PointerMotion>();
    // Returning null here makes the controller fall back to polling the pointer.
    return motion->isAvailable() ? motion : nullptr;
}

}  // namespace

NotchPanelController::NotchPanelController(AppController& appController)
    : NotchPanelController(appController, Environment())
{
}

// Missing parts of the environment get defaults: the desktop's screens when no source is given, a
// time scale of 1 when it is zero or negative, and the application's own arguments when none are
// supplied.
NotchPanelController::NotchPanelController(AppController& appController, Environment environment)
    : m_appController(&appController)
    , m_screens(environment.screens ? std::move(environment.screens) : std::make_shared<DesktopNotchScreenSource>())
    , m_reduceMotion(std::move(environment.reduceMotion))
    , m_animationTimeScale(environment.animationTimeScale > 0 ? environment.animationTimeScale : 1)
    , m_layoutModel(std::make_unique<NotchPanelLayoutModel>())
    , m_panel(std::make_unique<NotchPanel>())
{
    const QStringList arguments =
        environment.launchArguments ? *environment.launchArguments : QCoreApplication::arguments();
    m_isHoverDisabledForUITesting = arguments.contains(uiTestingResetStateArgument);

    // Escape holds the application controller weakly, like everything here.
    QPointer<NotchPanelController> weakSelf(this);
    m_panel->onCancel = [weakSelf] {
        if (weakSelf) {
            weakSelf->runEscapeAction();
        }
    };

    auto* surface = new NotchSurfaceView(appController, *m_layoutModel);
    auto* hosting = new NotchHostingView(surface);
    // The bare pointer is enough, because the hosting view becomes the surface's parent and the
    // callback is stored in that same view.
    hosting->setOutline([surface] { return surface->outline(); });
    connect(surface, &NotchSurfaceView::outlineChanged, hosting, &NotchHostingView::outlineChanged);
    m_panel->setHostingView(hosting);

    // Whether the panel is worked from the keyboard decides whether the
    // pointer leaving may close it.
    connect(m_panel.get(), &NotchPanel::workedFromKeyboardChanged, this, [weakSelf](bool worked) {
        if (weakSelf && weakSelf->m_appController) {
            weakSelf->m_appController->setNotchWorkedFromKeyboard(worked);
        }
    });

    // The animation writes the panel's geometry property directly, so its start and end values
    // have to be window geometry, not screen frames.
    m_animation.setTargetObject(m_panel.get());
    m_animation.setPropertyName("geometry");

    // Screens plugged in or out, resized or rescaled, and waking.
    connect(m_screens.get(), &NotchScreenSource::screensChanged, this,
            &NotchPanelController::screenConfigurationDidChange);
    if (environment.systemEvents) {
        m_wakeObservation = environment.systemEvents->observe(SystemEventsObserving::Event::didWake, [weakSelf] {
            if (weakSelf) {
                weakSelf->screenConfigurationDidChange();
            }
        });
    }

    // Pointer moves over this application's windows, the pointer entering
    // and leaving them, and Escape anywhere in it.
    qApp->installEventFilter(this);
    // Elsewhere on the desktop the pointer is read when it moves while a
    // region is watched, or polled where its moves are not reported.
    m_pointerMotion = environment.pointerMotion ? std::move(environment.pointerMotion) : desktopPointerMotion();
    if (m_pointerMotion) {
        connect(m_pointerMotion.get(), &PointerMotionWatching::pointerMoved, this,
                &NotchPanelController::updatePointerTracking);
    }
    // Only the interval is set here; setTrackingRegions starts and stops the timer as regions come
    // and go.
    m_pointerPoll.setInterval(environment.pointerPollInterval);
    connect(&m_pointerPoll, &QTimer::timeout, this, &NotchPanelController::updatePointerTracking);
}

NotchPanelController::~NotchPanelController()
{
    // The application object may already be gone at shutdown, in which case there is no filter to
    // remove.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
    if (m_pointerMotion) {
        // The watcher is shared and can outlive this controller, so it is told to stop instead of
        // being left running.
        m_pointerMotion->setWatching(false);
    }
    m_animation.stop();
}

// MARK: - Screen choice

std::optional<quint32> NotchPanelController::chooseDisplayID(
    const std::vector<NotchDisplayCandidate<quint32>>& candidates, std::optional<quint32> current)
{
    // The system's main display wins, then the current one if it is still present, then the first.
    // With displays 5 and 7 and no main, a current 7 stays at 7, while a current 9 that was
    // unplugged gives 5.
    for (const auto& candidate : candidates) {
        if (candidate.isSystemMain) {
            return candidate.id;
        }
    }
    if (current) {
        for (const auto& candidate : candidates) {
            if (candidate.id == *current) {
                return current;
            }
        }
    }
    if (!candidates.empty()) {
        return candidates.front().id;
    }
    return std::nullopt;
}

std::optional<NotchScreen> NotchPanelController::targetScreen() const
{
    const std::vector<NotchScreen> screens = m_screens->screens();
    const std::optional<quint32> mainID = m_screens->mainDisplayID();
    std::vector<NotchDisplayCandidate<quint32>> candidates;
    for (const NotchScreen& screen : screens) {
        // Zero stands for a screen without an ID. Such a screen cannot be chosen by ID but can
        // still be reached by the fallbacks below.
        if (screen.displayID != 0) {
            candidates.push_back({screen.displayID, mainID == screen.displayID});
        }
    }
    if (const auto chosen = chooseDisplayID(candidates, m_currentTargetDisplayID)) {
        for (const NotchScreen& screen : screens) {
            if (screen.displayID == *chosen) {
                return screen;
            }
        }
    }
    if (auto keyScreen = m_screens->keyWindowScreen()) {
        return keyScreen;
    }
    if (!screens.empty()) {
        return screens.front();
    }
    return std::nullopt;
}

void NotchPanelController::screenConfigurationDidChange()
{
    present(m_presentation);
}

// MARK: - Presenting

void NotchPanelController::present(NotchPresentation presentation)
{
    const NotchPresentation old = m_presentation;
    // Stored before any early return, so a presentation asked for while the panel is hidden or has
    // no screen appears once that changes.
    m_presentation = presentation;

    const std::optional<NotchScreen> screen = m_isExplicitlyHidden ? std::nullopt : targetScreen();
    if (!screen) {
        // Raising the generation first keeps a pending completion from acting on the panel later.
        // Clearing the regions also reports the pointer as gone if it was inside.
        holdCurrentFrame();
        orderOut();
        setTrackingRegions({});
        return;
    }

    const NotchScreenMetrics metrics = NotchScreenMetrics::measure(*screen);

    // A new display: whatever was under way stops, and the first layout there
    // is set without animation.
    const bool displayChanged = m_currentTargetDisplayID && metrics.displayID != m_currentTargetDisplayID;
    if (displayChanged) {
        holdCurrentFrame();
    }
    // Updated only after the comparison above. On the first presentation no display is stored yet,
    // so that does not count as a change.
    m_currentTargetDisplayID = metrics.displayID;

    const auto regionsOf = [&screen](const std::vector<QRectF>& rects) {
        std::vector<TrackingRegion> regions;
        for (const QRectF& rect : rects) {
            regions.push_back({screen->displayID, screen->name, rect});
        }
        return regions;
    };

    // Resting on a screen with a top safe area: the panel leaves the screen
    // and only the strips around the notch are watched.
    if (presentation == NotchPresentation::idleTarget && metrics.safeAreaTop > 0) {
        setTrackingRegions(regionsOf(NotchPanelLayout::hoverTargetFrames(metrics)));
        if (m_panel->isVisible() && canAnimate() && !displayChanged) {
            QPointer<NotchPanelController> weakSelf(this);
            animatePanel(PanelTransitionKind::collapse, NotchPanelLayout::restingFrame(metrics), [weakSelf] {
                // The presentation is checked besides the generation, since present() can store a
                // new one and return without raising the number, as it does when there is no
                // layout.
                if (weakSelf && weakSelf->m_presentation == NotchPresentation::idleTarget) {
                    weakSelf->orderOut();
                }
            });
        } else {
            holdCurrentFrame();
            orderOut();
        }
        return;
    }

    QSizeF contentSize = NotchPanelLayout::defaultContentSize(presentation);
    qreal wingWidth = 0;
    if (m_appController) {
        contentSize = m_appController->notchContentSize(presentation);
        wingWidth = m_appController->notchWingWidth(presentation);
    } else {
        // Without the application controller the wing is sized to fit a clock-like text of this
        // width.
        wingWidth = NotchPanelLayout::defaultWingWidth(presentation, compactWingTextWidth(QStringLiteral("00:00")));
    }
    const std::optional<NotchPanelLayout> layout =
        NotchPanelLayout::layout(metrics, presentation, contentSize, wingWidth);
    if (!layout) {
        return;
    }

    layout->applyTo(*m_layoutModel);
    m_panel->hostingView()->setFlareRadius(layout->flareRadius);
    const QRectF target = layout->windowFrame();

    const bool wasVisible = m_panel->isVisible();
    // Jumping sets the frame at once. It applies when animation is off, when the display changed,
    // and when an idle strip first appears; a visible panel going back to idle still animates.
    const bool jump =
        !canAnimate() || (presentation == NotchPresentation::idleTarget && !wasVisible) || displayChanged;

    // This has to come before the keyboard is taken below: until it is allowed, the window carries
    // the flag that refuses focus.
    m_panel->setAllowsKey(isExpanded(presentation));
    m_panel->setHasShadow(layout->attachmentStyle != NotchSurfaceAttachmentStyle::physicalNotch);

    // An expanded panel, or one lacking a wing, is watched as a whole. Otherwise only the wings
    // count, plus the strip below the notch where there is one.
    if (isExpanded(presentation) || !layout->hasAllWings()) {
        setTrackingRegions(regionsOf({layout->frame}));
    } else {
        std::vector<QRectF> rects = NotchPanelLayout::wingTrackingFrames(*layout);
        if (auto below = NotchPanelLayout::belowNotchStrip(metrics)) {
            rects.push_back(*below);
        }
        setTrackingRegions(regionsOf(rects));
    }

    // Reached for instance when the machine wakes with its screens unchanged. Returning here
    // leaves the keyboard and a running animation as they are.
    if (wasVisible && old == presentation && panelFrameEquals(target)) {
        return;
    }
    if (!wasVisible && !jump) {
        // Grow out of the notch or the idle strip.
        holdCurrentFrame();
        // Set while the panel is still hidden, because animatePanel starts from whatever geometry
        // the panel has.
        setPanelFrame(NotchPanelLayout::restingFrame(metrics));
    }
    if (jump) {
        holdCurrentFrame();
        setPanelFrame(target);
    }

    // A panel still waiting for the window system to activate it counts as
    // key: presenting again in the meantime must not take the keyboard back.
    const bool isKey = m_panel->isActiveWindow() || m_panel->wantsKeyboard();
    // Quick capture always takes the keyboard, a call prompt or the tabs keep it if the panel has
    // it, and anything else gives it up. Each branch also shows and raises the panel, so it is on
    // screen before the animation starts.
    if (presentation == NotchPresentation::expandedCapture) {
        m_panel->takeKeyboard();
    } else if ((presentation == NotchPresentation::callPrompt || presentation == NotchPresentation::expandedTabs)
               && isKey) {
        m_panel->show();
        m_panel->raise();
    } else {
        m_panel->resignKeyboard();
    }

    if (!jump) {
        animatePanel(panelTransitionKind(old, presentation), target);
    }
}

void NotchPanelController::setExplicitlyHidden(bool hidden)
{
    m_isExplicitlyHidden = hidden;
    if (!hidden) {
        // Presents the latest stored state, including one that arrived while the panel was hidden.
        present(m_presentation);
        return;
    }
    holdCurrentFrame();
    orderOut();
    setTrackingRegions({});
}

void NotchPanelController::makePanelKey()
{
    // Compact and idle forms do not take the keyboard, and a hidden panel must not be brought back
    // by this call, as takeKeyboard shows the window.
    if (m_isExplicitlyHidden || !isExpanded(m_presentation)) {
        return;
    }
    m_panel->setAllowsKey(true);
    m_panel->takeKeyboard();
}

// MARK: - Frames and animation

bool NotchPanelController::canAnimate() const
{
    // Without an application controller nothing animates; without a reduce-motion callback only
    // the preference decides.
    return m_appController && m_appController->preferences().animationsEnabled()
           && !(m_reduceMotion && m_reduceMotion());
}

void NotchPanelController::raiseGeneration()
{
    // Incrementing past the maximum would be signed overflow, which is undefined, so the program
    // ends here instead.
    if (m_panelTransitionGeneration == std::numeric_limits<qint64>::max()) {
        qFatal("The notch panel ran out of transition numbers");
    }
    ++m_panelTransitionGeneration;
}

void NotchPanelController::holdCurrentFrame()
{
    // Stops the panel where it is and makes completions of earlier transitions stale, so a
    // collapse that was interrupted cannot hide the panel afterwards.
    raiseGeneration();
    m_animation.stop();
}

void NotchPanelController::setPanelFrame(const QRectF& frame)
{
    m_panel->setGeometry(m_screens->coordinates().windowGeometry(frame));
}

void NotchPanelController::orderOut()
{
    m_panel->hide();
}

bool NotchPanelController::isAnimating() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

bool NotchPanelController::panelFrameEquals(const QRectF& frame) const
{
    // A panel on its way to the frame counts as there.
    const QRect wanted = m_screens->coordinates().windowGeometry(frame);
    if (isAnimating()) {
        // Comparing with the end value keeps a repeated request from restarting the movement
        // halfway.
        return m_animation.endValue().toRect() == wanted;
    }
    return m_panel->geometry() == wanted;
}

QRectF NotchPanelController::panelFrame() const
{
    return m_screens->coordinates().fromWindowSystem(QRectF(m_panel->geometry()));
}

void NotchPanelController::animatePanel(PanelTransitionKind kind, const QRectF& target,
                                        std::function<void()> completion)
{
    raiseGeneration();
    // The number identifies this transition. If it is 7 and another transition raises it to 8, the
    // timer set for 7 finds a mismatch and does nothing.
    const qint64 generation = m_panelTransitionGeneration;
    m_lastTransition = PanelTransition{kind, target, generation};

    // Scaled and rounded to whole milliseconds: 250 at a scale of 0.5 becomes 125.
    const auto duration = std::chrono::milliseconds(
        std::lround(static_cast<double>(panelTransitionDuration(kind).count()) * m_animationTimeScale));
    m_animation.stop();
    m_animation.setDuration(static_cast<int>(duration.count()));
    m_animation.setEasingCurve(panelTransitionEasingCurve(kind));
    // Starting from the present geometry lets a transition that interrupts another go on from
    // where the panel is, without a jump.
    m_animation.setStartValue(m_panel->geometry());
    m_animation.setEndValue(m_screens->coordinates().windowGeometry(target));
    m_animation.start();

    if (completion) {
        // The timer runs for the same scaled time as the animation. With this controller as its
        // context, it is dropped if the controller is destroyed first.
        QTimer::singleShot(duration, this, [this, generation, completion = std::move(completion)] {
            if (m_panelTransitionGeneration == generation) {
                completion();
            }
        });
    }
}

// MARK: - Pointer tracking

void NotchPanelController::setTrackingRegions(std::vector<TrackingRegion> regions)
{
    m_trackingRegions = std::move(regions);
    const bool watched = !m_trackingRegions.empty() && !m_isHoverDisabledForUITesting;
    // Motion reports are preferred and the poll is the fallback, so the two do not run together.
    const bool followsMotion = watched && m_pointerMotion && m_pointerMotion->isAvailable();
    if (m_pointerMotion) {
        m_pointerMotion->setWatching(followsMotion);
    }
    if (!watched || followsMotion) {
        m_pointerPoll.stop();
    } else if (!m_pointerPoll.isActive()) {
        // Started only when idle, as starting a running QTimer resets its interval and frequent
        // calls could keep delaying the next poll.
        m_pointerPoll.start();
    }
    // The regions may have moved under a pointer at rest, so its position is checked now without
    // waiting for a move.
    updatePointerTracking();
}

void NotchPanelController::updatePointerTracking()
{
    if (m_isHoverDisabledForUITesting) {
        return;
    }
    const QPointF location = m_screens->pointerLocation();
    std::optional<ScreenIdentity> found;
    for (const TrackingRegion& region : m_trackingRegions) {
        if (region.rect.isEmpty()) {
            continue;
        }
        if (containsPoint(region.rect, location)) {
            found = ScreenIdentity{region.displayID, region.screenName};
            break;
        }
    }
    // Regions are compared by screen, so going straight from one wing to the other on the same
    // screen reports nothing. Moving to a region on another screen reports an exit and then an
    // entry.
    if (found == m_activeTrackingScreen) {
        return;
    }
    const bool wasInside = m_activeTrackingScreen.has_value();
    // Stored before the controller is told, because its reaction may present again and re-enter
    // this method, which must then see the new state.
    m_activeTrackingScreen = found;
    if (wasInside && m_appController) {
        m_appController->pointerExitedNotch();
    }
    if (found && m_appController) {
        m_appController->pointerEnteredNotch();
    }
}

// MARK: - Keys

void NotchPanelController::runEscapeAction()
{
    if (!m_appController) {
        return;
    }
    // Only the first matching case runs: an open quick capture in the notch is cancelled before a
    // call prompt is considered, and collapsing is left for the rest.
    if (m_appController->quickCaptureDestination() == QuickCaptureDestination::notch) {
        m_appController->cancelQuickCapture();
    } else if (m_appController->notchPresentation() == NotchPresentation::callPrompt) {
        // On the call prompt Escape declines it, as its close button does.
        m_appController->meetings().dismissCallPrompt();
    } else {
        m_appController->collapseNotch();
    }
}

bool NotchPanelController::handleEscapeKey(QEvent* event)
{
    // While the panel is hidden or not expanded, Escape passes on to whatever else in the
    // application wants it.
    if (!isEscape(event) || !m_panel->isVisible() || !isExpanded(m_presentation)) {
        return false;
    }
    event->accept();
    // One press of Escape can arrive as a shortcut override and then as a key press. Both are
    // consumed, but the action runs only for the press, so it happens once.
    if (event->type() == QEvent::KeyPress) {
        runEscapeAction();
    }
    // A shortcut override that is taken keeps Escape from any shortcut, so
    // the key press itself arrives here next.
    return true;
}

bool NotchPanelController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        return handleEscapeKey(event);
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        // Qt sends a pointer event to the native window and then to widgets inside it. Reacting
        // only to the window avoids checking the same move repeatedly.
        if (watched->isWindowType()) {
            updatePointerTracking();
        }
        return false;
    default:
        return false;
    }
}

}  // namespace lirva
