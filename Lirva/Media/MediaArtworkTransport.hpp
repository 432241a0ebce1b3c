#pragma once

#include <QByteArray>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <string>

namespace lirva {

/// Why an artwork download gave no bytes. The loader treats every case alike.
enum class MediaArtworkFetchError {
    /// The address is not an allowed artwork address; no connection was opened.
    unsupportedURL,
    /// Not an HTTP response, a status outside 200 to 299, a declared length
    /// above the limit, or a redirect that was refused.
    badServerResponse,
    /// More bytes arrived than the limit allows.
    dataLengthExceedsMaximum,
    /// No progress for the request time-out, or the whole download took
    /// longer than the resource time-out.
    timedOut,
    /// The connection, the TLS handshake or the transfer failed.
    networkFailure,
};

/// A download under way. Cancelling it, or destroying the handle, ends the
/// request; its completion then never runs.
class MediaArtworkFetch {
public:
    virtual ~MediaArtworkFetch() = default;
    virtual void cancel() = 0;
};

/// Downloads the artwork at an address.
class MediaArtworkTransport {
public:
    using Result = tl::expected<QByteArray, MediaArtworkFetchError>;
    using Completion = std::function<void(Result)>;

    /// The largest body accepted: 5 MiB.
    static constexpr qsizetype maximumBytes = 5242880;

    virtual ~MediaArtworkTransport() = default;

    /// Starts downloading the complete body at `address`. `completion` runs
    /// once, later, on the main thread, unless the returned fetch is
    /// cancelled or destroyed first. Called on the main thread.
    virtual std::unique_ptr<MediaArtworkFetch> fetch(const std::string& address, Completion completion) = 0;
};

}  // namespace lirva
