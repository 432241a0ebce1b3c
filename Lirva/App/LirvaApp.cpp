#include "App/LirvaApp.hpp"

#include "Accessibility/ReduceMotionSetting.hpp"
#include "App/AppController.hpp"
#include "App/LirvaAppDelegate.hpp"
#include "App/SharedModelContainer.hpp"
#include "App/Views/ApplicationWorkspace.hpp"
#include "App/Views/LirvaMenuBarView.hpp"
#include "App/Views/LirvaStatusItem.hpp"
#include "App/Views/StartupFailureDialog.hpp"
#include "Notch/Views/CompactWingText.hpp"
#include "Notch/Views/NotchPanelController.hpp"
#include "Pasteboard/ClipboardPasteboard.hpp"
#include "Session/DesktopSystemEvents.hpp"
#include "Window/LegacyImportModel.hpp"
#include "Window/LegacyInstallation.hpp"
#include "Window/MainWindowRequests.hpp"
#include "Window/Views/WindowStyle.hpp"
#include "Defaults/AtomicFileWriter.hpp"
#include "Defaults/DefaultsStore.hpp"
#include "Instance/SingleInstanceGuard.hpp"
#include "Paths/AppPaths.hpp"
#include "Process/AllocatorPolicy.hpp"
#include "Process/TerminationSignalWatcher.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace lirva {

AppController& sharedAppController()
{
    // Lives until the process ends.
    static AppController* controller = [] {
        AppController::Collaborators collaborators;
        collaborators.pasteboard = std::make_shared<ClipboardPasteboard>();
        collaborators.workspace = std::make_shared<ApplicationWorkspace>();
        auto systemEvents = std::make_shared<DesktopSystemEvents>();
        collaborators.systemEvents = systemEvents;
        auto reduceMotion = std::make_shared<ReduceMotionSetting>();
        collaborators.reduceMotion = reduceMotion;
        collaborators.makeNotchPanelController =
            [systemEvents, reduceMotion](AppController& controller) -> std::shared_ptr<NotchPanelPresenting> {
            NotchPanelController::Environment environment;
            environment.systemEvents = systemEvents;
            environment.reduceMotion = [reduceMotion] { return reduceMotion->reducesMotion(); };
            return std::make_shared<NotchPanelController>(controller, std::move(environment));
        };
        collaborators.measureCompactWingText = compactWingTextWidth;
        return new AppController(std::move(collaborators), AppController::Delays{0.12, 0.4, 2.0, 1.2});
    }();
    return *controller;
}

int LirvaApp::main(int argc, char** argv)
{
    // Before any other thread allocates: each meeting's threads and decoders
    // must not leave their freed memory in arenas of their own.
    applyAllocatorPolicy();
    // A relative XDG folder counts as unset, for Lirva's own folders and for
    // every library that reads one, before any of them does.
    paths::dropRelativeBaseDirectories();
    // Termination requests wait for the event loop from here on.
    TerminationSignalWatcher::installHandlers();

    // One instance per user: a second launch leaves before touching anything.
    // The locks lie beside the settings and the data as well as in the
    // session's runtime folder, so launches from environments that disagree
    // on that folder still meet.
    // Held until the process ends.
    const auto guard = std::make_shared<SingleInstanceGuard>(SingleInstanceGuard::defaultLockFiles());
    if (guard->outcome() == SingleInstanceGuard::Outcome::anotherInstance) {
        return 0;
    }
    // Locks left out on a full disk, and a runtime folder Lirva goes on
    // without: the others keep a second Lirva out.
    for (const QString& unheld : guard->unheldLocks()) {
        std::fprintf(stderr, "Lirva: %s\n", qPrintable(unheld));
    }

    if (guard->isPrimary()) {
        // A lock left out on a full disk is taken before the store makes
        // its folder there, or the store waits.
        setSharedModelContainerFolderClaim(
            [guard](const QString& folder) { return guard->takeLeftOutLocks(folder); });
        // Reading the whole store for damage takes a while with many
        // records: it runs while the rest starts.
        startSharedModelContainerCheck();
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lirva"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lirva"));
    QApplication::setDesktopFileName(QStringLiteral("com.morvinctal.lirva"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Every dialog, menu and tooltip takes the window's type from here on,
    // a start-up failure's dialog included.
    WindowStyle::installApplicationFont();

    if (guard->outcome() == SingleInstanceGuard::Outcome::failed) {
        reportStartupFailure(QStringLiteral("Lirva could not start: ") + guard->failureReason());
        return EXIT_FAILURE;
    }

    TerminationSignalWatcher terminationWatcher;
    QObject::connect(&terminationWatcher, &TerminationSignalWatcher::terminationRequested, &application,
                     [] { QCoreApplication::quit(); });

    // A write of the settings cut short by a kill leaves its temporary file
    // beside them. This process holds the instance lock, so no other Lirva
    // is writing one now: any there is left over.
    removeLeftoverTemporaryFiles(paths::preferencesFile());
    if (const auto& problem = DefaultsStore::standard()->loadProblem()) {
        std::fprintf(stderr, "Lirva: the settings could not be read. %s\n", qPrintable(*problem));
    }

    // An import that a crash cut short is finished or undone before anything
    // reads the store or the settings.
    // What could not be done is said in the window too, in the Settings
    // page's import section.
    const QString importedMeetings = LegacyInstallation::destinationMeetingsFolder();
    std::optional<QString> importProblem;
    if (LegacyInstallation::hasInterruptedImport(importedMeetings)) {
        if (auto store = sharedModelContainer()) {
            importProblem = LegacyInstallation::finishInterruptedImport((*store)->mainContext(),
                                                                        *DefaultsStore::standard(), importedMeetings);
            if (importProblem) {
                std::fprintf(stderr, "Lirva: %s\n", qPrintable(*importProblem));
            }
        }
    }

    // Every way out ("Quit Lirva", a termination signal, the session ending)
    // stops a running recording the way Stop does, so its meeting and files
    // are complete; its live transcript is saved when it holds all the
    // audio, otherwise the next launch makes it from the files.
    const auto stopRecording = [] { sharedAppController().meetings().stopRecordingForQuit(); };
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, stopRecording);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [stopRecording](QSessionManager&) { stopRecording(); });

    LirvaApp scene;
    if (importProblem) {
        sharedAppController().legacyImport().reportLaunchProblem(*importProblem);
    }
    LirvaAppDelegate delegate(QCoreApplication::arguments(), scene.settingsAction());
    // Launching finishes before the event loop handles anything else.
    if (!delegate.applicationDidFinishLaunching()) {
        reportStartupFailure(delegate.launchFailure());
        return EXIT_FAILURE;
    }
    // For start-up measurements: quit as soon as the event loop runs.
    if (qEnvironmentVariableIsSet("LIRVA_EXIT_AFTER_LAUNCH")) {
        QTimer::singleShot(0, &application, [] { QCoreApplication::quit(); });
    }
    return application.exec();
}

LirvaApp::LirvaApp(QObject* parent)
    : QObject(parent)
{
    AppController& controller = sharedAppController();

    m_menu = std::make_unique<LirvaMenuBarView>(controller);

    m_statusItem = new LirvaStatusItem(controller, this);
    m_menu->attach(m_statusItem);
    m_statusItem->show();

    m_settingsAction = new QAction(QStringLiteral("Settings\u2026"), this);
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settingsAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_settingsAction, &QAction::triggered, this, [] { openSettings(sharedAppController()); });
}

LirvaApp::~LirvaApp() = default;

void LirvaApp::openSettings(AppController& controller)
{
    requestSettings(controller);
}

}  // namespace lirva
