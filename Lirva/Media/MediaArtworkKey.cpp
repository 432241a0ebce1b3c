/*
 * Turns a media snapshot into a key that says which artwork it shows, and hashes that key for
 * unordered containers. The factory first puts the address through the policy, then picks the
 * identity: the track identifier if there is one, otherwise the accepted address with the texts.
 * The hash walks the same fields that equality compares.
 */
#include "Media/MediaArtworkKey.hpp"

#include "MediaArtworkURLPolicy.hpp"

#include <functional>
#include <string_view>

namespace lirva {
namespace {

void combine(std::size_t& seed, std::size_t value)
{
    // The shifted seed enters each step, so order counts: title "A" with artist "B" generally
    // hashes differently from the reverse.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void combine(std::size_t& seed, std::string_view text)
{
    combine(seed, std::hash<std::string_view>{}(text));
}

}  // namespace

std::optional<MediaArtworkKey> MediaArtworkKey::from(const MediaSnapshot& snapshot)
{
    std::optional<std::string> validated;
    if (snapshot.artworkURL) {
        validated = MediaArtworkURLPolicy::validatedURL(*snapshot.artworkURL);
    }
    // An empty identifier counts as none; otherwise unrelated tracks with the same source and
    // address would share one key.
    if (snapshot.trackID && !snapshot.trackID->empty()) {
        return MediaArtworkKey(snapshot.source, Track{*snapshot.trackID}, std::move(validated));
    }
    if (validated) {
        return MediaArtworkKey(snapshot.source, Artwork{*validated, snapshot.title, snapshot.artist, snapshot.album},
                               validated);
    }
    return std::nullopt;
}

std::optional<std::string> MediaArtworkKey::trackID() const
{
    if (const auto* track = std::get_if<Track>(&m_identity)) {
        return track->id;
    }
    return std::nullopt;
}

std::size_t MediaArtworkKey::hash() const
{
    std::size_t seed = 0;
    combine(seed, rawValue(m_source));
    combine(seed, m_identity.index());
    if (const auto* track = std::get_if<Track>(&m_identity)) {
        combine(seed, track->id);
    } else {
        const auto& artwork = std::get<Artwork>(m_identity);
        combine(seed, artwork.url);
        combine(seed, artwork.title);
        combine(seed, artwork.artist);
        combine(seed, artwork.album);
    }
    combine(seed, static_cast<std::size_t>(m_artworkURL.has_value()));
    if (m_artworkURL) {
        combine(seed, *m_artworkURL);
    }
    return seed;
}

}  // namespace lirva
