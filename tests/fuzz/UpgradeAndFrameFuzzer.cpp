// Feeds arbitrary bytes to the bridge's two parsers: first to the request
// parser, as the opening HTTP request of a connection, then whatever follows
// the request to the WebSocket frame decoder. Neither may crash, and each must
// give the same result whether the bytes come at once or in pieces; decoded
// frames stay within the payload limit and encode back to themselves.
//
// The first input byte chooses the size of the pieces.

#include "UpgradeRequest.hpp"
#include "WebSocketFrameCodec.hpp"
#include "WebSocketHandshake.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace lirva;

namespace {

// Aborts rather than throwing or returning, so a broken rule ends the process as a crash the
// fuzzer can record along with its input. Unlike assert, it still runs when NDEBUG is defined.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

struct RequestOutcome {
    // Starting at needsMore lets the feeding loop run, and it is also the result for empty input,
    // where the loop body never executes.
    UpgradeRequestParser::Status status = UpgradeRequestParser::Status::needsMore;
    std::size_t consumed = 0;
    UpgradeRequest request;
};

RequestOutcome parseRequest(std::string_view bytes, std::size_t piece)
{
    UpgradeRequestParser parser;
    RequestOutcome outcome;
    for (std::size_t offset = 0; offset < bytes.size() && outcome.status == UpgradeRequestParser::Status::needsMore;
         offset += piece) {
        const std::string_view part = bytes.substr(offset, piece);
        const auto result = parser.parse(part);
        require(result.consumed <= part.size(), "request took more bytes than given");
        // A parser that wants more must have taken the whole piece. The loop advances by piece,
        // not by consumed, so leftover bytes would never be offered again.
        require(result.status != UpgradeRequestParser::Status::needsMore || result.consumed == part.size(),
                "request left bytes behind while wanting more");
        outcome.status = result.status;
        // Every piece before the last was taken whole, so the sum is the offset just past the
        // request in the original bytes.
        outcome.consumed += result.consumed;
    }
    if (outcome.status != UpgradeRequestParser::Status::needsMore) {
        // Any status other than needsMore is final, refusals included: even a well-formed new
        // request must be left untouched.
        require(parser.parse("GET / HTTP/1.1\r\n\r\n").consumed == 0, "a finished parser took more bytes");
    }
    outcome.request = parser.request();
    return outcome;
}

// Returns the frames decoded before any refusal as well, so the caller can compare them along with
// the refused flag.
std::vector<WebSocketFrame> decodeFrames(std::string_view bytes, std::size_t piece, bool& refused)
{
    WebSocketFrameCodec codec;
    std::vector<WebSocketFrame> frames;
    refused = false;
    for (std::size_t offset = 0; offset < bytes.size() && !refused; offset += piece) {
        const std::string_view part = bytes.substr(offset, piece);
        codec.append({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
        while (true) {
            auto next = codec.next();
            // The result has two layers: an empty outer one means the stream is refused, an empty
            // inner one means no whole frame is buffered yet.
            if (!next) {
                refused = true;
                // A refusal has to last, so asking again without new bytes must fail again.
                require(!codec.next(), "a refused stream went on");
                break;
            }
            if (!*next) {
                break;
            }
            frames.push_back(std::move(**next));
        }
    }
    return frames;
}

void checkFrame(const WebSocketFrame& frame)
{
    require(frame.payload.size() <= WebSocketFrameCodec::maximumPayload, "frame over the payload limit");
    // On the wire the reserved bits take three bits and the opcode four, hence the limits 7 and
    // 15.
    require(frame.reservedBits <= 7 && frame.opcode <= 15, "header field out of range");
    WebSocketFrameCodec again;
    const auto wire = WebSocketFrameCodec::encode(frame);
    again.append(wire);
    const auto decoded = again.next();
    require(decoded && *decoded && **decoded == frame, "frame does not encode back to itself");
    // The first call must not be a refusal and the second must hold no frame, which shows that the
    // encoded length matched exactly.
    require(again.next() && !*again.next(), "encoded frame left bytes over");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The piece size is never zero, which would stall the feeding loops. A first byte of 37 gives
    // pieces of 5; 64 gives size, one more than the bytes that remain, so they arrive in one
    // piece.
    const std::size_t piece = data[0] % 32 == 0 ? size : data[0] % 32;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // The extra one keeps the step above zero when no bytes follow the first.
    const RequestOutcome whole = parseRequest(bytes, bytes.size() + 1);
    const RequestOutcome pieces = parseRequest(bytes, piece);
    require(whole.status == pieces.status, "status depends on how the bytes arrive");
    require(whole.consumed <= bytes.size(), "request took more than the input");
    // Consumed counts and request fields are compared only for complete requests; for other
    // outcomes only the status must agree.
    if (whole.status == UpgradeRequestParser::Status::complete) {
        require(whole.consumed == pieces.consumed, "request length depends on how the bytes arrive");
        require(whole.request.method == pieces.request.method && whole.request.target == pieces.request.target
                    && whole.request.headers == pieces.request.headers
                    && whole.request.asksForUpgrade == pieces.request.asksForUpgrade,
                "request depends on how the bytes arrive");
        for (const auto& header : whole.request.headers) {
            const std::string& value = header.second;
            // The empty check comes first because front and back are undefined on an empty string.
            require(value.empty() || (value.front() != ' ' && value.back() != ' '), "header value not trimmed");
        }
        const std::set<std::string, std::less<>> origins{"chrome-extension://abcdefghijklmnopabcdefghijklmnop"};
        if (WebSocketHandshake::isAllowed(whole.request, origins)) {
            require(whole.request.target == WebSocketHandshake::upgradePath && whole.request.method == "GET",
                    "allowed a request off the path or not a GET");
        }
        if (WebSocketHandshake::isWebSocketUpgrade(whole.request)) {
            const auto key = whole.request.values("Sec-WebSocket-Key");
            // The accept value is the Base64 form of a 20-byte SHA-1 digest: seven groups of four
            // characters, 28 with padding. Checking for exactly one key first keeps front valid.
            require(key.size() == 1 && WebSocketHandshake::acceptValue(key.front()).size() == 28,
                    "accept value of the wrong length");
        }
    }

    // Whatever follows a complete request is WebSocket data; otherwise treat
    // the whole input as frames.
    const std::string_view frameBytes =
        whole.status == UpgradeRequestParser::Status::complete ? bytes.substr(whole.consumed) : bytes;
    bool refusedWhole = false;
    bool refusedPieces = false;
    const auto frames = decodeFrames(frameBytes, frameBytes.size() + 1, refusedWhole);
    const auto framesInPieces = decodeFrames(frameBytes, piece, refusedPieces);
    require(refusedWhole == refusedPieces && frames == framesInPieces, "frames depend on how the bytes arrive");
    // Both lists are equal by now, so checking one covers both.
    for (const auto& frame : frames) {
        checkFrame(frame);
    }
    return 0;
}
