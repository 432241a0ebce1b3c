#pragma once

#include "Accessibility/ReduceMotionObserving.hpp"
#include "App/AppPreferences.hpp"
#include "App/FocusCompletionNotifying.hpp"
#include "App/GlobalShortcut.hpp"
#include "App/GlobalShortcutController.hpp"
#include "App/MainWindowPresenting.hpp"
#include "App/QuickCaptureController.hpp"
#include "App/WallClock.hpp"
#include "Focus/FocusSessionStore.hpp"
#include "Focus/FocusTimerModel.hpp"
#include "HotKey/HotKeyGrabbing.hpp"
#include "Inbox/InboxModel.hpp"
#include "Media/AppleMusicController.hpp"
#include "Media/MediaArtworkLoader.hpp"
#include "Media/MediaCoordinator.hpp"
#include "Media/YouTubeMusicController.hpp"
#include "Meetings/MeetingNotesController.hpp"
#include "Notch/NotchPanelPresenting.hpp"
#include "Notch/NotchPresentation.hpp"
#include "Pasteboard/Pasteboarding.hpp"
#include "Session/SystemEventsObserving.hpp"
#include "Workspace/WorkspaceControlling.hpp"

#include <QImage>
#include <QObject>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lirva {

class AppleMusicPollingController;
class FocusController;
class LegacyImportModel;
class MediaIntegration;
class ModelContext;
class NotchHoverController;
class NotchPresentationController;
class PreviousApplicationRestorer;

/// Ties the application together: owns the feature models and services,
/// keeps the cross-feature state the views read (the notch presentation,
/// the open tab, the capture confirmation, requests to the main window),
/// runs the timed tasks and carries the actions that touch more than one
/// feature. One instance lives on the main thread.
///
/// Each concern's state and work is a part of its own, which this
/// controller owns and forwards to: the notch presentation and expansion
/// (`NotchPresentationController`), hover (`NotchHoverController`), quick
/// capture (`QuickCaptureController`) with the application to give the
/// keyboard back to (`PreviousApplicationRestorer`), focus
/// (`FocusController`), Apple Music's polling (`AppleMusicPollingController`)
/// and the media sources (`MediaIntegration`). A part knows the others only
/// through the callbacks it is made with; this controller wires them, starts
/// and configures the whole, and reloads it after an import.
class AppController : public QObject {
    Q_OBJECT

public:
    /// Collaborators that can be passed in; any left empty is built here.
    struct Collaborators {
        std::shared_ptr<AppPreferences> preferences;
        std::shared_ptr<AppleMusicController> appleMusic;
        std::shared_ptr<YouTubeMusicController> youtubeMusic;
        /// Where the YouTube Music controller built here keeps its pairing
        /// token; none uses the application's default store.
        std::shared_ptr<BridgeTokenStoring> bridgeTokenStore;
        /// Downloads artwork; none uses HTTPS to the image hosts.
        std::shared_ptr<MediaArtworkTransport> artworkTransport;
        std::shared_ptr<FocusCompletionNotifying> completionNotifier;
        std::shared_ptr<MeetingNotesController> meetings;
        /// Makes the engine of the meeting controller built here (a null one
        /// hides the feature); none uses this system's live engine.
        std::function<std::shared_ptr<MeetingNotesEngine>()> makeMeetingNotesEngine;

        // Services of the desktop, provided by the application layer.
        /// The key grab behind the hot key; none uses the X11 grab.
        std::unique_ptr<HotKeyGrabbing> hotKeyBackend;
        /// Makes the notch panel at start; none leaves the controller without one.
        std::function<std::shared_ptr<NotchPanelPresenting>(AppController&)> makeNotchPanelController;
        /// The clipboard for the inbox's copies; none makes copies fail.
        std::shared_ptr<Pasteboarding> pasteboard;
        /// The defaults store for the collaborators built here; none uses the standard one.
        std::shared_ptr<DefaultsStore> defaults;
        /// The wall clock; none uses the system's.
        WallClock now;
        /// The desktop's applications; none knows of none and does nothing.
        std::shared_ptr<WorkspaceControlling> workspace;
        /// Wake, sleep and activation; none never reports any.
        std::shared_ptr<SystemEventsObserving> systemEvents;
        /// Width of a compact wing's label text; none estimates it.
        std::function<qreal(const QString&)> measureCompactWingText;
        /// The desktop's Reduce Motion setting; none reads as off.
        std::shared_ptr<ReduceMotionObserving> reduceMotion;
    };

