/*
 * Runs a scripted HTTP/1.1 server that keeps per-socket state in Connection records. m_connections
 * owns these records, and socket signal handlers reach them through weak pointers. Incoming bytes
 * go through onReadyRead to takeRequests, which parses one request at a time into m_requests.
 * answer then picks a Response (guard, route queue, fallback or 404), and writeResponse writes it
 * at once or after a timer. Streamed answers continue in writeChunks, which reschedules itself for
 * per-chunk pauses; while the streaming flag is set they stay reachable by push, finishStreams and
 * dropStreams. The wait helpers spin the event loop until a count is reached or the time runs out.
 */
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

struct TestHttpServer::Connection {
    // Guarded pointer: it becomes null once the socket is deleted after disconnecting, and every
    // user checks it before touching the socket.
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet consumed as a complete request.
    QByteArray buffer;
    // Cleared only by the keep-alive path of writeResponse. After a streamed, cut, closing or
    // never-sent answer, nothing more is parsed from this connection.
    bool busy = false;      // an answer is pending on this connection
    bool streaming = false; // held open for push()
    // Copied from the streamed Response so writeChunks can leave out the terminating zero-length
    // chunk.
    bool cutBeforeLastChunk = false;
    bool carriedRequest = false; // a request arrived on it (Qt may open a spare one it never uses)
};

// Returns the first matching header. A header sent with an empty value looks the same as an absent
// one here; hasHeader tells them apart.
QByteArray TestHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool TestHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TestHttpServer::Response TestHttpServer::json(int status, const QByteArray& body)
{
    return text(status, body, "application/json");
}

TestHttpServer::Response TestHttpServer::text(int status, const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.status = status;
    response.headers = {{"Content-Type", contentType}};
    response.body = body;
    return response;
}

// No body is set, so the answer goes out with Content-Length: 0.
TestHttpServer::Response TestHttpServer::redirect(int status, const QByteArray& location)
{
    Response response;
    response.status = status;
    response.headers = {{"Location", location}};
    return response;
}

// Status stays at the default 200; each Chunk becomes one chunked-encoding frame.
TestHttpServer::Response TestHttpServer::eventStream(std::vector<Chunk> chunks, bool keepOpen)
{
    Response response;
    response.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    response.streamed = true;
    response.chunks = std::move(chunks);
    response.keepOpen = keepOpen;
    return response;
}

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
    // Port 0 asks the system for a free port. A failure ends the test run at once instead of
    // leaving tests talking to nothing.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("TestHttpServer: cannot listen on 127.0.0.1");
}

TestHttpServer::~TestHttpServer()
{
    // abort drops unsent data and closes immediately, so clients see their connections end before
    // the server goes away.
    for (auto& connection : m_connections)
        if (connection->socket)
            connection->socket->abort();
}

QUrl TestHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port()));
}

