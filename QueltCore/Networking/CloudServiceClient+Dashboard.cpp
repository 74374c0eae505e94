#include "CloudServiceClient+Session.h"

#include "Async/FanOut.h"

namespace CloudServiceSession {

namespace {

// A user without a subscription gets an error here; the dashboard shows none either way.
QCoro::Task<std::optional<Subscription>> optionalSubscription(CloudAPIClient api, QString userId,
                                                              CancellationToken token)
{
    try {
        Subscription subscription = co_await api.subscription(std::move(userId), std::move(token));
        co_return subscription;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<CloudDashboardSnapshot> loadDashboard(CloudDashboardContext context, CloudAPIClient api,
                                                  CancellationToken token)
{
    const QString user = context.userID;
    const std::optional<BillingTier> tier = context.tier;
    const std::optional<qint64> budget = context.monthlyBudgetTokens;

    // Named, not written into the call: GCC 12 mishandles temporaries in a co_await expression.
    auto health = [api](CancellationToken t) { return api.health(std::move(t)); };
    auto plans = [api](CancellationToken t) { return api.plans(std::move(t)); };
    auto usage = [api, user, tier, budget](CancellationToken t) { return api.usage(user, tier, budget, std::move(t)); };
    auto catalog = [api, user](CancellationToken t) { return api.catalog(user, std::move(t)); };
    auto servers = [api](CancellationToken t) { return api.servers(std::move(t)); };
    auto cabinet = [api, user](CancellationToken t) { return api.cabinet(user, std::move(t)); };
    auto subscription = [api, user](CancellationToken t) { return optionalSubscription(api, user, std::move(t)); };

    // The order here is the order failures are reported in; the subscription never fails.
    auto results = co_await fanOut(token, health, plans, usage, catalog, servers, cabinet, subscription);

    CloudDashboardSnapshot snapshot;
    snapshot.health = std::move(std::get<0>(results));
    snapshot.plans = std::move(std::get<1>(results));
    snapshot.usage = std::move(std::get<2>(results));
    snapshot.catalog = std::move(std::get<3>(results));
    snapshot.servers = std::move(std::get<4>(results));
    snapshot.cabinet = std::move(std::get<5>(results));
    snapshot.subscription = std::move(std::get<6>(results));
    co_return snapshot;
}

} // namespace CloudServiceSession
