#pragma once

#include "Async/DescribedError.h"
#include "Async/CancellationToken.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QWebSocketProtocol>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <variant>

// One whole WebSocket message: text or binary. A text and a binary message never compare equal,
// whatever their bytes.
struct SocketMessage {
    struct String {
        QString text;
        bool operator==(const String&) const = default;
    };
    struct Data {
        QByteArray bytes;
        bool operator==(const Data&) const = default;
    };

    std::variant<String, Data> value;

    static SocketMessage string(QString text) { return SocketMessage{String{std::move(text)}}; }
    static SocketMessage data(QByteArray bytes) { return SocketMessage{Data{std::move(bytes)}}; }

    bool isString() const { return std::holds_alternative<String>(value); }
    bool isData() const { return std::holds_alternative<Data>(value); }

    bool operator==(const SocketMessage&) const = default;
};

// The socket's own failure (handshake refused, peer gone, closed by us), as the socket reports it.
class WebSocketError : public DescribedError {
public:
    WebSocketError(QAbstractSocket::SocketError code, QString description);

    QAbstractSocket::SocketError code() const { return m_code; }
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QAbstractSocket::SocketError m_code;
    QString m_description;
    QByteArray m_what;
};

// An open WebSocket connection. Copies share the one socket. Main-thread only: its calls are
// serialized by the event loop, and a receive() that waits never blocks send() or close().
// Once the socket fails or the peer closes it, every send() and receive() throws WebSocketError
// (messages that arrived before are still received first); once close() is called, at once.
class WebSocketConnection {
public:
    // Sends one message once the handshake is done; throws the socket's error.
    QCoro::Task<> send(SocketMessage message, CancellationToken token) const;
    // The next whole message from the peer; throws the socket's error, or CancellationError.
    QCoro::Task<SocketMessage> receive(CancellationToken token) const;
    // Starts the closing handshake and returns at once; messages not yet received are dropped.
    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
               const QByteArray& reason = {}) const;

    struct State;

private:
    friend struct WebSocketClient;
    explicit WebSocketConnection(std::shared_ptr<State> state) : d(std::move(state)) {}
    std::shared_ptr<State> d;
};

struct WebSocketClient {
    // Opens the connection and returns at once: a failing handshake shows up as the error of the
    // first send() or receive().
    std::function<WebSocketConnection(QNetworkRequest request)> connect;

    static WebSocketClient live();
};
