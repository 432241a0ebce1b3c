#include "App/SharedModelContainer.hpp"

#include "Focus/FocusSession.hpp"
#include "Inbox/InboxItem.hpp"
#include "Paths/AppPaths.hpp"

#include <QtGlobal>

namespace lirva {

std::vector<const EntityDescription*> applicationEntities()
{
    return {&FocusSession::entity(), &InboxItem::entity()};
}

tl::expected<ObjectStore*, ObjectStoreError> sharedModelContainer()
{
    static const auto store = [] {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.inMemoryOnly = qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
        configuration.path = paths::defaultStoreFile();
        return ObjectStore::open(std::move(configuration));
    }();
    if (!store) {
        return tl::unexpected(store.error());
    }
    return store->get();
}

}  // namespace lirva
