#pragma once

#include "Inbox/InboxItem.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "Window/MainWindowDestination.hpp"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QStackedWidget;
class QVBoxLayout;

namespace lirva {

class AppController;
class InboxView;
class MainWindowFocusView;
class MainWindowSettingsPage;
class MeetingsView;
class SidebarItem;

/// The main window's content: the sidebar of pages, a divider and the
/// selected page. It selects pages when the rest of the application asks
/// through the controller's request counters.
class ContentView : public QWidget {
    Q_OBJECT

public:
    ContentView(AppController& appController, ModelContext& modelContext, QWidget* parent = nullptr);
    ~ContentView() override;

    MainWindowDestination selectedDestination() const { return m_selectedDestination; }
    void setSelectedDestination(MainWindowDestination destination);
    /// Handed to the Inbox page; each increase focuses its composer.
    qint64 captureFocusRequest() const { return m_captureFocusRequest; }

    /// The sidebar's list (Settings is the separate bottom row).
    std::vector<MainWindowDestination> sidebarDestinations() const;
    /// The number of inbox items not completed.
    qint64 sidebarBadgeCount() const;

    /// Selects the Inbox page and asks it to focus its composer.
    void showInboxForCapture();
    /// Selects the Settings page and sets the settings request back to 0.
    void consumeSettingsRequest();
    /// The Meetings page's way to the meeting-notes settings.
    void openMeetingNotesSettings();

    SidebarItem* sidebarItem(MainWindowDestination destination) const;
    /// The page of `destination`. The Meetings and Settings pages exist
    /// only while selected (none otherwise): each selection makes a new one.
    QWidget* page(MainWindowDestination destination) const;
    MainWindowFocusView* focusPage() const { return m_focusPage; }
    InboxView* inboxPage() const { return m_inboxPage; }
    MeetingsView* meetingsPage() const { return m_meetingsPage; }
    MainWindowSettingsPage* settingsPage() const { return m_settingsPage; }
    /// The page shortcuts, Ctrl+1 upwards, in sidebar order.
    const std::vector<QAction*>& shortcutActions() const { return m_shortcutActions; }

signals:
    void selectedDestinationChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeSidebar();
    void installShortcuts();
    void installWatchers();
    void updateBadge();
    void updateSidebarSelection();
    /// Makes the page of a newly selected Meetings or Settings destination,
    /// so that it starts fresh.
    void makeFreshPage(MainWindowDestination destination);
    /// Takes the page of a destination left behind off the stack and deletes
    /// it once the event loop runs (its own control may have left it).
    void retirePage(MainWindowDestination destination);
    void cameOnScreen();
    /// Whether leaving the Meetings page for `destination` waits for its
    /// question about unsaved notes; `retry` runs again once it is answered
    /// by a save or a discard.
    bool leavingWaitsForAnswer(MainWindowDestination destination, std::function<void()> retry);

    AppController& m_appController;
    ModelContext& m_modelContext;
    qint64 m_openItemCount = 0;
    MainWindowDestination m_selectedDestination = MainWindowDestination::focus;
    qint64 m_captureFocusRequest = 0;
    bool m_captureTargetsWindow = false;
    /// How the keyboard reaches the page being selected: by a page shortcut,
    /// or otherwise.
    Qt::FocusReason m_keyboardFocusReason = Qt::OtherFocusReason;

    std::map<MainWindowDestination, SidebarItem*> m_sidebarItems;
    QStackedWidget* m_pages = nullptr;
    MainWindowFocusView* m_focusPage = nullptr;
    InboxView* m_inboxPage = nullptr;
    MeetingsView* m_meetingsPage = nullptr;
    MainWindowSettingsPage* m_settingsPage = nullptr;
    std::vector<QAction*> m_shortcutActions;
};

}  // namespace lirva
