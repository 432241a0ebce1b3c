#include "App/AppController.hpp"

#include "Defaults/DefaultsStore.hpp"

namespace lirva {

AppController::AppController(Collaborators collaborators, Delays delays, QObject* parent)
    : QObject(parent)
    , m_preferences(collaborators.preferences ? std::move(collaborators.preferences)
                                              : std::make_shared<AppPreferences>(DefaultsStore::standard()))
    , m_delays(delays)
{
}

AppController::~AppController() = default;

void AppController::configure(ModelContext& modelContext)
{
    Q_UNUSED(modelContext);
    if (m_didConfigurePersistence) {
        return;
    }
    m_didConfigurePersistence = true;
}

void AppController::start()
{
    if (m_didStart) {
        return;
    }
    m_didStart = true;
}

void AppController::setSettingsRequest(qint64 value)
{
    if (value == m_settingsRequest) {
        return;
    }
    m_settingsRequest = value;
    emit settingsRequestChanged();
}

void AppController::collapseNotch()
{
}

void AppController::revealIfHidden()
{
    if (!m_isLirvaHidden) {
        return;
    }
    m_isLirvaHidden = false;
    emit lirvaHiddenChanged();
}

AppController& sharedAppController()
{
    static AppController* controller = new AppController({}, AppController::Delays{0.12, 0.4, 2.0, 1.2});
    return *controller;
}

}  // namespace lirva
