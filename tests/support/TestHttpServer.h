#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A scriptable HTTP/1.1 server on 127.0.0.1 for tests. It records every request exactly and answers
// from a script: per route (method and path) a queue of answers, else a fallback handler, else 404.
// Answers can be delayed, never sent, cut short, redirected, or streamed in chunks with pauses and
// then held open for pushing more (event streams). Connections close after each answer unless
// keep-alive is on; then they stay open for the next request, as a real server's do.
//
//   TestHttpServer server;
//   server.enqueue("GET", "/session", TestHttpServer::json(200, R"([])"));
//   ... run the client ...
//   EXPECT_EQ(server.requests().at(0).header("authorization"), "Basic ...");
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;  // the raw request target: path and query as sent
        QByteArray path;    // raw (still percent-encoded) path part of the target
        QByteArray rawQuery; // raw query after "?", empty when none
        QByteArray requestLine;
        QList<QPair<QByteArray, QByteArray>> headers; // in the order sent, names as sent
        QByteArray body;

        // Case-insensitive header lookup; empty when absent (see hasHeader).
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        QUrlQuery query() const { return QUrlQuery(QString::fromUtf8(rawQuery)); }
    };

    struct Chunk {
        int delayMs = 0; // pause before writing this chunk
        QByteArray bytes;
    };

    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;            // pause before answering
        bool neverAnswer = false;   // keep the connection open and silent
        bool closeEarly = false;    // close the connection without answering
        // Declare the whole body's length, send only its first `cutBodyAt` bytes, then close.
        qsizetype cutBodyAt = -1;
        // Streaming: when set, the answer is chunked; `body` is ignored.
        bool streamed = false;
        std::vector<Chunk> chunks;
        bool keepOpen = false;      // after the chunks, hold the stream open for push()
        bool cutBeforeLastChunk = false; // after the chunks, close without the terminating chunk
    };

    static Response json(int status, const QByteArray& body);
    static Response text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    static Response redirect(int status, const QByteArray& location);
    static Response eventStream(std::vector<Chunk> chunks, bool keepOpen = true);

    using Handler = std::function<Response(const Request&)>;
    // Consulted before the routes: an answer given here wins (e.g. 401 without credentials).
    using Guard = std::function<std::optional<Response>(const Request&)>;

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl() const; // "http://127.0.0.1:<port>/"

    // Answers for one route, used in order; the last one stays for later requests.
    void enqueue(const QByteArray& method, const QByteArray& path, Response response);
    void setFallback(Handler handler) { m_fallback = std::move(handler); }
    void setGuard(Guard guard) { m_guard = std::move(guard); }
    // Answers whole bodies without "Connection: close" and keeps the connection for more requests.
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }

    QList<Request> requests() const { return m_requests; }
    // How many requests arrived for `method` and the raw `path`.
    int requestCount(const QByteArray& method, const QByteArray& path) const;
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until `count` requests have arrived (false on timeout).
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Runs the event loop until no client connection that carried a request is open (false on
    // timeout). A spare connection Qt opened on a busy machine and never used is not counted: the
    // code under test never had it to close.
    bool waitForAllClosed(int timeoutMs = 5000);
    int openConnections() const;
    int closedConnections() const { return m_closed; }

    // Streams held open (keepOpen): write more bytes as one chunk, or end/cut them.
    int openStreams() const;
    bool waitForStreams(int count, int timeoutMs = 5000);
    void push(const QByteArray& bytes);   // to every open stream
    void finishStreams();                 // send the last chunk and close
    void dropStreams();                   // close abruptly, mid-stream

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(const std::shared_ptr<Connection>& connection);
    void takeRequests(const std::shared_ptr<Connection>& connection);
    void answer(const std::shared_ptr<Connection>& connection, const Request& request);
    void writeResponse(const std::shared_ptr<Connection>& connection, const Response& response);
    void writeChunks(const std::shared_ptr<Connection>& connection, std::shared_ptr<std::vector<Chunk>> chunks,
                     std::size_t index, bool keepOpen);

    QTcpServer m_server;
    QList<Request> m_requests;
    QMap<QPair<QByteArray, QByteArray>, std::deque<Response>> m_routes;
    Handler m_fallback;
    Guard m_guard;
    bool m_keepAlive = false;
    std::vector<std::shared_ptr<Connection>> m_connections;
    int m_closed = 0;
};
