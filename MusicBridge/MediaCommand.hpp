#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lirva {

/// A playback command a session may accept. The raw value of each case is its
/// name; it is also the "action" of the command message sent to the browser
/// extension. A snapshot's capabilities list the commands it accepts now.
enum class MediaCommand { previous, playPause, next };

/// Every command, in the order the controls show them.
inline constexpr std::array<MediaCommand, 3> allMediaCommands{MediaCommand::previous, MediaCommand::playPause,
                                                              MediaCommand::next};

/// "previous", "playPause" or "next".
std::string_view rawValue(MediaCommand command);
/// The command whose raw value is exactly `raw`; any other text gives none.
std::optional<MediaCommand> mediaCommandFromRawValue(std::string_view raw);

}  // namespace lirva
