/*
 * Builds the feature models and services, wires the parts that work on them, and then passes
 * nearly every public call straight to the part that holds the state. Events travel the other way:
 * the hot key, the music controllers and the meeting controller report through callbacks set here,
 * and the parts' signals are re-emitted as this controller's own. The parts reach one another only
 * through lambdas that go by way of this object. configure() and start() each do their work once
 * and neither checks that the other has run, so start()'s first tick sees a session restored by
 * configure() only if configure() came first.
 */
#include "App/AppController.hpp"

#include "App/AppleMusicPollingController.hpp"
#include "App/FocusCompletionNotifier.hpp"
#include "App/FocusController.hpp"
#include "App/MainThreadTask.hpp"
#include "App/MediaIntegration.hpp"
#include "App/NotchHoverController.hpp"
#include "App/NotchPresentationController.hpp"
#include "App/ObservedValue.hpp"
#include "App/PreviousApplicationRestorer.hpp"
#include "App/QuickCaptureController.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Inbox/InboxStore.hpp"
#include "Media/BridgeKeychain.hpp"
#include "ObjectStore/ModelContext.hpp"
#include "Secrets/SecretStore.hpp"
#include "Window/LegacyImportModel.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace lirva {
namespace {

/// The pairing-token store of the YouTube Music bridge when none is passed
/// in: the Secret Service, with its status lines on standard output when
/// Lirva was launched with "--bridge-diagnostics".
std::shared_ptr<BridgeTokenStoring> defaultBridgeTokenStore(std::shared_ptr<DefaultsStore> defaults)
{
    // Qt's argument list is empty until a QCoreApplication exists, so the application object has
    // to be made before a controller that falls back on this store; otherwise the switch is not
    // seen.
    const bool diagnostics = QCoreApplication::arguments().contains(QStringLiteral("--bridge-diagnostics"));
    return std::make_shared<BridgeKeychain>(std::make_shared<SecretStore>(), std::move(defaults), diagnostics);
}

}  // namespace

