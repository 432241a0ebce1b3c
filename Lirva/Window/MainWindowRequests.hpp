#pragma once

namespace lirva {

class AppController;

// The ways the rest of the application asks the main window for a page. Each
// raises the page's request counter, which the window watches, and then
// brings the window forward.

/// Reveals Lirva when it was hidden, shows the main window, then unhides and
/// activates the application.
void bringMainWindowForward(AppController& controller);

/// Collapses the notch and opens the Inbox page with its composer focused.
void requestInboxReview(AppController& controller);

/// The "Settings…" command: collapses the notch and opens the Settings page.
void requestSettings(AppController& controller);

/// Collapses the notch and opens the meeting-notes settings.
void requestMeetingNotesSettings(AppController& controller);

/// Collapses the notch and opens the Meetings page on its list.
void requestMeetingsReview(AppController& controller);

}  // namespace lirva
