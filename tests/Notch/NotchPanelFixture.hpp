#pragma once

// A real application controller with a real notch panel controller on
// described screens, for the notch tests. Header-only: it needs the widgets
// library, which only the test executables link.

#include "ControllerFixture.hpp"
#include "Notch/Views/NotchPanel.hpp"
#include "Notch/Views/NotchPanelController.hpp"
#include "Notch/Views/NotchScreenSource.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace lirva::test {

/// Screens the test describes, and a pointer it moves.
class FakeNotchScreens : public NotchScreenSource {
public:
    std::vector<NotchScreen> list;
    std::optional<quint32> mainID;
    std::optional<NotchScreen> keyScreen;
    QPointF pointer{-10000, -10000};

    std::vector<NotchScreen> screens() const override { return list; }
    std::optional<quint32> mainDisplayID() const override { return mainID; }
    std::optional<NotchScreen> keyWindowScreen() const override { return keyScreen; }
    QPointF pointerLocation() const override { return pointer; }
    NotchScreenCoordinates coordinates() const override
    {
        // The first screen stands at the origin of both systems.
        const QRectF primary = list.empty() ? QRectF(0, 0, 1920, 1080) : list.front().frame;
        return NotchScreenCoordinates{QRectF(0, 0, primary.width(), primary.height())};
    }
    void changed() { emit screensChanged(); }
};

/// The worked example's built-in display: a 192-point notch between two
/// 660-point areas, scale 2.
inline NotchScreen notchedScreen(quint32 id = 1)
{
    NotchScreen screen;
    screen.displayID = id;
    screen.name = QStringLiteral("built-in");
    screen.frame = QRectF(0, 0, 1512, 982);
    screen.visibleFrame = QRectF(0, 0, 1512, 945);
    screen.safeAreaTopInset = 32;
    screen.auxiliaryTopLeftArea = QRectF(0, 950, 660, 32);
    screen.auxiliaryTopRightArea = QRectF(852, 950, 660, 32);
    screen.backingScaleFactor = 2;
    screen.statusBarThickness = 24;
    return screen;
}

/// A desktop screen without a notch, a 25-point menu bar above its visible frame.
inline NotchScreen plainScreen(quint32 id = 2, qreal left = 0)
{
    NotchScreen screen;
    screen.displayID = id;
    screen.name = QStringLiteral("display-%1").arg(id);
    screen.frame = QRectF(left, 0, 1920, 1080);
    screen.visibleFrame = QRectF(left, 0, 1920, 1055);
    screen.backingScaleFactor = 1;
    screen.statusBarThickness = 24;
    return screen;
}

/// An application controller over the fakes of `ControllerFixture`, whose
/// start makes a real panel controller on `screens`.
class NotchPanelFixture {
public:
    NotchPanelFixture()
    {
        screens->list = {plainScreen()};
        screens->mainID = 2;
        environment.screens = screens;
        environment.launchArguments = QStringList{QStringLiteral("lirva")};
        // Every animation takes a twentieth of its time.
        environment.animationTimeScale = 0.05;
        // No music player: nothing polls and refreshes behind the test's back.
        base.musicClient->running = false;
    }

    std::unique_ptr<AppController> makeController(AppController::Delays delays = {0.12, 0.4, 2.0, 1.2})
    {
        base.preferences = std::make_shared<AppPreferences>(base.defaults);
        base.meetings = std::make_shared<FakeMeetingNotesController>(
            nullptr, std::make_shared<MeetingNotesPreferences>(base.defaults));
        AppController::Collaborators collaborators;
        collaborators.defaults = base.defaults;
        collaborators.preferences = base.preferences;
        collaborators.meetings = base.meetings;
        collaborators.appleMusic = std::make_shared<AppleMusicController>(base.musicClient, *base.preferences);
        collaborators.workspace = base.workspace;
        collaborators.systemEvents = base.systemEvents;
        collaborators.measureCompactWingText = [](const QString& text) { return text.size() * 7.0 + 16; };
        collaborators.completionNotifier = base.notifier;
        collaborators.pasteboard = base.pasteboard;
        collaborators.hotKeyBackend = std::make_unique<FakeHotKeyGrab>(base.hotKey);
        collaborators.makeNotchPanelController = [this](AppController& controller) {
            auto made = std::make_shared<NotchPanelController>(controller, environment);
            panel = made.get();
            return made;
        };
        collaborators.now = [this] { return base.now; };
        return std::make_unique<AppController>(std::move(collaborators), delays);
    }

    /// A started controller with its panel.
    AppController& start(AppController::Delays delays = {0.12, 0.4, 2.0, 1.2})
    {
        controller = makeController(delays);
        controller->start();
        return *controller;
    }

    ControllerFixture base;
    std::shared_ptr<FakeNotchScreens> screens = std::make_shared<FakeNotchScreens>();
    NotchPanelController::Environment environment;
    std::unique_ptr<AppController> controller;
    /// Made by the controller's start; owned by the controller.
    NotchPanelController* panel = nullptr;
};

}  // namespace lirva::test
