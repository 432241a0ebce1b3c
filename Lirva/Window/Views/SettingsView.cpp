#include "Window/Views/SettingsView.hpp"

#include "App/AppController.hpp"
#include "Meetings/Views/MeetingNotesSettingsView.hpp"
#include "Window/Views/SettingsAppearanceSection.hpp"
#include "Window/Views/SettingsCompletionSection.hpp"
#include "Window/Views/SettingsFocusSection.hpp"
#include "Window/Views/SettingsImportSection.hpp"
#include "Window/Views/SettingsMusicSection.hpp"
#include "Window/Views/SettingsSaveNotice.hpp"
#include "Window/Views/SettingsShortcutSection.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QApplication>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace lirva {

SettingsView::SettingsView(AppController& appController, QWidget* parent)
    : QScrollArea(parent)
    , m_appController(appController)
{
    setObjectName(QStringLiteral("settingsView"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    WindowStyle::styleScrollArea(this);
    // The page is no Tab stop of its own: Tab goes to its first control,
    // and the area scrolls to each control the focus reaches.
    setFocusPolicy(Qt::NoFocus);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("settingsColumn"));
    column->setAutoFillBackground(false);
    m_column = new QVBoxLayout(column);
    // The groups stand under the page title at its leading edge, as the
    // other pages' content does; room is left for the scroll bar beside
    // them and below the last one.
    m_column->setContentsMargins(0, 0, 10, 20);
    m_column->setSpacing(20);

    // Above everything, while the settings cannot be saved.
    m_column->addWidget(new SettingsSaveNotice(m_appController.preferences(), column));

    // Read once, when the page is made: a later page leaves the group out.
    if (SettingsImportSection::isOffered(m_appController)) {
        m_column->addWidget(new SettingsImportSection(m_appController, column));
    }
    m_column->addWidget(new SettingsFocusSection(m_appController, column));

    m_column->addWidget(new SettingsMusicSection(m_appController, column));

    if (m_appController.meetings().engine()) {
        m_meetingNotesSection = new SettingsSection(QStringLiteral("Meeting Notes"), column);
        m_meetingNotesSection->setObjectName(QStringLiteral("meetingNotesSettingsSection"));
        m_meetingNotesSection->addRow(new MeetingNotesSettingsView(m_appController.meetings(), m_meetingNotesSection));
        m_column->addWidget(m_meetingNotesSection);
    }

    m_column->addWidget(new SettingsCompletionSection(m_appController, column));
    m_column->addWidget(new SettingsAppearanceSection(m_appController, column));
    m_column->addWidget(new SettingsShortcutSection(m_appController, column));

    m_hideButton = new WindowButton(QStringLiteral("Hide Lirva"), WindowButton::Kind::bordered, column);
    m_hideButton->setObjectName(QStringLiteral("settingsHideLirvaButton"));
    m_hideButton->setAccessibleName(QStringLiteral("Hide Lirva"));
    m_hideButton->setAccessibleDescription(
        QStringLiteral("Hides app windows and the panel while keeping the current timer running"));
    m_hideButton->setToolTip(m_hideButton->accessibleDescription());
    connect(m_hideButton, &QAbstractButton::clicked, this, [this] { m_appController.hideLirva(); });
    m_column->addWidget(m_hideButton, 0, Qt::AlignLeft);
    m_column->addStretch(1);

    setWidget(column);

    connect(&m_appController, &AppController::meetingNotesSettingsRequestChanged, this, [this] {
        if (isVisible() && m_appController.meetingNotesSettingsRequest() >= 1) {
            scrollToMeetingNotesSettings();
        }
    });
    keepMeetingNotesOnTopWhileUntouched();
}

QList<SettingsSection*> SettingsView::sections() const
{
    QList<SettingsSection*> result;
    for (int index = 0; index < m_column->count(); ++index) {
        if (auto* section = qobject_cast<SettingsSection*>(m_column->itemAt(index)->widget())) {
            result.append(section);
        }
    }
    return result;
}

void SettingsView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (!event->spontaneous() && m_appController.meetingNotesSettingsRequest() > 0) {
        scrollToMeetingNotesSettings();
    }
}

void SettingsView::scrollToMeetingNotesSettings()
{
    if (m_meetingNotesSection) {
        scrollSectionToTop();
        // The keyboard lands in the group shown, on its first control.
        m_meetingNotesLanding = WindowStyle::firstNamedControl(m_meetingNotesSection);
        m_holdsMeetingNotesOnTop = true;
        if (m_meetingNotesLanding) {
            m_meetingNotesLanding->setFocus(Qt::OtherFocusReason);
        }
        // The column may still be laid out for what it showed before: once
        // the layouts have settled, the group goes to the top again.
        QTimer::singleShot(0, this, [this] { holdMeetingNotesOnTop(); });
    }
    if (m_appController.meetingNotesSettingsRequest() != 0) {
        m_appController.setMeetingNotesSettingsRequest(0);
    }
}

void SettingsView::keepMeetingNotesOnTopWhileUntouched()
{
    if (!m_meetingNotesSection) {
        return;
    }
    // Groups above may still change their height as their statuses arrive:
    // the group shown stays on top until the reader scrolls or moves the
    // keyboard on.
    m_meetingNotesSection->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_holdsMeetingNotesOnTop) {
            QTimer::singleShot(0, this, [this] { holdMeetingNotesOnTop(); });
        }
    });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_holdsMeetingNotesOnTop = false; });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != m_meetingNotesLanding && now->window() == window()) {
            m_holdsMeetingNotesOnTop = false;
        }
    });
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_meetingNotesSection && event->type() == QEvent::Move && m_holdsMeetingNotesOnTop) {
        QTimer::singleShot(0, this, [this] { holdMeetingNotesOnTop(); });
    }
    return QScrollArea::eventFilter(watched, event);
}

void SettingsView::holdMeetingNotesOnTop()
{
    if (m_holdsMeetingNotesOnTop) {
        scrollSectionToTop();
    }
}

void SettingsView::scrollSectionToTop()
{
    if (!m_meetingNotesSection) {
        return;
    }
    widget()->layout()->activate();
    verticalScrollBar()->setValue(m_meetingNotesSection->mapTo(widget(), QPoint(0, 0)).y());
}

}  // namespace lirva
