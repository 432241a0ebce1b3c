/*
 * Runs a capture from opening to confirmation. show() picks the destination and notes the
 * application in front; submit() and cancel() both end in finish(), which closes the notch tab and
 * gives the keyboard back. The draft lives in the inbox model, while this class tracks the
 * destination, the meeting switch and the confirmation. The confirmation outlasts the capture on a
 * delay of its own, and opening another capture ends it early.
 */
#include "App/QuickCaptureController.hpp"

#include "App/ObservedValue.hpp"
#include "App/PreviousApplicationRestorer.hpp"
#include "Inbox/InboxModel.hpp"
#include "Inbox/InboxStore.hpp"
#include "Meetings/MeetingNotesController.hpp"

#include <QPointer>

namespace lirva {

QuickCaptureController::QuickCaptureController(Collaborators collaborators, double savedDuration, QObject* parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
    , m_savedDuration(savedDuration)
{
}

void QuickCaptureController::setTargetsMeeting(bool value)
{
    setObserved(this, m_targetsMeeting, value, &QuickCaptureController::targetsMeetingChanged);
}

void QuickCaptureController::setDestination(const std::optional<QuickCaptureDestination>& value)
{
    setObserved(this, m_destination, value, &QuickCaptureController::destinationChanged);
}

void QuickCaptureController::setSavedState(bool saved, bool inNotch)
{
    // The non-short-circuiting | makes both assignments run; with || a change of the first flag
    // would leave the second one unstored. One signal covers both.
    const bool changed = assignIfChanged(m_isCaptureSaved, saved) | assignIfChanged(m_showsSavedInNotch, inNotch);
    if (changed) {
        emit captureSavedChanged();
    }
}

void QuickCaptureController::handleGlobalShortcut()
{
    QPointer<QuickCaptureController> weak(this);
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (weak) {
                weak->show();
            }
        },
        Qt::QueuedConnection);
}

void QuickCaptureController::show()
{
    PreviousApplicationRestorer& previousApplication = m_collaborators.previousApplication;
    clearSaved();
    m_collaborators.revealIfHidden();
    // Has to run before the main window comes forward, because this application in front is not
    // remembered.
    previousApplication.rememberFrontmostApplication();
    m_collaborators.inbox.clearCaptureError();
    setTargetsMeeting(true);
    m_collaborators.stopAppleMusicPolling();

    if (m_collaborators.canOpenInNotch()) {
        setDestination(QuickCaptureDestination::notch);
        m_collaborators.setTextEntryActive(true);
        // Remembering asks for a return even when no application was found; here the request
        // stands only if there is one to return to.
        previousApplication.setShouldRestore(previousApplication.previouslyActiveApplication().has_value());
        m_collaborators.refreshNotchPresentation();
        return;
    }
    setDestination(QuickCaptureDestination::mainWindow);
    previousApplication.setShouldRestore(true);
    m_collaborators.refreshNotchPresentation();
    m_collaborators.showMainWindow();
}

bool QuickCaptureController::submit(const QDateTime& now)
{
    InboxModel& inbox = m_collaborators.inbox;
    MeetingNotesController& meetings = m_collaborators.meetings;
    const auto parsed = parseInboxCapture(inbox.draft());
    // A draft parsed with an explicit type goes to the inbox, even while a meeting records and the
    // capture targets it.
    const bool typedForInbox = parsed && parsed->type.has_value();
    QString message;
    if (meetings.isRecording() && m_targetsMeeting && !typedForInbox) {
        if (!meetings.addJot(inbox.draft())) {
            return false;
        }
        // The jot was only given the text; the draft still sits in the inbox model, and show()
        // would open the next capture with it.
        discardDraft();
        message = QStringLiteral("Added to meeting notes");
    } else {
        if (!inbox.saveDraft(now)) {
            return false;
        }
        message = QStringLiteral("Saved to Inbox");
    }
    setObserved(this, m_savedMessage, message, &QuickCaptureController::captureSavedChanged);
    // Must come before finish(), which clears the destination read here.
    showSaved(m_destination == QuickCaptureDestination::notch);
    finish();
    return true;
}

void QuickCaptureController::cancel()
{
    discardDraft();
    finish();
}

void QuickCaptureController::finish()
{
    // The destination, tab and text entry are cleared before the refresh, so the notch is
    // recomputed without the capture. The keyboard goes back last.
    setDestination(std::nullopt);
    m_collaborators.clearSelectedTab();
    m_collaborators.setTextEntryActive(false);
    m_collaborators.updateAppleMusicPolling(true);
    m_collaborators.refreshNotchPresentation();
    m_collaborators.previousApplication.giveKeyboardBack();
}

// Unlike finish(), this leaves the tab, the text entry flag, the refresh and the keyboard's return
// to the caller.
bool QuickCaptureController::closeNotchCapture()
{
    if (m_destination != QuickCaptureDestination::notch) {
        return false;
    }
    discardDraft();
    setDestination(std::nullopt);
    return true;
}

void QuickCaptureController::discardDraft()
{
    InboxModel& inbox = m_collaborators.inbox;
    inbox.setDraft(QString());
    inbox.setDraftType(std::nullopt);
    inbox.clearCaptureError();
}

void QuickCaptureController::showSaved(bool inNotch)
{
    m_collaborators.cancelHoverCollapse();
    // Cancels the wait of an earlier confirmation, which could otherwise cut this one short.
    // Lowering the flags first also makes a repeated confirmation signal again.
    clearSaved();
    setSavedState(true, inNotch);
    QPointer<QuickCaptureController> weak(this);
    const auto duration = std::chrono::nanoseconds(nanosecondsFromSeconds(m_savedDuration));
    m_savedTask.start(duration, [weak] {
        if (weak) {
            weak->clearSaved();
            weak->m_collaborators.refreshNotchPresentation();
        }
    });
}

void QuickCaptureController::clearSaved()
{
    m_savedTask.cancel();
    setSavedState(false, false);
}

bool QuickCaptureController::addMeetingActionItemToInbox(const QString& text)
{
    InboxModel& inbox = m_collaborators.inbox;
    InboxStore* store = inbox.store();
    if (!store) {
        inbox.setItemActionErrorMessage(InboxModel::stillStartingMessage());
        return false;
    }
    auto captured = store->capture(text, InboxItemType::todo, m_collaborators.now());
    if (!captured) {
        inbox.setItemActionErrorMessage(captured.error().description());
        return false;
    }
    // The item went straight to the store, past the inbox model, so its count is refreshed here.
    // Clearing the message removes one left by an earlier failure.
    inbox.refreshOpenItemCount();
    inbox.setItemActionErrorMessage(std::nullopt);
    return true;
}

}  // namespace lirva
