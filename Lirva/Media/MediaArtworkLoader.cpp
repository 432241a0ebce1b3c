/*
 * Serves one artwork request at a time and publishes its image through signals. A request passes
 * the repeat check, the image cache and the recent failures before it starts a load, which fetches
 * bytes if none came with it and decodes them on the pool. A result is matched against the current
 * generation and key before it is cached, shown or noted as failed. The callbacks hold the load
 * weakly, so the loader's own pointer keeps it alive between steps.
 */
#include "Media/MediaArtworkLoader.hpp"

#include "Media/MediaArtworkThumbnail.hpp"
#include "Media/NetworkMediaArtworkTransport.hpp"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <atomic>

namespace lirva {
namespace {

/// Byte for byte; two handles on the same bytes are equal at once.
bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    // No bytes and an empty array count as different requests.
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    if (a->constData() == b->constData() && a->size() == b->size()) {
        return true;
    }
    return *a == *b;
}

}  // namespace

/// One load: what it was asked for, and whether it has been asked to stop.
struct MediaArtworkLoader::LoadTask {
    MediaArtworkKey key;
    std::int64_t generation = 0;
    std::chrono::system_clock::time_point requestedAt;
    bool isCancelled = false;
    std::unique_ptr<MediaArtworkFetch> fetch;
    /// Read by the decoding thread: a cancelled load that still waits in the
    /// queue decodes nothing.
    std::shared_ptr<std::atomic_bool> decodingCancelled = std::make_shared<std::atomic_bool>(false);

    void cancel()
    {
        isCancelled = true;
        // Atomic because the pool's thread reads it, while the plain flag above is read only by
        // the loader's own callbacks.
        decodingCancelled->store(true);
        if (fetch) {
            fetch->cancel();
        }
    }
};

MediaArtworkLoader::MediaArtworkLoader(std::shared_ptr<MediaArtworkTransport> transport, QObject* parent)
    : MediaArtworkLoader(std::move(transport), nullptr, parent)
{
}

MediaArtworkLoader::MediaArtworkLoader(std::shared_ptr<MediaArtworkTransport> transport,
                                       std::shared_ptr<BoundedWorkerPool> decoding, QObject* parent)
    : QObject(parent)
    , m_transport(transport ? std::move(transport) : std::make_shared<NetworkMediaArtworkTransport>())
    , m_decoding(decoding ? std::move(decoding)
                          : std::make_shared<BoundedWorkerPool>("lirva-artwork", decodingLimits))
{
}

MediaArtworkLoader::~MediaArtworkLoader()
{
    // A pool passed in by the caller can outlive the loader, so a decode still queued there has to
    // see the flag.
    if (m_task) {
        m_task->cancel();
    }
}

void MediaArtworkLoader::update(const std::optional<MediaArtworkKey>& key, const std::optional<std::string>& url,
                                const std::optional<QByteArray>& data, std::chrono::system_clock::time_point now)
{
    const auto hasExpired = [&](std::chrono::system_clock::time_point failedAt) {
        return now - failedAt >= failureRetryInterval;
    };

    // Looked up before the expired entries are erased below; afterwards nothing would show that
    // this key had failed, and an identical request would return as a repeat instead of retrying.
    // For a failure dated 1000 s, a request at 1299 s is still held back and one at 1300 s loads
    // again.
    bool failureExpired = false;
    if (key) {
        if (const auto failure = m_failures.find(*key); failure != m_failures.end()) {
            failureExpired = hasExpired(failure->second);
        }
    }
    std::erase_if(m_failures, [&](const auto& failure) { return hasExpired(failure.second); });

    if (key == m_key && url == m_requestedURL && sameBytes(data, m_requestedEmbeddedData) && !failureExpired) {
        return;
    }

    // Raised only for accepted requests, so a repeat that returned above leaves the running load
    // current.
    ++m_generation;
    if (m_task) {
        m_task->cancel();
    }
    setKey(key);
    m_requestedURL = url;
    m_requestedEmbeddedData = data;
    // Cleared even for the same key, so that observers see the image go and
    // come back.
    if (!m_image.isNull()) {
        setImage(QImage());
    }
    if (!key) {
        return;
    }
    if (auto cached = takeFromCache(*key)) {
        setImage(*cached);
        return;
    }
    // Expired entries are gone by now, so a key still found here failed less than 300 s ago.
    if (m_failures.contains(*key)) {
        return;
    }
    if (!data && !url) {
        // Bytes still on their way: a later request with them loads.
        return;
    }
    startLoad(*key, url, data, now);
}

