#pragma once

#include <QByteArray>

#include <memory>

// A small HTTP server on 127.0.0.1 for tests of network streams. It runs on
// a thread of its own, so the code under test may block on the main thread.
// Every request gets the same answer; byte ranges are honoured when the
// answer has a length.
class THttpTestServer {
public:
    enum class TFraming {
        Length,   // Content-Length, ranges served
        Close,    // no length: the body ends when the connection closes
        Chunked,  // chunked transfer encoding, no length
    };

    struct TAnswer {
        int Status = 200;
        QByteArray ContentType = "audio/mpeg";
        QByteArray Body;
        TFraming Framing = TFraming::Length;
        // Keep the connection open after the body, sending nothing more.
        bool Stall = false;
        // Send no answer at all to the request.
        bool Silent = false;
        // Send the body one byte at a time at this interval (0: at once),
        // as a server that trickles.
        int TrickleMilliseconds = 0;
        QByteArray Location;  // for redirections
        // Serve HTTPS with this PEM certificate and key instead of HTTP.
        QByteArray Certificate;
        QByteArray Key;
    };

    explicit THttpTestServer(const TAnswer& answer);
    ~THttpTestServer();

    int Port() const;
    QByteArray Url(const QByteArray& path = "/stream") const;

private:
    class TThread;
    std::unique_ptr<TThread> FThread;
    int FPort = 0;
};