// Takes what it needs out of `collaborators` by moving, so a field must not be read again after
// its step. The steps depend on one another: the settings must exist before the Apple Music
// controller that takes a reference to them, and the models and services before the parts that
// dereference them.
AppController::AppController(Collaborators collaborators, Delays delays, QObject* parent)
    : QObject(parent)
    , m_now(collaborators.now ? std::move(collaborators.now) : systemWallClock())
    , m_defaults(collaborators.defaults ? std::move(collaborators.defaults) : DefaultsStore::standard())
{
    // 1. The models that are always made here.
    m_focusTimer = std::make_unique<FocusTimerModel>();
    // Copied rather than moved, because the meeting controller's environment further down takes
    // the same pasteboard.
    m_inbox = std::make_unique<InboxModel>(collaborators.pasteboard);
    m_media = std::make_unique<MediaCoordinator>(m_defaults);

    // 2. The hot key, not yet registered.
    m_shortcutController = std::make_unique<GlobalShortcutController>(std::move(collaborators.hotKeyBackend));
    // Kept for start() instead of being called here: the factory receives this controller, whose
    // parts do not exist yet at this point.
    m_makeNotchPanelController = std::move(collaborators.makeNotchPanelController);
    m_workspace = collaborators.workspace ? std::move(collaborators.workspace) : std::make_shared<InertWorkspace>();
    m_systemEvents =
        collaborators.systemEvents ? std::move(collaborators.systemEvents) : std::make_shared<SilentSystemEvents>();
    // The estimate allows 7 units for each UTF-16 code unit plus 16 in all, so a five-character
    // label such as "25:00" gets 35 + 16 = 51. It ignores the font, so real text may be narrower
    // or wider.
    auto measureCompactWingText = collaborators.measureCompactWingText
                                      ? std::move(collaborators.measureCompactWingText)
                                      : [](const QString& text) { return std::ceil(text.size() * 7.0) + 16; };
    m_reduceMotion = collaborators.reduceMotion ? std::move(collaborators.reduceMotion)
                                                : std::make_shared<FixedReduceMotion>();

    // 3. YouTube Music, on the bridge port, with the extension identifier of
    // the bundle information and this controller's clock.
    if (collaborators.youtubeMusic) {
        // A controller passed in is used as it stands: the token store and the clock given to this
        // constructor are not applied to it.
        m_youtubeMusic = std::move(collaborators.youtubeMusic);
    } else {
        YouTubeMusicConfiguration configuration;
        configuration.now = m_now;
        m_youtubeMusic = std::make_shared<YouTubeMusicController>(
            m_defaults, YouTubeMusicController::defaultBridgePort,
            collaborators.bridgeTokenStore ? std::move(collaborators.bridgeTokenStore) : defaultBridgeTokenStore(m_defaults),
            std::move(configuration));
    }

    // 4. Artwork.
    m_artworkLoader = std::make_unique<MediaArtworkLoader>(std::move(collaborators.artworkTransport));

    // 5. Meeting notes, on this controller's clock and pasteboard. With an
    // engine, its call detector reports to the meeting controller from here on.
    if (collaborators.meetings) {
        m_meetings = std::move(collaborators.meetings);
    } else {
        // An empty factory and a factory that returns null mean different things. Only the empty
        // one leads to the live engine; a null result is passed on as it is, which is why
        // configure() and start() test engine() before using it.
        auto engine = collaborators.makeMeetingNotesEngine ? collaborators.makeMeetingNotesEngine()
                                                           : MeetingNotesEngine::live(m_defaults);
        MeetingNotesController::Environment environment;
        environment.now = m_now;
        environment.pasteboard = collaborators.pasteboard;
        m_meetings = std::make_shared<MeetingNotesController>(
            std::move(engine), std::make_shared<MeetingNotesPreferences>(m_defaults), std::move(environment));
    }

    // 6. Settings.
    m_preferences = collaborators.preferences ? std::move(collaborators.preferences)
                                              : std::make_shared<AppPreferences>(m_defaults);

    // 7. Apple Music, reading its switch from the settings.
    m_appleMusic = collaborators.appleMusic ? std::move(collaborators.appleMusic)
                                            : std::make_shared<AppleMusicController>(nullptr, *m_preferences);

    // 8. The completion notifier.
    m_completionNotifier = collaborators.completionNotifier ? std::move(collaborators.completionNotifier)
                                                            : std::make_shared<FocusCompletionNotifier>();

    // 9. The parts of this controller, each with what it needs of the
    // others, after the waits have become whole nanoseconds.
    makeParts(delays, std::move(measureCompactWingText));

    // 10. The focus timer follows the settings.
    m_focus->applyPreferences();

    // 11. Callbacks, each holding this controller weakly.
    installCallbacks();

    // 12. The import of a previous installation reloads the models it fed.
    m_legacyImport = std::make_unique<LegacyImportModel>();
    // Set last, when every part that the reload touches has been made.
    m_legacyImport->onImported = [weak = QPointer<AppController>(this)](ModelContext& modelContext) {
        if (weak) {
            weak->reloadAfterLegacyImport(modelContext);
        }
    };
}

// The shared collaborators can have other owners, so they may live on and still report. The
// callbacks' QPointer does not cover this moment: Qt clears it in the QObject base destructor,
// after this body has run and the members are gone. Resetting the functions here closes that gap.
// The recordingChanged connection needs no such line, since Qt drops connections to a destroyed
// receiver.
AppController::~AppController()
{
    // The panel goes first, while every part of this controller still
    // stands: closing it moves the keyboard out of an open quick capture,
    // which reports back here.
    m_presentation->releasePanel();
    // Collaborators that outlive this controller must not call into it.
    m_shortcutController->onShortcut = nullptr;
    m_youtubeMusic->onStateChange = nullptr;
    m_appleMusic->onStateChange = nullptr;
    m_appleMusic->onSnapshotChange = nullptr;
    m_meetings->onStateChange = nullptr;
    m_meetings->addToInbox = nullptr;
}

