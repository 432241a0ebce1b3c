/*
 * Decides what the notch shows and drives the panel that shows it. Actions such as expand(),
 * selectTab() and collapse() change only the inputs (selected tab, flags, capture), then call
 * refresh(), which derives the presentation through compute() and hands it to the panel. The panel
 * is optional, so state stays correct without one. Ways in that take the keyboard first remember
 * the frontmost application, and collapse() gives the keyboard back once the notch is at its new
 * presentation.
 */
#include "App/NotchPresentationController.hpp"

#include "App/FocusController.hpp"
#include "App/ObservedValue.hpp"
#include "App/PreviousApplicationRestorer.hpp"
#include "Focus/FocusTimerModel.hpp"
#include "Media/MediaCoordinator.hpp"
#include "Meetings/MeetingElapsedTime.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Notch/NotchPanelPresenting.hpp"
#include "Workspace/WorkspaceControlling.hpp"

#include <algorithm>
#include <cmath>

namespace lirva {

NotchPresentationController::NotchPresentationController(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
}

void NotchPresentationController::setPanel(std::shared_ptr<NotchPanelPresenting> panel)
{
    // A panel attached while the notch is hidden takes over that state at once. It is not
    // presented here; that happens on the next refresh().
    m_panel = std::move(panel);
    if (m_panel) {
        m_panel->setExplicitlyHidden(m_isHidden);
    }
}

void NotchPresentationController::releasePanel()
{
    // The field is empty before the panel is destroyed.
    m_panel.reset();
}

bool NotchPresentationController::hasScreen() const
{
    return m_panel && m_panel->targetScreen();
}

void NotchPresentationController::setPresentation(NotchPresentation value)
{
    setObserved(this, m_presentation, value, &NotchPresentationController::presentationChanged);
}

void NotchPresentationController::setHidden(bool value)
{
    setObserved(this, m_isHidden, value, &NotchPresentationController::hiddenChanged);
}

void NotchPresentationController::setSelectedTab(const std::optional<ExpandedNotchTab>& value)
{
    setObserved(this, m_selectedTab, value, &NotchPresentationController::selectedTabChanged);
}

void NotchPresentationController::setShouldAutofocusFocusSetup(bool value)
{
    setObserved(this, m_shouldAutofocusFocusSetup, value,
                &NotchPresentationController::shouldAutofocusFocusSetupChanged);
}

void NotchPresentationController::setTextEntryActive(bool value)
{
    setObserved(this, m_isTextEntryActive, value, &NotchPresentationController::textEntryActiveChanged);
}

bool NotchPresentationController::isFocusActive() const
{
    return FocusController::isSessionActive(m_collaborators.focusTimer);
}

QString NotchPresentationController::remainingFocusTimeText() const
{
    return FocusController::remainingTimeText(m_collaborators.focusTimer);
}

// The order of the checks is the priority, and the first match wins. With a recording, a focus
// session and music all running, the result is compactRecording; selecting a tab turns it into
// expandedTabs, and an open capture covers even that. A pending call prompt outranks the compact
// presentations but waits behind open tabs or a capture.
NotchPresentation NotchPresentationController::compute() const
{
    if (m_collaborators.showsCaptureSavedInNotch()) {
        return NotchPresentation::captureSaved;
    }
    if (m_collaborators.isCaptureOpenInNotch()) {
        return NotchPresentation::expandedCapture;
    }
    if (m_selectedTab) {
        return NotchPresentation::expandedTabs;
    }
    if (m_collaborators.meetings.pendingCallPrompt()) {
        return NotchPresentation::callPrompt;
    }
    if (m_collaborators.meetings.isRecording()) {
        return NotchPresentation::compactRecording;
    }
    if (isFocusActive()) {
        return NotchPresentation::compactFocus;
    }
    if (m_collaborators.media.active()) {
        return NotchPresentation::compactMedia;
    }
    return NotchPresentation::idleTarget;
}

void NotchPresentationController::refresh()
{
    // Media is synced first because compute() reads the coordinator's active snapshot.
    m_collaborators.syncMedia();
    setPresentation(compute());
    // Presented even when the presentation is the same as before, since its content may still need
    // a different size.
    if (m_panel) {
        m_panel->present(m_presentation);
    }
    MeetingNotesController& meetings = m_collaborators.meetings;
    if (m_presentation == NotchPresentation::callPrompt) {
        meetings.scheduleCallPromptDismissal();
    } else if (meetings.pendingCallPrompt()) {
        // Covered by the open notch (tabs, capture): the prompt waits there
        // unseen, and its time runs again once it shows.
        meetings.suspendCallPromptDismissal();
    }
}

// Starts from fixed sizes and replaces only the height, and only for expanded presentations that
// have been measured. The tabs are 400 by 250 until recordMeasuredHeight() has stored a height for
// them; the width never follows the content.
QSizeF NotchPresentationController::contentSize(NotchPresentation presentation) const
{
    qreal width = 300;
    qreal height = 40;
    switch (presentation) {
    case NotchPresentation::expandedTabs:
        width = 400;
        height = 250;
        break;
    case NotchPresentation::callPrompt:
    case NotchPresentation::expandedCapture:
    case NotchPresentation::captureSaved:
        height = 76;
        break;
    default:
        break;
    }
    if (isExpanded(presentation)) {
        if (auto measured = m_measuredContentHeights.find(presentation); measured != m_measuredContentHeights.end()) {
            height = measured->second;
        }
    }
    return QSizeF(width, height);
}

qreal NotchPresentationController::wingWidth(NotchPresentation presentation) const
{
    const auto& measure = m_collaborators.measureCompactWingText;
    switch (presentation) {
    case NotchPresentation::compactRecording: {
        const QString elapsed =
            formatMeetingElapsedTime(static_cast<double>(m_collaborators.meetings.elapsedSeconds()));
        // The wider side decides. If the elapsed time measures 30 and the focus text 38, the
        // result is max(44, 38) = 44. The focus text is measured even when no session is active.
        return std::max(measure(elapsed) + 14, measure(remainingFocusTimeText()));
    }
    case NotchPresentation::compactFocus:
        // The text can widen the wing but not shrink it below the minimum: a text 45 wide gives 45
        // without media and 54 with it.
        return std::max(measure(remainingFocusTimeText()), m_collaborators.media.active() ? 54.0 : 32.0);
    case NotchPresentation::compactMedia:
        return 40;
    default:
        return 125;
    }
}

void NotchPresentationController::recordMeasuredHeight(qreal height, NotchPresentation presentation)
{
    // A measurement can arrive after the notch has moved on; one for a presentation no longer
    // shown is dropped, so it cannot bring that presentation back through present().
    if (!isExpanded(presentation) || presentation != m_presentation) {
        return;
    }
    if (!std::isfinite(height) || height <= 0) {
        return;
    }
    // Whole heights keep layout noise from resizing the panel. 311.2 is stored as 312; a later
    // 311.6 also rounds to 312 and is ignored, which also ends a cycle of presenting and measuring
    // again.
    const qreal whole = std::ceil(height);
    if (auto stored = m_measuredContentHeights.find(presentation);
        stored != m_measuredContentHeights.end() && std::abs(stored->second - whole) < 1) {
        return;
    }
    // Stored before presenting, so a contentSize() call made meanwhile already returns the new
    // height.
    m_measuredContentHeights[presentation] = whole;
    if (m_panel) {
        m_panel->present(presentation);
    }
}

ExpandedNotchTab NotchPresentationController::defaultTab() const
{
    // A completed timer counts too, so opening the notch after a session ends leads to the focus
    // tab, ahead of a recording or music.
    if (isFocusActive() || m_collaborators.focusTimer.state() == TimerState::completed) {
        return ExpandedNotchTab::focus;
    }
    if (m_collaborators.meetings.isRecording()) {
        return ExpandedNotchTab::home;
    }
    if (m_collaborators.media.active()) {
        return ExpandedNotchTab::media;
    }
    return ExpandedNotchTab::home;
}

void NotchPresentationController::makePanelKey()
{
    if (m_panel) {
        m_panel->makePanelKey();
    }
}

void NotchPresentationController::expand(bool makeKey)
{
    m_collaborators.clearCaptureSaved();
    m_collaborators.cancelHoverExpansion();
    if (makeKey) {
        // Must precede makePanelKey(), while the other application still has the keyboard.
        m_collaborators.previousApplication.rememberFrontmostApplication();
    }
    setSelectedTab(defaultTab());
    refresh();
    if (makeKey) {
        makePanelKey();
    }
}

// Unlike expand(), takes no keyboard and remembers no application, so a passing pointer does not
// interrupt typing elsewhere.
void NotchPresentationController::expandForHover()
{
    m_collaborators.clearCaptureSaved();
    setSelectedTab(defaultTab());
    refresh();
}

void NotchPresentationController::selectTab(ExpandedNotchTab tab, bool makeKey)
{
    // compute() ranks the capture above the tabs, so a tab chosen now would stay unseen until the
    // capture closed.
    if (m_collaborators.isCaptureOpenInNotch()) {
        return;
    }
    m_collaborators.cancelHoverExpansion();
    m_collaborators.cancelHoverCollapse();
    if (makeKey) {
        m_collaborators.previousApplication.rememberFrontmostApplication();
    }
    setSelectedTab(tab);
    setShouldAutofocusFocusSetup(false);
    setTextEntryActive(false);
    // Passing true for the media tab asks for an immediate read, so the tab does not open on an
    // old state.
    m_collaborators.updateAppleMusicPolling(tab == ExpandedNotchTab::media);
    refresh();
    if (makeKey) {
        makePanelKey();
    }
}

void NotchPresentationController::showFocusTab()
{
    // With a session active there is nothing to set up, so the tab opens without autofocus or text
    // entry. Otherwise both flags are set before refresh(), so the panel is presented with them in
    // place.
    if (isFocusActive()) {
        selectTab(ExpandedNotchTab::focus, true);
        return;
    }
    m_collaborators.previousApplication.rememberFrontmostApplication();
    setSelectedTab(ExpandedNotchTab::focus);
    setShouldAutofocusFocusSetup(true);
    setTextEntryActive(true);
    m_collaborators.updateAppleMusicPolling(false);
    refresh();
    makePanelKey();
}

void NotchPresentationController::collapse()
{
    m_collaborators.clearCaptureSaved();
    m_collaborators.cancelHoverExpansion();
    m_collaborators.cancelHoverCollapse();
    const bool wasTyping = m_isTextEntryActive;
    // closeNotchCapture() stands first on purpose: with the operands swapped, typing would
    // short-circuit the call and leave the capture open. `wasTyping` is taken earlier because the
    // flag is cleared below.
    const bool wasInteracting = m_collaborators.closeNotchCapture() || wasTyping;
    setSelectedTab(std::nullopt);
    setShouldAutofocusFocusSetup(false);
    setTextEntryActive(false);
    refresh();
    PreviousApplicationRestorer& previousApplication = m_collaborators.previousApplication;
    if (wasInteracting || previousApplication.shouldRestore()) {
        previousApplication.giveKeyboardBack();
    }
}

void NotchPresentationController::hide()
{
    // Collapsing first clears the tab and capture and gives back the keyboard while the panel is
    // not yet marked hidden.
    collapse();
    setHidden(true);
    if (m_panel) {
        m_panel->setExplicitlyHidden(true);
    }
    m_collaborators.workspace.hideApplication();
}

void NotchPresentationController::revealIfHidden()
{
    if (!m_isHidden) {
        return;
    }
    setHidden(false);
    m_collaborators.workspace.unhideApplication();
    if (m_panel) {
        m_panel->setExplicitlyHidden(false);
    }
    refresh();
}

void NotchPresentationController::startMeetingNotes()
{
    MeetingNotesController& meetings = m_collaborators.meetings;
    if (meetings.engine() && meetings.preferences().isEnabled()) {
        meetings.startRecording(std::nullopt);
        // The result is read from the state: if no recording is running after the attempt, control
        // falls through to the main window, as it does without an engine or with meeting notes
        // disabled.
        if (meetings.isRecording()) {
            return;
        }
    }
    collapse();
    meetings.reviewMeeting(std::nullopt);
    showMainWindow();
}

void NotchPresentationController::showMainWindow()
{
    revealIfHidden();
    m_collaborators.presentMainWindow();
    // revealIfHidden() returns early when the notch is not hidden, so the application is unhidden
    // here in either case before it is activated.
    m_collaborators.workspace.unhideApplication();
    m_collaborators.workspace.activateApplication();
}

}  // namespace lirva
