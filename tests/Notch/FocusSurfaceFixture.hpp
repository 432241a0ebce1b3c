#pragma once

// The focus surfaces of the notch driven through a real application
// controller and a real panel on described screens: a session of a given
// name and length, a music source in a given state, the widgets found by
// their identifiers.

#include "NotchPanelFixture.hpp"
#include "Notch/Views/NotchPanel.hpp"
#include "Notch/Views/NotchSurfaceView.hpp"

#include <QCoreApplication>
#include <QWidget>

#include <cmath>

namespace lirva::test {

/// A screen with a top safe area but no usable notch: the panel floats
/// below the visible frame at the size it asks for.
inline NotchScreen safeAreaScreen(quint32 id = 3)
{
    NotchScreen screen;
    screen.displayID = id;
    screen.name = QStringLiteral("safe-area");
    screen.frame = QRectF(0, 0, 1512, 982);
    screen.visibleFrame = QRectF(0, 0, 1512, 945);
    screen.safeAreaTopInset = 32;
    screen.backingScaleFactor = 2;
    screen.statusBarThickness = 24;
    return screen;
}

class FocusSurfaceFixture {
public:
    enum class Screen { plain, notched, safeArea };

    NotchPanelFixture f;
    std::unique_ptr<ObjectStore> store = f.base.openStore();
    AppController* controller = nullptr;

    void useScreen(Screen screen)
    {
        switch (screen) {
        case Screen::plain:
            f.screens->list = {plainScreen()};
            f.screens->mainID = 2;
            break;
        case Screen::notched:
            f.screens->list = {notchedScreen()};
            f.screens->mainID = 1;
            break;
        case Screen::safeArea:
            f.screens->list = {safeAreaScreen()};
            f.screens->mainID = 3;
            break;
        }
    }

    /// Apple Music plays (or holds) a track from the start on; without this no
    /// source is active.
    void playMusic(AppleMusicPlaybackState state)
    {
        f.base.defaults->set("appleMusicEnabled", true);
        f.base.musicClient->running = true;
        f.base.musicClient->answer = AppleMusicSnapshot{state, QStringLiteral("Night Drive"), QStringLiteral("Artist"),
                                                        QStringLiteral("Album"), QStringLiteral("4F2A"), 10.0, 200.0, {}, {}};
    }

    void start(AppController::Delays delays = {30, 30, 2.0, 1.2})
    {
        f.controller = f.makeController(delays);
        controller = f.controller.get();
        controller->configure(store->mainContext());
        controller->start();
        ASSERT_TRUE(f.panel);
        if (f.base.musicClient->running) {
            ASSERT_TRUE(waitUntil([&] { return controller->media().active().has_value(); }));
        }
    }

    /// Starts a session named `name` of `minutes` that has run for `elapsed`
    /// seconds: the controller's clock stands that much later.
    void startSession(const QString& name, qint64 minutes, qint64 elapsed = 0)
    {
        FocusTimerModel& timer = controller->focusTimer();
        timer.setSessionName(name);
        timer.setCustomMinutes(QString::number(minutes));
        timer.selectCustomDuration();
        controller->startFocus(f.base.now);
        f.base.now = f.base.now.addSecs(elapsed);
        timer.tick(f.base.now);
        QCoreApplication::processEvents();
    }

    /// Apple Music's next reading shows the track in `state`.
    void changeMusic(AppleMusicPlaybackState state)
    {
        f.base.musicClient->answer = AppleMusicSnapshot{state, QStringLiteral("Night Drive"), QStringLiteral("Artist"),
                                                        QStringLiteral("Album"), QStringLiteral("4F2A"), 10.0, 200.0, {}, {}};
        const bool playing = state == AppleMusicPlaybackState::playing;
        controller->appleMusic().refresh(true);
        ASSERT_TRUE(waitUntil([&] {
            const auto& active = controller->media().active();
            return active && (active->playbackState == MediaPlaybackState::playing) == playing;
        }));
    }

    NotchPanel& window() { return f.panel->panel(); }
    NotchSurfaceView& surface() { return *window().findChild<NotchSurfaceView*>(); }

    /// The shown widget with this identifier; widgets on their way out are
    /// hidden and do not count.
    template <typename T = QWidget>
    T* shown(const QString& name = QString())
    {
        for (T* widget : window().template findChildren<T*>(name)) {
            if (widget->isVisibleTo(&window())) {
                return widget;
            }
        }
        return nullptr;
    }

    /// Waits until the panel stands still at its frame, with an expanded
    /// surface as tall as its content measured.
    bool settle()
    {
        QCoreApplication::processEvents();
        return waitUntil([&] {
            const auto reported = surface().reportedHeight();
            const bool measured = !reported || controller->notchContentSize(reported->second).height()
                                                   == std::ceil(reported->first);
            return measured && !f.panel->isAnimating() && window().isVisible();
        });
    }
};

}  // namespace lirva::test
