/*
 * Wraps one QWebSocket in a shared State that the socket's signal handlers fill and the coroutine
 * send and receive read. Each handler appends a message to the inbox or records the first error,
 * then notify() fires the current AsyncEvent and puts a fresh one in its place, waking every
 * coroutine waiting in nextChange. Waiters re-check the state in a loop after each wake, so a wake
 * that brings nothing they need just waits again. close() records an error before closing so later
 * calls throw at once, and the State's destructor detaches the socket and schedules its deletion
 * once the last connection copy lets go.
 */
#include "WebSocketClient.h"

#include "Async/AsyncEvent.h"

#include <QWebSocket>

#include <deque>
#include <optional>

// m_what is declared after m_description, so it is built from the already moved-in text and what()
// hands out a pointer that lives as long as the error.
WebSocketError::WebSocketError(QAbstractSocket::SocketError code, QString description)
    : m_code(code), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

struct WebSocketConnection::State {
    QWebSocket* socket = nullptr;
    std::deque<SocketMessage> inbox;
    std::optional<WebSocketError> error; // set once; the connection is over
    AsyncEvent changed;                  // replaced every time something happens

    ~State()
    {
        // Signals of a socket that outlives this state must not reach it.
        socket->disconnect();
        // deleteLater leaves the actual deletion to the socket's event loop rather than doing it
        // inside this destructor.
        socket->deleteLater();
    }

    void notify()
    {
        // The old event is swapped out before it is set: setting it in place would leave
        // d->changed already set, and every later nextChange would return at once and spin.
        const AsyncEvent fired = std::exchange(changed, AsyncEvent());
        fired.set();
    }

    void end(QAbstractSocket::SocketError code, const QString& description)
    {
        // Only the first cause is kept; a disconnected signal that follows an error still wakes
        // waiters but does not overwrite the error they will throw.
        if (!error)
            error.emplace(code, description);
        notify();
    }
};

namespace {

using State = WebSocketConnection::State;

// Waits until the connection reports anything new; throws CancellationError when `token` fires.
QCoro::Task<> nextChange(std::shared_ptr<State> d, CancellationToken token)
{
    // The event is copied before waiting, so a notify() that replaces d->changed still sets the
    // very object awaited here; the cancel callback sets the same object, and throwIfCancelled
    // then turns that wake into CancellationError.
    const AsyncEvent changed = d->changed;
    const auto callback = token.onCancel([changed] { changed.set(); });
    co_await changed;
    token.removeCallback(callback);
    token.throwIfCancelled();
}

QCoro::Task<> sendMessage(std::shared_ptr<State> d, SocketMessage message, CancellationToken token)
{
    // Waits out the handshake: an error is thrown before the state is looked at, and the connected
    // handler's notify() is what ends the wait.
    for (;;) {
        token.throwIfCancelled();
        if (d->error)
            throw *d->error;
        if (d->socket->state() == QAbstractSocket::ConnectedState)
            break;
        co_await nextChange(d, token);
    }
    if (const auto* text = std::get_if<SocketMessage::String>(&message.value))
        d->socket->sendTextMessage(text->text);
    else
        d->socket->sendBinaryMessage(std::get<SocketMessage::Data>(message.value).bytes);
    d->socket->flush();
    // An error recorded while the message was written or flushed is thrown instead of the send
    // being reported as done.
    if (d->error)
        throw *d->error;
}

QCoro::Task<SocketMessage> receiveMessage(std::shared_ptr<State> d, CancellationToken token)
{
    for (;;) {
        token.throwIfCancelled();
        // The inbox is drained before the error is checked, so messages that arrived before the
        // socket failed are still delivered, one per call.
        if (!d->inbox.empty()) {
            SocketMessage message = std::move(d->inbox.front());
            d->inbox.pop_front();
            co_return message;
        }
        if (d->error)
            throw *d->error;
        co_await nextChange(d, token);
    }
}

} // namespace

QCoro::Task<> WebSocketConnection::send(SocketMessage message, CancellationToken token) const
{
    return sendMessage(d, std::move(message), std::move(token));
}

QCoro::Task<SocketMessage> WebSocketConnection::receive(CancellationToken token) const
{
    return receiveMessage(d, std::move(token));
}

void WebSocketConnection::close(QWebSocketProtocol::CloseCode code, const QByteArray& reason) const
{
    // Uses the same code and text as the disconnected handler, so a later disconnected signal
    // changes nothing the caller sees.
    if (!d->error)
        d->error.emplace(QAbstractSocket::RemoteHostClosedError, QStringLiteral("The connection was closed"));
    // Closing does not drain: what arrived and was not yet received is dropped with the connection.
    d->inbox.clear();
    d->socket->close(code, QString::fromUtf8(reason));
    d->notify();
}

WebSocketClient WebSocketClient::live()
{
    return WebSocketClient{[](QNetworkRequest request) {
        auto state = std::make_shared<State>();
        auto* socket = new QWebSocket();
        state->socket = socket;
        // The socket lives as long as the state; its handlers only ever see a live state.
        State* s = state.get();
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [s](const QString& text) {
            s->inbox.push_back(SocketMessage::string(text));
            s->notify();
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [s](const QByteArray& bytes) {
            s->inbox.push_back(SocketMessage::data(bytes));
            s->notify();
        });
        QObject::connect(socket, &QWebSocket::connected, socket, [s] { s->notify(); });
        // errorString is read when the signal arrives, so the description matches this code.
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket, [s, socket](QAbstractSocket::SocketError code) {
            s->end(code, socket->errorString());
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [s] {
            s->end(QAbstractSocket::RemoteHostClosedError, QStringLiteral("The connection was closed"));
        });
        // open() only starts the handshake; send waits for the connected signal and a failed
        // handshake reaches callers as the recorded error.
        socket->open(request);
        return WebSocketConnection(state);
    }};
}
