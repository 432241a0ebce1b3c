/*
 * Builds a row of glyph, two lines of text and buttons for the call prompt pending in the meetings
 * controller. The view keeps no copy of the prompt: the controller's signals lead to refresh(),
 * which reads prompt and microphone permission afresh, rewrites the texts and shows either Start
 * or Set Up. Clicks go the other way, straight to the controller or to the settings request.
 * Showing the view asks the controller to refresh its permissions, and a change it signals comes
 * back through refresh().
 */
#include "Notch/Views/CallPromptView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/AccessibilityHidden.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lirva {

CallPromptView::CallPromptView(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchCallPrompt"));
    // The click handlers capture this guarded pointer rather than a reference. It turns null when
    // the controller is destroyed, and a click after that does nothing.
    const QPointer<AppController> weak(&appController);
    auto* row = new QHBoxLayout(this);
    // 16 points above and below; 10 at the sides, so that "Microphone
    // needed" and "Set Up" fit the prompt's 300 points side by side.
    row->setContentsMargins(10, 16, 10, 16);
    row->setSpacing(10);

    auto* glyph = new SymbolView(QStringLiteral("waveform.badge.mic"),
                                      WindowStyle::font(TextStyle::title3).pixelSize(), TextRole::secondary, this);
    glyph->setObjectName(QStringLiteral("notchCallPromptSymbol"));
    hideFromAccessibility(glyph);
    row->addWidget(glyph, 0, Qt::AlignVCenter);

    // Created without a parent; the row takes ownership when the column is added to it. The labels
    // belong to the view itself.
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("notchCallPromptTitle"));
    WindowStyle::apply(m_title, TextStyle::callout, QFont::DemiBold);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("notchCallPromptSubtitle"));
    WindowStyle::apply(m_subtitle, TextStyle::caption, TextRole::secondary);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // The texts take what is left: the room a spacer would take.
    row->addLayout(column, 1);

    // Start and Set Up are both built here and both sit in the row. refresh() keeps exactly one of
    // them visible, and the layout gives a hidden widget no room.
    m_start = new WindowButton(QStringLiteral("Start"), WindowButton::Kind::prominent, this);
    m_start->setObjectName(QStringLiteral("notchCallPromptStartButton"));
    NotchProminentButtonModifier::apply(m_start);
    m_start->setTextStyle(TextStyle::callout, QFont::DemiBold);
    // The prompt is read when clicked: one withdrawn a moment ago starts nothing.
    connect(m_start, &QAbstractButton::clicked, this, [weak] {
        if (weak && weak->meetings().pendingCallPrompt()) {
            // Copied out of the controller first, so that the value stays valid even if starting
            // the recording clears the pending prompt.
            const CallApp app = *weak->meetings().pendingCallPrompt();
            weak->meetings().startRecording(app);
        }
    });
    row->addWidget(m_start, 0, Qt::AlignVCenter);

    m_setUp = new WindowButton(QStringLiteral("Set Up"), WindowButton::Kind::prominent, this);
    m_setUp->setObjectName(QStringLiteral("notchCallPromptSetupButton"));
    // "Set Up" says too little when read aloud without the title beside it, so the accessible name
    // states the purpose.
    m_setUp->setAccessibleName(QStringLiteral("Set up microphone access for meeting notes"));
    NotchProminentButtonModifier::apply(m_setUp);
    m_setUp->setTextStyle(TextStyle::callout, QFont::DemiBold);
    connect(m_setUp, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            requestMeetingNotesSettings(*weak);
        }
    });
    row->addWidget(m_setUp, 0, Qt::AlignVCenter);

    m_dismiss = new WindowButton(QString(), WindowButton::Kind::plain, this);
    m_dismiss->setObjectName(QStringLiteral("notchCallPromptDismissButton"));
    m_dismiss->setSymbol(QStringLiteral("xmark"));
    m_dismiss->setTextRole(TextRole::secondary);
    // The button has a symbol but no text, so the tool tip and the accessible name are what put
    // its meaning into words.
    m_dismiss->setToolTip(QStringLiteral("Not now"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss meeting notes suggestion"));
    connect(m_dismiss, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->meetings().dismissCallPrompt();
        }
    });
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    MeetingNotesController& meetings = appController.meetings();
    connect(&meetings, &MeetingNotesController::pendingCallPromptChanged, this, &CallPromptView::refresh);
    connect(&meetings, &MeetingNotesController::microphonePermissionChanged, this, &CallPromptView::refresh);
    // The signals report later changes only; this call fills in the texts and picks the button for
    // the first showing.
    refresh();
}

QString CallPromptView::callName(AppController& appController)
{
    const auto& prompt = appController.meetings().pendingCallPrompt();
    // The fallback makes the subtitle read "Meeting call" when no prompt is pending, rather than
    // leaving a gap before "call".
    return prompt ? prompt->displayName : QStringLiteral("Meeting");
}

void CallPromptView::refresh()
{
    if (!m_appController) {
        return;
    }
    const QString name = callName(*m_appController);
    // Every state other than granted leads to Set Up, not just an outright refusal.
    const bool granted = m_appController->meetings().microphonePermission() == MeetingPermissionState::granted;
    m_title->setText(granted ? QStringLiteral("Take notes?") : QStringLiteral("Microphone needed"));
    m_subtitle->setText(QStringLiteral("%1 call").arg(name));
    m_start->setAccessibleName(QStringLiteral("Start meeting notes for %1").arg(name));
    m_start->setVisible(granted);
    m_setUp->setVisible(!granted);
}

void CallPromptView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program itself refreshes the permissions.
    if (m_appController && !event->spontaneous()) {
        m_appController->meetings().refreshPermissions();
    }
}

}  // namespace lirva
