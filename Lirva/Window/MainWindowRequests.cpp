/*
 * Requests for a page collapse the notch, record what is wanted, and only then bring the window
 * forward, so the page is already asked for when the window is presented.
 */
#include "Window/MainWindowRequests.hpp"

#include "App/AppController.hpp"

namespace lirva {

void bringMainWindowForward(AppController& controller)
{
    controller.revealIfHidden();
    // When unset, the application is still unhidden and activated.
    if (controller.presentMainWindow) {
        controller.presentMainWindow();
    }
    controller.workspace().unhideApplication();
    controller.workspace().activateApplication();
}

void requestInboxReview(AppController& controller)
{
    controller.collapseNotch();
    // Adding one makes a repeated request a change as well: 4 becomes 5.
    controller.setInboxReviewRequest(controller.inboxReviewRequest() + 1);
    bringMainWindowForward(controller);
}

void requestSettings(AppController& controller)
{
    controller.collapseNotch();
    controller.setSettingsRequest(controller.settingsRequest() + 1);
    bringMainWindowForward(controller);
}

void requestMeetingNotesSettings(AppController& controller)
{
    controller.collapseNotch();
    controller.setMeetingNotesSettingsRequest(controller.meetingNotesSettingsRequest() + 1);
    bringMainWindowForward(controller);
}

void requestMeetingsReview(AppController& controller)
{
    controller.collapseNotch();
    // No counter here: nullopt asks for no particular meeting.
    controller.meetings().reviewMeeting(std::nullopt);
    bringMainWindowForward(controller);
}

}  // namespace lirva
