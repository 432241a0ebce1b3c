#pragma once

#include "Meetings/Capture/AudioProcessListing.hpp"
#include "Meetings/Capture/CallDetecting.hpp"
#include "Meetings/Capture/DebounceTimer.hpp"

#include <chrono>
#include <map>
#include <memory>

namespace lirva {

/// Tells which watched call applications record audio, from the audio
/// server's list of clients: a process uses audio input while it has an
/// uncorked recording stream. Changes are debounced: half a second after the
/// last one, the set of applications with a process running input is worked
/// out, and reported when it differs from the set reported before.
/// Lives on the main thread; the listing delivers its listeners there.
class PulseAudioCallDetector : public CallDetecting {
public:
    static constexpr std::chrono::milliseconds debounceDelay{500};

    PulseAudioCallDetector(std::shared_ptr<AudioProcessListing> processes, std::unique_ptr<DebounceTimer> debounce);
    ~PulseAudioCallDetector() override;
    PulseAudioCallDetector(const PulseAudioCallDetector&) = delete;
    PulseAudioCallDetector& operator=(const PulseAudioCallDetector&) = delete;

    /// The detector over the session's audio server, which it follows: while
    /// no server answers it sees no process, and it finds the server again
    /// when it starts or comes back (`PulseAudioProcessList::open`).
    static std::unique_ptr<PulseAudioCallDetector> live();

    void startMonitoring(const QSet<QString>& bundleIDs) override;
    void stopMonitoring() override;

    const QSet<QString>& watchedBundleIDs() const { return m_watchedBundleIDs; }
    const QSet<CallApp>& activeCallApps() const { return m_activeCallApps; }
    /// Every current process object of a watched application, with the
    /// identifier it counts as.
    const std::map<AudioProcessObjectID, QString>& watchedProcesses() const { return m_watchedProcesses; }

private:
    void refreshInputListeners();
    void scheduleEvaluation();
    void evaluateActiveCallApps();
    CallApp makeCallApp(const QString& bundleID, qint64 processID) const;
    void processesChanged();

    std::shared_ptr<AudioProcessListing> m_processes;
    std::unique_ptr<DebounceTimer> m_debounce;
    QSet<QString> m_watchedBundleIDs;
    QSet<CallApp> m_activeCallApps;
    std::map<AudioProcessObjectID, QString> m_watchedProcesses;
    std::map<AudioProcessObjectID, AudioProcessListing::ListenerID> m_inputListeners;
    std::optional<AudioProcessListing::ListenerID> m_processListListener;
    /// Held weakly by every callback, which does nothing once it is gone.
    std::shared_ptr<PulseAudioCallDetector*> m_self;
};

}  // namespace lirva
