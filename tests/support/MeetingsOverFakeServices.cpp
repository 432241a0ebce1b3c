/*
 * Builds a factory that wires a meeting controller to the fake services and to the fixture's
 * clock, store and pasteboard, putting together a new environment on each call.
 */
#include "MeetingsOverFakeServices.hpp"

#include "Meetings/MeetingNotesPreferences.hpp"

#include <utility>

namespace lirva::test {

std::function<std::shared_ptr<MeetingNotesController>()> meetingsOverFakeServices(
    ControllerFixture& fixture, FakeMeetingServices& services, MeetingNotesController::TimerFactory makeTimer)
{
    return [&fixture, &services, makeTimer = std::move(makeTimer)] {
        MeetingNotesController::Environment environment;
        // Reads the fixture on every call, so changing `fixture.now` moves an existing
        // controller's time.
        environment.now = [&fixture] { return fixture.now; };
        // Copied, not moved, so that the factory can be called again.
        environment.makeTimer = makeTimer;
        environment.captureAuthorization = services.captureAuthorization;
        environment.pasteboard = fixture.pasteboard;
        return std::make_shared<MeetingNotesController>(
            services.engine(), std::make_shared<MeetingNotesPreferences>(fixture.defaults), std::move(environment));
    };
}

}  // namespace lirva::test
