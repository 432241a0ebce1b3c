#pragma once

#include "ObjectStore/ObjectStore.hpp"

#include <tl/expected.hpp>

namespace lirva {

/// The record types of the application's object store, in schema order.
std::vector<const EntityDescription*> applicationEntities();

/// The one process-wide object store, opened on first use: in memory when the
/// environment holds "XCTestConfigurationFilePath", else `default.store` in the
/// application support folder. A failure is returned on every call.
tl::expected<ObjectStore*, ObjectStoreError> sharedModelContainer();

}  // namespace lirva
