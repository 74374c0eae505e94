/*
 * Tests fanOut, which runs several token-taking request factories at once and gives their results
 * in argument order. Gated requests let a test choose the order in which requests finish and see
 * which ones were cancelled. A failure is reported only once every request before it has ended.
 * The requests still running are cancelled, and have ended, before the failure is reported. Real
 * HTTP cases with TestHttpServer check that cancelled requests close their connections, and that
 * cancelling the parent token cancels them all.
 */
#include "Async/AsyncEvent.h"
#include "Async/FanOut.h"
#include "AsyncTestHelpers.h"
#include "Networking/CloudAPITestSupport.h"
#include "Networking/NetworkSession.h"
#include "TestHttpServer.h"

#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace fan_out_tests {

namespace {

// A request the test finishes by hand: it ends when its gate opens (with its value, or failing
// with its name), or fails with CancellationError as soon as its token fires.
struct Gate {
    // Set by the test to end the request, or by the token's callback on cancel.
    AsyncEvent opened;
    bool cancelled = false;
    bool ended = false;
};

// The cancel callback marks the gate cancelled and opens it, so the awaiting coroutine wakes. The
// cancelled check comes before fails, so a cancelled request that would fail throws
// CancellationError instead.
QCoro::Task<int> gated(std::shared_ptr<Gate> gate, int value, bool fails, CancellationToken token)
{
    AsyncEvent wake = gate->opened;
    const auto callback = token.onCancel([gate] {
        gate->cancelled = true;
        gate->opened.set();
    });
    co_await wake;
    // The callback is removed after waking, so a later cancel of the token no longer touches this
    // gate.
    token.removeCallback(callback);
    gate->ended = true;
    if (gate->cancelled)
        throw CancellationError();
    if (fails)
        throw std::runtime_error("request " + std::to_string(value) + " failed");
    co_return value;
}

// Turns a gate into the factory form fanOut calls, with the token it hands each request.
auto request(std::shared_ptr<Gate> gate, int value, bool fails = false)
{
    return [gate, value, fails](CancellationToken token) { return gated(gate, value, fails, std::move(token)); };
}

// Rethrows to read what(); only errors derived from std::exception are expected here.
std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// One GET over real HTTP; any status but 200 fails.
QCoro::Task<int> get(QUrl url, CancellationToken token)
{
    // The token passed to awaitResponse is what lets cancelling fanOut close this request's
    // connection.
    QNetworkReply* reply = sharedNetworkManager().get(QNetworkRequest(url));
    const HttpResponse response = co_await awaitResponse(reply, std::move(token));
    if (response.status != 200)
        throw std::runtime_error("status " + std::to_string(response.status));
    co_return response.status;
}

auto httpGet(QUrl url)
{
    return [url](CancellationToken token) { return get(url, std::move(token)); };
}

} // namespace

TEST(FanOut, ResultsComeInTheGivenOrderWhateverOrderTheyFinishIn)
{
    auto a = std::make_shared<Gate>();
    auto b = std::make_shared<Gate>();
    auto c = std::make_shared<Gate>();
    // start returns a record whose finished, value and error fields are filled in when the task
    // ends.
    auto running = cloud_test::start(fanOut(CancellationToken(), request(a, 1), request(b, 2), request(c, 3)));
    c->opened.set();
    b->opened.set();
    // b and c are done, but the result still waits for a.
    EXPECT_FALSE(running->finished);
    a->opened.set();
    ASSERT_TRUE(waitUntil([&] { return running->finished; }));
    ASSERT_FALSE(running->error);
    // The tuple follows the argument order even though they finished 3, 2, 1.
    EXPECT_EQ(*running->value, std::make_tuple(1, 2, 3));
}

TEST(FanOut, TheFirstFailureInTheGivenOrderIsReportedEvenWhenALaterOneFailedFirst)
{
    auto first = std::make_shared<Gate>();
    auto second = std::make_shared<Gate>();
    auto third = std::make_shared<Gate>();
    // Opened before fanOut starts, so this request fails as soon as it runs.
    second->opened.set(); // fails at once
    auto running = cloud_test::start(
        fanOut(CancellationToken(), request(first, 1, true), request(second, 2, true), request(third, 3)));
    drainEventLoop();
    // The early failure waits for the request before it; nothing is cancelled meanwhile.
    EXPECT_FALSE(running->finished);
    EXPECT_FALSE(third->cancelled);

    first->opened.set();
    ASSERT_TRUE(waitUntil([&] { return running->finished; }));
    ASSERT_TRUE(running->error);
    // Request 1 failed after request 2, but it comes first in argument order, so it is the one
    // reported.
    EXPECT_EQ(messageOf(running->error), "request 1 failed");
    // The request still running was cancelled and had ended before the failure was reported.
    EXPECT_TRUE(third->cancelled);
    EXPECT_TRUE(third->ended);
}

