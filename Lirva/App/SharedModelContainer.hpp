#pragma once

#include "ObjectStore/ObjectStore.hpp"

#include <tl/expected.hpp>

namespace lirva {

/// The record types of the application's object store, in schema order.
std::vector<const EntityDescription*> applicationEntities();

/// Starts the quick check of the store file on a thread of its own, so that
/// it runs while the rest of the application starts; the store's open then
/// waits for its answer. Does nothing under the test harness.
void startSharedModelContainerCheck();

/// The one process-wide object store, opened on first use: in memory when the
/// environment holds "XCTestConfigurationFilePath", else `default.store` in the
/// application support folder. A failure is returned on every call.
tl::expected<ObjectStore*, ObjectStoreError> sharedModelContainer();

}  // namespace lirva
