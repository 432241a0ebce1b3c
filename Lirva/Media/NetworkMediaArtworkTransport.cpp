#include "Media/NetworkMediaArtworkTransport.hpp"

#include "MediaArtworkURLPolicy.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <string_view>

namespace lirva {
namespace {

/// The policy's answer for `address` against `hosts`.
std::optional<std::string> validated(const std::string& address, const std::vector<std::string>& hosts)
{
    const std::vector<std::string_view> views(hosts.begin(), hosts.end());
    return MediaArtworkURLPolicy::validatedURL(std::string_view(address), views);
}

/// One download with a session of its own. It owns itself: once it has
/// finished or been cancelled it deletes itself, with its session, on the
/// next turn of the event loop (whichever loop runs: a deferred delete would
/// wait for the loop that was running when it was asked for, which may never
/// turn again), so its reply and session never go away inside one of their
/// own signals. The session's network thread then ends while the rest of the
/// application still runs. When the application quits first, the download
/// ends as it begins to quit rather than be taken along when the application
/// object goes, where the session's end would wait on a network thread that
/// may itself wait on the application's teardown.
class NetworkArtworkDownload : public QObject {
public:
    NetworkArtworkDownload(const NetworkMediaArtworkTransport::Configuration& configuration,
                           MediaArtworkTransport::Completion completion)
        : QObject(QCoreApplication::instance())
        , m_configuration(configuration)
        , m_completion(std::move(completion))
    {
        m_resourceTimer.setSingleShot(true);
        connect(&m_resourceTimer, &QTimer::timeout, this,
                [this] { finish(tl::make_unexpected(MediaArtworkFetchError::timedOut)); });
        if (QCoreApplication* application = QCoreApplication::instance()) {
            connect(application, &QCoreApplication::aboutToQuit, this, [this] {
                cancel();
                delete this;
            });
        }
    }

    void start(const std::string& address)
    {
        // The policy decides before any connection is opened; the request
        // then uses the address as it was given.
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
        if (!validated(address, m_configuration.allowedHosts) || !url.isValid()) {
            QTimer::singleShot(0, this,
                               [this] { finish(tl::make_unexpected(MediaArtworkFetchError::unsupportedURL)); });
            return;
        }

        // The session: no cookie store at all; the manager keeps no cache
        // and answers no credential request.
        m_manager = new QNetworkAccessManager(this);
        m_manager->setCookieJar(nullptr);

        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setTransferTimeout(static_cast<int>(m_configuration.requestTimeout.count()));
        if (m_configuration.tls) {
            request.setSslConfiguration(*m_configuration.tls);
        }

        m_reply = m_manager->get(request);
        // Qt holds no more than this before the body is read here.
        m_reply->setReadBufferSize(64 * 1024);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &NetworkArtworkDownload::handleMetaData);
        connect(m_reply, &QNetworkReply::redirected, this, &NetworkArtworkDownload::handleRedirect);
        connect(m_reply, &QNetworkReply::readyRead, this, &NetworkArtworkDownload::readBody);
        connect(m_reply, &QNetworkReply::finished, this, &NetworkArtworkDownload::handleFinished);
        m_resourceTimer.start(m_configuration.resourceTimeout);
    }

    /// Ends the request without calling the completion.
    void cancel()
    {
        if (m_isDone) {
            return;
        }
        m_isDone = true;
        m_completion = nullptr;
        tearDown();
    }

private:
    void handleMetaData()
    {
        // A redirect's own head is judged by the redirect rule, or as the
        // final response when the reply ends on it.
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status <= 399) {
            return;
        }
        checkResponse();
    }

    /// Follows only an address the policy accepts without changing it.
    void handleRedirect(const QUrl& url)
    {
        const std::string proposed = url.toEncoded().toStdString();
        const auto accepted = url.isValid() ? validated(proposed, m_configuration.allowedHosts) : std::nullopt;
        if (!accepted || *accepted != proposed) {
            finish(tl::make_unexpected(MediaArtworkFetchError::badServerResponse));
            return;
        }
        emit m_reply->redirectAllowed();
    }

