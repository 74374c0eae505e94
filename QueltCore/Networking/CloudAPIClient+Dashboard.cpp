// Dashboard endpoints: plans, usage, subscription, catalog, cabinet and servers.

#include "CloudAPIClient+Pipeline.h"

using cloud_api_detail::memberOf;

// The answer is an envelope, and only its plan list is handed to the caller.
QCoro::Task<std::vector<PlanDefinition>> CloudAPIClient::plans(CancellationToken token) const
{
    return memberOf(request<PlansEnvelope>(*this, Path("v1/plans"), "GET", {}, std::move(token)),
                    &PlansEnvelope::plans);
}

QCoro::Task<UsageEnvelope> CloudAPIClient::usage(QString userId, std::optional<BillingTier> tier,
                                                 std::optional<qint64> monthlyBudgetTokens,
                                                 CancellationToken token) const
{
    // Only what is given is sent; a budget of 0 is still a budget.
    QList<QueryItem> query;
    // The tier is sent by its JSON enum name. With no tier and a budget of 0, the query is just
    // monthlyBudgetTokens=0.
    if (tier)
        query.append({QStringLiteral("tier"), json::toString(*tier)});
    if (monthlyBudgetTokens)
        query.append({QStringLiteral("monthlyBudgetTokens"), QString::number(*monthlyBudgetTokens)});
    // The user id becomes a path segment, and the optional filters travel as query items.
    return request<UsageEnvelope>(*this, Path("v1/usage/").id(userId), "GET", std::move(query), std::move(token));
}

QCoro::Task<Subscription> CloudAPIClient::subscription(QString userId, CancellationToken token) const
{
    return request<Subscription>(*this, Path("v1/billing/subscriptions/").id(userId), "GET", {}, std::move(token));
}

QCoro::Task<CatalogEnvelope> CloudAPIClient::catalog(QString userId, CancellationToken token) const
{
    return request<CatalogEnvelope>(*this, Path("v1/catalog/").id(userId), "GET", {}, std::move(token));
}

QCoro::Task<CabinetSnapshot> CloudAPIClient::cabinet(QString userId, CancellationToken token) const
{
    // The cabinet snapshot is returned whole, as decoded.
    return request<CabinetSnapshot>(*this, Path("v1/cabinet/").id(userId), "GET", {}, std::move(token));
}

QCoro::Task<std::vector<DeploymentTarget>> CloudAPIClient::servers(CancellationToken token) const
{
    // As with plans, the envelope is dropped and the server list is kept.
    return memberOf(request<ServersEnvelope>(*this, Path("v1/deploy/servers"), "GET", {}, std::move(token)),
                    &ServersEnvelope::servers);
}
