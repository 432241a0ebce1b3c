#pragma once

#include "ControllerFixture.hpp"
#include "FakeMeetingServices.hpp"

#include "Meetings/MeetingNotesController.hpp"

#include <functional>
#include <memory>

namespace lirva::test {

/// What `fixture.makeMeetings` takes for a meeting controller over the fake
/// `services`, on the fixture's wall clock, defaults store and pasteboard,
/// with timers from `makeTimer` (none: real timers on the event loop). The
/// fixture and the services must outlive the controllers it makes.
std::function<std::shared_ptr<MeetingNotesController>()> meetingsOverFakeServices(
    ControllerFixture& fixture, FakeMeetingServices& services, MeetingNotesController::TimerFactory makeTimer = {});

}  // namespace lirva::test
