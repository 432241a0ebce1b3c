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
#include <QSocketNotifier>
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

    // One Lirva per user: a second launch leaves before touching anything.
    // Held until the process ends.
    const SingleInstanceGuard guard(SingleInstanceGuard::defaultName(), SingleInstanceGuard::defaultLockFiles());
    if (guard.outcome() == SingleInstanceGuard::Outcome::anotherInstance) {
        std::fprintf(stderr, "%s\n", qPrintable(guard.message()));
        return 0;
    }
    // What the guard goes on without: a runtime folder that cannot be used,
    // a name that another user holds.
    for (const QString& warning : guard.warnings()) {
        std::fprintf(stderr, "Lirva: %s\n", qPrintable(warning));
    }
    if (guard.isPrimary()) {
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

    // A termination request ends Lirva at any point from here on: the event
    // loop once it runs, a start-up failure's dialog with the failure's
    // status, and a launch still under way before its event loop starts.
    TerminationSignalWatcher terminationWatcher;
    bool reportingFailure = false;
    bool terminationRequested = false;
    QObject::connect(&terminationWatcher, &TerminationSignalWatcher::terminationRequested, &application,
                     [&reportingFailure, &terminationRequested] {
                         terminationRequested = true;
                         if (reportingFailure) {
                             // Every event loop running, the dialog's too.
                             QCoreApplication::exit(EXIT_FAILURE);
                         } else {
                             QCoreApplication::quit();
                         }
                     });
    const auto failToStart = [&reportingFailure](const QString& message) {
        reportingFailure = true;
        reportStartupFailure(message);
        return EXIT_FAILURE;
    };

    if (guard.outcome() == SingleInstanceGuard::Outcome::heldByAnotherProgram) {
        return failToStart(guard.message());
    }
    // Later launches that ask who holds the name are answered and let go.
    std::unique_ptr<QSocketNotifier> launches;
    if (guard.launchSocket() >= 0) {
        launches = std::make_unique<QSocketNotifier>(guard.launchSocket(), QSocketNotifier::Read);
        QObject::connect(launches.get(), &QSocketNotifier::activated, &application,
                         [&guard] { guard.dismissLaunches(); });
    }

    // A write of the settings cut short by a kill leaves its temporary file
    // beside them. This process is the user's one Lirva, so no other is
    // writing one now: any there is left over.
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
        return failToStart(delegate.launchFailure());
    }
    // A request that came while launching, before the event loop could
    // act on it.
    if (terminationRequested) {
        return 0;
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
