#pragma once

#include "Defaults/DefaultsStore.hpp"
#include "MediaSnapshot.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lirva {

/// The YouTube Music side, reached through the browser extension's bridge.
/// Until the bridge server is wired in it never connects, so it never holds
/// a snapshot.
class YouTubeMusicController : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultBridgePort = 38417;

    YouTubeMusicController(std::shared_ptr<DefaultsStore> defaults, quint16 bridgePort, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    quint16 bridgePort() const { return m_bridgePort; }
    const std::optional<MediaSnapshot>& snapshot() const { return m_snapshot; }
    bool isRunning() const { return m_isRunning; }

    std::function<void()> onStateChange;

    void start(bool pairing);
    void stop();
    void enable();

signals:
    void enabledChanged();

private:
    std::shared_ptr<DefaultsStore> m_defaults;
    quint16 m_bridgePort;
    bool m_isEnabled = false;
    bool m_isRunning = false;
    std::optional<MediaSnapshot> m_snapshot;
};

}  // namespace lirva
