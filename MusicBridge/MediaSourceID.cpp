/*
 * Pairs each media source with its stored and shown texts; the reverse lookup goes through
 * rawValue, so both directions share one table.
 */
#include "MediaSourceID.hpp"

namespace lirva {

std::string_view rawValue(MediaSourceID source)
{
    switch (source) {
    case MediaSourceID::appleMusic:
        return "appleMusic";
    case MediaSourceID::youtubeMusic:
        return "youtubeMusic";
    }
    // Reached only by a value that is none of the enumerators, which gets an empty view.
    return {};
}

std::string_view displayName(MediaSourceID source)
{
    switch (source) {
    case MediaSourceID::appleMusic:
        return "Apple Music";
    case MediaSourceID::youtubeMusic:
        return "YouTube Music";
    }
    return {};
}

std::optional<MediaSourceID> mediaSourceIDFromRawValue(std::string_view raw)
{
    for (MediaSourceID source : allMediaSourceIDs) {
        if (rawValue(source) == raw) {
            return source;
        }
    }
    return std::nullopt;
}

}  // namespace lirva
