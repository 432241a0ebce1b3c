/*
 * Keeps a set of the watched applications that record audio and hands it to `onEvent` when it
 * changes. A change in the process list rebuilds the watched processes and their input listeners,
 * then asks for an evaluation; a change in one process's input only asks for the evaluation. The
 * evaluation reads every watched process afresh, so callbacks carry no data and may be merged or
 * dropped freely. Starting evaluates at once, without the debounce.
 */
#include "Meetings/Capture/PulseAudioCallDetector.hpp"

#include "Meetings/Capture/CallAppIdentity.hpp"
#include "Meetings/Capture/PulseAudioConnection.hpp"
#include "Meetings/Capture/PulseAudioProcessList.hpp"

namespace lirva {

namespace {

/// Runs `member` on the detector if it still exists.
template <typename Member>
AudioProcessListing::Listener holdingWeakly(const std::shared_ptr<PulseAudioCallDetector*>& self, Member member)
{
    // The callback holds no claim on the detector: once `m_self` is reset the lock fails and the
    // call does nothing.
    return [weak = std::weak_ptr<PulseAudioCallDetector*>(self), member] {
        if (const auto detector = weak.lock()) {
            member(**detector);
        }
    };
}

}  // namespace

PulseAudioCallDetector::PulseAudioCallDetector(std::shared_ptr<AudioProcessListing> processes,
                                               std::unique_ptr<DebounceTimer> debounce)
    : m_processes(std::move(processes))
    , m_debounce(std::move(debounce))
    , m_self(std::make_shared<PulseAudioCallDetector*>(this))
{
}

PulseAudioCallDetector::~PulseAudioCallDetector()
{
    // Goes first, so that a callback arriving during the tear-down no longer reaches the detector.
    m_self.reset();
    stopMonitoring();
}

std::unique_ptr<PulseAudioCallDetector> PulseAudioCallDetector::live()
{
    return std::make_unique<PulseAudioCallDetector>(
        PulseAudioProcessList::open(PulseAudioProcessList::mainThreadDispatcher()),
        std::make_unique<MainThreadDebounceTimer>());
}

void PulseAudioCallDetector::startMonitoring(const QSet<QString>& bundleIDs)
{
    // Drops the listeners of an earlier start, which would otherwise stay registered beside the
    // new ones.
    stopMonitoring();
    m_watchedBundleIDs = bundleIDs;
    // A client that connects or leaves changes the list; a program that quits
    // leaves with its connection, so this also covers applications ending.
    m_processListListener = m_processes->addProcessListListener(
        holdingWeakly(m_self, [](PulseAudioCallDetector& detector) { detector.processesChanged(); }));
    refreshInputListeners();
    evaluateActiveCallApps();
}

void PulseAudioCallDetector::stopMonitoring()
{
    // A pending evaluation must not run on the cleared state. The active set is emptied without an
    // event, so after a restart applications still recording are reported again.
    m_debounce->cancel();
    if (m_processListListener) {
        m_processes->removeProcessListListener(*m_processListListener);
        m_processListListener.reset();
    }
    for (const auto& [object, listener] : m_inputListeners) {
        m_processes->removeInputListener(object, listener);
    }
    m_inputListeners.clear();
    m_watchedBundleIDs.clear();
    m_watchedProcesses.clear();
    m_activeCallApps.clear();
}

void PulseAudioCallDetector::processesChanged()
{
    refreshInputListeners();
    scheduleEvaluation();
}

void PulseAudioCallDetector::refreshInputListeners()
{
    m_watchedProcesses = watchedProcessObjects(m_watchedBundleIDs, *m_processes);
    // Processes that left lose their listener before new ones gain theirs; those that stay keep
    // the one they have.
    for (auto it = m_inputListeners.begin(); it != m_inputListeners.end();) {
        if (m_watchedProcesses.count(it->first) == 0) {
            m_processes->removeInputListener(it->first, it->second);
            it = m_inputListeners.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [object, bundleID] : m_watchedProcesses) {
        if (m_inputListeners.count(object) != 0) {
            continue;
        }
        const auto listener = m_processes->addInputListener(
            object, holdingWeakly(m_self, [](PulseAudioCallDetector& detector) { detector.scheduleEvaluation(); }));
        // A listener that could not be added is not stored, so the next refresh tries that process
        // again.
        if (listener) {
            m_inputListeners.emplace(object, *listener);
        }
    }
}

void PulseAudioCallDetector::scheduleEvaluation()
{
    // With changes at 0 ms and 300 ms, the evaluation runs at 800 ms.
    m_debounce->start(debounceDelay, holdingWeakly(m_self, [](PulseAudioCallDetector& detector) {
                          detector.evaluateActiveCallApps();
                      }));
}

void PulseAudioCallDetector::evaluateActiveCallApps()
{
    std::map<QString, qint64> running;
    for (const auto& [object, bundleID] : m_watchedProcesses) {
        const auto isRunningInput = m_processes->isRunningInput(object);
        // An unknown input state counts as not recording. When several processes of one
        // application record, the one with the lowest object ID supplies the process ID.
        if (!isRunningInput || !*isRunningInput || running.count(bundleID) != 0) {
            continue;
        }
        running.emplace(bundleID, m_processes->processIdentifier(object).value_or(0));
    }
    QSet<CallApp> active;
    for (const auto& [bundleID, processID] : running) {
        active.insert(makeCallApp(bundleID, processID));
    }
    if (active == m_activeCallApps) {
        return;
    }
    // Stored before the event goes out, so a handler that reads `activeCallApps()` sees the new
    // set.
    m_activeCallApps = active;
    if (onEvent) {
        onEvent(CallDetectionEvent{active});
    }
}

CallApp PulseAudioCallDetector::makeCallApp(const QString& bundleID, qint64 processID) const
{
    // The application's own process is preferred to the one that records: if process 4210 records
    // and the list gives 4100 first, 4100 is reported; with an empty list, 4210.
    const auto applications = m_processes->runningApplicationProcessIDs(bundleID);
    return CallApp{bundleID, knownDisplayName(bundleID).value_or(bundleID),
                   applications.empty() ? processID : applications.front()};
}

}  // namespace lirva
