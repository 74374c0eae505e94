#pragma once

#include "Async/DescribedError.h"
#include "Async/AsyncStream.h"
#include "Async/CancellationToken.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>

// One Server-Sent Events record. Every non-empty "data:" line is an event of its own.
// The data stays in the UTF-8 it arrived in: a consumer that parses it as JSON needs no other form,
// and a large line (a tool's whole output) is then held once, not once more as UTF-16.
struct ServerSentEvent {
    std::optional<QString> id;    // the last "id:" value read since the previous event
    std::optional<QString> event; // the last "event:" value read since the previous event
    QByteArray data;              // UTF-8, as received; never empty

    bool operator==(const ServerSentEvent&) const = default;
};

// How an event stream ends when it does not end normally.
class EventStreamError : public DescribedError {
public:
    enum class Kind {
        transport,         // the request could not be sent, or the body broke off
        badServerResponse, // no HTTP answer, or a status outside 200-299
        lineTooLong,       // one line grew past the reader's limit
    };

    static EventStreamError transport(QNetworkReply::NetworkError code, const QString& description);
    static EventStreamError badServerResponse(int status);
    static EventStreamError lineTooLong(qsizetype limit);

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }                            // badServerResponse: the status, 0 when none
    QNetworkReply::NetworkError networkError() const { return m_code; } // transport: Qt's error code
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const EventStreamError& other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status && m_code == other.m_code;
    }

private:
    EventStreamError(Kind kind, int status, QNetworkReply::NetworkError code, QString description);
    Kind m_kind;
    int m_status;
    QNetworkReply::NetworkError m_code;
    QString m_description;
    QByteArray m_what;
};

// Turns the bytes of an event-stream body into events. Lines end at LF, CR or CRLF (also when a CRLF
// is split across two reads); text is decoded only once a line is whole, so a character split across
// reads arrives intact. A line longer than the limit fails with EventStreamError::lineTooLong instead
// of growing without bound. A line gathered over several reads becomes its event's data without
// a copy, and its buffer leaves with it.
class ServerSentEventParser {
public:
    static constexpr qsizetype defaultMaxLineBytes = 16 * 1024 * 1024;

    explicit ServerSentEventParser(qsizetype maxLineBytes = defaultMaxLineBytes);

    // `onEvent(ServerSentEvent&&)` returns false to stop; then the rest of the bytes is dropped and
    // false is returned.
    // A line whose line break never arrives is never delivered: when a body ends there, the line
    // is incomplete (a connection cut mid-line can look like a normal end).
    bool feed(QByteArrayView bytes, const std::function<bool(ServerSentEvent&&)>& onEvent);

private:
    // `owned`, when given, holds the same bytes as `line` and may be taken for the event's data.
    bool line(QByteArrayView line, QByteArray* owned, const std::function<bool(ServerSentEvent&&)>& onEvent);

    qsizetype m_maxLineBytes;
    QByteArray m_partial;
    bool m_afterCR = false;
    std::optional<QString> m_id;
    std::optional<QString> m_event;
};

// How many events a stage of an event stream holds for its consumer before it stops taking more from
// the stage before it (see AsyncStream's capacity): the reader, the engine event parser and the delta
// merger each hold at most about this many.
inline constexpr std::size_t eventStreamCapacity = 256;

// The reader of Server-Sent Events streams: the engine's global event stream and the cloud's
// preview-deploy stream. It sends the request as it is (GET; the caller sets headers, timeout and
// redirect policy; without a policy of the caller's no redirect is followed, so its credentials
// never go to another origin) and never reconnects. The stream ends normally with the body, fails with an
// EventStreamError, and ends quietly when the consumer stops or `token` is cancelled; either way
// the reply is aborted and nothing more is delivered.
//
// What it holds is bounded, not the backlog: a consumer slower than the sender leaves at most
// eventStreamCapacity events in the stream and a small read buffer in the reply, and the rest waits
// in the sender's socket (TCP slows the sender). No event is lost or reordered by it.
struct EventStreamClient {
    std::function<AsyncStream<ServerSentEvent>(QNetworkRequest request, CancellationToken token)> stream;

    static EventStreamClient live();
};