TEST(FanOut, ALaterFailureIsReportedOnceTheRequestsBeforeItSucceed)
{
    auto first = std::make_shared<Gate>();
    auto second = std::make_shared<Gate>();
    auto third = std::make_shared<Gate>();
    second->opened.set();
    auto running = cloud_test::start(
        fanOut(CancellationToken(), request(first, 1), request(second, 2, true), request(third, 3)));
    drainEventLoop();
    EXPECT_FALSE(running->finished);
    first->opened.set();
    ASSERT_TRUE(waitUntil([&] { return running->finished; }));
    // Request 2's failure is held until request 1 succeeds, then reported, and request 3 is
    // cancelled.
    EXPECT_EQ(messageOf(running->error), "request 2 failed");
    EXPECT_TRUE(third->cancelled);
}

TEST(FanOut, RequestsAfterTheFailureAreAbortedOnTheWire)
{
    TestHttpServer server;
    TestHttpServer::Response hang;
    hang.neverAnswer = true;
    // /fails answers 500 at once, while /hangs keeps its connection open and never replies.
    server.enqueue("GET", "/fails", TestHttpServer::json(500, "{}"));
    server.enqueue("GET", "/hangs", hang);
    const QUrl base = server.baseUrl();

    auto running = cloud_test::start(
        fanOut(CancellationToken(), httpGet(base.resolved(QUrl("fails"))), httpGet(base.resolved(QUrl("hangs")))));
    ASSERT_TRUE(waitUntil([&] { return running->finished; }, 10'000));
    ASSERT_TRUE(running->error);
    EXPECT_EQ(messageOf(running->error), "status 500");
    // Both requests reached the server before the failure was reported.
    EXPECT_EQ(server.requests().size(), 2);
    // The hanging request's connection was closed by the client, not left open.
    EXPECT_TRUE(server.waitForAllClosed(10'000));
    // Lets pending network work finish before the server goes away.
    settleNetwork();
}

TEST(FanOut, CancellingTheParentCancelsEveryRequest)
{
    TestHttpServer server;
    TestHttpServer::Response hang;
    hang.neverAnswer = true;
    server.enqueue("GET", "/a", hang);
    server.enqueue("GET", "/b", hang);
    const QUrl base = server.baseUrl();
    CancellationToken parent;

    auto running = cloud_test::start(
        fanOut(parent, httpGet(base.resolved(QUrl("a"))), httpGet(base.resolved(QUrl("b")))));
    // Waits for both requests to reach the server, so the cancel acts on requests already on the
    // wire.
    ASSERT_TRUE(server.waitForRequests(2, 10'000));
    EXPECT_FALSE(running->finished);
    parent.cancel();
    ASSERT_TRUE(waitUntil([&] { return running->finished; }, 10'000));
    ASSERT_TRUE(running->error);
    // Cancelling the parent ends the whole fan-out with a cancellation, not with a request error.
    EXPECT_TRUE(isCancellation(running->error));
    EXPECT_TRUE(server.waitForAllClosed(10'000));
    settleNetwork();
}

TEST(FanOut, TheVectorFormKeepsTheOrderAndReportsTheFirstFailureInIt)
{
    std::vector<std::shared_ptr<Gate>> gates{std::make_shared<Gate>(), std::make_shared<Gate>(),
                                             std::make_shared<Gate>()};
    // The vector form needs one callable type, so every factory comes from request.
    std::vector<decltype(request(gates[0], 0))> requests;
    for (int i = 0; i < 3; ++i)
        requests.push_back(request(gates[i], 10 + i));
    auto running = cloud_test::start(fanOut(CancellationToken(), requests));
    // Opened in reverse order, 12 first, yet the results come out as 10, 11, 12.
    for (int i = 2; i >= 0; --i)
        gates[i]->opened.set();
    ASSERT_TRUE(waitUntil([&] { return running->finished; }));
    EXPECT_EQ(*running->value, (std::vector<int>{10, 11, 12}));

    std::vector<std::shared_ptr<Gate>> again{std::make_shared<Gate>(), std::make_shared<Gate>(),
                                             std::make_shared<Gate>()};
    requests.clear();
    requests.push_back(request(again[0], 0));
    requests.push_back(request(again[1], 1, true));
    requests.push_back(request(again[2], 2));
    auto failing = cloud_test::start(fanOut(CancellationToken(), requests));
    // The middle request fails first but waits for index 0 to succeed; its message names its
    // value, 1.
    again[1]->opened.set();
    again[0]->opened.set();
    ASSERT_TRUE(waitUntil([&] { return failing->finished; }));
    EXPECT_EQ(messageOf(failing->error), "request 1 failed");
    EXPECT_TRUE(again[2]->cancelled);
}

TEST(FanOut, AVoidRequestGivesAnEmptyPlace)
{
    // A task that returns nothing takes its place in the tuple as std::monostate.
    auto none = [](CancellationToken) -> QCoro::Task<> { co_return; };
    auto one = [](CancellationToken) -> QCoro::Task<int> { co_return 1; };
    const auto [nothing, value] = awaitTask(fanOut(CancellationToken(), none, one));
    EXPECT_EQ(nothing, std::monostate{});
    EXPECT_EQ(value, 1);
}

} // namespace fan_out_tests
