#include "Media/MediaArtworkLoader.hpp"

namespace lirva {

MediaArtworkLoader::MediaArtworkLoader(std::shared_ptr<MediaArtworkTransport> transport, QObject* parent)
    : QObject(parent)
    , m_transport(std::move(transport))
{
}

void MediaArtworkLoader::update(const std::optional<MediaSnapshot>& snapshot)
{
    m_requestedAddress = snapshot ? snapshot->artworkURL : std::nullopt;
}

}  // namespace lirva
