/*
 * Builds an `AppController` out of the fixture's fakes and keeps shared hold of them, so a test
 * steers and observes the controller through the fixture's fields. Options such as `makeMeetings`
 * or `appleMusicClient` are read inside `makeController` and must be set before it. `waitUntil`
 * and `spin` run the Qt event loop meanwhile, on the calling thread.
 */
#include "ControllerFixture.hpp"

#include "App/SharedModelContainer.hpp"
#include "Media/TransientBridgeTokenStore.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace lirva::test {

// Needs `folders` to be built already, which holds because it is declared before `defaults`.
ControllerFixture::ControllerFixture()
    : defaults(std::make_shared<DefaultsStore>(folders.preferencesFile()))
{
}

std::unique_ptr<AppController> ControllerFixture::makeController(AppController::Delays delays)
{
    // Fresh preferences for each controller, but over the same defaults store.
    preferences = std::make_shared<AppPreferences>(defaults);
    AppController::Collaborators collaborators;
    // The first option set wins: a ready controller, then an engine maker, then the fake. Only the
    // last branch assigns `meetings`.
    if (makeMeetings) {
        collaborators.meetings = makeMeetings();
    } else if (makeMeetingNotesEngine) {
        collaborators.makeMeetingNotesEngine = makeMeetingNotesEngine;
    } else {
        meetings =
            std::make_shared<FakeMeetingNotesController>(nullptr, std::make_shared<MeetingNotesPreferences>(defaults));
        collaborators.meetings = meetings;
    }
    collaborators.defaults = defaults;
    collaborators.preferences = preferences;
    collaborators.appleMusic = std::make_shared<AppleMusicController>(
        appleMusicClient ? appleMusicClient : std::shared_ptr<AppleMusicControlling>(musicClient), *preferences);
    collaborators.youtubeMusic = youtubeMusic;
    collaborators.artworkTransport = artworkTransport;
    // Never the user's keychain.
    collaborators.bridgeTokenStore = std::make_shared<TransientBridgeTokenStore>();
    collaborators.workspace = workspace;
    collaborators.systemEvents = systemEvents;
    // A fixed width per character keeps layout independent of installed fonts: four characters
    // give 4 * 7 + 16 = 44.
    collaborators.measureCompactWingText = [](const QString& text) { return text.size() * 7.0 + 16; };
    collaborators.completionNotifier = notifier;
    collaborators.pasteboard = pasteboard;
    collaborators.hotKeyBackend = makeHotKeyBackend ? makeHotKeyBackend() : std::make_unique<FakeHotKeyGrab>(hotKey);
    // Captures the fixture, as the clock below does, so the fixture must outlive the controller.
    // `providesPanel` is read when a panel is asked for.
    collaborators.makeNotchPanelController = [this](AppController&) -> std::shared_ptr<NotchPanelPresenting> {
        if (!providesPanel) {
            return nullptr;
        }
        auto panel = std::make_shared<RecordingNotchPanel>();
        panels.push_back(panel);
        return panel;
    };
    // Reads the field at each call, so assigning `now` moves the controller's time.
    collaborators.now = [this] { return now; };
    return std::make_unique<AppController>(std::move(collaborators), delays);
}

std::unique_ptr<ObjectStore> ControllerFixture::openStore()
{
    auto store = ObjectStore::open({applicationEntities(), folders.storeFile(), false, false});
    return store ? std::move(*store) : nullptr;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Gives up the processor briefly between rounds instead of spinning at full load.
        QThread::msleep(1);
    }
    return true;
}

void spin(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

}  // namespace lirva::test