    /// Waits, in seconds.
    struct Delays {
        double hoverExpansion = 0.12;
        double hoverCollapse = 0.4;
        double appleMusicPolling = 2.0;
        double captureSavedDuration = 1.2;
    };

    /// Throws std::invalid_argument when a delay is infinite or too long to hold.
    AppController(Collaborators collaborators, Delays delays, QObject* parent = nullptr);
    ~AppController() override;

    // Owned features.
    FocusTimerModel& focusTimer() { return *m_focusTimer; }
    InboxModel& inbox() { return *m_inbox; }
    AppleMusicController& appleMusic() { return *m_appleMusic; }
    YouTubeMusicController& youtubeMusic() { return *m_youtubeMusic; }
    MediaCoordinator& media() { return *m_media; }
    MediaArtworkLoader& artworkLoader() { return *m_artworkLoader; }
    AppPreferences& preferences() { return *m_preferences; }
    MeetingNotesController& meetings() { return *m_meetings; }
    GlobalShortcutController& shortcutController() { return *m_shortcutController; }
    FocusCompletionNotifying& completionNotifier() { return *m_completionNotifier; }
    NotchPanelPresenting* notchPanelController() const;
    FocusSessionStore* focusSessionStore() const;
    ReduceMotionObserving& reduceMotion() const { return *m_reduceMotion; }
    /// The import of a previous installation, running or done.
    LegacyImportModel& legacyImport() { return *m_legacyImport; }

    // Observable state.
    qint64 settingsRequest() const { return m_settingsRequest; }
    qint64 inboxReviewRequest() const { return m_inboxReviewRequest; }
    qint64 meetingNotesSettingsRequest() const { return m_meetingNotesSettingsRequest; }
    bool isCaptureSaved() const;
    const QString& captureSavedMessage() const;
    bool captureTargetsMeeting() const;
    const std::optional<QString>& focusHistoryErrorMessage() const;
    bool showsCaptureSavedInNotch() const;
    const GlobalShortcutStatus& shortcutStatus() const { return m_shortcutStatus; }
    NotchPresentation notchPresentation() const;
    const std::optional<ExpandedNotchTab>& selectedExpandedTab() const;
    bool isPointerInsideNotch() const;
    CompletionNotificationState completionNotificationState() const;
    bool isLirvaHidden() const;
    const std::optional<QuickCaptureDestination>& quickCaptureDestination() const;
    bool shouldAutofocusFocusSetup() const;
    bool isTextEntryActive() const;
    /// Whether the notch panel holds the keyboard for someone working it from
    /// the keyboard, as its controller last said.
    bool isNotchWorkedFromKeyboard() const;
    bool shouldRestorePreviouslyActiveApplication() const;

    void setSettingsRequest(qint64 value);
    void setInboxReviewRequest(qint64 value);
    void setMeetingNotesSettingsRequest(qint64 value);
    void setCaptureTargetsMeeting(bool value);
    void setShortcutStatus(const GlobalShortcutStatus& value);

    // Waits held as whole nanoseconds, and the confirmation's length in seconds.
    std::uint64_t hoverExpansionDelayNanoseconds() const;
    std::uint64_t hoverCollapseDelayNanoseconds() const;
    std::uint64_t appleMusicPollingDelayNanoseconds() const;
    double captureSavedDuration() const;

    bool didConfigurePersistence() const { return m_didConfigurePersistence; }
    bool didStart() const { return m_didStart; }

    /// Attaches the object store's main context: the focus-session store and
    /// the inbox store, the restored session, the meeting controller's
    /// context. Runs once.
    void configure(ModelContext& modelContext);
    /// Starts the bridge, meeting detection, the hot key, the notch panel,
    /// the observers, the first tick and the polling. Runs once.
    void start();