void MediaArtworkLoader::startLoad(const MediaArtworkKey& key, const std::optional<std::string>& url,
                                   const std::optional<QByteArray>& data, std::chrono::system_clock::time_point now)
{
    auto task = std::make_shared<LoadTask>(LoadTask{.key = key,
                                                    .generation = m_generation,
                                                    .requestedAt = now,
                                                    .isCancelled = false,
                                                    .fetch = nullptr,
                                                    .decodingCancelled = std::make_shared<std::atomic_bool>(false)});
    m_task = task;
    // Embedded bytes win over the address. An array that is present but empty is decoded too,
    // gives a null image and so counts as a failure.
    if (data) {
        decode(task, *data);
        return;
    }
    const QPointer<MediaArtworkLoader> weakLoader(this);
    // The load owns the fetch, so a strong pointer in the completion could form a cycle that keeps
    // both alive.
    const std::weak_ptr<LoadTask> weakTask(task);
    task->fetch = m_transport->fetch(*url, [weakLoader, weakTask](MediaArtworkTransport::Result result) {
        const auto task = weakTask.lock();
        if (!weakLoader || !task || task->isCancelled) {
            return;
        }
        // Every failure alike: no bytes, so no image, and nothing to decode.
        if (!result || result->isEmpty()) {
            weakLoader->finishLoad(task, QImage());
            return;
        }
        weakLoader->decode(task, *result);
    });
}

void MediaArtworkLoader::decode(const std::shared_ptr<LoadTask>& task, const QByteArray& bytes)
{
    // The answer comes back through a watcher set up before the work starts,
    // so an answer that comes at once is not missed; it dies with the loader.
    auto promise = std::make_shared<QPromise<QImage>>();
    // Owned by the loader, so the finished slot runs on the loader's thread although the pool's
    // thread fulfils the promise.
    auto* watcher = new QFutureWatcher<QImage>(this);
    const std::weak_ptr<LoadTask> weakTask(task);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, weakTask] {
        watcher->deleteLater();
        const QFuture<QImage> decoded = watcher->future();
        const auto task = weakTask.lock();
        // No result: never decoded (the pool was busy or has ended), which
        // is no failure of the artwork.
        if (task && decoded.resultCount() > 0) {
            finishLoad(task, decoded.result());
        }
    });
    watcher->setFuture(promise->future());
    promise->start();
    const bool queued = m_decoding->tryStart([promise, bytes, cancelled = task->decodingCancelled] {
        // The null image of a cancelled load is not taken for a failure, because finishLoad drops
        // cancelled loads before it looks at the image.
        promise->addResult(cancelled->load() ? QImage() : MediaArtworkThumbnail::decode(bytes));
        promise->finish();
    });
    // The refused job will never run, so the promise is finished here without a result; the
    // watcher then still fires and deletes itself.
    if (!queued) {
        promise->finish();
    }
}

void MediaArtworkLoader::finishLoad(const std::shared_ptr<LoadTask>& task, const QImage& image)
{
    // A load started as generation 7 is dropped once a newer request has raised the counter to 8,
    // even if both name the same key.
    if (task->isCancelled || task->generation != m_generation || !m_key || task->key != *m_key) {
        return;
    }
    if (image.isNull()) {
        // Dated by the request, not by the moment of failure: a load requested at 1000 s that
        // fails at 1020 s may be retried from 1300 s.
        m_failures[task->key] = task->requestedAt;
        return;
    }
    cache(task->key, image);
    setImage(image);
}

std::optional<QImage> MediaArtworkLoader::takeFromCache(const MediaArtworkKey& key)
{
    const auto entry = std::find_if(m_cache.begin(), m_cache.end(), [&](const auto& e) { return e.first == key; });
    if (entry == m_cache.end()) {
        return std::nullopt;
    }
    // Moved out first, since the erase invalidates the iterator; appending then makes the entry
    // the last to be dropped.
    auto found = std::move(*entry);
    m_cache.erase(entry);
    m_cache.push_back(std::move(found));
    return m_cache.back().second;
}

void MediaArtworkLoader::cache(const MediaArtworkKey& key, const QImage& image)
{
    // Removes an older entry of the same key, so that each key appears once and a replaced image
    // takes no second place.
    std::erase_if(m_cache, [&](const auto& entry) { return entry.first == key; });
    m_cache.emplace_back(key, image);
    while (m_cache.size() > cacheLimit) {
        m_cache.erase(m_cache.begin());
    }
}

void MediaArtworkLoader::setImage(const QImage& image)
{
    // Copies of a QImage share their cache key, so setting the same image again emits nothing. The
    // member is assigned before the signal, so slots read the new image.
    const bool changed = image.isNull() != m_image.isNull() || image.cacheKey() != m_image.cacheKey();
    m_image = image;
    if (changed) {
        emit imageChanged();
    }
}

void MediaArtworkLoader::setKey(const std::optional<MediaArtworkKey>& key)
{
    if (key == m_key) {
        return;
    }
    m_key = key;
    emit keyChanged();
}

}  // namespace lirva
