/*
 * Answers questions about audio processes from two maps that a test fills in by hand, and keeps
 * the listeners it is given. Editing `processes` directly changes the answers but tells nobody;
 * `changeProcessList` and `changeInput` are what call the listeners, before they return. A test
 * therefore edits the list first and announces it afterwards.
 */
#pragma once

#include "Meetings/Capture/AudioProcessListing.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace lirva::test {

/// An audio server's process list told by hand. Listeners are called
/// synchronously by `changeProcessList()` and `changeInput()`, as the main
/// thread would receive them.
class FakeAudioProcessListing : public AudioProcessListing {
public:
    // Each field may be none, which the queries pass on as it is. A process is not using input
    // unless the test says so, whereas its two identifiers are none until set.
    struct Process {
        std::optional<QString> bundleID;
        std::optional<bool> runningInput = false;
        std::optional<qint64> processID;
    };

    std::map<AudioProcessObjectID, Process> processes;
    std::map<QString, std::vector<qint64>> runningApplications;
    // Read at each call, so a test can switch the failure on and off midway.
    bool listFails = false;
    // Stops new listeners only; those already added stay and are still called.
    bool refusesListeners = false;

    // None means the list could not be read, which differs from an empty list, meaning no
    // processes. Objects come in ascending order, as the map keeps them.
    std::optional<std::vector<AudioProcessObjectID>> processObjects() const override
    {
        if (listFails) {
            return std::nullopt;
        }
        std::vector<AudioProcessObjectID> objects;
        for (const auto& [object, process] : processes) {
            objects.push_back(object);
        }
        return objects;
    }
    std::optional<QString> bundleIdentifier(AudioProcessObjectID object) const override
    {
        // An unknown object and a known one without a bundle identifier give the same answer,
        // none.
        const auto found = processes.find(object);
        return found == processes.end() ? std::nullopt : found->second.bundleID;
    }
    std::optional<bool> isRunningInput(AudioProcessObjectID object) const override
    {
        const auto found = processes.find(object);
        return found == processes.end() ? std::nullopt : found->second.runningInput;
    }
    std::optional<qint64> processIdentifier(AudioProcessObjectID object) const override
    {
        const auto found = processes.find(object);
        return found == processes.end() ? std::nullopt : found->second.processID;
    }
    std::optional<AudioProcessObjectID> processObject(qint64 processID) const override
    {
        for (const auto& [object, process] : processes) {
            // A process without an identifier never matches, since an empty optional differs from
            // any number. If two share one, the lowest object is found.
            if (process.processID == processID) {
                return object;
            }
        }
        return std::nullopt;
    }
    std::vector<qint64> runningApplicationProcessIDs(const QString& bundleID) const override
    {
        const auto found = runningApplications.find(bundleID);
        return found == runningApplications.end() ? std::vector<qint64>{} : found->second;
    }

    std::optional<ListenerID> addProcessListListener(Listener listener) override
    {
        if (refusesListeners) {
            return std::nullopt;
        }
        m_processListListeners.emplace(m_nextID, std::move(listener));
        // Both kinds of listener draw from this one counter, so an ID is never given twice, and
        // handing it to the wrong remove method erases nothing.
        return m_nextID++;
    }
    void removeProcessListListener(ListenerID id) override { m_processListListeners.erase(id); }
    std::optional<ListenerID> addInputListener(AudioProcessObjectID object, Listener listener) override
    {
        if (refusesListeners) {
            return std::nullopt;
        }
        m_inputListeners.emplace(m_nextID, std::make_pair(object, std::move(listener)));
        return m_nextID++;
    }
    // The ID alone finds the entry, so the object is not compared.
    void removeInputListener(AudioProcessObjectID, ListenerID id) override { m_inputListeners.erase(id); }

    /// The objects that have an input listener now.
    std::vector<AudioProcessObjectID> objectsListenedTo() const
    {
        std::vector<AudioProcessObjectID> objects;
        // One entry per listener, in the order they were added: an object with two listeners
        // appears twice, which lets a test notice a doubled or leftover one.
        for (const auto& [id, entry] : m_inputListeners) {
            objects.push_back(entry.first);
        }
        return objects;
    }
    std::size_t processListListenerCount() const { return m_processListListeners.size(); }

    void changeProcessList()
    {
        // Works on a copy, because a listener may add or remove listeners while it runs, and
        // erasing the current entry would break the loop. One removed during the round is still
        // called in it; one added waits for the next.
        const auto listeners = m_processListListeners;
        for (const auto& [id, listener] : listeners) {
            listener();
        }
    }
    void changeInput(AudioProcessObjectID object, bool running)
    {
        // Set before the calls, so a listener that asks `isRunningInput` gets the new value. An
        // object not yet in the map is created here, without a call to the process list listeners.
        processes[object].runningInput = running;
        const auto listeners = m_inputListeners;
        for (const auto& [id, entry] : listeners) {
            // Listeners of other objects are not called, but those of this one are, even when
            // `running` repeats the old value.
            if (entry.first == object) {
                entry.second();
            }
        }
    }

private:
    std::map<ListenerID, Listener> m_processListListeners;
    std::map<ListenerID, std::pair<AudioProcessObjectID, Listener>> m_inputListeners;
    ListenerID m_nextID = 1;
};

}  // namespace lirva::test
