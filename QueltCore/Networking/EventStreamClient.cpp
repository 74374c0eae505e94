#include "EventStreamClient.h"

#include "Networking/NetworkSession.h"

#include <QDebug>
#include <QPointer>

// ---- errors ---------------------------------------------------------------------------------

EventStreamError::EventStreamError(Kind kind, int status, QNetworkReply::NetworkError code, QString description)
    : m_kind(kind), m_status(status), m_code(code), m_description(std::move(description)),
      m_what(m_description.toUtf8())
{
}

EventStreamError EventStreamError::transport(QNetworkReply::NetworkError code, const QString& description)
{
    return EventStreamError(Kind::transport, 0, code, description);
}

EventStreamError EventStreamError::badServerResponse(int status)
{
    const QString text = status > 0 ? QStringLiteral("Bad server response (HTTP %1)").arg(status)
                                    : QStringLiteral("Bad server response (no HTTP answer)");
    return EventStreamError(Kind::badServerResponse, status, QNetworkReply::NoError, text);
}

EventStreamError EventStreamError::lineTooLong(qsizetype limit)
{
    return EventStreamError(Kind::lineTooLong, 0, QNetworkReply::NoError,
                            QStringLiteral("Event stream line longer than %1 bytes").arg(limit));
}

// ---- framing --------------------------------------------------------------------------------

namespace {

QByteArrayView trimmedHorizontal(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

ServerSentEventParser::ServerSentEventParser(qsizetype maxLineBytes) : m_maxLineBytes(maxLineBytes) {}

bool ServerSentEventParser::feed(QByteArrayView bytes, const std::function<bool(ServerSentEvent&&)>& onEvent)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // A CR that ended the previous read and the LF that starts this one are one line break.
    if (m_afterCR && p != end) {
        if (*p == '\n')
            ++p;
        m_afterCR = false;
    }
    while (p != end) {
        const char* lineEnd = p;
        while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        const qsizetype length = lineEnd - p;
        if (m_partial.size() + length > m_maxLineBytes)
            throw EventStreamError::lineTooLong(m_maxLineBytes);
        if (lineEnd == end) {
            m_partial.append(p, length);
            return true;
        }
        bool keepGoing;
        if (m_partial.isEmpty()) {
            keepGoing = line(QByteArrayView(p, length), nullptr, onEvent);
        } else {
            m_partial.append(p, length);
            QByteArray whole = std::exchange(m_partial, QByteArray());
            keepGoing = line(whole, &whole, onEvent);
        }
        const bool carriageReturn = *lineEnd == '\r';
        p = lineEnd + 1;
        if (carriageReturn) {
            if (p == end)
                m_afterCR = true;
            else if (*p == '\n')
                ++p;
        }
        if (!keepGoing)
            return false;
    }
    return true;
}

bool ServerSentEventParser::line(QByteArrayView line, QByteArray* owned,
                                 const std::function<bool(ServerSentEvent&&)>& onEvent)
{
    if (line.startsWith("data:")) {
        const QByteArrayView data = trimmedHorizontal(line.sliced(5));
        if (data.isEmpty())
            return true;
        QByteArray bytes;
        if (owned) {
            // The gathered line becomes the data in place: cut the field name and the blanks.
            const qsizetype begin = data.data() - owned->constData();
            bytes = std::move(*owned);
            bytes.truncate(begin + data.size());
            bytes.remove(0, begin);
            bytes.squeeze();
        } else {
            bytes = data.toByteArray();
        }
        ServerSentEvent event{std::exchange(m_id, std::nullopt), std::exchange(m_event, std::nullopt), std::move(bytes)};
        return onEvent(std::move(event));
    }
    if (line.startsWith("id:"))
        m_id = QString::fromUtf8(trimmedHorizontal(line.sliced(3)));
    else if (line.startsWith("event:"))
        m_event = QString::fromUtf8(trimmedHorizontal(line.sliced(6)));
    // Empty lines, comments, "retry:" and any other field change nothing.
    return true;
}

// ---- the live reader ------------------------------------------------------------------------

namespace {

void log(const QString& line)
{
    qInfo().noquote() << line;
}

// The first 80 bytes, cut back to a whole UTF-8 character.
QString logPrefix(const QByteArray& data)
{
    qsizetype end = std::min<qsizetype>(data.size(), 80);
    if (end < data.size())
        while (end > 0 && (uchar(data[end]) & 0xC0) == 0x80)
            --end;
    return QString::fromUtf8(data.first(end));
}

// One connection. Lives as long as its reply's signal connections or a wait for room; the stream's
// termination aborts the reply.
//
// Memory is bounded whatever the sender's pace: the reply buffers at most readBufferBytes, and the
// reader takes bytes from it only while the consumer has room. When it stops taking, Qt stops
// reading the socket and the sender is slowed by TCP, not by this process's memory.
class Reader : public std::enable_shared_from_this<Reader> {
public:
    static constexpr qint64 readBufferBytes = 256 * 1024;
    static constexpr qint64 piece = 32 * 1024;

    explicit Reader(AsyncStream<ServerSentEvent>::Continuation out) : m_out(std::move(out)) {}

