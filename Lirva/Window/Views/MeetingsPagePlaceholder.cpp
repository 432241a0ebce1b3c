/*
 * Shows one message about the meeting feature, picked from two facts read through AppController:
 * whether an engine exists and whether the preference is on. The constructor builds a single
 * message view and a single button, and update() rewrites them in place each time the preference
 * reports a change, so the page never swaps widgets.
 */
#include "Window/Views/MeetingsPagePlaceholder.hpp"

#include "App/AppController.hpp"
#include "Window/Views/ContentUnavailableView.hpp"
#include "Window/Views/PageHeader.hpp"
#include "Window/Views/WindowButton.hpp"

#include <QVBoxLayout>

namespace lirva {

MeetingsPagePlaceholder::MeetingsPagePlaceholder(AppController& appController, std::function<void()> openSettings,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
    , m_message(new ContentUnavailableView(QString(), QString(), QString(), this))
{
    setObjectName(QStringLiteral("mainMeetingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    layout->addWidget(new PageHeader(QStringLiteral("Meetings"), QStringLiteral("mainMeetingsPageTitle"), nullptr, this));
    layout->addWidget(m_message, 1);

    auto* button = new WindowButton(QStringLiteral("Open Settings"), WindowButton::Kind::prominent, this);
    button->setObjectName(QStringLiteral("meetingsOpenSettingsButton"));
    button->setAccessibleName(QStringLiteral("Open Settings"));
    // The callback is moved into the connection, which lives as long as the button and this page.
    // An empty std::function would throw when called, hence the check: the click then does
    // nothing.
    connect(button, &QAbstractButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings) {
            openSettings();
        }
    });
    m_message->setAction(button);
    m_openSettingsButton = button;

    // This is the class's own update(), which hides QWidget::update(): it rewrites the message and
    // does not just schedule a repaint.
    connect(&m_appController.meetings().preferences(), &MeetingNotesPreferences::enabledChanged, this,
            &MeetingsPagePlaceholder::update);
    // The signal only reports later changes, so the first state is set here. It has to follow the
    // assignment of m_openSettingsButton, which update() dereferences at once.
    update();
}

void MeetingsPagePlaceholder::update()
{
    MeetingNotesController& meetings = m_appController.meetings();
    // Hidden first in every state, so only the branch for the switched-off feature has to show it
    // again.
    m_openSettingsButton->hide();
    // The engine is tested before the preference: without one, the page says unavailable even if
    // the preference is on. The object name changes along with the texts, so a lookup by name also
    // tells the state.
    if (!meetings.engine()) {
        m_message->setObjectName(QStringLiteral("meetingsUnsupportedMessage"));
        m_message->setTitle(QStringLiteral("Meeting Notes isn't available"));
        m_message->setSystemImage(QStringLiteral("waveform.slash"));
        m_message->setDescription(QStringLiteral("Meeting Notes needs macOS 26 with Apple Intelligence."));
    } else if (!meetings.preferences().isEnabled()) {
        m_message->setObjectName(QStringLiteral("meetingsDisabledMessage"));
        m_message->setTitle(QStringLiteral("Meeting Notes is off"));
        m_message->setSystemImage(QStringLiteral("mic.slash"));
        m_message->setDescription(QStringLiteral("Turn it on in Settings to record and transcribe your calls."));
        m_openSettingsButton->show();
    } else {
        m_message->setObjectName(QStringLiteral("meetingsEmptyMessage"));
        m_message->setTitle(QStringLiteral("No meetings yet"));
        m_message->setSystemImage(QStringLiteral("text.bubble"));
        m_message->setDescription(
            QStringLiteral("Start from the notch, the menu bar, or accept the prompt when a call starts."));
    }
}

}  // namespace lirva
