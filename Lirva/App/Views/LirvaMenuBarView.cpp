/*
 * Builds the tray menu once and from then on rewrites its rows from the controller's current
 * state. The constructor connects change signals of the timer, the inbox, the shortcut status and
 * the meetings to refresh, which works the changing rows out from scratch and remembers nothing
 * between calls. A click on the focus or meeting row does not rely on the title shown: the perform
 * methods read the state again and branch as refresh does, so a change to one branching belongs in
 * the other too. The controller is held by reference and must outlive the menu.
 */
#include "App/Views/LirvaMenuBarView.hpp"

#include "App/AppController.hpp"
#include "Meetings/MeetingElapsedTime.hpp"
#include "Window/MainWindowRequests.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>

namespace lirva {

LirvaMenuBarView::LirvaMenuBarView(AppController& appController, QWidget* parent)
    : QMenu(parent)
    , m_appController(appController)
{
    // QMenu hides the tooltips of its actions by default; without this the shortcut status set on
    // the capture row would not appear.
    setToolTipsVisible(true);

    m_show = addAction(QStringLiteral("Show Lirva"), this, [this] { bringMainWindowForward(m_appController); });
    m_focus = addAction(QString(), this, &LirvaMenuBarView::performFocusAction);
    addSeparator();
    m_capture = addAction(QStringLiteral("Capture Thought"), this, [this] { m_appController.showQuickCapture(); });
    m_inbox = addAction(QString(), this, [this] { requestInboxReview(m_appController); });
    m_meetingsSeparatorAbove = addSeparator();
    m_meeting = addAction(QString(), this, &LirvaMenuBarView::performMeetingAction);
    m_meetings = addAction(QStringLiteral("Review Meetings"), this, [this] { requestMeetingsReview(m_appController); });
    m_meetingsSeparatorBelow = addSeparator();
    m_settings = addAction(QStringLiteral("Settings\u2026"), this, [this] { requestSettings(m_appController); });
    m_hide = addAction(QStringLiteral("Hide Lirva"), this, [this] { m_appController.hideLirva(); });
    addSeparator();
    m_quit = addAction(QStringLiteral("Quit Lirva"), this, [] { QCoreApplication::quit(); });

    FocusTimerModel& timer = m_appController.focusTimer();
    // The four signals share one signature, so their pointers have one type and fit in a single
    // initializer list.
    for (auto signal : {&FocusTimerModel::stateChanged, &FocusTimerModel::selectionChanged,
                        &FocusTimerModel::customMinutesChanged, &FocusTimerModel::presetMinutesChanged}) {
        connect(&timer, signal, this, &LirvaMenuBarView::refresh);
    }
    connect(&m_appController.inbox(), &InboxModel::openItemCountChanged, this, &LirvaMenuBarView::refresh);
    connect(&m_appController, &AppController::shortcutStatusChanged, this, &LirvaMenuBarView::refresh);
    MeetingNotesController& meetings = m_appController.meetings();
    connect(&meetings, &MeetingNotesController::recordingChanged, this, &LirvaMenuBarView::refresh);
    connect(&meetings, &MeetingNotesController::elapsedSecondsChanged, this, &LirvaMenuBarView::refresh);
    connect(&meetings.preferences(), &MeetingNotesPreferences::enabledChanged, this, &LirvaMenuBarView::refresh);
    // Catches values that refresh reads but no connection above reports, such as whether the
    // meetings have an engine.
    connect(this, &QMenu::aboutToShow, this, &LirvaMenuBarView::refresh);
    refresh();
}

void LirvaMenuBarView::refresh()
{
    const FocusTimerModel& timer = m_appController.focusTimer();
    switch (timer.state()) {
    case TimerState::running:
        m_focus->setText(QStringLiteral("Pause Focus"));
        m_focus->setEnabled(true);
        break;
    case TimerState::paused:
        m_focus->setText(QStringLiteral("Resume Focus"));
        m_focus->setEnabled(true);
        break;
    case TimerState::idle:
    case TimerState::completed:
        m_focus->setText(QStringLiteral("Start Focus"));
        // With no usable length, for example a custom text of "abc", FocusTimerModel::start
        // returns without starting, so the row is disabled.
        m_focus->setEnabled(timer.selectedDurationSeconds().has_value());
        break;
    }

    m_capture->setToolTip(m_appController.shortcutStatusText());
    // The cast makes the argument match %lld whatever integer type the count has; 3 open items end
    // the title in "3".
    m_inbox->setText(QStringLiteral("Review Inbox \u00B7 %1")
                         .arg(QString::asprintf("%lld", static_cast<long long>(m_appController.inbox().openItemCount()))));

    MeetingNotesController& meetings = m_appController.meetings();
    const bool hasMeetingFeature = meetings.engine() != nullptr;
    // The two separators enclose the meeting rows and are hidden with them, so no stray lines
    // remain between the inbox and settings rows.
    for (QAction* row : {m_meetingsSeparatorAbove, m_meeting, m_meetings, m_meetingsSeparatorBelow}) {
        row->setVisible(hasMeetingFeature);
    }
    // Recording is tested first, so a recording under way can still be stopped after the
    // preference is switched off.
    if (meetings.isRecording()) {
        m_meeting->setText(QStringLiteral("Stop Meeting Notes \u00B7 ")
                           + formatMeetingElapsedTime(static_cast<double>(meetings.elapsedSeconds())));
    } else if (hasMeetingFeature && meetings.preferences().isEnabled()) {
        m_meeting->setText(QStringLiteral("Start Meeting Notes"));
    } else {
        m_meeting->setText(QStringLiteral("Set Up Meeting Notes\u2026"));
    }
}

void LirvaMenuBarView::attach(QSystemTrayIcon* statusItem)
{
    // The tray icon does not take ownership of its context menu, so the menu has to be kept alive
    // elsewhere.
    statusItem->setContextMenu(this);
    connect(statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Reacts to a plain click alone, since the context menu already answers the right click,
        // and does not pop up a menu that is open.
        if (reason == QSystemTrayIcon::Trigger && !isVisible()) {
            popup(QCursor::pos());
        }
    });
}

void LirvaMenuBarView::performFocusAction()
{
    const QDateTime now = m_appController.currentDate();
    switch (m_appController.focusTimer().state()) {
    case TimerState::running:
        m_appController.pauseFocus(now);
        break;
    case TimerState::paused:
        m_appController.resumeFocus(now);
        break;
    case TimerState::idle:
    case TimerState::completed:
        m_appController.startFocus(now);
        break;
    }
}

void LirvaMenuBarView::performMeetingAction()
{
    MeetingNotesController& meetings = m_appController.meetings();
    if (meetings.isRecording()) {
        meetings.stopRecording();
    } else if (meetings.engine() && meetings.preferences().isEnabled()) {
        m_appController.startMeetingNotes();
    } else {
        requestMeetingNotesSettings(m_appController);
    }
}

}  // namespace lirva
