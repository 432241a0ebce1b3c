/*
 * Puts a sidebar beside a stack of pages and keeps the selected row, the visible page and the
 * keyboard focus in step. Rows, shortcuts and the controller's requests all lead to
 * setSelectedDestination, which may first have to wait for the Meetings page to get an answer from
 * the user. Requests made while the view exists arrive through the signals connected in
 * installWatchers; those already pending when it is shown are picked up by cameOnScreen. The Focus
 * and Inbox pages live as long as the view, while Meetings and Settings are built on selection and
 * deleted after it.
 */
#include "Window/Views/ContentView.hpp"

#include "App/AppController.hpp"
#include "Focus/Views/MainWindowFocusView.hpp"
#include "Inbox/Views/InboxView.hpp"
#include "Meetings/Views/MeetingsView.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/MainWindowSettingsPage.hpp"
#include "Window/Views/SidebarItem.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lirva {
namespace {

/// The sidebar's backing: a shade of the window behind the rows.
class SidebarBackground : public QWidget {
public:
    explicit SidebarBackground(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The window colour goes first because the tint and the edge line are laid over it. At a
        // width of 150 the line fills the last pixel column, from 149 to 150.
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.fillRect(rect(), ColorPalette::primary(palette(), 0.035));
        painter.fillRect(QRectF(width() - 1, 0, 1, height()), ColorPalette::primary(palette(), 0.1));
    }
};

// Meetings counts as listed only when the controller has an engine. The rows and the shortcuts are
// both built from this answer in the constructor, and are not rebuilt later.
bool isMeetingsListed(AppController& controller)
{
    return controller.meetings().engine() != nullptr;
}

}  // namespace

ContentView::ContentView(AppController& appController, ModelContext& modelContext, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
    , m_modelContext(modelContext)
{
    setObjectName(QStringLiteral("mainContentView"));
    setMinimumSize(640, 560);
    setAutoFillBackground(true);
    // A click on a control of the window's pages gives it the keyboard.
    WindowStyle::letClicksGiveKeyboard(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Fills m_sidebarItems, which updateBadge and updateSidebarSelection read at the end of the
    // constructor.
    layout->addWidget(makeSidebar());

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("mainPages"));
    m_focusPage = new MainWindowFocusView(m_appController, modelContext, m_pages);
    m_inboxPage = new InboxView(m_appController, modelContext, m_pages);
    m_pages->addWidget(m_focusPage);
    m_pages->addWidget(m_inboxPage);
    // The Meetings and Settings pages are made when selected.
    layout->addWidget(m_pages, 1);

    installShortcuts();
    installWatchers();
    // The badge counts again after every change of the inbox's records.
    modelContext.observeChanges<InboxItem>(this, [this] { updateBadge(); });
    // The observer reports only later changes, so the first count is taken here.
    updateBadge();
    updateSidebarSelection();
}

ContentView::~ContentView() = default;

std::vector<MainWindowDestination> ContentView::sidebarDestinations() const
{
    std::vector<MainWindowDestination> destinations{MainWindowDestination::focus, MainWindowDestination::inbox};
    if (isMeetingsListed(m_appController)) {
        destinations.push_back(MainWindowDestination::meetings);
    }
    return destinations;
}

QWidget* ContentView::makeSidebar()
{
    auto* sidebar = new SidebarBackground(this);
    sidebar->setObjectName(QStringLiteral("mainSidebar"));
    sidebar->setFixedWidth(150);
    auto* rows = new QVBoxLayout(sidebar);
    rows->setContentsMargins(10, 12, 10, 14);
    rows->setSpacing(4);

    auto makeItem = [this, sidebar](MainWindowDestination destination) {
        auto* item = new SidebarItem(title(destination), systemImage(destination), sidebarItemIdentifier(destination),
                                     [this, destination] { setSelectedDestination(destination); }, sidebar);
        // Registered by destination so that the selection, the badge and the focus handling can
        // find the row again.
        m_sidebarItems[destination] = item;
        return item;
    };
    for (const MainWindowDestination destination : sidebarDestinations()) {
        rows->addWidget(makeItem(destination));
    }
    // The stretch takes the spare height and so holds the Settings row at the bottom.
    rows->addStretch(1);
    rows->addWidget(makeItem(MainWindowDestination::settings));
    return sidebar;
}

// Numbers the shortcuts by position, so they follow the rows from top to bottom. Without Meetings,
// Settings is Ctrl+3; with Meetings it is Ctrl+4.
void ContentView::installShortcuts()
{
    std::vector<MainWindowDestination> destinations = sidebarDestinations();
    destinations.push_back(MainWindowDestination::settings);
    for (std::size_t index = 0; index < destinations.size(); ++index) {
        const MainWindowDestination destination = destinations[index];
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("mainPageShortcut%1").arg(index + 1));
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index)));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, destination] {
            // A page chosen from the keyboard shows where the keyboard went.
            m_keyboardFocusReason = Qt::ShortcutFocusReason;
            // The focus moves inside this call, so the reason is set just before it and put back
            // just after; otherwise a later click would count as a keyboard choice.
            setSelectedDestination(destination);
            m_keyboardFocusReason = Qt::OtherFocusReason;
        });
        addAction(action);
        m_shortcutActions.push_back(action);
    }
}

