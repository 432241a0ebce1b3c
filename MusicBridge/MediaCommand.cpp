/*
 * Converts commands to text and back, with the reverse lookup comparing against rawValue so that
 * each name is spelled once.
 */
#include "MediaCommand.hpp"

namespace lirva {

std::string_view rawValue(MediaCommand command)
{
    switch (command) {
    case MediaCommand::previous:
        return "previous";
    case MediaCommand::playPause:
        return "playPause";
    case MediaCommand::next:
        return "next";
    }
    // Reached only by a value outside the enum's cases.
    return {};
}

std::optional<MediaCommand> mediaCommandFromRawValue(std::string_view raw)
{
    for (MediaCommand command : allMediaCommands) {
        if (rawValue(command) == raw) {
            return command;
        }
    }
    return std::nullopt;
}

}  // namespace lirva
