#pragma once

// A meeting controller over fakes: the four services and the capture
// authorisation, timers on a clock moved by hand, a movable wall clock, a
// defaults store and, when asked, a real object store in a temporary folder.

#include "ControllerFixture.hpp"
#include "FakeMeetingServices.hpp"
#include "ManualTimerDriver.hpp"
#include "TemporaryXdgFolders.hpp"

#include "App/SharedModelContainer.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "ObjectStore/ObjectStore.hpp"

#include <QDateTime>

#include <memory>

namespace lirva::test {

class MeetingNotesControllerFixture {
public:
    /// Makes the controller, with the fake engine or without an engine, and
    /// counts its `onStateChange` calls.
    template <class Controller = MeetingNotesController>
    Controller& makeController(bool withEngine = true)
    {
        preferences = std::make_shared<MeetingNotesPreferences>(defaults);
        MeetingNotesController::Environment environment;
        environment.now = [this] { return now; };
        environment.makeTimer = timers.factory();
        environment.captureAuthorization = services.captureAuthorization;
        auto made = std::make_unique<Controller>(withEngine ? services.engine() : nullptr, preferences,
                                                 std::move(environment));
        made->onStateChange = [this] { ++stateChanges; };
        Controller& result = *made;
        controller = std::move(made);
        return result;
    }

    /// Opens a store in the temporary folder and hands its context to the controller.
    ModelContext& attachStore()
    {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.path = folders.storeFile();
        auto opened = ObjectStore::open(std::move(configuration));
        store = opened ? std::move(*opened) : nullptr;
        controller->setModelContext(&store->mainContext());
        return store->mainContext();
    }

    /// The next save of the store fails as a write error would.
    void failNextSave() { store->mainContext().failNextSave(); }

    /// Turns meeting notes on in the settings and starts detection, as the
    /// application's start does.
    void startDetecting()
    {
        preferences->setEnabled(true);
        controller->updateCallDetection();
    }

    TemporaryXdgFolders folders;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(folders.preferencesFile());
    FakeMeetingServices services;
    ManualTimerDriver timers;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000, Qt::UTC);
    std::shared_ptr<MeetingNotesPreferences> preferences;
    std::unique_ptr<ObjectStore> store;
    std::unique_ptr<MeetingNotesController> controller;
    int stateChanges = 0;
};

}  // namespace lirva::test
