/*
 * Checks an artwork address against a list of hosts and returns it rebuilt without its fragment.
 * validatedURL lets uriparser split the text and gives up at the first test that fails. The
 * rebuilt text comes from the same parsed structure that was checked. Its ranges point into the
 * caller's text, which must stay valid throughout the call.
 */
#include "MediaArtworkURLPolicy.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>

namespace lirva::MediaArtworkURLPolicy {
namespace {

std::string_view rangeText(const UriTextRangeA& range)
{
    // Null pointers mark a component the address does not have.
    if (range.first == nullptr || range.afterLast == nullptr) {
        return {};
    }
    return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

std::string lowercased(std::string_view text)
{
    std::string result(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isAllowedHost(std::string_view host, std::span<const std::string_view> hosts)
{
    for (std::string_view allowed : hosts) {
        if (host == allowed) {
            return true;
        }
        // The character before the match must be a dot: for "ytimg.com", "i.ytimg.com" has one at
        // index 11 - 9 - 1 = 1, while "notytimg.com" has a "t" at index 2. Only the host was
        // lowercased, so list entries must be lowercase.
        if (host.size() > allowed.size() && host.ends_with(allowed)
            && host[host.size() - allowed.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

// Frees what the parser allocated on every return path.
struct ParsedURI {
    UriUriA uri{};
    ~ParsedURI() { uriFreeUriMembersA(&uri); }
};

}  // namespace

std::optional<std::string> validatedURL(const std::optional<std::string_view>& text)
{
    return validatedURL(text, allowedImageHosts);
}

std::optional<std::string> validatedURL(const std::optional<std::string_view>& text,
                                        std::span<const std::string_view> hosts)
{
    if (!text || text->empty() || text->size() > maximumURLBytes) {
        return std::nullopt;
    }

    ParsedURI parsed;
    const char* errorPosition = nullptr;
    if (uriParseSingleUriExA(&parsed.uri, text->data(), text->data() + text->size(), &errorPosition)
        != URI_SUCCESS) {
        return std::nullopt;
    }
    if (lowercased(rangeText(parsed.uri.scheme)) != "https") {
        return std::nullopt;
    }
    if (parsed.uri.userInfo.first != nullptr) {
        return std::nullopt;
    }
    const std::string host = lowercased(rangeText(parsed.uri.hostText));
    if (host.empty() || !isAllowedHost(host, hosts)) {
        return std::nullopt;
    }

    parsed.uri.fragment.first = nullptr;
    parsed.uri.fragment.afterLast = nullptr;
    int charsRequired = 0;
    if (uriToStringCharsRequiredA(&parsed.uri, &charsRequired) != URI_SUCCESS) {
        return std::nullopt;
    }
    // The required count leaves out the terminator, so 30 characters need a buffer of 31.
    std::string rebuilt(static_cast<std::size_t>(charsRequired) + 1, '\0');
    int charsWritten = 0;
    if (uriToStringA(rebuilt.data(), &parsed.uri, charsRequired + 1, &charsWritten) != URI_SUCCESS
        || charsWritten < 1) {
        return std::nullopt;
    }
    rebuilt.resize(static_cast<std::size_t>(charsWritten - 1));  // the count includes the terminator
    return rebuilt;
}

}  // namespace lirva::MediaArtworkURLPolicy
