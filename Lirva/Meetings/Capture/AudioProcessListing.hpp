#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace lirva {

/// The audio server's identifier of one process's connection to it.
using AudioProcessObjectID = quint32;

/// The processes that talk to the audio server, as the call detector and the
/// call-audio capture see them, and the desktop's running applications.
/// Reads are answered at once from what the server last said; a read that
/// cannot be answered gives none. Listeners are called on the thread the
/// listing delivers to (the main thread for the call detector).
class AudioProcessListing {
public:
    using Listener = std::function<void()>;
    using ListenerID = quint64;

    virtual ~AudioProcessListing() = default;

    virtual std::optional<std::vector<AudioProcessObjectID>> processObjects() const = 0;
    /// The bundle identifier the process counts as; none when it has none.
    virtual std::optional<QString> bundleIdentifier(AudioProcessObjectID object) const = 0;
    /// Whether the process records audio input now.
    virtual std::optional<bool> isRunningInput(AudioProcessObjectID object) const = 0;
    virtual std::optional<qint64> processIdentifier(AudioProcessObjectID object) const = 0;
    /// The process object of a process identifier.
    virtual std::optional<AudioProcessObjectID> processObject(qint64 processID) const = 0;

    /// The process identifiers of the running applications with this bundle
    /// identifier, the main one first.
    virtual std::vector<qint64> runningApplicationProcessIDs(const QString& bundleID) const = 0;

    /// Called whenever processes come or go. None when it cannot be registered.
    virtual std::optional<ListenerID> addProcessListListener(Listener listener) = 0;
    virtual void removeProcessListListener(ListenerID id) = 0;
    /// Called whenever the process's input state may have changed. None when
    /// it cannot be registered.
    virtual std::optional<ListenerID> addInputListener(AudioProcessObjectID object, Listener listener) = 0;
    virtual void removeInputListener(AudioProcessObjectID object, ListenerID id) = 0;
};

}  // namespace lirva