    void start(const QNetworkRequest& request)
    {
        log(QStringLiteral("[EventStream] connecting to ")
            + (request.url().isEmpty() ? QStringLiteral("?") : request.url().toDisplayString()));
        if (m_out.isTerminated())
            return;
        // Qt follows redirects by default and re-sends Authorization to whatever origin they name;
        // a 3xx ends the stream here anyway, so when the caller chose no policy none is followed.
        QNetworkRequest sent = request;
        if (!sent.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid())
            sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = sharedNetworkManager().get(sent);
        reply->setReadBufferSize(readBufferBytes);
        m_reply = reply;
        auto self = shared_from_this();
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [self] { self->onMetaData(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [self] { self->onReadyRead(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [self] { self->onFinished(); });
        std::weak_ptr<Reader> weak = self;
        m_out.onTermination([weak] {
            if (auto reader = weak.lock())
                reader->abort();
        });
    }

private:
    // Deferred: the stream may end inside one of the reply's own signals, where Qt does not
    // expect an abort.
    void abort()
    {
        if (!m_reply)
            return;
        QPointer<QNetworkReply> reply = m_reply;
        QMetaObject::invokeMethod(
            reply, [reply] {
                if (!reply)
                    return;
                if (reply->isFinished())
                    reply->deleteLater();
                else
                    reply->abort();
            },
            Qt::QueuedConnection);
    }

    // False when the stream has ended (or ends here because of the status).
    bool checkStatus(bool final)
    {
        if (m_statusChecked)
            return true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            if (!final)
                return true;
            if (m_reply->error() != QNetworkReply::NoError) {
                fail(EventStreamError::transport(m_reply->error(), m_reply->errorString()));
                return false;
            }
        }
        m_statusChecked = true;
        const int code = status.isValid() ? status.toInt() : 0;
        if (code < 200 || code > 299) {
            log(QStringLiteral("[EventStream] bad response"));
            fail(EventStreamError::badServerResponse(code));
            return false;
        }
        log(QStringLiteral("[EventStream] connected HTTP %1").arg(code));
        return true;
    }

    void fail(const EventStreamError& error)
    {
        log(QStringLiteral("[EventStream] error: ") + error.description());
        m_out.fail(error);
    }

    bool deliver(ServerSentEvent&& event)
    {
        if (m_out.isTerminated())
            return false;
        ++m_count;
        if (m_count <= 3 || m_count % 20 == 0)
            log(QStringLiteral("[EventStream] event #%1: %2 %3")
                    .arg(m_count)
                    .arg(event.event.value_or(QStringLiteral("message")), logPrefix(event.data)));
        m_out.yield(std::move(event));
        return !m_out.isTerminated();
    }

    // Takes what the reply holds, in bounded pieces (a whole large line is not copied a second time
    // before the parser has gathered it), while the consumer has room. When it has none, reading
    // goes on once it has taken some; the bytes wait in the reply meanwhile. False once the stream
    // has ended.
    bool read()
    {
        const auto onEvent = [this](ServerSentEvent&& event) { return deliver(std::move(event)); };
        try {
            while (m_reply->bytesAvailable() > 0) {
                if (!m_out.hasRoom()) {
                    waitForRoom();
                    return !m_out.isTerminated();
                }
                const QByteArray bytes = m_reply->read(piece);
                if (bytes.isEmpty())
                    break;
                if (!m_parser.feed(bytes, onEvent))
                    return false;
            }
            return !m_out.isTerminated();
        } catch (const EventStreamError& error) {
            fail(error);
            return false;
        }
    }

    void waitForRoom()
    {
        if (m_waitingForRoom)
            return;
        m_waitingForRoom = true;
        m_out.whenRoom([self = shared_from_this()] {
            self->m_waitingForRoom = false;
            self->resume();
        });
    }

    void resume()
    {
        if (m_out.isTerminated() || !m_reply)
            return;
        if (read() && m_replyFinished)
            end();
    }

    void onMetaData()
    {
        if (!m_out.isTerminated())
            checkStatus(false);
    }

    void onReadyRead()
    {
        if (m_out.isTerminated() || m_waitingForRoom)
            return;
        if (!m_statusChecked && !checkStatus(true))
            return;
        read();
    }

    void onFinished()
    {
        m_replyFinished = true;
        if (m_out.isTerminated()) {
            m_reply->deleteLater();
            return;
        }
        if (!checkStatus(true)) {
            m_reply->deleteLater();
            return;
        }
        if (m_waitingForRoom)
            return; // the rest of the body is read, and the stream ended, once there is room
        if (read())
            end();
    }

    // The body has ended: once all of it has been read, the stream ends the way the reply did.
    void end()
    {
        if (m_waitingForRoom || m_reply->bytesAvailable() > 0)
            return;
        m_reply->deleteLater();
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(EventStreamError::transport(m_reply->error(), m_reply->errorString()));
            return;
        }
        log(QStringLiteral("[EventStream] stream ended after %1 events").arg(m_count));
        m_out.finish();
    }

    AsyncStream<ServerSentEvent>::Continuation m_out;
    QPointer<QNetworkReply> m_reply;
    ServerSentEventParser m_parser;
    bool m_statusChecked = false;
    bool m_replyFinished = false;
    bool m_waitingForRoom = false;
    int m_count = 0;
};

} // namespace

EventStreamClient EventStreamClient::live()
{
    return EventStreamClient{[](QNetworkRequest request, CancellationToken token) {
        auto [stream, continuation] = AsyncStream<ServerSentEvent>::make(token, eventStreamCapacity);
        auto reader = std::make_shared<Reader>(continuation);
        reader->start(request);
        return std::move(stream);
    }};
}
