#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lirva {

/// Where a media snapshot comes from. The raw value is what is stored (the
/// preferred source in the settings); the display name is what the user reads.
enum class MediaSourceID { appleMusic, youtubeMusic };

inline constexpr std::array<MediaSourceID, 2> allMediaSourceIDs{MediaSourceID::appleMusic,
                                                                 MediaSourceID::youtubeMusic};

/// "appleMusic" or "youtubeMusic".
std::string_view rawValue(MediaSourceID source);
/// "Apple Music" or "YouTube Music".
std::string_view displayName(MediaSourceID source);
/// The source whose raw value is exactly `raw`; any other text gives none.
std::optional<MediaSourceID> mediaSourceIDFromRawValue(std::string_view raw);

}  // namespace lirva
