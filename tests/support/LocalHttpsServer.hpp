#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

namespace lirva::test {

/// An HTTPS/1.1 server on 127.0.0.1 with a self-signed certificate (for the
/// address 127.0.0.1) made when it starts. Each path answers with a fixed
/// response; unknown paths get 404. It runs on the thread that made it, so
/// the test's event loop serves it. Counts the connections it accepted.
class LocalHttpsServer : public QTcpServer {
public:
    struct Response {
        /// Everything up to and including the blank line.
        QByteArray head;
        QByteArray body;
        /// Leaves the connection open after writing (a stalled transfer).
        bool keepsOpen = false;
    };

    LocalHttpsServer();

    quint16 port() const { return serverPort(); }
    /// "https://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path, const QString& scheme = QStringLiteral("https")) const;
    /// A client configuration that trusts this server's certificate only.
    QSslConfiguration clientConfiguration() const;
    int connections() const { return m_connections; }

    void route(const QByteArray& path, Response response) { m_routes.insert(path, std::move(response)); }

    /// 200 with `body`; with or without a declared length (then the body
    /// ends when the connection closes).
    static Response ok(const QByteArray& body, bool declaresLength = true);
    static Response status(int code, const QByteArray& reason);
    static Response redirect(const QString& location);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QByteArray, Response> m_routes;
    int m_connections = 0;
};

}  // namespace lirva::test