void ContentView::installWatchers()
{
    // Starts from the present value so that only a change to the main window opens the Inbox, not
    // a repeated signal. A destination that already is the main window is handled by cameOnScreen.
    m_captureTargetsWindow = m_appController.quickCaptureDestination() == QuickCaptureDestination::mainWindow;
    connect(&m_appController, &AppController::quickCaptureDestinationChanged, this, [this] {
        const bool targetsWindow = m_appController.quickCaptureDestination() == QuickCaptureDestination::mainWindow;
        const bool became = targetsWindow && !m_captureTargetsWindow;
        m_captureTargetsWindow = targetsWindow;
        if (became) {
            showInboxForCapture();
        }
    });
    connect(&m_appController, &AppController::settingsRequestChanged, this, [this] {
        // consumeSettingsRequest sets the counter back to 0, and that change must not select the
        // page again.
        if (m_appController.settingsRequest() > 0) {
            consumeSettingsRequest();
        }
    });
    connect(&m_appController, &AppController::inboxReviewRequestChanged, this, &ContentView::showInboxForCapture);
    connect(&m_appController.meetings(), &MeetingNotesController::meetingReviewRequestChanged, this,
            [this] { setSelectedDestination(MainWindowDestination::meetings); });
    connect(&m_appController, &AppController::meetingNotesSettingsRequestChanged, this, [this] {
        if (m_appController.meetingNotesSettingsRequest() >= 1) {
            setSelectedDestination(MainWindowDestination::settings);
        }
    });
}

// Changes the page in a fixed order: state, new page, display, removal of the old page, signal.
// Going from Meetings to Settings, the Settings page is built and shown before the Meetings page
// is retired. Selecting the current destination again only refreshes the display, with no new page
// and no signal.
void ContentView::setSelectedDestination(MainWindowDestination destination)
{
    if (leavingWaitsForAnswer(destination, [this, destination] { setSelectedDestination(destination); })) {
        return;
    }
    const bool changed = destination != m_selectedDestination;
    const MainWindowDestination left = m_selectedDestination;
    m_selectedDestination = destination;
    if (changed) {
        // Has to come before updateSidebarSelection, which asks page() for the widget to show and
        // would get null for Meetings or Settings.
        makeFreshPage(destination);
    }
    updateSidebarSelection();
    if (changed) {
        // Comes after the switch because updateSidebarSelection still needs the old page in the
        // stack to see whether the keyboard is inside it.
        retirePage(left);
        emit selectedDestinationChanged();
    }
}