void TestHttpServer::enqueue(const QByteArray& method, const QByteArray& path, Response response)
{
    // Appends to the route's queue. answer pops only while more than one answer remains, so the
    // last one is reused. Example: enqueue 500 then 200, and requests get 500, 200, 200 and so on.
    m_routes[{method, path}].push_back(std::move(response));
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass runs pending events for up to 5 ms, then sleeps 1 ms. The count covers the
    // requests recorded since the last clearRequests.
    while (m_requests.size() < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool TestHttpServer::waitForAllClosed(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (openConnections() > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

int TestHttpServer::openConnections() const
{
    int open = 0;
    for (const auto& connection : m_connections)
        if (connection->carriedRequest && connection->socket
            && connection->socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

int TestHttpServer::openStreams() const
{
    int open = 0;
    for (const auto& connection : m_connections)
        if (connection->streaming && connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

bool TestHttpServer::waitForStreams(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (openStreams() < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

static QByteArray chunkFrame(const QByteArray& bytes)
{
    // Frames the bytes as one chunk behind a hexadecimal size line: 26 bytes become 1a, CRLF, the
    // bytes, CRLF.
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

void TestHttpServer::push(const QByteArray& bytes)
{
    for (auto& connection : m_connections)
        if (connection->streaming && connection->socket)
            connection->socket->write(chunkFrame(bytes));
}

void TestHttpServer::finishStreams()
{
    for (auto& connection : m_connections) {
        if (connection->streaming && connection->socket) {
            // Clearing the flag first keeps a pending writeChunks timer and later push calls from
            // writing to this connection.
            connection->streaming = false;
            // The zero-length chunk ends the chunked body properly; disconnectFromHost closes only
            // after the pending bytes are written.
            connection->socket->write("0\r\n\r\n");
            connection->socket->disconnectFromHost();
        }
    }
}

void TestHttpServer::dropStreams()
{
    for (auto& connection : m_connections) {
        if (connection->streaming && connection->socket) {
            connection->streaming = false;
            // abort discards unsent bytes, so the client sees a chunked body that never got its
            // terminating chunk.
            connection->socket->abort();
        }
    }
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // m_connections holds the only shared owner; the handlers below capture a weak pointer and
        // own nothing.
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        socket->setParent(this);
        m_connections.push_back(connection);
        std::weak_ptr<Connection> weak = connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto c = weak.lock())
                onReadyRead(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Counts every disconnect, including spare connections that never carried a request.
            // Deleting the socket nulls Connection::socket.
            ++m_closed;
            socket->deleteLater();
        });
    }
}

int TestHttpServer::requestCount(const QByteArray& method, const QByteArray& path) const
{
    int count = 0;
    for (const Request& request : m_requests)
        if (request.method == method && request.path == path)
            ++count;
    return count;
}

void TestHttpServer::onReadyRead(const std::shared_ptr<Connection>& connection)
{
    if (!connection->socket)
        return;
    connection->buffer += connection->socket->readAll();
    takeRequests(connection);
}

void TestHttpServer::takeRequests(const std::shared_ptr<Connection>& connection)
{
    // One request at a time per connection; Qt pipelines nothing, it waits for our answer.
    while (!connection->busy && connection->socket) {
        // The blank line after the headers marks a complete head; nothing is parsed until it
        // arrives.
        const qsizetype headerEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        connection->carriedRequest = true;
        const QByteArray head = connection->buffer.left(headerEnd);
        // Splitting on LF and trimming each piece drops the CR of each CRLF line ending.
        QList<QByteArray> lines = head.split('\n');
        Request request;
        request.requestLine = lines.takeFirst().trimmed();
        const QList<QByteArray> parts = request.requestLine.split(' ');
        if (parts.size() < 2)
            return;
        request.method = parts[0];
        request.target = parts[1];
        // Example: target /a/b?x=1 gives path /a/b and rawQuery x=1. With no '?', the whole target
        // is the path.
        const qsizetype question = request.target.indexOf('?');
        request.path = question < 0 ? request.target : request.target.left(question);
        request.rawQuery = question < 0 ? QByteArray() : request.target.mid(question + 1);
        qsizetype contentLength = 0;
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or with one at the very start, are not headers and are
            // skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // Without Content-Length the body is taken as empty; a repeated header keeps its last
            // value.
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // Waits until the whole body is buffered. With the head ending at offset 40 and
        // Content-Length 12, 56 bytes are needed (40 + 4 + 12).
        if (connection->buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = connection->buffer.mid(headerEnd + 4, contentLength);
        connection->buffer.remove(0, headerEnd + 4 + contentLength);
        m_requests.append(request);
        // busy is set before answering because the keep-alive path of writeResponse may clear it
        // synchronously, which lets this loop take the next buffered request.
        connection->busy = true;
        answer(connection, request);
        // The signal goes out after the answer has been written or scheduled.
        Q_EMIT requestReceived();
    }
}

void TestHttpServer::answer(const std::shared_ptr<Connection>& connection, const Request& request)
{
    Response response;
    auto route = m_routes.find({request.method, request.path});
    // The guard is asked first. The route queue is popped only when the guard declines, so a
    // guarded request does not use up a scripted answer.
    std::optional<Response> guarded = m_guard ? m_guard(request) : std::nullopt;
    if (guarded) {
        response = std::move(*guarded);
    } else if (route != m_routes.end() && !route->empty()) {
        response = route->front();
        if (route->size() > 1)
            route->pop_front();
    } else if (m_fallback) {
        response = m_fallback(request);
    } else {
        response = json(404, R"({"error":"not found"})");
    }

    // Nothing is written and busy stays set, so the connection stays open and silent, and later
    // requests on it are not parsed.
    if (response.neverAnswer)
        return;
    if (response.delayMs > 0) {
        std::weak_ptr<Connection> weak = connection;
        // The response is copied into the timer; the weak pointer keeps the timer from owning the
        // connection.
        QTimer::singleShot(response.delayMs, this, [this, weak, response] {
            if (auto c = weak.lock())
                writeResponse(c, response);
        });
        return;
    }
    writeResponse(connection, response);
}

void TestHttpServer::writeResponse(const std::shared_ptr<Connection>& connection, const Response& response)
{
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    if (response.closeEarly) {
        // Closes without sending a single byte of response; busy stays set.
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.streamed) {
        // A streamed answer always closes the connection at its end, so no further request is
        // parsed on it.
        head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        socket->write(head);
        connection->streaming = true;
        connection->cutBeforeLastChunk = response.cutBeforeLastChunk;
        // The chunk list is copied into a shared vector because writeChunks resumes from timers
        // and zeroes delays in it.
        writeChunks(connection, std::make_shared<std::vector<Chunk>>(response.chunks), 0, response.keepOpen);
        return;
    }
    // Content-Length always declares the full body, even when cutBodyAt sends less. A 100-byte
    // body with cutBodyAt 40 declares 100, sends 40 bytes and closes.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (response.cutBodyAt >= 0) {
        head += "Connection: close\r\n\r\n";
        socket->write(head + response.body.left(response.cutBodyAt));
        socket->disconnectFromHost();
        return;
    }
    if (!m_keepAlive) {
        head += "Connection: close\r\n\r\n";
        socket->write(head + response.body);
        socket->disconnectFromHost();
        return;
    }
    head += "\r\n";
    socket->write(head + response.body);
    connection->busy = false;
    // A request that arrived behind this one waits in the buffer.
    std::weak_ptr<Connection> weak = connection;
    // If the answer was delayed, takeRequests has already returned, so a pass is scheduled to pick
    // up any buffered request. Running it from the event loop keeps writeResponse from re-entering
    // takeRequests.
    QTimer::singleShot(0, this, [this, weak] {
        if (auto c = weak.lock())
            takeRequests(c);
    });
}

void TestHttpServer::writeChunks(const std::shared_ptr<Connection>& connection, std::shared_ptr<std::vector<Chunk>> chunks,
                                 std::size_t index, bool keepOpen)
{
    QTcpSocket* socket = connection->socket;
    // Stops when the socket is gone or finishStreams or dropStreams has cleared the flag; this
    // check also runs when a timer resumes the stream.
    if (!socket || !connection->streaming)
        return;
    while (index < chunks->size()) {
        const Chunk& chunk = (*chunks)[index];
        if (chunk.delayMs > 0) {
            std::weak_ptr<Connection> weak = connection;
            const int delay = chunk.delayMs;
            (*chunks)[index].delayMs = 0;
            QTimer::singleShot(delay, this, [this, weak, chunks, index, keepOpen] {
                if (auto c = weak.lock())
                    writeChunks(c, chunks, index, keepOpen);
            });
            return;
        }
        socket->write(chunkFrame(chunk.bytes));
        // flush hands each chunk to the socket at once, so the pauses between chunks reach the
        // client as pauses.
        socket->flush();
        ++index;
    }
    // With keepOpen the streaming flag stays set, and the stream waits for push, finishStreams or
    // dropStreams.
    if (!keepOpen) {
        connection->streaming = false;
        if (!connection->cutBeforeLastChunk)
            socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    }
}
