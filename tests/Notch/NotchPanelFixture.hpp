#pragma once

// A real application controller with a real notch panel controller on
// described screens, for the notch tests. Header-only: it needs the widgets
// library, which only the test executables link.

#include "ControllerFixture.hpp"
#include "Notch/Views/NotchPanel.hpp"
#include "Notch/Views/NotchPanelController.hpp"
#include "Notch/Views/NotchScreenSource.hpp"
#include "Workspace/PointerMotionWatching.hpp"
#include "XvfbServer.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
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

/// Pointer moves the test reports by hand. Unavailable unless the test says
/// so, and then the panel polls.
class FakePointerMotion : public PointerMotionWatching {
public:
    bool available = false;
    bool watching = false;

    bool isAvailable() const override { return available; }
    void setWatching(bool watch) override { watching = watch; }
    bool isWatching() const override { return watching; }
    void move() { emit pointerMoved(); }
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
        environment.pointerMotion = pointerMotion;
        environment.launchArguments = QStringList{QStringLiteral("lirva")};
        // Every animation takes a twentieth of its time.
        environment.animationTimeScale = 0.05;
        // No music player: nothing polls and refreshes behind the test's back.
        base.musicClient->running = false;
    }

    std::unique_ptr<AppController> makeController(AppController::Delays delays = {0.12, 0.4, 2.0, 1.2})
    {
        base.preferences = std::make_shared<AppPreferences>(base.defaults);
        AppController::Collaborators collaborators;
        if (base.makeMeetings) {
            collaborators.meetings = base.makeMeetings();
        } else {
            base.meetings = std::make_shared<FakeMeetingNotesController>(
                nullptr, std::make_shared<MeetingNotesPreferences>(base.defaults));
            collaborators.meetings = base.meetings;
        }
        collaborators.defaults = base.defaults;
        collaborators.preferences = base.preferences;
        collaborators.appleMusic = std::make_shared<AppleMusicController>(
            base.appleMusicClient ? base.appleMusicClient : std::shared_ptr<AppleMusicControlling>(base.musicClient),
            *base.preferences);
        collaborators.youtubeMusic = base.youtubeMusic;
        collaborators.artworkTransport = base.artworkTransport;
        collaborators.workspace = base.workspace;
        collaborators.systemEvents = base.systemEvents;
        collaborators.measureCompactWingText = measureCompactWingText;
        collaborators.reduceMotion = reduceMotion;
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

    /// Puts the pointer in the middle of the first region the panel watches
    /// and waits until the application controller has heard of it.
    bool movePointerOntoPanel()
    {
        if (!panel || panel->trackingRegions().empty()) {
            return false;
        }
        screens->pointer = panel->trackingRegions().front().rect.center();
        return waitUntil([this] { return controller->isPointerInsideNotch(); });
    }

    /// Takes the pointer far from the panel and waits until the application
    /// controller has heard of it.
    bool movePointerAway()
    {
        screens->pointer = QPointF(-10000, -10000);
        return waitUntil([this] { return !controller->isPointerInsideNotch(); });
    }

    /// Gives the keyboard to another window, as another application on the
    /// desktop holds it before the user turns to the panel, and waits until
    /// that window has it.
    bool giveKeyboardElsewhere()
    {
        if (!elsewhere) {
            elsewhere = std::make_unique<QWidget>();
            elsewhere->setObjectName(QStringLiteral("elsewhere"));
            elsewhere->resize(120, 80);
        }
        elsewhere->show();
        elsewhere->activateWindow();
        return waitUntil([this] { return elsewhere->isActiveWindow(); });
    }

    ControllerFixture base;
    /// The window `giveKeyboardElsewhere` makes.
    std::unique_ptr<QWidget> elsewhere;
    std::shared_ptr<FakeNotchScreens> screens = std::make_shared<FakeNotchScreens>();
    std::shared_ptr<FakePointerMotion> pointerMotion = std::make_shared<FakePointerMotion>();
    /// The width of a compact wing's text: an estimate unless the test measures.
    std::function<qreal(const QString&)> measureCompactWingText = [](const QString& text) {
        return text.size() * 7.0 + 16;
    };
    /// The desktop's Reduce Motion setting, off until the test turns it on.
    std::shared_ptr<FixedReduceMotion> reduceMotion = std::make_shared<FixedReduceMotion>();
    NotchPanelController::Environment environment;
    std::unique_ptr<AppController> controller;
    /// Made by the controller's start; owned by the controller.
    NotchPanelController* panel = nullptr;
};

/// Set in the child process `runOnXServer` starts.
inline bool isXServerChild() { return qEnvironmentVariableIsSet("LIRVA_NOTCH_X11_CHILD"); }

/// Runs the test case `filter` of this executable again in a child process,
/// under the X11 platform on a private Xvfb display (`server`, or one of its
/// own), and expects it to pass there within `timeoutMs`.
inline void runOnXServer(const char* filter, XvfbServer* server = nullptr, int timeoutMs = 60000)
{
    std::optional<XvfbServer> own;
    if (!server) {
        server = &own.emplace();
    }
    if (!server->isRunning()) {
        GTEST_SKIP() << server->errorString().toStdString();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server->displayName());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LIRVA_NOTCH_X11_CHILD"), QStringLiteral("1"));
    // libdbus, loaded by the X11 platform plugin, keeps a buffer for the life
    // of the process.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile suppressions(folder.filePath(QStringLiteral("lsan.supp")));
    ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.close();
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
    ASSERT_TRUE(child.waitForFinished(timeoutMs));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
    // What the child printed for a person to look at.
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("screenshot: ")) {
            std::printf("%s\n", line.constData());
        }
    }
}

}  // namespace lirva::test