// Parts get models and services as plain references, but one another only as lambdas that capture
// `this` and look the part up when called. That lets a part refer to one made further down. In
// return, no part may call its callbacks from its own constructor, because the pointer behind them
// could still be null. Capturing `this` directly suits them because this controller owns the
// parts.
void AppController::makeParts(const Delays& delays, std::function<qreal(const QString&)> measureCompactWingText)
{
    // The waits in this order; one that cannot be held throws.
    const std::uint64_t hoverExpansionDelay = nanosecondsFromSeconds(delays.hoverExpansion);
    // The conversions come before the first part is made. If one throws, the constructor is left
    // and the destructor, which dereferences the presentation part, does not run; the members made
    // so far are destroyed as usual.
    const std::uint64_t hoverCollapseDelay = nanosecondsFromSeconds(delays.hoverCollapse);
    // With the default of 2.0 seconds this holds 2,000,000,000. The length of the capture
    // confirmation is not converted here and goes to its part in seconds.
    const std::uint64_t appleMusicPollingInterval = nanosecondsFromSeconds(delays.appleMusicPolling);

    m_previousApplication = std::make_unique<PreviousApplicationRestorer>(*m_workspace);
    // Connecting signal to signal lets views listen to this controller alone, without knowing
    // which part a value lives in. The same pattern follows for the other parts.
    connect(m_previousApplication.get(), &PreviousApplicationRestorer::shouldRestoreChanged, this,
            &AppController::shouldRestorePreviouslyActiveApplicationChanged);
    // The hub of the wiring: it reaches capture, hover, polling and media, all of which are made
    // after it. The designated initialisers must follow the order in which the struct declares its
    // fields.
    m_presentation = std::make_unique<NotchPresentationController>(NotchPresentationController::Collaborators{
        .focusTimer = *m_focusTimer,
        .meetings = *m_meetings,
        .media = *m_media,
        .workspace = *m_workspace,
        .previousApplication = *m_previousApplication,
        .measureCompactWingText = std::move(measureCompactWingText),
        .syncMedia = [this] { m_mediaIntegration->sync(); },
        .showsCaptureSavedInNotch = [this] { return m_quickCapture->showsSavedInNotch(); },
        .isCaptureOpenInNotch = [this] { return m_quickCapture->destination() == QuickCaptureDestination::notch; },
        .clearCaptureSaved = [this] { m_quickCapture->clearSaved(); },
        .closeNotchCapture = [this] { return m_quickCapture->closeNotchCapture(); },
        .cancelHoverExpansion = [this] { m_hover->cancelExpansion(); },
        .cancelHoverCollapse = [this] { m_hover->cancelCollapse(); },
        .updateAppleMusicPolling = [this](bool refreshNow) { m_appleMusicPolling->update(refreshNow); },
        .presentMainWindow =
            [this] {
                // Looked up at each call, because the function is a public member that is set
                // after construction. Until then a request for the main window does nothing.
                if (presentMainWindow) {
                    presentMainWindow();
                }
            },
    });
    NotchPresentationController* presentation = m_presentation.get();
    connect(presentation, &NotchPresentationController::presentationChanged, this,
            &AppController::notchPresentationChanged);
    connect(presentation, &NotchPresentationController::selectedTabChanged, this,
            &AppController::selectedExpandedTabChanged);
    connect(presentation, &NotchPresentationController::hiddenChanged, this, &AppController::lirvaHiddenChanged);
    connect(presentation, &NotchPresentationController::shouldAutofocusFocusSetupChanged, this,
            &AppController::shouldAutofocusFocusSetupChanged);
    connect(presentation, &NotchPresentationController::textEntryActiveChanged, this,
            &AppController::textEntryActiveChanged);
    // Holds no copies of the capture, focus and tab state but asks for them through callbacks, so
    // a change there goes unnoticed until update() is called. For that reason the presentation,
    // focus, capture and media parts are each given updateAppleMusicPolling. A capture counts as
    // open here wherever it is shown, while the presentation's own question above is true only for
    // one in the notch.
    m_appleMusicPolling = std::make_unique<AppleMusicPollingController>(
        AppleMusicPollingController::Collaborators{
            .preferences = *m_preferences,
            .appleMusic = *m_appleMusic,
            .isCaptureOpen = [this] { return m_quickCapture->destination().has_value(); },
            .isFocusActive = [this] { return m_focus->isActive(); },
            .isMediaTabShown = [this] { return m_presentation->selectedTab() == ExpandedNotchTab::media; },
            .refreshNotchPresentation = [this] { m_presentation->refresh(); },
        },
        appleMusicPollingInterval);
    // Works on the same timer model that the presentation part reads, so after changing it this
    // part has to ask for a refresh through the callback below.
    m_focus = std::make_unique<FocusController>(FocusController::Collaborators{
        .timer = *m_focusTimer,
        .preferences = *m_preferences,
        .completionNotifier = *m_completionNotifier,
        .now = m_now,
        .closeNotchTabs =
            [this] {
                // Both are cleared together, so that no autofocus for the focus setup stays
                // pending once its tab is closed.
                m_presentation->setSelectedTab(std::nullopt);
                m_presentation->setShouldAutofocusFocusSetup(false);
            },
        .endTextEntry = [this] { m_presentation->setTextEntryActive(false); },
        .updateAppleMusicPolling = [this](bool refreshNow) { m_appleMusicPolling->update(refreshNow); },
        .refreshNotchPresentation = [this] { m_presentation->refresh(); },
        .giveKeyboardBack = [this] { m_previousApplication->giveKeyboardBack(); },
    });
    connect(m_focus.get(), &FocusController::completionNotificationStateChanged, this,
            &AppController::completionNotificationStateChanged);
    connect(m_focus.get(), &FocusController::historyErrorMessageChanged, this,
            &AppController::focusHistoryErrorMessageChanged);
    // Keeps no text-entry flag of its own among these collaborators: it reads and writes the one
    // in the presentation part. The current presentation and tab are also asked for at the moment
    // of need, so a delayed expansion or collapse can judge by the state at that time.
    m_hover = std::make_unique<NotchHoverController>(
        NotchHoverController::Collaborators{
            .presentation = [this] { return m_presentation->presentation(); },
            .isFocusTabSelected = [this] { return m_presentation->selectedTab() == ExpandedNotchTab::focus; },
            .isTextEntryActive = [this] { return m_presentation->isTextEntryActive(); },
            .setTextEntryActive = [this](bool active) { m_presentation->setTextEntryActive(active); },
            .expand = [this] { m_presentation->expandForHover(); },
            .collapse = [this] { m_presentation->collapse(); },
        },
        hoverExpansionDelay, hoverCollapseDelay);
    connect(m_hover.get(), &NotchHoverController::pointerInsideChanged, this,
            &AppController::pointerInsideNotchChanged);
    // Tied to the presentation part in both directions: it opens, reveals and refreshes the notch
    // through these callbacks, while the presentation closes a notch capture and clears the
    // confirmation through its own. A change to either side should be checked for calls that come
    // back into the other.
    m_quickCapture = std::make_unique<QuickCaptureController>(
        QuickCaptureController::Collaborators{
            .inbox = *m_inbox,
            .meetings = *m_meetings,
            .previousApplication = *m_previousApplication,
            .now = m_now,
            .canOpenInNotch = [this] { return m_presentation->hasScreen(); },
            .revealIfHidden = [this] { m_presentation->revealIfHidden(); },
            .showMainWindow = [this] { m_presentation->showMainWindow(); },
            .stopAppleMusicPolling = [this] { m_appleMusicPolling->stop(); },
            .updateAppleMusicPolling = [this](bool refreshNow) { m_appleMusicPolling->update(refreshNow); },
            .setTextEntryActive = [this](bool active) { m_presentation->setTextEntryActive(active); },
            .clearSelectedTab = [this] { m_presentation->setSelectedTab(std::nullopt); },
            .refreshNotchPresentation = [this] { m_presentation->refresh(); },
            .cancelHoverCollapse = [this] { m_hover->cancelCollapse(); },
        },
        delays.captureSavedDuration);
    connect(m_quickCapture.get(), &QuickCaptureController::destinationChanged, this,
            &AppController::quickCaptureDestinationChanged);
    connect(m_quickCapture.get(), &QuickCaptureController::captureSavedChanged, this,
            &AppController::captureSavedChanged);
    connect(m_quickCapture.get(), &QuickCaptureController::targetsMeetingChanged, this,
            &AppController::captureTargetsMeetingChanged);
    // Made last, although the presentation part made near the top already refers to it through
    // syncMedia.
    m_mediaIntegration = std::make_unique<MediaIntegration>(MediaIntegration::Collaborators{
        .media = *m_media,
        .artworkLoader = *m_artworkLoader,
        .appleMusic = *m_appleMusic,
        .youtubeMusic = *m_youtubeMusic,
        .now = m_now,
        .updateAppleMusicPolling = [this](bool refreshNow) { m_appleMusicPolling->update(refreshNow); },
        .refreshNotchPresentation = [this] { m_presentation->refresh(); },
    });
}