    /// A focus session runs or is paused.
    bool isFocusActive() const;
    /// The remaining focus time as minutes and seconds; minutes do not wrap.
    QString remainingFocusTimeText() const;
    /// The help text of the quick-capture hot key.
    QString shortcutStatusText() const { return lirva::shortcutStatusText(m_shortcutStatus); }

    // Notch presentation and expansion.
    void refreshNotchPresentation();
    QSizeF notchContentSize(NotchPresentation presentation) const;
    qreal notchWingWidth(NotchPresentation presentation) const;
    void recordMeasuredNotchHeight(qreal height, NotchPresentation presentation);
    ExpandedNotchTab defaultExpandedTab() const;
    void expandNotch(bool makeKey);
    void selectExpandedTab(ExpandedNotchTab tab, bool makeKey);
    void showFocusTab();
    void collapseNotch();
    void hideLirva();
    void revealIfHidden();
    void startMeetingNotes();

    // Hover.
    void pointerEnteredNotch();
    void pointerExitedNotch();
    void scheduleHoverCollapse();
    void setTextEntryActive(bool active);
    /// The notch panel holds the keyboard for someone working it from the
    /// keyboard (true), or no longer (false: it gave the keyboard up, or a
    /// click handed the panel to the pointer). While it is worked from the
    /// keyboard the expanded notch stays open wherever the pointer is;
    /// afterwards, with the pointer outside, the hover collapse follows. A
    /// panel worked with the pointer closes when the pointer leaves, whether
    /// or not it holds the keyboard.
    void setNotchWorkedFromKeyboard(bool worked);

    // Quick capture.
    void handleGlobalShortcut();
    void showQuickCapture();
    bool submitQuickCapture(const QDateTime& now);
    void cancelQuickCapture();
    void showCaptureSaved(bool inNotch);
    void clearCaptureSaved();
    void rememberFrontmostApplication();
    /// Files a meeting's action item as an inbox to-do.
    bool addMeetingActionItemToInbox(const QString& text);
    const std::optional<RunningApplication>& previouslyActiveApplication() const;

    // Focus.
    void startFocus(const QDateTime& now);
    void pauseFocus(const QDateTime& now);
    /// Resumes a paused session and brings the tick, the notification and the
    /// notch along.
    void resumeFocus(const QDateTime& now);
    /// "+5 min": adds the seconds and brings the notification and the notch along.
    void addFocusTime(qint64 seconds, const QDateTime& now);
    void endFocus();
    void deleteFocusSession(const std::shared_ptr<FocusSession>& session);
    void updateFocusTickTask();
    void refreshFocusState(const QDateTime& now);
    void scheduleCompletionNotificationIfNeeded();
    void refreshCompletionNotificationState();
    void setCompletionNotificationsEnabled(bool enabled);
    bool isFocusTickRunning() const;

    // Apple Music and the system.
    bool shouldObserveAppleMusic() const;
    bool shouldPollAppleMusic() const;
    void updateAppleMusicPolling(bool refreshNow);
    bool isAppleMusicPolling() const;
    void handleApplicationLaunched();
    void handleApplicationTerminated();

    // Settings and import.
    void setAppleMusicEnabled(bool enabled);
    void setDefaultFocusMinutes(qint64 minutes);
    /// Replaces the preset at `position` (0, 1 or 2); the default follows a
    /// preset it equalled.
    void updateFocusPreset(qint64 minutes, int position);
    /// Picks up the records and settings an import of a previous installation
    /// brought in.
    void reloadAfterLegacyImport(ModelContext& modelContext);

    // Media.
    /// Pushes both sources into the coordinator and points the artwork
    /// loader at the active snapshot.
    void syncMedia();
    /// Routes a transport button to the source of `displayed`, the snapshot
    /// the caller shows. Does nothing when nothing is active, while the
    /// active source is busy, when the active snapshot does not offer
    /// `command`, or when `displayed` is missing or no longer the active
    /// source's session.
    void performMediaCommand(MediaCommand command, const std::optional<MediaSnapshot>& displayed);
    /// The loaded artwork when it belongs to the active snapshot; null otherwise.
    QImage mediaArtworkImage() const;
    /// The active source's display name, or "Music" when nothing is active.
    QString mediaSourceName() const;
    /// Why the last YouTube Music command failed, while YouTube Music is active.
    std::optional<QString> mediaCommandError() const;
    /// The active source's busy indicator; Apple Music's when nothing is active.
    bool isShowingMediaRequestActivity() const;