// When this returns true the caller must stop at once, as `retry` will repeat its work later. Only
// an existing Meetings page can hold up a change, and selecting the same destination again does
// not ask.
bool ContentView::leavingWaitsForAnswer(MainWindowDestination destination, std::function<void()> retry)
{
    if (destination == m_selectedDestination || !m_meetingsPage) {
        return false;
    }
    // The page was chosen from the keyboard, and still is once answered.
    const Qt::FocusReason reason = m_keyboardFocusReason;
    // The reason is captured by value because the shortcut handler has already reset the member
    // when a later answer arrives. It is set again just for the retry.
    return m_meetingsPage->asksBeforeLeaving([this, reason, retry = std::move(retry)] {
        m_keyboardFocusReason = reason;
        retry();
        m_keyboardFocusReason = Qt::OtherFocusReason;
    });
}

void ContentView::makeFreshPage(MainWindowDestination destination)
{
    if (destination == MainWindowDestination::meetings) {
        // Normally finds nothing; it keeps a leftover page from staying in the stack once the
        // pointer is overwritten.
        retirePage(destination);
        m_meetingsPage = new MeetingsView(m_appController, m_modelContext, [this] { openMeetingNotesSettings(); }, m_pages);
        m_pages->addWidget(m_meetingsPage);
    } else if (destination == MainWindowDestination::settings) {
        retirePage(destination);
        m_settingsPage = new MainWindowSettingsPage(m_appController, m_pages);
        m_pages->addWidget(m_settingsPage);
    }
}

void ContentView::retirePage(MainWindowDestination destination)
{
    QWidget* retired = nullptr;
    if (destination == MainWindowDestination::meetings) {
        // The member is cleared at once, so page() and leavingWaitsForAnswer stop seeing the page
        // although the object lives until the event loop deletes it.
        retired = std::exchange(m_meetingsPage, nullptr);
    } else if (destination == MainWindowDestination::settings) {
        retired = std::exchange(m_settingsPage, nullptr);
    }
    if (retired) {
        m_pages->removeWidget(retired);
        // removeWidget leaves the page a child of the stack, so it has to be hidden separately.
        retired->hide();
        retired->deleteLater();
    }
}

// Marks the row, shows the page and then decides where the keyboard goes. Focus inside the old
// page moves to the new page, focus on another row moves to the selected row, and focus anywhere
// else is left alone. Both the old page and the focused widget must be read before the stack
// switches, since the switch changes them.
void ContentView::updateSidebarSelection()
{
    for (auto& [destination, item] : m_sidebarItems) {
        item->setSelected(destination == m_selectedDestination);
    }
    QWidget* next = page(m_selectedDestination);
    QWidget* left = m_pages->currentWidget();
    // The keyboard in the page being left moves to the page shown, onto its
    // first control that has a name. Text fields are passed over: a page
    // takes typing only when it is asked to (the Inbox's composer).
    const QWidget* focused = window()->focusWidget();
    const bool keyboardLeaves = focused && left && next != left && left->isAncestorOf(focused);
    // The keyboard on a sidebar row follows the selection to the row of the
    // page shown, so the focus ring stays on the selected row.
    SidebarItem* selectedItem = sidebarItem(m_selectedDestination);
    const bool keyboardInSidebar = focused && selectedItem && focused != selectedItem
        && std::any_of(m_sidebarItems.begin(), m_sidebarItems.end(),
                       [focused](const auto& entry) { return entry.second == focused; });
    if (keyboardLeaves) {
        // Off the old page before the stack hides it, so the stack does not
        // hand the keyboard on by its own rule.
        m_pages->setFocus(Qt::OtherFocusReason);
    }
    m_pages->setCurrentWidget(next);
    // A page that put the keyboard somewhere itself as it came on screen
    // (Settings, asked for its meeting-notes group) keeps it there.
    const QWidget* placed = window()->focusWidget();
    // While the keyboard was leaving, it was parked on the stack itself, which is not inside
    // `next`; finding it there means that the new page took it.
    if (next && next != left && placed && next->isAncestorOf(placed)) {
        return;
    }
    if (keyboardLeaves) {
        QWidget* stop = WindowStyle::firstNamedControl(next);
        // A page with no named control gives the keyboard to its sidebar row, if it has one, so it
        // does not stay on the stack.
        if (!stop) {
            stop = sidebarItem(m_selectedDestination);
        }
        if (stop) {
            stop->setFocus(m_keyboardFocusReason);
        }
    } else if (keyboardInSidebar) {
        selectedItem->setFocus(m_keyboardFocusReason);
    }
}

