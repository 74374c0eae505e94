// The account dashboard in one go: all requests at once, failures in a fixed order, nothing left
// running.

#include "CloudServiceTestSupport.h"

#include <QElapsedTimer>

namespace cloud_service_dashboard_tests {

using namespace cloud_service_test;
using cloud_test::await;
using cloud_test::failure;

namespace {

// Calls CloudServiceSession::loadDashboard directly, skipping the facade, with a client built from
// the harness dependencies and the fixed token "tok". The default token is never cancelled, so
// only a test that passes its own token can stop the load.
QCoro::Task<CloudDashboardSnapshot> load(Harness& h, CancellationToken token = {})
{
    return CloudServiceSession::loadDashboard(h.context(), h.deps().client(h.cloud.baseUrl(), QStringLiteral("tok")),
                                              std::move(token));
}

} // namespace

TEST(CloudServiceDashboard, LoadsEveryPartWithOneClient)
{
    Harness h;
    h.scriptDashboard(QStringLiteral("u1"), QStringLiteral("ultra"));
    const CloudDashboardSnapshot snapshot = await(h.client().loadDashboard(h.context(), CancellationToken()));
    EXPECT_TRUE(snapshot.health.ok);
    EXPECT_EQ(snapshot.plans.size(), 1u);
    EXPECT_EQ(snapshot.usage.summary.userId, QStringLiteral("u1"));
    ASSERT_TRUE(snapshot.subscription);
    EXPECT_EQ(snapshot.subscription->tier, BillingTier::ultra);
    ASSERT_EQ(snapshot.servers.size(), 1u);
    EXPECT_EQ(snapshot.servers[0].id, QStringLiteral("srv-a"));
    ASSERT_TRUE(snapshot.cabinet);
    EXPECT_EQ(h.cloud.requests().size(), 7);
    for (const auto& request : h.cloud.requests())
        EXPECT_EQ(request.header("authorization"), QByteArray("Bearer tok"));
    // Here the usage query holds only the tier, with no budget.
    EXPECT_EQ(h.requestsTo("v1/usage/u1").first().rawQuery, QByteArray("tier=pro"));
}

TEST(CloudServiceDashboard, TheRequestsRunAtTheSameTime)
{
    Harness h;
    // Every part answers after the same delay, so a serial load would take at least seven times
    // that delay.
    constexpr int delayMs = 600;
    const QByteArray user = "u1";
    h.cloud.delay("GET", "health", healthJson(), delayMs);
    h.cloud.delay("GET", "v1/plans", plansJson(), delayMs);
    h.cloud.delay("GET", "v1/usage/" + user, usageJson("u1"), delayMs);
    h.cloud.delay("GET", "v1/billing/subscriptions/" + user, subscriptionJson("u1", "pro"), delayMs);
    h.cloud.delay("GET", "v1/catalog/" + user, catalogJson(), delayMs);
    h.cloud.delay("GET", "v1/deploy/servers", serversJson({}), delayMs);
    h.cloud.delay("GET", "v1/cabinet/" + user, cabinetJson("u1"), delayMs);

    QElapsedTimer clock;
    std::vector<qint64> arrivals;
    // Records when each request reaches the server, measured on the clock, which starts just
    // before the load, so arrivals[0] is near zero.
    QObject::connect(&h.cloud.http(), &TestHttpServer::requestReceived, &h.cloud.http(),
                     [&] { arrivals.push_back(clock.elapsed()); });
    clock.start();
    const CloudDashboardSnapshot snapshot = await(load(h), 30'000);
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(snapshot.subscription);

    // Six requests (the most one HTTP/1.1 client opens to a host at once) were all under way
    // before the first answer could come back; the seventh took the first free connection.
    ASSERT_EQ(arrivals.size(), 7u);
    // The sixth arrival came less than one delay after the first, so it could not have waited for
    // any answer.
    EXPECT_LT(arrivals[5] - arrivals[0], delayMs);
    // A serial load would need 7 × 600 = 4200 ms, while six parallel requests plus one queued need
    // about two delays.
    EXPECT_LT(elapsed, 7 * delayMs);
}

TEST(CloudServiceDashboard, AMissingSubscriptionLeavesItAbsent)
{
    Harness h;
    h.scriptDashboard(QStringLiteral("u1"));
    // scriptDashboard without a tier scripts no subscription, and the load still succeeds with
    // that field empty.
    EXPECT_FALSE(await(load(h)).subscription);
    // An answer naming a tier the client does not decode is expected to leave the subscription
    // empty too, not to fail the load.
    h.cloud.respond("GET", "v1/billing/subscriptions/u1", R"({"tier":"gold"})");
    EXPECT_FALSE(await(load(h)).subscription);
}

TEST(CloudServiceDashboard, ARequiredPartsFailureFailsTheWholeLoad)
{
    Harness h;
    h.cloud.fail("GET", "v1/cabinet/u1", 500, "boom"); // answers are used in the order scripted
    h.scriptDashboard(QStringLiteral("u1"));
    // The cabinet is a required part, so its 500 fails the whole load instead of leaving a field
    // empty.
    const auto error = failure<CloudAPIError>(load(h));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpStatusCode(), 500);

    h.cloud.fail("GET", "v1/plans", 502, "plans");
    // Health answers 503 only after 300 ms, while plans fails at once. Failures are reported in
    // the fixed order of the parts, so plans' error is held until health has answered.
    h.cloud.delay("GET", "health", R"({"error":"health"})", 300, 503);
    const auto first = failure<CloudAPIError>(load(h));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->httpStatusCode(), 503); // health's, although plans failed first
}

TEST(CloudServiceDashboard, AnEarlyFailureWaitsForTheRequestsBeforeItAndAbortsTheRest)
{
    Harness h;
    constexpr int healthDelayMs = 500;
    h.cloud.delay("GET", "health", healthJson(), healthDelayMs);
    h.cloud.fail("GET", "v1/deploy/servers", 500, "servers");
    // The cabinet request gets no answer at all, so the load can only finish by aborting it.
    h.cloud.hang("GET", "v1/cabinet/u1");
    h.scriptDashboard(QStringLiteral("u1"));

    QElapsedTimer clock;
    clock.start();
    const auto error = failure<CloudAPIError>(load(h), 30'000);
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->serverErrorCode(), QStringLiteral("servers"));
    // Reported only once health, the slowest before it, had answered.
    EXPECT_GE(elapsed, healthDelayMs - 50);
    // The cabinet request was aborted: its connection closed although the cloud never answered.
    EXPECT_EQ(h.requestsTo("v1/cabinet/u1").size(), 1);
    // Passes only once the server sees every request connection closed, including the hanging
    // cabinet one.
    EXPECT_TRUE(h.waitForRequestConnectionsClosed());
}

TEST(CloudServiceDashboard, CancellingTheLoadAbortsEveryRequest)
{
    Harness h;
    for (const QByteArray& path : dashboardPaths("u1"))
        h.cloud.hang("GET", path);
    CancellationToken token;
    auto running = cloud_test::start(load(h, token));
    // Waits for six, not seven, because the seventh stays queued behind six requests that never
    // answer.
    ASSERT_TRUE(h.cloud.waitForRequests(6, 10'000));
    token.cancel();
    // No request ever answers, so the task can only finish through the cancellation.
    ASSERT_TRUE(waitUntil([&] { return running->finished; }, 10'000));
    EXPECT_TRUE(isCancellation(running->error));
    EXPECT_TRUE(h.waitForRequestConnectionsClosed());
}

} // namespace cloud_service_dashboard_tests
