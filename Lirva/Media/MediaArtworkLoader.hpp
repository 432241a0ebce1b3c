#pragma once

#include "MediaSnapshot.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lirva {

/// Downloads artwork bytes for an address.
class MediaArtworkTransport {
public:
    virtual ~MediaArtworkTransport() = default;
    virtual void fetch(const QString& address, std::function<void(std::optional<QByteArray>)> completion) = 0;
};

/// The artwork of the active snapshot. Downloading and caching arrive with
/// the media work; until then it only remembers which snapshot it follows.
class MediaArtworkLoader : public QObject {
    Q_OBJECT

public:
    explicit MediaArtworkLoader(std::shared_ptr<MediaArtworkTransport> transport, QObject* parent = nullptr);

    const std::shared_ptr<MediaArtworkTransport>& transport() const { return m_transport; }
    /// Follows the given snapshot's artwork.
    void update(const std::optional<MediaSnapshot>& snapshot);

private:
    std::shared_ptr<MediaArtworkTransport> m_transport;
    std::optional<std::string> m_requestedAddress;
};

}  // namespace lirva
