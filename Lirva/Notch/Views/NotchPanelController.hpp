#pragma once

#include "Notch/NotchDisplayCandidate.hpp"
#include "Notch/NotchPanelLayout.hpp"
#include "Notch/NotchPanelLayoutModel.hpp"
#include "Notch/NotchPanelPresenting.hpp"
#include "Notch/PanelTransitionKind.hpp"
#include "Notch/Views/NotchScreenSource.hpp"
#include "Session/SystemEventsObserving.hpp"
#include "Workspace/PointerMotionWatching.hpp"

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lirva {

class AppController;
class NotchPanel;

/// Owns the notch panel and lays it out for every presentation the
/// application controller hands it: picks the screen, computes the geometry,
/// publishes it to the layout model, moves, orders and animates the panel,
/// decides whether it may take the keyboard and tells the application
/// controller when it takes or gives it up, watches the pointer around the
/// notch and routes Escape.
///
/// The pointer is read when it moves, as the pointer-motion role reports, and
/// when it enters or leaves one of this application's windows (a pointer
/// warped onto the panel moves no device). Only where moves are not reported
/// is it read on a timer.
class NotchPanelController : public QObject, public NotchPanelPresenting {
    Q_OBJECT

public:
    /// What the panel works with; anything left empty takes the desktop's own.
    struct Environment {
        /// The screens and the pointer; none uses the application's screens.
        std::shared_ptr<NotchScreenSource> screens;
        /// The launch arguments; none reads the application's.
        std::optional<QStringList> launchArguments;
        /// Reports the screens waking; none never reports it.
        std::shared_ptr<SystemEventsObserving> systemEvents;
        /// Whether the desktop asks for reduced motion; none means it does not.
        std::function<bool()> reduceMotion;
        /// Reports the pointer's moves; none follows the desktop's own pointer
        /// (XInput 2 on X11, nothing elsewhere).
        std::shared_ptr<PointerMotionWatching> pointerMotion;
        /// How often the pointer is read while a region is watched and its
        /// moves are not reported.
        std::chrono::milliseconds pointerPollInterval{50};
        /// Stretches (above 1) or shortens (below 1) every animation.
        double animationTimeScale = 1;
    };

    /// A rectangle in which the pointer is watched, and its screen.
    struct TrackingRegion {
        quint32 displayID = 0;
        QString screenName;
        QRectF rect;

        bool operator==(const TrackingRegion&) const = default;
    };
    /// Which screen a region belongs to.
    using ScreenIdentity = std::pair<quint32, QString>;

    /// A frame change that was animated.
    struct PanelTransition {
        PanelTransitionKind kind = PanelTransitionKind::withinClass;
        /// Where the panel went, in layout coordinates.
        QRectF target;
        qint64 generation = 0;
    };

    /// A panel on the desktop's own screens.
    explicit NotchPanelController(AppController& appController);
    NotchPanelController(AppController& appController, Environment environment);
    ~NotchPanelController() override;

    // NotchPanelPresenting
    std::optional<NotchScreen> targetScreen() const override;
    void present(NotchPresentation presentation) override;
    void setExplicitlyHidden(bool hidden) override;
    void makePanelKey() override;

    /// The display the panel belongs on: the system's main display; else the
    /// current one while it is still there; else the first.
    static std::optional<quint32> chooseDisplayID(const std::vector<NotchDisplayCandidate<quint32>>& candidates,
                                                  std::optional<quint32> current);

    /// Lays the panel out afresh for the stored presentation.
    void screenConfigurationDidChange();
    /// Animates the panel to `target` (layout coordinates); `completion` runs
    /// after the transition's duration unless another frame change came first.
    void animatePanel(PanelTransitionKind kind, const QRectF& target, std::function<void()> completion = {});
    /// Compares the pointer with the tracking regions and tells the
    /// application controller when it entered or left them.
    void updatePointerTracking();

    NotchPanel& panel() const { return *m_panel; }
    NotchPanelLayoutModel& layoutModel() const { return *m_layoutModel; }
    NotchPresentation presentation() const { return m_presentation; }
    std::optional<quint32> currentTargetDisplayID() const { return m_currentTargetDisplayID; }
    bool isExplicitlyHidden() const { return m_isExplicitlyHidden; }
    bool isHoverDisabledForUITesting() const { return m_isHoverDisabledForUITesting; }
    qint64 panelTransitionGeneration() const { return m_panelTransitionGeneration; }
    const std::vector<TrackingRegion>& trackingRegions() const { return m_trackingRegions; }
    const std::optional<ScreenIdentity>& activeTrackingScreen() const { return m_activeTrackingScreen; }
    /// The last animated transition, if any.
    const std::optional<PanelTransition>& lastTransition() const { return m_lastTransition; }
    bool isAnimating() const;
    bool isPointerPollActive() const { return m_pointerPoll.isActive(); }
    /// Whether the pointer's moves are being followed as they are reported.
    bool isFollowingPointerMotion() const { return m_pointerMotion && m_pointerMotion->isWatching(); }
    /// The panel window's frame in layout coordinates.
    QRectF panelFrame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runEscapeAction();
    bool canAnimate() const;
    void raiseGeneration();
    /// Stops any animation where it is; the frame stays as it is now.
    void holdCurrentFrame();
    void setPanelFrame(const QRectF& frame);
    void orderOut();
    bool panelFrameEquals(const QRectF& frame) const;
    void setTrackingRegions(std::vector<TrackingRegion> regions);
    bool handleEscapeKey(QEvent* event);

    QPointer<AppController> m_appController;
    std::shared_ptr<NotchScreenSource> m_screens;
    std::function<bool()> m_reduceMotion;
    double m_animationTimeScale = 1;

    std::unique_ptr<NotchPanelLayoutModel> m_layoutModel;
    std::unique_ptr<NotchPanel> m_panel;
    QPropertyAnimation m_animation;
    std::shared_ptr<PointerMotionWatching> m_pointerMotion;
    QTimer m_pointerPoll;
    ObserverToken m_wakeObservation;

    NotchPresentation m_presentation = NotchPresentation::idleTarget;
    std::optional<quint32> m_currentTargetDisplayID;
    std::vector<TrackingRegion> m_trackingRegions;
    std::optional<ScreenIdentity> m_activeTrackingScreen;
    bool m_isExplicitlyHidden = false;
    bool m_isHoverDisabledForUITesting = false;
    qint64 m_panelTransitionGeneration = 0;
    std::optional<PanelTransition> m_lastTransition;
};

}  // namespace lirva
