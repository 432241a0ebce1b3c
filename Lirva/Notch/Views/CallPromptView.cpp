#include "Notch/Views/CallPromptView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>

namespace lirva {

CallPromptView::CallPromptView(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
{
    setObjectName(QStringLiteral("notchCallPrompt"));
    const QPointer<AppController> weak(&appController);
    MeetingNotesController& meetings = appController.meetings();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    const QString app = meetings.pendingCallPrompt() ? meetings.pendingCallPrompt()->displayName : QString();
    auto* text = new QLabel(app.isEmpty() ? QStringLiteral("Take meeting notes?")
                                          : QStringLiteral("Take notes for %1?").arg(app),
                            this);
    WindowStyle::apply(text, TextStyle::callout);
    row->addWidget(text, 1);
    if (meetings.microphonePermission() == MeetingPermissionState::granted) {
        auto* start = new WindowButton(QStringLiteral("Start"), WindowButton::Kind::prominent, this);
        start->setObjectName(QStringLiteral("notchCallPromptStartButton"));
        NotchProminentButtonModifier::apply(start);
        // The prompt is read when clicked: one withdrawn a moment ago starts nothing.
        connect(start, &QAbstractButton::clicked, this, [weak] {
            if (weak && weak->meetings().pendingCallPrompt()) {
                weak->meetings().startRecording(weak->meetings().pendingCallPrompt());
            }
        });
        row->addWidget(start);
    } else {
        auto* setUp = new WindowButton(QStringLiteral("Set Up"), WindowButton::Kind::prominent, this);
        setUp->setObjectName(QStringLiteral("notchCallPromptSetupButton"));
        NotchProminentButtonModifier::apply(setUp);
        connect(setUp, &QAbstractButton::clicked, this, [weak] {
            if (weak) {
                requestMeetingNotesSettings(*weak);
            }
        });
        row->addWidget(setUp);
    }
    auto* dismiss = new WindowButton(QString(), WindowButton::Kind::plain, this);
    dismiss->setObjectName(QStringLiteral("notchCallPromptDismissButton"));
    dismiss->setSymbol(QStringLiteral("xmark.circle.fill"));
    dismiss->setToolTip(QStringLiteral("Not now"));
    dismiss->setAccessibleName(QStringLiteral("Not now"));
    connect(dismiss, &QAbstractButton::clicked, this, [weak] {
        if (weak) {
            weak->meetings().dismissCallPrompt();
        }
    });
    row->addWidget(dismiss);
}

void CallPromptView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        m_appController.meetings().refreshPermissions();
    }
}

}  // namespace lirva
