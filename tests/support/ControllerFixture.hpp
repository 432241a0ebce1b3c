#pragma once

#include "App/AppController.hpp"
#include "FakeArtworkTransport.hpp"
#include "Fakes.hpp"
#include "ObjectStore/ObjectStore.hpp"
#include "TemporaryXdgFolders.hpp"

#include <QDateTime>

#include <memory>

namespace lirva::test {

/// An application controller over fakes: a defaults store and a real object
/// store in a temporary folder, a movable wall clock, a recording panel, a
/// counting hot key and a fake notifier.
class ControllerFixture {
public:
    ControllerFixture();

    std::unique_ptr<AppController> makeController(AppController::Delays delays = {0.12, 0.4, 2.0, 1.2});
    /// Opens (again) the store file of this fixture.
    std::unique_ptr<ObjectStore> openStore();

    TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
    std::shared_ptr<FakeHotKeyGrab::Counters> hotKey = std::make_shared<FakeHotKeyGrab::Counters>();
    std::shared_ptr<FakeCompletionNotifier> notifier = std::make_shared<FakeCompletionNotifier>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::vector<std::shared_ptr<RecordingNotchPanel>> panels;
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeSystemEvents> systemEvents = std::make_shared<FakeSystemEvents>();
    std::shared_ptr<FakeAppleMusicClient> musicClient = std::make_shared<FakeAppleMusicClient>();
    /// The Apple Music controller's client when set; none uses `musicClient`.
    std::shared_ptr<AppleMusicControlling> appleMusicClient;
    /// Passed in when set; none lets the controller build its own.
    std::shared_ptr<YouTubeMusicController> youtubeMusic;
    /// Artwork downloads, answered by the test; never the network.
    std::shared_ptr<FakeArtworkTransport> artworkTransport = std::make_shared<FakeArtworkTransport>();
    /// Made with the controller, without an engine, unless
    /// `makeMeetingNotesEngine` is set.
    std::shared_ptr<FakeMeetingNotesController> meetings;
    /// When set, the controller builds its own meeting controller over the
    /// engine this makes, and `meetings` stays none.
    std::function<std::shared_ptr<MeetingNotesEngine>()> makeMeetingNotesEngine;
    /// When set, the controller takes the meeting controller this makes, and
    /// `meetings` stays none.
    std::function<std::shared_ptr<MeetingNotesController>()> makeMeetings;
    std::shared_ptr<AppPreferences> preferences;
    /// When set, makes the key grab behind the hot key in place of the
    /// counting fake (a real X11 grab, say).
    std::function<std::unique_ptr<HotKeyGrabbing>()> makeHotKeyBackend;
    /// False makes the controller start without a panel.
    bool providesPanel = true;
};

/// Runs the event loop until `condition` holds or `timeoutMs` passes. The
/// default bound is only there to end a wait that will never succeed: a
/// loaded machine can take many seconds over a layout or a reply, and a
/// condition that holds returns at once whatever the bound.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000);
/// Runs the event loop for `milliseconds`.
void spin(int milliseconds);

}  // namespace lirva::test
