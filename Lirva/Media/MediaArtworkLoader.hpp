#pragma once

#include "App/BoundedWorkerPool.hpp"
#include "Media/MediaArtworkKey.hpp"
#include "Media/MediaArtworkTransport.hpp"

#include <QByteArray>
#include <QImage>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lirva {

/// The one image of the active media session's artwork. It takes a key with
/// the artwork's address or its embedded bytes and publishes the matching
/// image: it keeps the 24 most recently used images, remembers failed keys
/// for 300 seconds and loads none of them again within that time, cancels a
/// load that a newer request overtakes and drops a result that arrives for a
/// request that is no longer current. Downloads go through the transport;
/// decoding runs on a small pool of the loader's own (never Qt's global
/// pool), one image at a time with a short queue: a load the queue cannot
/// take shows no image and is not remembered as failed. Everything else
/// belongs to the main thread. The loader never reads a clock: every comparison uses the time a
/// request brings.
class MediaArtworkLoader : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t cacheLimit = 24;
    static constexpr std::chrono::seconds failureRetryInterval{300};

    /// The decoding pool's limits.
    static constexpr BoundedWorkerPool::Limits decodingLimits{.maximumThreads = 1, .queueLimit = 4};

    /// No transport downloads with a `NetworkMediaArtworkTransport`.
    explicit MediaArtworkLoader(std::shared_ptr<MediaArtworkTransport> transport = nullptr, QObject* parent = nullptr);
    /// Decodes on `decoding` (a pool with `decodingLimits` when null).
    MediaArtworkLoader(std::shared_ptr<MediaArtworkTransport> transport, std::shared_ptr<BoundedWorkerPool> decoding,
                       QObject* parent = nullptr);
    ~MediaArtworkLoader() override;

    /// The image for `key` once it is known; null until then.
    const QImage& image() const { return m_image; }
    /// The key of the request being served. A reader that wants the image of
    /// a particular snapshot compares it with that snapshot's key.
    const std::optional<MediaArtworkKey>& key() const { return m_key; }
    const std::shared_ptr<MediaArtworkTransport>& transport() const { return m_transport; }
    const BoundedWorkerPool& decodingPool() const { return *m_decoding; }

    /// Serves the artwork named by `key`, from `data` when given, else from
    /// `url`. The same request again changes nothing (unless its key failed
    /// 300 s or more before `now`); a cached key shows its image within the
    /// call; a key that failed less than 300 s before `now` loads nothing.
    void update(const std::optional<MediaArtworkKey>& key, const std::optional<std::string>& url,
                const std::optional<QByteArray>& data, std::chrono::system_clock::time_point now);

signals:
    void imageChanged();
    void keyChanged();

private:
    struct LoadTask;

    void startLoad(const MediaArtworkKey& key, const std::optional<std::string>& url,
                   const std::optional<QByteArray>& data, std::chrono::system_clock::time_point now);
    void decode(const std::shared_ptr<LoadTask>& task, const QByteArray& bytes);
    void finishLoad(const std::shared_ptr<LoadTask>& task, const QImage& image);
    /// The cached image of `key`, which becomes the most recent entry.
    std::optional<QImage> takeFromCache(const MediaArtworkKey& key);
    /// Caches `image` as the most recent entry, dropping the least recent
    /// beyond the limit.
    void cache(const MediaArtworkKey& key, const QImage& image);

    void setImage(const QImage& image);
    void setKey(const std::optional<MediaArtworkKey>& key);

    QImage m_image;
    std::optional<MediaArtworkKey> m_key;
    std::shared_ptr<MediaArtworkTransport> m_transport;
    std::shared_ptr<BoundedWorkerPool> m_decoding;
    /// Recently loaded images, least recently used first.
    std::vector<std::pair<MediaArtworkKey, QImage>> m_cache;
    /// Keys whose last load gave no image, with the time of the request that
    /// started that load.
    std::unordered_map<MediaArtworkKey, std::chrono::system_clock::time_point> m_failures;
    /// The load started last.
    std::shared_ptr<LoadTask> m_task;
    /// Grows by one with every accepted request.
    std::int64_t m_generation = 0;
    std::optional<std::string> m_requestedURL;
    std::optional<QByteArray> m_requestedEmbeddedData;
};

}  // namespace lirva
