#include "Media/YouTubeMusicController.hpp"

namespace lirva {
namespace {

const QString enabledKey = QStringLiteral("youtubeMusicEnabled");

}  // namespace

YouTubeMusicController::YouTubeMusicController(std::shared_ptr<DefaultsStore> defaults, quint16 bridgePort,
                                               QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_bridgePort(bridgePort)
    , m_isEnabled(m_defaults->boolean(enabledKey))
{
}

void YouTubeMusicController::start(bool)
{
    if (!m_isEnabled) {
        return;
    }
    m_isRunning = true;
}

void YouTubeMusicController::stop()
{
    m_isRunning = false;
    if (m_snapshot) {
        m_snapshot.reset();
        if (onStateChange) {
            onStateChange();
        }
    }
}

void YouTubeMusicController::enable()
{
    m_defaults->set(enabledKey, true);
    if (!m_isEnabled) {
        m_isEnabled = true;
        emit enabledChanged();
    }
    start(true);
}

}  // namespace lirva
