#include "Networking/WebSocketClient.h"
#include "StreamRecorder.h"

#include <QWebSocket>
#include <QWebSocketServer>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace web_socket_client_tests {

namespace {

// A peer on 127.0.0.1 that records what it receives and can talk back.
class Peer {
public:
    Peer() : server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* socket = server.nextPendingConnection();
            sockets.push_back(socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
                received.push_back(SocketMessage::string(text));
            });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) {
                received.push_back(SocketMessage::data(bytes));
            });
            QObject::connect(socket, &QWebSocket::disconnected, [this] { ++disconnects; });
        });
    }
    ~Peer() { qDeleteAll(sockets); } // handed over by the server: ours to delete

    QNetworkRequest request() const
    {
        return QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket").arg(server.serverPort())));
    }

    QWebSocketServer server;
    std::vector<QWebSocket*> sockets;
    std::vector<SocketMessage> received;
    int disconnects = 0;
};

// Runs one coroutine to its end with a bound, keeping its error.
struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

template <class F>
std::shared_ptr<Outcome> start(F body)
{
    auto outcome = std::make_shared<Outcome>();
    [](F body, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
        try {
            co_await body();
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }(std::move(body), outcome);
    return outcome;
}

// The client's sockets go with deleteLater(): let them go before the next test.
class WebSocketClientTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        drainEventLoop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST(SocketMessage, SameCaseAndPayloadOnlyAreEqual)
{
    EXPECT_EQ(SocketMessage::string(QStringLiteral("a")), SocketMessage::string(QStringLiteral("a")));
    EXPECT_NE(SocketMessage::string(QStringLiteral("a")), SocketMessage::string(QStringLiteral("b")));
    EXPECT_NE(SocketMessage::string(QStringLiteral("a")), SocketMessage::data("a"));
    EXPECT_EQ(SocketMessage::data("a"), SocketMessage::data("a"));
}

TEST_F(WebSocketClientTest, SendsAndReceivesTextAndBinaryMessages)
{
    Peer peer;
    const WebSocketConnection connection = WebSocketClient::live().connect(peer.request());
    auto sent = start([connection]() -> QCoro::Task<> {
        co_await connection.send(SocketMessage::string(QString()), {});
        co_await connection.send(SocketMessage::string(QStringLiteral("привет")), {});
        co_await connection.send(SocketMessage::data(QByteArray("\x00\xff", 2)), {});
    });
    ASSERT_TRUE(waitUntil([&] { return sent->done && peer.received.size() == 3; }));
    ASSERT_FALSE(sent->error);
    EXPECT_EQ(peer.received, (std::vector<SocketMessage>{SocketMessage::string(QString()),
                                                         SocketMessage::string(QStringLiteral("привет")),
                                                         SocketMessage::data(QByteArray("\x00\xff", 2))}));

    auto received = std::make_shared<std::vector<SocketMessage>>();
    auto reading = start([connection, received]() -> QCoro::Task<> {
        received->push_back(co_await connection.receive({}));
        received->push_back(co_await connection.receive({}));
    });
    // A waiting receive does not hold up a send.
    auto sentWhileWaiting = start([connection]() -> QCoro::Task<> { co_await connection.send(SocketMessage::string(QStringLiteral("ping")), {}); });
    ASSERT_TRUE(waitUntil([&] { return sentWhileWaiting->done && peer.received.size() == 4; }));
    EXPECT_FALSE(reading->done);
    peer.sockets.front()->sendTextMessage(QStringLiteral("hello"));
    peer.sockets.front()->sendBinaryMessage("hello");
    ASSERT_TRUE(waitUntil([&] { return reading->done; }));
    ASSERT_FALSE(reading->error);
    EXPECT_EQ(*received, (std::vector<SocketMessage>{SocketMessage::string(QStringLiteral("hello")), SocketMessage::data("hello")}));
}

TEST_F(WebSocketClientTest, ConnectToAnAddressThatDoesNotAnswerFailsOnFirstReceive)
{
    QUrl url;
    {
        Peer gone;
        url = gone.request().url();
    }
    const WebSocketConnection connection = WebSocketClient::live().connect(QNetworkRequest(url));
    auto reading = start([connection]() -> QCoro::Task<> { co_await connection.receive({}); });
    ASSERT_TRUE(waitUntil([&] { return reading->done; }));
    ASSERT_TRUE(reading->error);
    EXPECT_THROW(std::rethrow_exception(reading->error), WebSocketError);
}

TEST_F(WebSocketClientTest, AfterCloseSendAndReceiveThrowAndThePeerSeesTheClose)
{
    Peer peer;
    const WebSocketConnection connection = WebSocketClient::live().connect(peer.request());
    auto sent = start([connection]() -> QCoro::Task<> { co_await connection.send(SocketMessage::string(QStringLiteral("one")), {}); });
    ASSERT_TRUE(waitUntil([&] { return sent->done && peer.received.size() == 1; }));
    connection.close(QWebSocketProtocol::CloseCodeGoingAway, "bye");
    ASSERT_TRUE(waitUntil([&] { return peer.disconnects == 1; }));
    EXPECT_EQ(peer.sockets.front()->closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_EQ(peer.sockets.front()->closeReason(), QStringLiteral("bye"));
    auto late = start([connection]() -> QCoro::Task<> { co_await connection.send(SocketMessage::string(QStringLiteral("two")), {}); });
    auto lateReceive = start([connection]() -> QCoro::Task<> { co_await connection.receive({}); });
    ASSERT_TRUE(waitUntil([&] { return late->done && lateReceive->done; }));
    EXPECT_TRUE(late->error);
    EXPECT_TRUE(lateReceive->error);
}

TEST_F(WebSocketClientTest, CloseDropsMessagesNotYetReceived)
{
    Peer peer;
    const WebSocketConnection connection = WebSocketClient::live().connect(peer.request());
    auto first = std::make_shared<std::optional<SocketMessage>>();
    auto reading = start([connection, first]() -> QCoro::Task<> { *first = co_await connection.receive({}); });
    ASSERT_TRUE(waitUntil([&] { return !peer.sockets.empty(); }));
    peer.sockets.front()->sendTextMessage(QStringLiteral("read"));
    peer.sockets.front()->sendTextMessage(QStringLiteral("unread"));
    ASSERT_TRUE(waitUntil([&] { return reading->done; }));
    EXPECT_EQ(*first, SocketMessage::string(QStringLiteral("read")));
    drainEventLoop(); // "unread" has arrived and waits for a receive()
    connection.close();
    auto late = start([connection]() -> QCoro::Task<> { co_await connection.receive({}); });
    ASSERT_TRUE(waitUntil([&] { return late->done; }));
    ASSERT_TRUE(late->error) << "a message was received after close()";
    EXPECT_THROW(std::rethrow_exception(late->error), WebSocketError);
}

TEST_F(WebSocketClientTest, CancelledReceiveStopsWaiting)
{
    Peer peer;
    const WebSocketConnection connection = WebSocketClient::live().connect(peer.request());
    CancellationToken token;
    auto reading = start([connection, token]() -> QCoro::Task<> { co_await connection.receive(token); });
    ASSERT_TRUE(waitUntil([&] { return !peer.sockets.empty(); }));
    EXPECT_FALSE(reading->done);
    token.cancel();
    ASSERT_TRUE(reading->done);
    EXPECT_THROW(std::rethrow_exception(reading->error), CancellationError);
}

} // namespace web_socket_client_tests
