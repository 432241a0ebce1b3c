#pragma once

#include <QObject>

class QSocketNotifier;

namespace lirva {

/// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so
/// the application can leave its event loop and tear down normally.
///
/// `installHandlers()` runs first thing in the program, before the event loop
/// exists: a signal that arrives early waits until the watcher reads it.
/// A signal that is ignored at that moment (SIGHUP under `nohup`) is left
/// ignored. The destructor puts the others back to their default action.
class TerminationSignalWatcher : public QObject {
    Q_OBJECT

public:
    /// Catches the signals from now on. Safe to call more than once.
    static bool installHandlers();

    explicit TerminationSignalWatcher(QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace lirva
