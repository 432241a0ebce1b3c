#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lirva {

/// The head of the HTTP/1.1 request that opens a bridge connection.
struct UpgradeRequest {
    /// The method as llhttp names it ("GET", "POST", ...).
    std::string method;
    /// The request target exactly as sent.
    std::string target;
    /// The header lines in order: names as sent, values without surrounding blanks.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Whether the request asks to switch protocols (a Connection header with
    /// the "upgrade" token and an Upgrade header, or a CONNECT).
    bool asksForUpgrade = false;

    /// Every value of the header `name`, compared case-insensitively, in order.
    std::vector<std::string_view> values(std::string_view name) const;
};

/// Reads an `UpgradeRequest` from the bytes of a connection as they arrive,
/// with llhttp. It stops at the end of the first request: bytes after it belong
/// to whatever the connection speaks next. A request head longer than
/// `maximumHeadBytes`, or anything llhttp refuses, makes the request malformed.
class UpgradeRequestParser {
public:
    static constexpr std::size_t maximumHeadBytes = 16384;

    enum class Status {
        /// The request is not complete yet; feed more bytes.
        needsMore,
        /// The request is complete; `request()` holds it.
        complete,
        /// Not a readable HTTP/1.1 request, or its head is too long.
        malformed,
    };

    struct Result {
        Status status = Status::needsMore;
        /// How many of the given bytes the request took. When complete, the
        /// rest follows the request.
        std::size_t consumed = 0;
    };

    UpgradeRequestParser();
    ~UpgradeRequestParser();
    UpgradeRequestParser(const UpgradeRequestParser&) = delete;
    UpgradeRequestParser& operator=(const UpgradeRequestParser&) = delete;

    /// Feeds the next received bytes. Once the result is `complete` or
    /// `malformed`, later calls take nothing and give the same status.
    Result parse(std::string_view bytes);

    const UpgradeRequest& request() const { return request_; }

private:
    struct Parser;

    std::unique_ptr<Parser> parser_;
    UpgradeRequest request_;
    Status status_ = Status::needsMore;
    std::size_t headBytes_ = 0;
    bool headComplete_ = false;
    bool messageComplete_ = false;
    bool readingValue_ = false;
};

}  // namespace lirva