QWidget* ContentView::page(MainWindowDestination destination) const
{
    switch (destination) {
    case MainWindowDestination::focus:
        return m_focusPage;
    case MainWindowDestination::inbox:
        return m_inboxPage;
    case MainWindowDestination::meetings:
        return m_meetingsPage;
    case MainWindowDestination::settings:
        return m_settingsPage;
    }
    return m_focusPage;
}

// Gives null for a destination without a row, as with Meetings when it is not listed, so callers
// check the result.
SidebarItem* ContentView::sidebarItem(MainWindowDestination destination) const
{
    const auto found = m_sidebarItems.find(destination);
    return found == m_sidebarItems.end() ? nullptr : found->second;
}

qint64 ContentView::sidebarBadgeCount() const
{
    return m_openItemCount;
}

// Counts afresh from the store instead of adjusting the old number, so it does not matter whether
// an item was added, completed or deleted.
void ContentView::updateBadge()
{
    // A count that cannot be read shows as none.
    FetchDescriptor<InboxItem> open;
    open.predicate = Predicate::equal(QStringLiteral("isCompleted"), false);
    m_openItemCount = m_modelContext.fetchCount(open).value_or(0);
    if (SidebarItem* inbox = sidebarItem(MainWindowDestination::inbox)) {
        inbox->setBadge(m_openItemCount);
    }
}

// Asks about leaving before anything else, because the composer must not be focused while the
// question is open. setSelectedDestination alone would return without saying that it is waiting,
// and the lines after it would run too early. The retry repeats the whole method.
void ContentView::showInboxForCapture()
{
    if (leavingWaitsForAnswer(MainWindowDestination::inbox, [this] { showInboxForCapture(); })) {
        return;
    }
    setSelectedDestination(MainWindowDestination::inbox);
    m_appController.inbox().clearCaptureError();
    // A counter instead of a flag, so that a second request differs from the first (1, then 2)
    // even when the Inbox is already shown.
    ++m_captureFocusRequest;
    m_inboxPage->setCaptureFocusRequest(m_captureFocusRequest);
}

void ContentView::consumeSettingsRequest()
{
    setSelectedDestination(MainWindowDestination::settings);
    // The request is cleared even if the Meetings page is still asking its question; the pending
    // retry holds the destination, so Settings opens after the answer.
    if (m_appController.settingsRequest() != 0) {
        m_appController.setSettingsRequest(0);
    }
}

void ContentView::openMeetingNotesSettings()
{
    requestMeetingNotesSettings(m_appController);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // only a show made by the program counts as coming on screen.
    if (!event->spontaneous()) {
        cameOnScreen();
    }
}

void ContentView::cameOnScreen()
{
    AppController& controller = m_appController;
    // Read before the tick, which may end the session. The polling update gets true only if focus
    // was active before the tick and is not after it.
    const bool wasActive = controller.isFocusActive();
    controller.focusTimer().tick(controller.currentDate());
    controller.updateFocusTickTask();
    controller.updateAppleMusicPolling(wasActive && !controller.isFocusActive());
    controller.refreshNotchPresentation();

    // Only the first match is acted on, so the order is the priority. With a settings request and
    // a meeting review both pending, Settings opens and the review counter is left as it is. An
    // active focus session decides only when nothing was requested, and with no match the selected
    // page stays.
    if (controller.quickCaptureDestination() == QuickCaptureDestination::mainWindow) {
        showInboxForCapture();
    } else if (controller.settingsRequest() > 0) {
        consumeSettingsRequest();
    } else if (controller.meetingNotesSettingsRequest() > 0) {
        setSelectedDestination(MainWindowDestination::settings);
    } else if (controller.meetings().meetingReviewRequest() > 0) {
        setSelectedDestination(MainWindowDestination::meetings);
    } else if (controller.inboxReviewRequest() > 0) {
        setSelectedDestination(MainWindowDestination::inbox);
    } else if (controller.isFocusActive()) {
        setSelectedDestination(MainWindowDestination::focus);
    }
}

}  // namespace lirva
