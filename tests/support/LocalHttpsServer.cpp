/*
 * Serves canned responses over TLS from one certificate and key that OpenSSL generates and Qt
 * reads back as PEM. The constructor makes both before it listens, because every accepted socket
 * is given them. Each connection then gathers its request up to the blank line, looks the path up
 * among the routes and gets one response. Accepting, reading and writing all run from the event
 * loop, so a test that blocks it gets no answer.
 */
#include "LocalHttpsServer.hpp"

#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace lirva::test {
namespace {

template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// Runs an OpenSSL writer, which returns 1 on success, against a memory buffer and returns the text
// it wrote.
QByteArray pem(const std::function<int(BIO*)>& write)
{
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) {
        throw std::runtime_error("could not write PEM");
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // `data` points into the buffer that `bio` owns, so the bytes are copied before it is freed on
    // return.
    return QByteArray(data, static_cast<qsizetype>(size));
}

void addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject, since it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1) {
        throw std::runtime_error("could not add a certificate extension");
    }
}

/// A P-256 key and a certificate for 127.0.0.1 signed with it, valid for a day.
std::pair<QSslCertificate, QSslKey> makeSelfSignedCertificate()
{
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> certificate(X509_new());
    if (!key || !certificate) {
        throw std::runtime_error("could not make a key");
    }
    // X.509 versions count from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Starting an hour in the past keeps the certificate valid for a clock that runs slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        throw std::runtime_error("could not sign the certificate");
    }
    const QByteArray certificatePem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
    const QByteArray keyPem = pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return {QSslCertificate(certificatePem, QSsl::Pem), QSslKey(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
}

}  // namespace

LocalHttpsServer::LocalHttpsServer()
{
    std::tie(m_certificate, m_key) = makeSelfSignedCertificate();
    if (m_certificate.isNull() || m_key.isNull()) {
        throw std::runtime_error("Qt could not read the test certificate");
    }
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide;
    // `port()` reports the one chosen.
    if (!listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("could not listen on 127.0.0.1");
    }
}

QString LocalHttpsServer::url(const QString& path, const QString& scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path);
}

QSslConfiguration LocalHttpsServer::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities instead of adding to them, so certificates from public
    // servers fail with this configuration.
    configuration.setCaCertificates({m_certificate});
    return configuration;
}

LocalHttpsServer::Response LocalHttpsServer::ok(const QByteArray& body, bool declaresLength)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (declaresLength) {
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    return {head, body};
}

// The reason doubles as the body: 404 with "Not Found" declares and sends 9 bytes. A 304 has no
// body by definition, so it carries no length either.
LocalHttpsServer::Response LocalHttpsServer::status(int code, const QByteArray& reason)
{
    const QByteArray body = code == 304 ? QByteArray() : reason;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(code) + " " + reason + "\r\n";
    if (code != 304) {
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    return {head, body};
}

LocalHttpsServer::Response LocalHttpsServer::redirect(const QString& location)
{
    return {"HTTP/1.1 302 Found\r\nLocation: " + location.toUtf8()
                + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
            {}};
}

void LocalHttpsServer::incomingConnection(qintptr descriptor)
{
    // Counted before the handshake, so a client that rejects the certificate still adds one.
    ++m_connections;
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // The head may arrive in several pieces; the handler's shared buffer keeps them between calls
    // and goes with the connection.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
        // The request was already answered, so later bytes are drained and dropped, and a second
        // request on the connection gets no response.
        if (request->contains("\r\n\r\n")) {
            socket->readAll();
            return;
        }
        *request += socket->readAll();
        const qsizetype headEnd = request->indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        // "GET /path HTTP/1.1"
        const QList<QByteArray> requestLine = request->left(request->indexOf("\r\n")).split(' ');
        const QByteArray path = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray();
        // Routes match the request target exactly, query string included, and are read at this
        // moment, so one added after the client connected still counts.
        const Response response = m_routes.value(path, status(404, "Not Found"));
        socket->write(response.head);
        socket->write(response.body);
        if (!response.keepsOpen) {
            // Closes only after the pending bytes are written, which is also what ends a body sent
            // without a length.
            socket->disconnectFromHost();
        }
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

}  // namespace lirva::test