// Each of these members holds one function, so assigning replaces whatever a passed-in
// collaborator carried before. Sharing one collaborator between two controllers would leave only
// the later one informed.
void AppController::installCallbacks()
{
    QPointer<AppController> weak(this);
    m_shortcutController->onShortcut = [weak] {
        if (weak) {
            weak->handleGlobalShortcut();
        }
    };
    // Goes straight to the media part, which treats a state change of each source differently; a
    // mere change of the Apple Music snapshot below only runs the ordinary sync.
    m_youtubeMusic->onStateChange = [weak] {
        if (weak) {
            weak->m_mediaIntegration->handleYouTubeMusicStateChange();
        }
    };
    m_appleMusic->onStateChange = [weak] {
        if (weak) {
            weak->m_mediaIntegration->handleAppleMusicStateChange();
        }
    };
    m_appleMusic->onSnapshotChange = [weak] {
        if (weak) {
            weak->syncMedia();
        }
    };
    m_meetings->onStateChange = [weak] {
        if (weak) {
            weak->refreshNotchPresentation();
        }
    };
    // Returns false once the controller is gone, so the caller learns that the item was not filed.
    m_meetings->addToInbox = [weak](const QString& text) {
        return weak ? weak->addMeetingActionItemToInbox(text) : false;
    };
    // A Qt connection with this controller as receiver, so it ends with the controller and needs
    // no weak pointer.
    connect(m_meetings.get(), &MeetingNotesController::recordingChanged, this, &AppController::recordingChanged);
}

