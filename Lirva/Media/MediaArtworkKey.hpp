#pragma once

#include "MediaSnapshot.hpp"
#include "MediaSourceID.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace lirva {

/// Which artwork a snapshot stands for: its source, what names the artwork
/// (the track identifier when there is one, else the artwork address with the
/// title, artist and album) and the validated artwork address.
///
/// A track identifier wins over the address; a changed address still makes a
/// new key for the same track.
class MediaArtworkKey {
public:
    /// The key of `snapshot`: none when it has neither a track identifier nor
    /// an artwork address that `MediaArtworkURLPolicy` accepts. The policy is
    /// applied here even to addresses that were checked before.
    static std::optional<MediaArtworkKey> from(const MediaSnapshot& snapshot);

    MediaSourceID source() const { return m_source; }
    /// The track identifier, when the track names the artwork.
    std::optional<std::string> trackID() const;
    /// The snapshot's artwork address after validation (normalised), or none.
    const std::optional<std::string>& artworkURL() const { return m_artworkURL; }

    bool operator==(const MediaArtworkKey&) const = default;

    /// Consistent with equality: the source's raw value, the identity's case
    /// and values, then whether an address is present and the address.
    std::size_t hash() const;

private:
    struct Track {
        std::string id;
        bool operator==(const Track&) const = default;
    };
    struct Artwork {
        std::string url;
        std::string title;
        std::string artist;
        std::string album;
        bool operator==(const Artwork&) const = default;
    };
    using Identity = std::variant<Track, Artwork>;

    MediaArtworkKey(MediaSourceID source, Identity identity, std::optional<std::string> artworkURL)
        : m_source(source)
        , m_identity(std::move(identity))
        , m_artworkURL(std::move(artworkURL))
    {
    }

    MediaSourceID m_source;
    Identity m_identity;
    std::optional<std::string> m_artworkURL;
};

}  // namespace lirva

template <>
struct std::hash<lirva::MediaArtworkKey> {
    std::size_t operator()(const lirva::MediaArtworkKey& key) const noexcept { return key.hash(); }
};
