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

#include <QAccessibleWidget>
#include <QApplication>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace lirva {
namespace {

/// The column's margins: room for the scroll bar beside the groups, and
/// below the last one.
constexpr int columnTrailingMargin = 10;
constexpr int columnBottomMargin = 20;
/// Space between the scrolled part and the save notice, and below it.
constexpr int noticeSpacingAbove = 12;
constexpr int noticeSpacingBelow = 4;

/// Assistive technology's view of the page: Qt's own for a scroll area
/// knows only the scrolled part and the scroll bars, so it would never reach
/// the save notice beside them. This one has every part of the page as a
/// child, the notice too, in the order they were made.
QAccessibleInterface* settingsViewAccessibility(const QString& className, QObject* object)
{
    if (className != QLatin1String(SettingsView::staticMetaObject.className())) {
        return nullptr;
    }
    auto* view = qobject_cast<SettingsView*>(object);
    return view ? new QAccessibleWidget(view, QAccessible::Client) : nullptr;
}

}  // namespace

SettingsView::SettingsView(AppController& appController, QWidget* parent)
    : QScrollArea(parent)
    , m_appController(appController)
{
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(settingsViewAccessibility);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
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
    m_column->setContentsMargins(0, 0, columnTrailingMargin, columnBottomMargin);
    m_column->setSpacing(20);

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

    // Outside the scrolled column, below it, while the settings cannot be
    // saved.
    m_saveNotice = new SettingsSaveNotice(m_appController.preferences(), this);
    m_saveNotice->installEventFilter(this);
    placeSaveNotice();
    // Room kept to hold the column in place goes as the reader scrolls up.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this,
            [this] { keepRoomBelow(std::min(m_roomBelow, roomToStayWith(viewport()->height()))); });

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

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeSaveNotice();
}

void SettingsView::placeSaveNotice()
{
    const int width = std::max(0, contentsRect().width() - 2 * columnTrailingMargin);
    int noticeHeight = 0;
    if (m_saveNotice->isVisibleTo(this)) {
        noticeHeight = m_saveNotice->hasHeightForWidth() ? m_saveNotice->heightForWidth(width)
                                                         : m_saveNotice->sizeHint().height();
    }
    const int strip = noticeHeight > 0 ? noticeSpacingAbove + noticeHeight + noticeSpacingBelow : 0;
    if (strip < m_noticeStrip) {
        // The scrolled part grows: room below the last control first, so
        // that the column can stay where it is.
        keepRoomBelow(std::max(m_roomBelow, roomToStayWith(viewport()->height() + m_noticeStrip - strip)));
    }
    if (strip != m_noticeStrip) {
        m_noticeStrip = strip;
        // The scrolled part ends at the strip; its top, and with it the
        // column, stays where it is.
        setViewportMargins(0, 0, 0, strip);
        QEvent layoutRequest(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &layoutRequest);
        keepRoomBelow(std::min(m_roomBelow, roomToStayWith(viewport()->height())));
    }
    if (strip > 0) {
        const QRect shown = viewport()->geometry();
        m_saveNotice->setGeometry(shown.left(), shown.bottom() + 1 + noticeSpacingAbove, width, noticeHeight);
    }
}

int SettingsView::roomToStayWith(int viewportHeight) const
{
    widget()->layout()->activate();
    // Where the column's content ends, its own margin below included; the
    // stretch after the last control takes whatever is left of a taller
    // column.
    const int contentEnd = m_hideButton->geometry().bottom() + 1 + columnBottomMargin;
    return std::max(0, verticalScrollBar()->value() + viewportHeight - contentEnd);
}

void SettingsView::keepRoomBelow(int room)
{
    if (room == m_roomBelow) {
        return;
    }
    m_roomBelow = room;
    m_column->setContentsMargins(0, 0, columnTrailingMargin, columnBottomMargin + room);
    m_column->activate();
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &layoutRequest);
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_saveNotice
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent
            || event->type() == QEvent::LayoutRequest)) {
        placeSaveNotice();
    }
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