// The meeting controller is given the context's address, so the caller has to keep the context
// alive for as long as that controller may use it.
void AppController::configure(ModelContext& modelContext)
{
    if (m_didConfigurePersistence) {
        return;
    }
    // Set before the work, so that a call arriving while the steps below run returns at once.
    m_didConfigurePersistence = true;

    m_focus->attachStore(modelContext);

    // The store comes first because the count is taken from it.
    m_inbox->setStore(std::make_shared<InboxStore>(modelContext));
    m_inbox->refreshOpenItemCount();

    // A meeting controller that was passed in may already have a context. It is then left alone,
    // and the recovery of interrupted meetings is not run from here.
    if (!m_meetings->modelContext()) {
        m_meetings->setModelContext(&modelContext);
        if (m_meetings->engine()) {
            m_meetings->recoverInterruptedMeetings();
        }
    }

    // Comes last, so the notch is worked out from the attached stores and a restored session.
    refreshNotchPresentation();
}

void AppController::start()
{
    if (m_didStart) {
        return;
    }
    // Set before anything is started, for the same reason as in configure(): a nested call must
    // not start things twice.
    m_didStart = true;
    m_appleMusicPolling->start();

    if (m_youtubeMusic->isEnabled()) {
        m_youtubeMusic->start(false);
    }

    // The engine is tested first because it may be null, and the permissions are brought up to
    // date before call detection is decided.
    if (m_meetings->engine() && m_meetings->preferences().isEnabled()) {
        m_meetings->refreshPermissions();
        m_meetings->updateCallDetection();
    }

    // The constructor has already set onShortcut, so a key press right after registration finds
    // its handler. The result is kept as the status that the help text is made from.
    setShortcutStatus(m_shortcutController->registerShortcut());

    // Without a factory the controller runs with no panel. A panel that is already there is kept.
    if (!m_presentation->panel() && m_makeNotchPanelController) {
        m_presentation->setPanel(m_makeNotchPanelController(*this));
    }

    m_appleMusicPolling->installWorkspaceObservers();
    installLifecycleObservers();

    // Brings the timer to the present moment before updateTickTask() decides about the repeating
    // tick, so that the decision rests on current state.
    m_focus->tick(m_now());

    m_focus->updateTickTask();
    m_focus->refreshCompletionNotificationState();
    // Comes after the focus steps because the polling part asks whether focus is active, which the
    // tick may just have changed.
    updateAppleMusicPolling(true);
}

// The returned tokens are kept in a member declared after the parts, so they are destroyed before
// the parts that the handlers use.
void AppController::installLifecycleObservers()
{
    // Tokens already held mean the handlers are in place; observing again would run each of them
    // twice for one event.
    if (!m_lifecycleObserverTokens.empty()) {
        return;
    }
    QPointer<AppController> weak(this);
    using Event = SystemEventsObserving::Event;
    // Undoes the stop made at sleep and brings the focus timer up to date. The clock is read
    // inside the handler, so the time is that of waking and not that of installing.
    m_lifecycleObserverTokens.push_back(m_systemEvents->observe(Event::didWake, [weak] {
        if (weak) {
            weak->m_youtubeMusic->start(false);
            weak->m_focus->refreshState(weak->m_now());
        }
    }));
    m_lifecycleObserverTokens.push_back(m_systemEvents->observe(Event::willSleep, [weak] {
        if (weak) {
            weak->m_youtubeMusic->stop();
        }
    }));
    // Coming to the front is another moment to catch up with the wall clock, so that a session is
    // not shown with an outdated remaining time.
    m_lifecycleObserverTokens.push_back(m_systemEvents->observe(Event::didBecomeActive, [weak] {
        if (weak) {
            weak->m_focus->refreshState(weak->m_now());
        }
    }));
}

