#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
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
    /// (the data store could not be opened); `launchFailure()` then says why,
    /// and the caller reports it and exits with a failure status.
    bool applicationDidFinishLaunching();

    /// Why launching failed; empty after a successful launch.
    const QString& launchFailure() const { return m_launchFailure; }

    /// Re-opening the application does nothing.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) const;

private:
    QStringList m_arguments;
    QPointer<QAction> m_settingsAction;
    QString m_launchFailure;
};

}  // namespace lirva
