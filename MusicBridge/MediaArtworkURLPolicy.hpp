#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lirva::MediaArtworkURLPolicy {

/// The image hosts artwork may come from; any subdomain of them counts too.
inline constexpr std::array<std::string_view, 3> allowedImageHosts{"googleusercontent.com", "ytimg.com",
                                                                   "ggpht.com"};

/// Longest artwork address accepted, in UTF-8 bytes.
inline constexpr std::size_t maximumURLBytes = 2048;

/// The artwork address to use for `text`, or none when it may not be used.
/// Accepted: an absolute "https" address (scheme in any case) of at most 2048
/// bytes, without user name or password, whose host is one of the allowed
/// image hosts or a subdomain of one. The fragment is dropped; everything else
/// is kept as written. No network access, no name resolution.
std::optional<std::string> validatedURL(const std::optional<std::string_view>& text);
/// The same check with other allowed hosts in place of the image hosts (the
/// artwork download can be pointed at a server of its own).
std::optional<std::string> validatedURL(const std::optional<std::string_view>& text,
                                        std::span<const std::string_view> hosts);

}  // namespace lirva::MediaArtworkURLPolicy