void AppController::setSettingsRequest(qint64 value)
{
    // Nothing in this class acts on the number; it is stored for the views that watch it. The two
    // requests below work the same way.
    setObserved(this, m_settingsRequest, value, &AppController::settingsRequestChanged);
}

void AppController::setInboxReviewRequest(qint64 value)
{
    setObserved(this, m_inboxReviewRequest, value, &AppController::inboxReviewRequestChanged);
}

void AppController::setMeetingNotesSettingsRequest(qint64 value)
{
    setObserved(this, m_meetingNotesSettingsRequest, value, &AppController::meetingNotesSettingsRequestChanged);
}

void AppController::setShortcutStatus(const GlobalShortcutStatus& value)
{
    setObserved(this, m_shortcutStatus, value, &AppController::shortcutStatusChanged);
}

// Presentation and expansion.

NotchPanelPresenting* AppController::notchPanelController() const
{
    // Null until start() has made a panel, and afterwards too when no factory was passed in, so
    // callers must check it.
    return m_presentation->panel();
}

NotchPresentation AppController::notchPresentation() const
{
    return m_presentation->presentation();
}

const std::optional<ExpandedNotchTab>& AppController::selectedExpandedTab() const
{
    return m_presentation->selectedTab();
}

bool AppController::isLirvaHidden() const
{
    return m_presentation->isHidden();
}

bool AppController::shouldAutofocusFocusSetup() const
{
    return m_presentation->shouldAutofocusFocusSetup();
}

void AppController::clearFocusSetupAutofocus()
{
    m_presentation->setShouldAutofocusFocusSetup(false);
}

bool AppController::isTextEntryActive() const
{
    return m_presentation->isTextEntryActive();
}

void AppController::refreshNotchPresentation()
{
    m_presentation->refresh();
}

QSizeF AppController::notchContentSize(NotchPresentation presentation) const
{
    return m_presentation->contentSize(presentation);
}

qreal AppController::notchWingWidth(NotchPresentation presentation) const
{
    return m_presentation->wingWidth(presentation);
}

void AppController::recordMeasuredNotchHeight(qreal height, NotchPresentation presentation)
{
    m_presentation->recordMeasuredHeight(height, presentation);
}

ExpandedNotchTab AppController::defaultExpandedTab() const
{
    return m_presentation->defaultTab();
}

void AppController::expandNotch(bool makeKey)
{
    m_presentation->expand(makeKey);
}

void AppController::selectExpandedTab(ExpandedNotchTab tab, bool makeKey)
{
    m_presentation->selectTab(tab, makeKey);
}

void AppController::showFocusTab()
{
    m_presentation->showFocusTab();
}

void AppController::collapseNotch()
{
    m_presentation->collapse();
}

void AppController::hideLirva()
{
    m_presentation->hide();
}

void AppController::revealIfHidden()
{
    m_presentation->revealIfHidden();
}

void AppController::startMeetingNotes()
{
    // Goes to the presentation part rather than to the meeting controller, because that part holds
    // the meetings and also decides what the notch shows.
    m_presentation->startMeetingNotes();
}

// Hover.

void AppController::pointerEnteredNotch()
{
    m_hover->pointerEntered();
}

void AppController::pointerExitedNotch()
{
    m_hover->pointerExited();
}

void AppController::scheduleHoverCollapse()
{
    m_hover->scheduleCollapse();
}

void AppController::setTextEntryActive(bool active)
{
    // Takes the way through the hover part, although the flag itself lives in the presentation
    // part, so that hover learns of the change. The focus and capture parts write the flag
    // directly through their callbacks, and isTextEntryActive() reads it from the presentation.
    m_hover->setTextEntryActive(active);
}

void AppController::setNotchWorkedFromKeyboard(bool worked)
{
    m_hover->setWorkedFromKeyboard(worked);
}

bool AppController::isPointerInsideNotch() const
{
    return m_hover->isPointerInside();
}

bool AppController::isNotchWorkedFromKeyboard() const
{
    return m_hover->isWorkedFromKeyboard();
}

std::uint64_t AppController::hoverExpansionDelayNanoseconds() const
{
    return m_hover->expansionDelayNanoseconds();
}

std::uint64_t AppController::hoverCollapseDelayNanoseconds() const
{
    return m_hover->collapseDelayNanoseconds();
}

// Quick capture.

