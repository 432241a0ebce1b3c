/*
 * Checks that UpgradeRequestParser takes one HTTP request head, and any body, from a byte stream
 * and stops right where the request ends. Each parse call takes the next bytes and returns a
 * status and how many of them it used, so one parser object carries the state between calls. Once
 * the status is complete, request() gives the method, target and headers. Both complete and
 * malformed are expected to persist over later calls, and a head beyond the size limit counts as
 * malformed.
 */
#include "UpgradeRequest.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace lirva;
using Status = UpgradeRequestParser::Status;

namespace {

// The tests depend on these details: six headers with origin at index 3, a name repeated in
// different case, blanks on both sides of the origin value, and Upgrade as the second item in the
// Connection list.
const std::string upgrade = "GET /v1/extension HTTP/1.1\r\n"
                            "Host: 127.0.0.1:38417\r\n"
                            "Upgrade: websocket\r\n"
                            "Connection: keep-alive, Upgrade\r\n"
                            "origin:   chrome-extension://abcdefghijklmnopabcdefghijklmnop \t\r\n"
                            "X-Repeated: one\r\n"
                            "x-repeated: two\r\n"
                            "\r\n";
const std::string frameBytes = "\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58";

/// A request whose head is exactly `size` bytes long.
std::string headOfSize(std::size_t size)
{
    // The fixed parts take 26 and 4 bytes, so size must be at least 30; a smaller one would wrap
    // the unsigned subtraction below and ask for a huge filler.
    const std::string start = "GET / HTTP/1.1\r\nX-Filler: ";
    const std::string end = "\r\n\r\n";
    return start + std::string(size - start.size() - end.size(), 'f') + end;
}

}  // namespace

TEST(UpgradeRequestTests, ReadsTheHeadAndLeavesWhatFollowsWhereverTheBytesAreSplit)
{
    const std::string input = upgrade + frameBytes;
    // Runs from an empty first piece to an empty rest, so the cut also falls inside each CRLF, at
    // the exact end of the head and inside the frame bytes.
    for (std::size_t split = 0; split <= input.size(); ++split) {
        UpgradeRequestParser parser;
        const auto first = parser.parse(std::string_view(input).substr(0, split));
        std::size_t consumed = first.consumed;
        // When the first piece already held the whole head, the rest is not fed and the first
        // count must stand alone.
        if (first.status == Status::needsMore) {
            consumed += parser.parse(std::string_view(input).substr(split)).consumed;
        }
        // An empty call on a finished parser repeats its status, which shows completion without
        // handing over more bytes.
        ASSERT_EQ(parser.parse({}).status, Status::complete) << "split at " << split;
        ASSERT_EQ(consumed, upgrade.size()) << "split at " << split;

        const UpgradeRequest& request = parser.request();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/v1/extension");
        EXPECT_TRUE(request.asksForUpgrade);
        ASSERT_EQ(request.headers.size(), 6u);
        EXPECT_EQ(request.headers[3].first, "origin");
    }
}

TEST(UpgradeRequestTests, HeaderValuesAreFoundByAnyCaseInOrderWithoutSurroundingBlanks)
{
    UpgradeRequestParser parser;
    ASSERT_EQ(parser.parse(upgrade).status, Status::complete);
    const UpgradeRequest& request = parser.request();
    EXPECT_EQ(request.values("ORIGIN"),
              std::vector<std::string_view>{"chrome-extension://abcdefghijklmnopabcdefghijklmnop"});
    EXPECT_EQ(request.values("x-REPEATED"), (std::vector<std::string_view>{"one", "two"}));
    EXPECT_TRUE(request.values("Sec-WebSocket-Key").empty());
}

TEST(UpgradeRequestTests, ARequestWithoutUpgradeEndsAfterItsBody)
{
    const std::string post = "POST /v1/extension HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    UpgradeRequestParser parser;
    // With only "hell" of the five body bytes delivered, the request is not finished although its
    // head is.
    EXPECT_EQ(parser.parse(post.substr(0, post.size() - 1)).status, Status::needsMore);
    const auto result = parser.parse(post.substr(post.size() - 1) + "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(result.status, Status::complete);
    // Only the "o" belongs to this request; the GET that follows in the same piece stays
    // unconsumed.
    EXPECT_EQ(result.consumed, 1u);
    EXPECT_EQ(parser.request().method, "POST");
    EXPECT_FALSE(parser.request().asksForUpgrade);
}

TEST(UpgradeRequestTests, TrailersOfAChunkedBodyAreNotHeaders)
{
    UpgradeRequestParser parser;
    const auto result = parser.parse("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "3\r\nabc\r\n0\r\nX-Trailer: late \r\n\r\n");
    EXPECT_EQ(result.status, Status::complete);
    EXPECT_TRUE(parser.request().values("X-Trailer").empty());
    // Transfer-Encoding alone remains, so the trailer did not slip in under another name either.
    EXPECT_EQ(parser.request().headers.size(), 1u);
}

TEST(UpgradeRequestTests, UnreadableRequestsAreMalformed)
{
    for (const std::string input : {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", "HELLO\r\n\r\n",
                                    "GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", "\x16\x03\x01\x02\x00\x01"}) {
        UpgradeRequestParser parser;
        EXPECT_EQ(parser.parse(input).status, Status::malformed) << input;
        // The failure is permanent: even a well-formed request cannot revive the same parser.
        EXPECT_EQ(parser.parse("GET / HTTP/1.1\r\n\r\n").status, Status::malformed);
    }
}

TEST(UpgradeRequestTests, TheHeadMayTakeUpTo16KiB)
{
    const std::size_t limit = UpgradeRequestParser::maximumHeadBytes;
    ASSERT_EQ(limit, 16384u);
    // The first size delivers each head in one call, the second in 17 calls, so the limit must
    // count bytes across calls and not per piece.
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1000}}) {
        UpgradeRequestParser fits;
        UpgradeRequestParser tooLong;
        const std::string longest = headOfSize(limit);
        const std::string over = headOfSize(limit + 1);
        UpgradeRequestParser::Result fitsResult;
        UpgradeRequestParser::Result overResult;
        for (std::size_t offset = 0; offset < over.size(); offset += piece) {
            // Stops feeding the shorter head once it is used up; with pieces of 1024, for example,
            // the last offset would be 16384, where only the longer head has a byte left.
            if (offset < longest.size()) {
                fitsResult = fits.parse(std::string_view(longest).substr(offset, piece));
            }
            overResult = tooLong.parse(std::string_view(over).substr(offset, piece));
        }
        EXPECT_EQ(fitsResult.status, Status::complete) << "pieces of " << piece;
        EXPECT_EQ(overResult.status, Status::malformed) << "pieces of " << piece;
    }
}

TEST(UpgradeRequestTests, AHeadThatNeverEndsIsCutOffAtTheLimit)
{
    UpgradeRequestParser parser;
    EXPECT_EQ(parser.parse("GET / HTTP/1.1\r\n").status, Status::needsMore);
    const std::string header = "X-Filler: " + std::string(100, 'f') + "\r\n";
    std::size_t fed = 16;
    Status status = Status::needsMore;
    while (status == Status::needsMore) {
        status = parser.parse(header).status;
        fed += header.size();
        // Bounds the loop if the parser never gives up. Each header is 112 bytes, so 147 of them
        // bring fed to 16480, within the 16496 allowed; a 148th would fail here.
        ASSERT_LE(fed, UpgradeRequestParser::maximumHeadBytes + header.size());
    }
    EXPECT_EQ(status, Status::malformed);
}
