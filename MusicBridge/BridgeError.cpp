/*
 * Gives the text for a bridge error, or an empty string for an unlisted value.
 */
#include "BridgeError.hpp"

namespace lirva {

std::string description(BridgeError error)
{
    switch (error) {
    case BridgeError::invalidMessage:
        return "Incompatible or invalid bridge message. Update both Lirva and the extension.";
    }
    return {};
}

}  // namespace lirva