void AppController::handleGlobalShortcut()
{
    // Reached from the hot key's callback as well as by direct calls, so both behave alike.
    m_quickCapture->handleGlobalShortcut();
}

void AppController::showQuickCapture()
{
    m_quickCapture->show();
}

bool AppController::submitQuickCapture(const QDateTime& now)
{
    return m_quickCapture->submit(now);
}

void AppController::cancelQuickCapture()
{
    m_quickCapture->cancel();
}

void AppController::showCaptureSaved(bool inNotch)
{
    m_quickCapture->showSaved(inNotch);
}

void AppController::clearCaptureSaved()
{
    m_quickCapture->clearSaved();
}

bool AppController::addMeetingActionItemToInbox(const QString& text)
{
    // Also serves the meeting controller's addToInbox callback, which hands this result back to
    // its caller.
    return m_quickCapture->addMeetingActionItemToInbox(text);
}

bool AppController::isCaptureSaved() const
{
    return m_quickCapture->isCaptureSaved();
}

const QString& AppController::captureSavedMessage() const
{
    return m_quickCapture->savedMessage();
}

bool AppController::showsCaptureSavedInNotch() const
{
    return m_quickCapture->showsSavedInNotch();
}

double AppController::captureSavedDuration() const
{
    return m_quickCapture->savedDuration();
}

bool AppController::captureTargetsMeeting() const
{
    return m_quickCapture->targetsMeeting();
}

void AppController::setCaptureTargetsMeeting(bool value)
{
    m_quickCapture->setTargetsMeeting(value);
}

const std::optional<QuickCaptureDestination>& AppController::quickCaptureDestination() const
{
    return m_quickCapture->destination();
}

// The application in front before Lirva took the keyboard.

void AppController::rememberFrontmostApplication()
{
    m_previousApplication->rememberFrontmostApplication();
}

const std::optional<RunningApplication>& AppController::previouslyActiveApplication() const
{
    return m_previousApplication->previouslyActiveApplication();
}

bool AppController::shouldRestorePreviouslyActiveApplication() const
{
    return m_previousApplication->shouldRestore();
}

// Focus.

bool AppController::isFocusActive() const
{
    return m_focus->isActive();
}

QString AppController::remainingFocusTimeText() const
{
    // Minutes are not folded into hours: 4505 seconds left count as 75 minutes and 5 seconds.
    return FocusController::remainingTimeText(*m_focusTimer);
}

void AppController::startFocus(const QDateTime& now)
{
    // The time comes from the caller and not from this controller's clock, as in the other focus
    // actions that take `now`. Mixing the two clocks would shift a session's start against its
    // later ticks.
    m_focus->start(now);
}

void AppController::pauseFocus(const QDateTime& now)
{
    m_focus->pause(now);
}

void AppController::resumeFocus(const QDateTime& now)
{
    m_focus->resume(now);
}

void AppController::addFocusTime(qint64 seconds, const QDateTime& now)
{
    m_focus->addTime(seconds, now);
}

void AppController::endFocus()
{
    m_focus->end();
}

void AppController::deleteFocusSession(const std::shared_ptr<FocusSession>& session)
{
    m_focus->deleteSession(session);
}

void AppController::updateFocusTickTask()
{
    m_focus->updateTickTask();
}

void AppController::refreshFocusState(const QDateTime& now)
{
    m_focus->refreshState(now);
}

void AppController::scheduleCompletionNotificationIfNeeded()
{
    m_focus->scheduleCompletionNotificationIfNeeded();
}

void AppController::refreshCompletionNotificationState()
{
    m_focus->refreshCompletionNotificationState();
}

void AppController::setCompletionNotificationsEnabled(bool enabled)
{
    m_focus->setCompletionNotificationsEnabled(enabled);
}

bool AppController::isFocusTickRunning() const
{
    return m_focus->isTickRunning();
}

CompletionNotificationState AppController::completionNotificationState() const
{
    return m_focus->completionNotificationState();
}

const std::optional<QString>& AppController::focusHistoryErrorMessage() const
{
    return m_focus->historyErrorMessage();
}

void AppController::clearFocusHistoryErrorMessage()
{
    m_focus->clearHistoryErrorMessage();
}

FocusSessionStore* AppController::focusSessionStore() const
{
    // A pointer, because the store depends on a model context that arrives only with configure()
    // or an import.
    return m_focus->sessionStore();
}

// Apple Music and the system.

