/*
 * A QThread creates a QTcpServer on a free loopback port, or a QSslServer when a certificate is
 * given, and runs its event loop. The constructor blocks on a promise until run reports the port,
 * which is 0 if listening failed. Each connection collects bytes up to the blank line that ends
 * the headers and is then answered once. The status line and headers follow the framing, and the
 * body goes out whole, in chunks or one byte per timer tick. The destructor quits the loop and
 * waits.
 */
#include "support/HttpTestServer.h"

#include <QTimer>

#include <QHostAddress>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <future>

namespace {

// Reason phrases for the statuses used here; any other status gets a generic word.
QByteArray ReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

class THttpTestServer::TThread : public QThread {
public:
    explicit TThread(const TAnswer& answer) : FAnswer(answer) {}

    int Start()
    {
        std::future<int> port = FPort.get_future();
        start();
        // Blocks until run has listened or failed, so Port is set when the constructor returns.
        return port.get();
    }

protected:
    void run() override
    {
        const bool secure = !FAnswer.Certificate.isEmpty();
        std::unique_ptr<QTcpServer> server;
        if (secure) {
            auto sslServer = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(FAnswer.Certificate));
            configuration.setPrivateKey(QSslKey(FAnswer.Key, QSsl::Rsa));
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            sslServer->setSslConfiguration(configuration);
            server = std::move(sslServer);
        }
        else {
            server = std::make_unique<QTcpServer>();
        }
        // Port 0 lets the system pick a free port, which serverPort then reports.
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            FPort.set_value(0);
            return;
        }
        // An HTTPS connection is handed out once its handshake is done.
        const auto serveAll = [&server, this] {
            while (QTcpSocket* socket = server->nextPendingConnection()) Serve(socket);
        };
        if (secure)
            QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, serveAll);
        else
            QObject::connect(server.get(), &QTcpServer::newConnection, serveAll);
        FPort.set_value(server->serverPort());
        exec();
    }

private:
    void Serve(QTcpSocket* socket)
    {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            // Once the headers are complete, further bytes are read and dropped, so each
            // connection gets one answer even if it sends more.
            if (request->contains("\r\n\r\n")) {
                socket->readAll();
                return;
            }
            request->append(socket->readAll());
            if (request->contains("\r\n\r\n")) Answer(socket, *request);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void Answer(QTcpSocket* socket, const QByteArray& request)
    {
        // With Silent, the request is read but nothing is written, and the connection stays open
        // until the client closes it.
        if (FAnswer.Silent) return;
        QByteArray body = FAnswer.Body;
        int status = FAnswer.Status;
        QByteArray headers;
        if (!FAnswer.ContentType.isEmpty()) headers += "Content-Type: " + FAnswer.ContentType + "\r\n";
        if (!FAnswer.Location.isEmpty()) headers += "Location: " + FAnswer.Location + "\r\n";
        switch (FAnswer.Framing) {
        case TFraming::Length: {
            // Only the start of a "bytes=N-" range is read. For example, a 10-byte body with
            // "Range: bytes=4-" gives 206, "Content-Range: bytes 4-9/10" and the last 6 bytes.
            const QRegularExpression range(QStringLiteral("\\r\\nRange: bytes=(\\d+)-"),
                                           QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = range.match(QString::fromLatin1(request));
            headers += "Accept-Ranges: bytes\r\n";
            // Ranges apply only to a 200 answer; any other status sends its whole body.
            if (match.hasMatch() && status == 200) {
                const qsizetype from = std::min<qsizetype>(match.captured(1).toLongLong(), body.size());
                headers += "Content-Range: bytes " + QByteArray::number(from) + "-"
                           + QByteArray::number(body.size() - 1) + "/" + QByteArray::number(body.size()) + "\r\n";
                body = body.mid(from);
                status = 206;
            }
            headers += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            break;
        }
        case TFraming::Close: headers += "Connection: close\r\n"; break;
        case TFraming::Chunked: headers += "Transfer-Encoding: chunked\r\n"; break;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + ReasonOf(status) + "\r\n" + headers + "\r\n");
        // Trickling sends one byte of the body per tick. When all are sent the timer stops and the
        // connection is left open; the timer is a child of the socket.
        if (FAnswer.TrickleMilliseconds > 0) {
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body] {
                if (*sent >= body.size()) return timer->stop();
                socket->write(body.mid((*sent)++, 1));
            });
            timer->start(FAnswer.TrickleMilliseconds);
            return;
        }
        if (FAnswer.Framing == TFraming::Chunked) {
            // The body is cut into chunks of at most 4000 bytes, each prefixed by its size in hex.
            // A 9000-byte body gives fa0, fa0 and 3e8.
            for (qsizetype at = 0; at < body.size(); at += 4000) {
                const QByteArray chunk = body.mid(at, 4000);
                socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            }
            // With Stall the closing zero chunk is held back, so the client never sees the body
            // end.
            if (!FAnswer.Stall) socket->write("0\r\n\r\n");
        }
        else {
            socket->write(body);
        }
        // Length answers leave the connection open; only Close and Chunked answers disconnect
        // after the body.
        if (FAnswer.Stall) return;
        if (FAnswer.Framing == TFraming::Length) return;
        socket->disconnectFromHost();
    }

    TAnswer FAnswer;
    std::promise<int> FPort;
};

THttpTestServer::THttpTestServer(const TAnswer& answer) : FThread(std::make_unique<TThread>(answer))
{
    FPort = FThread->Start();
}

THttpTestServer::~THttpTestServer()
{
    FThread->quit();
    FThread->wait();
}

int THttpTestServer::Port() const
{
    return FPort;
}

QByteArray THttpTestServer::Url(const QByteArray& path) const
{
    return "http://127.0.0.1:" + QByteArray::number(FPort) + path;
}
