#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;

namespace lirva {

class MainWindowController;

/// Wires everything together once the event loop runs.
class LirvaAppDelegate : public QObject {
    Q_OBJECT

public:
    /// `settingsAction` is the "Settings…" command; it is placed on the main
    /// window so its shortcut works there.
    LirvaAppDelegate(QStringList arguments, QAction* settingsAction, QObject* parent = nullptr);

    /// The start-up sequence. Returns false when the application cannot run
    /// (the data store could not be opened); the caller then exits with a
    /// failure status.
    bool applicationDidFinishLaunching();

    /// Re-opening the application does nothing.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) const;

private:
    QStringList m_arguments;
    QPointer<QAction> m_settingsAction;
};

}  // namespace lirva
