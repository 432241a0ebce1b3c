#include "Notch/Views/ExpandedIdleView.hpp"

#include "App/AppController.hpp"
#include "Focus/Views/ReviewInboxButton.hpp"
#include "Notch/Views/MeetingHomeCard.hpp"
#include "Notch/Views/NotchProminentButtonModifier.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lirva {

ExpandedIdleView::ExpandedIdleView(AppController& appController, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchExpandedIdle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* card = new MeetingHomeCard(appController, this);
    column->addWidget(card);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_focusButton = new WindowButton(QStringLiteral("Start Focus"), WindowButton::Kind::prominent, this);
    m_focusButton->setObjectName(QStringLiteral("notchStartFocusButton"));
    m_focusButton->setControlSize(WindowButton::ControlSize::large);
    NotchProminentButtonModifier::apply(m_focusButton);
    connect(m_focusButton, &QAbstractButton::clicked, this, [this] {
        if (!m_appController) {
            return;
        }
        if (m_appController->isFocusActive()) {
            m_appController->selectExpandedTab(ExpandedNotchTab::focus, true);
        } else {
            m_appController->showFocusTab();
        }
    });
    m_captureButton = new WindowButton(QStringLiteral("Capture"), WindowButton::Kind::bordered, this);
    m_captureButton->setObjectName(QStringLiteral("notchIdleCaptureButton"));
    m_captureButton->setControlSize(WindowButton::ControlSize::large);
    m_captureButton->setAccessibleName(QStringLiteral("Capture thought from idle notch"));
    connect(m_captureButton, &QAbstractButton::clicked, this, [this] {
        if (m_appController) {
            m_appController->showQuickCapture();
        }
    });
    // Kept together in the middle when the meeting card makes the column wider.
    row->addStretch(1);
    row->addWidget(m_focusButton);
    row->addWidget(m_captureButton);
    row->addStretch(1);
    column->addLayout(row);

    column->addWidget(new ReviewInboxButton(appController, QStringLiteral("Review Inbox"), this), 0, Qt::AlignHCenter);

    m_shortcutLabel = new QLabel(this);
    m_shortcutLabel->setObjectName(QStringLiteral("notchShortcutStatus"));
    m_shortcutLabel->setWordWrap(true);
    m_shortcutLabel->setAlignment(Qt::AlignCenter);
    WindowStyle::apply(m_shortcutLabel, TextStyle::caption2, TextRole::secondary);
    column->addWidget(m_shortcutLabel);

    m_musicSetupButton = new WindowButton(QStringLiteral("Set up music"), WindowButton::Kind::plain, this);
    m_musicSetupButton->setObjectName(QStringLiteral("notchMusicSetupButton"));
    m_musicSetupButton->setTextStyle(TextStyle::caption);
    m_musicSetupButton->setTextRole(TextRole::secondary);
    m_musicSetupButton->setProperty("accessibilityHint", QStringLiteral("Choose a music player or YouTube Music"));
    m_musicSetupButton->setAccessibleDescription(QStringLiteral("Choose a music player or YouTube Music"));
    connect(m_musicSetupButton, &QAbstractButton::clicked, this, [this] {
        if (m_appController) {
            m_appController->selectExpandedTab(ExpandedNotchTab::media, true);
        }
    });
    column->addWidget(m_musicSetupButton, 0, Qt::AlignHCenter);

    connect(&appController.focusTimer(), &FocusTimerModel::stateChanged, this, &ExpandedIdleView::refresh);
    connect(&appController, &AppController::shortcutStatusChanged, this, &ExpandedIdleView::refresh);
    connect(&appController.preferences(), &AppPreferences::appleMusicEnabledChanged, this, &ExpandedIdleView::refresh);
    connect(&appController.youtubeMusic(), &YouTubeMusicController::enabledChanged, this, &ExpandedIdleView::refresh);
    refresh();
}

void ExpandedIdleView::refresh()
{
    if (!m_appController) {
        return;
    }
    const bool active = m_appController->isFocusActive();
    m_focusButton->setText(active ? QStringLiteral("View Focus") : QStringLiteral("Start Focus"));
    m_focusButton->setAccessibleName(active ? QStringLiteral("View active focus")
                                            : QStringLiteral("Start focus from notch"));
    const QString shortcut = m_appController->shortcutStatusText();
    m_captureButton->setToolTip(shortcut);
    m_shortcutLabel->setText(shortcut);
    m_musicSetupButton->setVisible(!m_appController->appleMusic().isEnabled() &&
                                   !m_appController->youtubeMusic().isEnabled());
}

}  // namespace lirva
