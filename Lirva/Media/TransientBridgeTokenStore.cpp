/*
 * Holds one optional pairing token behind a mutex: a read returns a copy of the last saved value,
 * and saving none clears it.
 */
#include "Media/TransientBridgeTokenStore.hpp"

namespace lirva {

tl::expected<std::optional<std::string>, BridgeAuthenticationError> TransientBridgeTokenStore::readToken()
{
    const std::lock_guard guard(m_mutex);
    return m_token;
}

tl::expected<void, BridgeAuthenticationError> TransientBridgeTokenStore::saveToken(
    const std::optional<std::string>& token)
{
    const std::lock_guard guard(m_mutex);
    m_token = token;
    return {};
}

}  // namespace lirva
