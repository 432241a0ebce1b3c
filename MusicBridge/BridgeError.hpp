#pragma once

#include <string>

namespace lirva {

/// The one error of the bridge protocol: a message (or a step of pairing) that
/// cannot be accepted. It carries no detail on purpose.
enum class BridgeError { invalidMessage };

/// The sentence shown, or sent to the extension, for the error.
std::string description(BridgeError error);

}  // namespace lirva