    /// Status 200 to 299, and a declared length (when there is one) within
    /// the limit. Fails the download otherwise.
    bool checkResponse()
    {
        if (m_isResponseChecked) {
            return true;
        }
        m_isResponseChecked = true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const bool isSuccess = status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
        if (!isSuccess || (length.isValid() && length.toLongLong() > MediaArtworkTransport::maximumBytes)) {
            finish(tl::make_unexpected(MediaArtworkFetchError::badServerResponse));
            return false;
        }
        return true;
    }

    void readBody()
    {
        if (m_isDone || !checkResponse()) {
            return;
        }
        const qint64 available = m_reply->bytesAvailable();
        if (m_body.size() + available > MediaArtworkTransport::maximumBytes) {
            finish(tl::make_unexpected(MediaArtworkFetchError::dataLengthExceedsMaximum));
            return;
        }
        m_body.append(m_reply->read(available));
    }

    void handleFinished()
    {
        if (m_isDone) {
            return;
        }
        const bool hasStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        switch (m_reply->error()) {
        case QNetworkReply::NoError:
            break;
        case QNetworkReply::OperationCanceledError:  // the transfer time-out aborts the reply
        case QNetworkReply::TimeoutError:
            finish(tl::make_unexpected(MediaArtworkFetchError::timedOut));
            return;
        default:
            // An HTTP error status is judged as a response; everything else
            // failed on the way.
            if (!hasStatus) {
                finish(tl::make_unexpected(MediaArtworkFetchError::networkFailure));
                return;
            }
            break;
        }
        if (!checkResponse()) {
            return;
        }
        readBody();
        if (!m_isDone) {
            finish(std::move(m_body));
        }
    }

    /// Ends the download once and hands the result on.
    void finish(MediaArtworkTransport::Result result)
    {
        if (m_isDone) {
            return;
        }
        m_isDone = true;
        auto completion = std::move(m_completion);
        tearDown();
        if (completion) {
            completion(std::move(result));
        }
    }

    void tearDown()
    {
        m_resourceTimer.stop();
        if (m_reply) {
            disconnect(m_reply, nullptr, this, nullptr);
            if (m_reply->isRunning()) {
                m_reply->abort();
            }
        }
        QMetaObject::invokeMethod(this, [this] { delete this; }, Qt::QueuedConnection);
    }

    NetworkMediaArtworkTransport::Configuration m_configuration;
    MediaArtworkTransport::Completion m_completion;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_resourceTimer;
    QByteArray m_body;
    bool m_isResponseChecked = false;
    bool m_isDone = false;
};

/// The caller's handle: lets the download go when cancelled or destroyed.
class NetworkArtworkFetch : public MediaArtworkFetch {
public:
    explicit NetworkArtworkFetch(NetworkArtworkDownload* download)
        : m_download(download)
    {
    }
    ~NetworkArtworkFetch() override { cancel(); }

    void cancel() override
    {
        if (m_download) {
            m_download->cancel();
        }
    }

private:
    QPointer<NetworkArtworkDownload> m_download;
};

}  // namespace

std::vector<std::string> NetworkMediaArtworkTransport::Configuration::defaultAllowedHosts()
{
    return {MediaArtworkURLPolicy::allowedImageHosts.begin(), MediaArtworkURLPolicy::allowedImageHosts.end()};
}

NetworkMediaArtworkTransport::NetworkMediaArtworkTransport()
    : NetworkMediaArtworkTransport(Configuration{})
{
}

NetworkMediaArtworkTransport::NetworkMediaArtworkTransport(Configuration configuration)
    : m_configuration(std::move(configuration))
{
}

std::unique_ptr<MediaArtworkFetch> NetworkMediaArtworkTransport::fetch(const std::string& address,
                                                                      Completion completion)
{
    auto* download = new NetworkArtworkDownload(m_configuration, std::move(completion));
    download->start(address);
    return std::make_unique<NetworkArtworkFetch>(download);
}

}  // namespace lirva