    /// Shows the main window, making it the first time; set at launch.
    std::function<void()> presentMainWindow;
    /// The main window, once it has been shown.
    std::shared_ptr<MainWindowPresenting> mainWindowController;

signals:
    void settingsRequestChanged();
    void inboxReviewRequestChanged();
    void meetingNotesSettingsRequestChanged();
    void captureSavedChanged();
    void captureTargetsMeetingChanged();
    void focusHistoryErrorMessageChanged();
    void shortcutStatusChanged();
    void notchPresentationChanged();
    void selectedExpandedTabChanged();
    void pointerInsideNotchChanged();
    void completionNotificationStateChanged();
    void lirvaHiddenChanged();
    void quickCaptureDestinationChanged();
    void shouldAutofocusFocusSetupChanged();
    void textEntryActiveChanged();
    void shouldRestorePreviouslyActiveApplicationChanged();
    /// The meeting controller's recording flag changed.
    void recordingChanged();

private:
    /// Makes the parts, each told what it needs of the others.
    void makeParts(const Delays& delays, std::function<qreal(const QString&)> measureCompactWingText);
    void installCallbacks();
    void installLifecycleObservers();

    WallClock m_now;
    std::shared_ptr<DefaultsStore> m_defaults;

    // Collaborators, in the order they are made.
    std::unique_ptr<FocusTimerModel> m_focusTimer;
    std::unique_ptr<InboxModel> m_inbox;
    std::unique_ptr<MediaCoordinator> m_media;
    std::unique_ptr<GlobalShortcutController> m_shortcutController;
    std::shared_ptr<YouTubeMusicController> m_youtubeMusic;
    std::unique_ptr<MediaArtworkLoader> m_artworkLoader;
    std::shared_ptr<MeetingNotesController> m_meetings;
    std::shared_ptr<AppPreferences> m_preferences;
    std::shared_ptr<AppleMusicController> m_appleMusic;
    std::shared_ptr<FocusCompletionNotifying> m_completionNotifier;
    std::function<std::shared_ptr<NotchPanelPresenting>(AppController&)> m_makeNotchPanelController;
    std::shared_ptr<WorkspaceControlling> m_workspace;
    std::shared_ptr<SystemEventsObserving> m_systemEvents;
    std::shared_ptr<ReduceMotionObserving> m_reduceMotion;
    std::unique_ptr<LegacyImportModel> m_legacyImport;

    // The parts, each with the state and work of one concern, in the order
    // they are made.
    std::unique_ptr<PreviousApplicationRestorer> m_previousApplication;
    std::unique_ptr<NotchPresentationController> m_presentation;
    std::unique_ptr<AppleMusicPollingController> m_appleMusicPolling;
    std::unique_ptr<FocusController> m_focus;
    std::unique_ptr<NotchHoverController> m_hover;
    std::unique_ptr<QuickCaptureController> m_quickCapture;
    std::unique_ptr<MediaIntegration> m_mediaIntegration;

    qint64 m_settingsRequest = 0;
    qint64 m_inboxReviewRequest = 0;
    qint64 m_meetingNotesSettingsRequest = 0;
    GlobalShortcutStatus m_shortcutStatus = GlobalShortcutStatus::inactive();
    std::vector<ObserverToken> m_lifecycleObserverTokens;
    bool m_didConfigurePersistence = false;
    bool m_didStart = false;

public:
    /// The desktop's applications, for the views that bring Lirva forward.
    WorkspaceControlling& workspace() const { return *m_workspace; }
    /// The current date and time of the controller's clock.
    QDateTime currentDate() const { return m_now(); }
    /// Clears the error line under the Focus page's session history.
    void clearFocusHistoryErrorMessage();
    /// Marks the focus setup's one-time autofocus as used.
    void clearFocusSetupAutofocus();
};

}  // namespace lirva
