#pragma once

#include "BridgeError.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lirva {

/// `count` bytes from the system's cryptographically secure generator, or
/// `invalidMessage` when it fails (never partial data).
tl::expected<std::vector<std::uint8_t>, BridgeError> secureRandomBytes(std::size_t count);

/// A new random (version 4) UUID in its 36-character upper-case text form,
/// for message and request identifiers.
std::string randomUUIDText();

}  // namespace lirva
