#pragma once

#include "Media/MediaArtworkTransport.hpp"

#include <QSslConfiguration>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lirva {

/// The artwork transport over Qt's network access: HTTPS only, to the
/// allowed image hosts, every redirect checked against the artwork address
/// policy, no cookies, no cache, no credentials, 5 s time-outs and at most
/// `maximumBytes` of body, checked against the declared length before
/// reading and against the count while reading. Every fetch has a session
/// (network access manager) of its own that ends with it.
class NetworkMediaArtworkTransport : public MediaArtworkTransport {
public:
    struct Configuration {
        /// The hosts artwork may come from (and their subdomains); by default
        /// the image hosts of `MediaArtworkURLPolicy`.
        std::vector<std::string> allowedHosts = defaultAllowedHosts();
        /// TLS settings of every request; none keeps the system's trust store
        /// and full verification.
        std::optional<QSslConfiguration> tls;
        /// How long a request may go without progress.
        std::chrono::milliseconds requestTimeout{5000};
        /// How long a whole download may take.
        std::chrono::milliseconds resourceTimeout{5000};

        static std::vector<std::string> defaultAllowedHosts();
    };

    NetworkMediaArtworkTransport();
    explicit NetworkMediaArtworkTransport(Configuration configuration);

    const Configuration& configuration() const { return m_configuration; }

    std::unique_ptr<MediaArtworkFetch> fetch(const std::string& address, Completion completion) override;

private:
    Configuration m_configuration;
};

}  // namespace lirva
