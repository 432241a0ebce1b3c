/*
 * Collects an HTTP request from chunks of any size with llhttp. parse feeds each chunk to llhttp,
 * whose callbacks find the parser object through its data pointer, append pieces to the request
 * and set flags that parse then turns into a status. Header values are trimmed only when the head
 * ends, since one value may arrive in several pieces. Nothing resets the state, so each connection
 * needs a new parser.
 */
#include "UpgradeRequest.hpp"

#include <llhttp.h>

#include <algorithm>
#include <cctype>

namespace lirva {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char can hold.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace

std::vector<std::string_view> UpgradeRequest::values(std::string_view name) const
{
    std::vector<std::string_view> found;
    for (const auto& [headerName, value] : headers) {
        if (equalsIgnoringCase(headerName, name)) {
            found.emplace_back(value);
        }
    }
    return found;
}

// llhttp keeps a pointer to the settings, so they live beside the parser state in one heap object.
struct UpgradeRequestParser::Parser {
    llhttp_t parser{};
    llhttp_settings_t settings{};
};

namespace {

UpgradeRequestParser* owner(llhttp_t* parser)
{
    return static_cast<UpgradeRequestParser*>(parser->data);
}

}  // namespace

UpgradeRequestParser::UpgradeRequestParser()
    : parser_(std::make_unique<Parser>())
{
    llhttp_settings_t& settings = parser_->settings;
    llhttp_settings_init(&settings);
    settings.on_url = [](llhttp_t* parser, const char* at, std::size_t length) -> int {
        owner(parser)->request_.target.append(at, length);
        return HPE_OK;
    };
    settings.on_header_field = [](llhttp_t* parser, const char* at, std::size_t length) -> int {
        UpgradeRequestParser& self = *owner(parser);
        if (self.headComplete_) {
            return HPE_OK;  // a trailer of a chunked body: not part of the head
        }
        // A name piece that follows a value starts a new header; otherwise it continues the
        // current name, so "Ho" and "st" join into "Host".
        if (self.readingValue_ || self.request_.headers.empty()) {
            self.request_.headers.emplace_back();
            self.readingValue_ = false;
        }
        self.request_.headers.back().first.append(at, length);
        return HPE_OK;
    };
    settings.on_header_value = [](llhttp_t* parser, const char* at, std::size_t length) -> int {
        UpgradeRequestParser& self = *owner(parser);
        if (self.headComplete_) {
            return HPE_OK;
        }
        self.readingValue_ = true;
        self.request_.headers.back().second.append(at, length);
        return HPE_OK;
    };
    settings.on_headers_complete = [](llhttp_t* parser) -> int {
        UpgradeRequestParser& self = *owner(parser);
        self.headComplete_ = true;
        self.request_.method = llhttp_method_name(static_cast<llhttp_method_t>(llhttp_get_method(parser)));
        self.request_.asksForUpgrade = llhttp_get_upgrade(parser) != 0;
        for (auto& header : self.request_.headers) {
            header.second = trimmed(header.second);
        }
        return HPE_OK;
    };
    settings.on_message_complete = [](llhttp_t* parser) -> int {
        // Stop right after the first request; whatever follows is not HTTP.
        owner(parser)->messageComplete_ = true;
        return HPE_PAUSED;
    };
    llhttp_init(&parser_->parser, HTTP_REQUEST, &settings);
    // Has to follow llhttp_init, which clears the structure. The stored address is also why this
    // object must not be copied.
    parser_->parser.data = this;
}

// Defined where Parser is a complete type, as unique_ptr needs in order to delete it.
UpgradeRequestParser::~UpgradeRequestParser() = default;

UpgradeRequestParser::Result UpgradeRequestParser::parse(std::string_view bytes)
{
    std::size_t consumed = 0;
    while (status_ == Status::needsMore && consumed < bytes.size()) {
        // llhttp sets no limit on the head: hand it no more than the head may take.
        std::string_view fed = bytes.substr(consumed);
        if (!headComplete_) {
            // While more is needed, headBytes_ is below the limit, so this never underflows or
            // gives an empty piece. After 16000 head bytes, a 1000-byte chunk is cut to 384; the
            // loop feeds the rest only if the head ended within those.
            fed = fed.substr(0, maximumHeadBytes - headBytes_);
        }

        const llhttp_errno_t error = llhttp_execute(&parser_->parser, fed.data(), fed.size());
        std::size_t taken = fed.size();
        if (error == HPE_PAUSED || error == HPE_PAUSED_UPGRADE) {
            // On a pause, llhttp tells where it stopped; bytes from there on are left to the
            // caller.
            taken = static_cast<std::size_t>(llhttp_get_error_pos(&parser_->parser) - fed.data());
        } else if (error != HPE_OK) {
            status_ = Status::malformed;
            return {status_, consumed + taken};
        }
        consumed += taken;
        if (!headComplete_) {
            headBytes_ += taken;
        }

        if (messageComplete_ || error == HPE_PAUSED_UPGRADE) {
            status_ = Status::complete;
        } else if (!headComplete_ && headBytes_ >= maximumHeadBytes) {
            // A head of exactly 16384 bytes still passes, because headComplete_ is set by then.
            status_ = Status::malformed;
        }
    }
    return {status_, consumed};
}

}  // namespace lirva
