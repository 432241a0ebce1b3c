/*
 * Opens one object store for the process, after an optional check of its file on another thread.
 * The check must be started before the first sharedModelContainer() call, which takes the check's
 * future once.
 */
#include "App/SharedModelContainer.hpp"

#include "Focus/FocusSession.hpp"
#include "Inbox/InboxItem.hpp"
#include "Meetings/Meeting.hpp"
#include "Paths/AppPaths.hpp"

#include <QtGlobal>

#include <future>

namespace lirva {
namespace {

bool underTestHarness()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

std::shared_future<ObjectStore::IntegrityReport>& integrityCheck()
{
    static std::shared_future<ObjectStore::IntegrityReport> check;
    return check;
}

}  // namespace

std::vector<const EntityDescription*> applicationEntities()
{
    return {&FocusSession::entity(), &InboxItem::entity(), &Meeting::entity()};
}

void startSharedModelContainerCheck()
{
    // The shared future stays valid after the check finishes, so a second call starts no other
    // check.
    if (underTestHarness() || integrityCheck().valid()) {
        return;
    }
    integrityCheck() = std::async(std::launch::async, [path = paths::defaultStoreFile()] {
                           return ObjectStore::checkIntegrity(path);
                       }).share();
}

tl::expected<ObjectStore*, ObjectStoreError> sharedModelContainer()
{
    static const auto store = [] {
        ObjectStore::Configuration configuration;
        configuration.entities = applicationEntities();
        configuration.inMemoryOnly = underTestHarness();
        configuration.path = paths::defaultStoreFile();
        // Without a started check this is an invalid future.
        configuration.integrity = integrityCheck();
        return ObjectStore::open(std::move(configuration));
    }();
    if (!store) {
        return tl::unexpected(store.error());
    }
    // The static keeps ownership; callers borrow the pointer and must not delete it.
    return store->get();
}

}  // namespace lirva
