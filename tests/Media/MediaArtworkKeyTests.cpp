// Which artwork a snapshot stands for.

#include "Media/MediaArtworkKey.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace lirva;

namespace {

// Serves as input and as the expected address, so it has to be in a form that validation leaves
// unchanged.
const std::string cover = "https://lh3.googleusercontent.com/cover=w544";

// Fixes every field but the three parameters, so two keys built from it can differ only by track,
// address or source.
MediaSnapshot snapshot(std::optional<std::string> trackID, std::optional<std::string> artworkURL,
                       MediaSourceID source = MediaSourceID::youtubeMusic)
{
    MediaSnapshot media;
    media.source = source;
    media.sessionID = "tab-1";
    media.title = "Song";
    media.artist = "Artist";
    media.album = "Album";
    media.trackID = std::move(trackID);
    media.artworkURL = std::move(artworkURL);
    return media;
}

TEST(MediaArtworkKeyTest, WhatNamesTheArtwork)
{
    struct Case {
        const char* name;
        std::optional<std::string> trackID;
        std::optional<std::string> artworkURL;
        bool hasKey;
        std::optional<std::string> keyTrackID;
        std::optional<std::string> keyURL;
    };
    // A key needs a non-empty track identifier or an accepted address. A refused address is
    // dropped without spoiling the track: "track-1" with an http address gives a key with the
    // track alone, while a refused address by itself gives no key. The fragment is cut off, so
    // `cover + "#top"` comes out as `cover`.
    const Case cases[] = {
        {"a track identifier wins over the address", "track-1", cover, true, "track-1", cover},
        {"a track without an address", "track-1", std::nullopt, true, "track-1", std::nullopt},
        {"an empty identifier leaves the address", "", cover, true, std::nullopt, cover},
        {"the address alone", std::nullopt, cover, true, std::nullopt, cover},
        {"the policy normalises the address", std::nullopt, cover + "#top", true, std::nullopt, cover},
        {"a refused address beside a track", "track-1", "http://lh3.googleusercontent.com/a", true, "track-1",
         std::nullopt},
        {"a refused address alone", std::nullopt, "https://example.com/a.jpg", false, std::nullopt, std::nullopt},
        {"neither", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = MediaArtworkKey::from(snapshot(c.trackID, c.artworkURL));
        // Stops the test on a mismatch, so the values below are compared only when a key was
        // expected and exists.
        ASSERT_EQ(key.has_value(), c.hasKey);
        if (key) {
            EXPECT_EQ(key->source(), MediaSourceID::youtubeMusic);
            EXPECT_EQ(key->trackID(), c.keyTrackID);
            EXPECT_EQ(key->artworkURL(), c.keyURL);
        }
    }
}

TEST(MediaArtworkKeyTest, EqualityAndHashFollowEveryPart)
{
    const auto base = *MediaArtworkKey::from(snapshot("track-1", cover));
    EXPECT_EQ(base, *MediaArtworkKey::from(snapshot("track-1", cover)));
    EXPECT_EQ(base.hash(), MediaArtworkKey::from(snapshot("track-1", cover))->hash());
    EXPECT_EQ(base, *MediaArtworkKey::from(snapshot("track-1", cover + "#fragment"))) << "the same validated address";

    // Has no track identifier and the same address as the entry just before it in the list, so
    // only the title can keep the two keys apart.
    auto retitled = snapshot(std::nullopt, cover);
    retitled.title = "Other";
    const std::vector<MediaArtworkKey> different = {
        *MediaArtworkKey::from(snapshot("track-2", cover)),
        *MediaArtworkKey::from(snapshot("track-1", cover + "-2")),
        *MediaArtworkKey::from(snapshot("track-1", std::nullopt)),
        *MediaArtworkKey::from(snapshot("track-1", cover, MediaSourceID::appleMusic)),
        *MediaArtworkKey::from(snapshot(std::nullopt, cover)),
        *MediaArtworkKey::from(retitled),
    };
    std::unordered_set<MediaArtworkKey> all(different.begin(), different.end());
    all.insert(base);
    // Six keys and `base` must give seven entries. A set merges equal keys, so this proves that
    // all of them differ from each other, whereas the loop below compares each with `base` alone.
    EXPECT_EQ(all.size(), different.size() + 1);
    for (const auto& other : different) {
        EXPECT_NE(base, other);
    }
}

}  // namespace