bool AppController::shouldObserveAppleMusic() const
{
    return m_appleMusicPolling->shouldObserve();
}

bool AppController::shouldPollAppleMusic() const
{
    return m_appleMusicPolling->shouldPoll();
}

void AppController::updateAppleMusicPolling(bool refreshNow)
{
    m_appleMusicPolling->update(refreshNow);
}

bool AppController::isAppleMusicPolling() const
{
    return m_appleMusicPolling->isPolling();
}

std::uint64_t AppController::appleMusicPollingDelayNanoseconds() const
{
    return m_appleMusicPolling->intervalNanoseconds();
}

void AppController::handleApplicationLaunched()
{
    m_appleMusicPolling->handleApplicationLaunched();
}

void AppController::handleApplicationTerminated()
{
    m_appleMusicPolling->handleApplicationTerminated();
}

// Settings and import.

void AppController::setAppleMusicEnabled(bool enabled)
{
    // Goes through the polling part instead of writing the setting directly, so that polling can
    // follow the switch.
    m_appleMusicPolling->setAppleMusicEnabled(enabled);
}

void AppController::setDefaultFocusMinutes(qint64 minutes)
{
    // The focus part holds both the settings and the timer, so a new default can reach the two
    // together.
    m_focus->setDefaultMinutes(minutes);
}

void AppController::updateFocusPreset(qint64 minutes, int position)
{
    m_focus->updatePreset(minutes, position);
}

// Unlike configure(), this has no run-once guard, so each import goes through all the steps. It
// attaches the stores anew but leaves the meeting controller's context as it is.
void AppController::reloadAfterLegacyImport(ModelContext& modelContext)
{
    // Must come first: both the focus part and the Apple Music switch further down read from these
    // settings.
    m_preferences->reload();
    // The imported presets and default length, before a restored session.
    m_focus->applyPreferences();
    m_focus->attachStore(modelContext);

    // A new store on the given context replaces the one set before, and the count is then taken
    // again from it.
    m_inbox->setStore(std::make_shared<InboxStore>(modelContext));
    m_inbox->refreshOpenItemCount();

    // A missing entry, or one that names no known source, leaves the current preference untouched.
    if (auto preferred = m_defaults->string(QStringLiteral("preferredMediaSource"))) {
        if (auto source = mediaSourceIDFromRawValue(preferred->toStdString())) {
            m_media->setPreferred(*source);
        }
    }

    // Reads the imported values through a second object on the same defaults, then hands them to
    // the existing one through its setters. The existing object stays in place because the meeting
    // controller gives out references to it.
    const MeetingNotesPreferences imported(m_defaults);
    MeetingNotesPreferences& current = m_meetings->preferences();
    current.setEnabled(imported.isEnabled());
    current.setHasAcknowledgedConsent(imported.hasAcknowledgedConsent());
    current.setSuggestsOnCallStart(imported.suggestsOnCallStart());
    current.setAutoStopsOnCallEnd(imported.autoStopsOnCallEnd());
    current.setDisabledCallAppBundleIDs(imported.disabledCallAppBundleIDs());

    // There is no branch that turns the bridge off: without the imported setting it stays as it
    // was.
    if (m_defaults->boolean(QStringLiteral("youtubeMusicEnabled"))) {
        m_youtubeMusic->enable();
    }
    // Passes the freshly reloaded value through the same path as the user's switch, so that
    // polling follows the import.
    setAppleMusicEnabled(m_preferences->isAppleMusicEnabled());
    m_focus->refreshCompletionNotificationState();

    // The same order as in start(): first the timer catches up with the clock, then the repeating
    // tick is decided.
    m_focus->tick(m_now());

    m_focus->updateTickTask();
    // Last, so that the notch reflects the imported settings, the session and the media choice
    // together.
    refreshNotchPresentation();
}

// Media.

void AppController::syncMedia()
{
    m_mediaIntegration->sync();
}

void AppController::performMediaCommand(MediaCommand command, const std::optional<MediaSnapshot>& displayed)
{
    m_mediaIntegration->perform(command, displayed);
}

QImage AppController::mediaArtworkImage() const
{
    return m_mediaIntegration->artworkImage();
}

QString AppController::mediaSourceName() const
{
    return m_mediaIntegration->sourceName();
}

std::optional<QString> AppController::mediaCommandError() const
{
    return m_mediaIntegration->commandError();
}

bool AppController::isShowingMediaRequestActivity() const
{
    return m_mediaIntegration->isShowingRequestActivity();
}

}  // namespace lirva
