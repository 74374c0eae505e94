/*
 * Checks the cloud dashboard types. The default base URL must be a valid https address with a
 * host. CloudDashboardContext equality must include every field, the optional ones too. A
 * CloudDashboardSnapshot must survive a JSON round trip both with and without its optional
 * subscription and cabinet.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/CloudDashboard.h"

namespace cloud_dashboard_tests {

using namespace cloudtest;

TEST(CloudDashboard, DefaultCloudAddressIsAnHttpsURL)
{
    const QUrl url = defaultCloudBaseURL();
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme().toStdString(), "https");
    EXPECT_FALSE(url.host().isEmpty());
}

TEST(CloudDashboard, ContextsCompareEveryField)
{
    const CloudDashboardContext context{
        .baseURL = defaultCloudBaseURL(),
        .userID = QStringLiteral("local-user"),
        .bootstrapProvider = CloudAuthProvider::github,
        .tier = BillingTier::free,
    };
    // Both optionals start absent when the designated initializer leaves them out.
    EXPECT_FALSE(context.accessToken.has_value());
    EXPECT_FALSE(context.monthlyBudgetTokens.has_value());

    CloudDashboardContext emptyToken = context;
    // An empty token and, below, a budget of 0 are present values and must compare unequal to
    // absent ones, so equality cannot treat empty or zero as missing.
    emptyToken.accessToken = QString();
    EXPECT_FALSE(emptyToken == context);
    CloudDashboardContext budget = context;
    budget.monthlyBudgetTokens = 0;
    EXPECT_FALSE(budget == context);
    CloudDashboardContext other = context;
    // Only the base URL changes, here to a local http address, so this pins the URL comparison.
    other.baseURL = QUrl(QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_FALSE(other == context);
    EXPECT_TRUE(CloudDashboardContext(context) == context);
}

TEST(CloudDashboard, SnapshotRoundTripsWithItsOptionalParts)
{
    CloudDashboardSnapshot snapshot{
        .health = CloudHealthResponse{true, QStringLiteral("quelt-cloud"), {QStringLiteral("auth")}},
        .plans = {PlanDefinition{BillingTier::pro, QStringLiteral("Pro"), 29, 20'000'000, std::nullopt, true,
                                 PlanModelAccess::zaiPro, 0.8, 1}},
        .usage = UsageEnvelope{.summary = UsageSummary{QStringLiteral("u"), 1, 2, 3, 4, std::nullopt}},
        .catalog = CatalogEnvelope{.summary = CatalogSummary{}},
        .servers = {DeploymentTarget{.id = QStringLiteral("srv_1"),
                                     .name = QStringLiteral("fra-1"),
                                     .provider = ServerProvider::hetzner,
                                     .region = QStringLiteral("fsn1"),
                                     .ipAddress = QStringLiteral("198.51.100.4"),
                                     .sshUser = QStringLiteral("deploy"),
                                     .sshPort = 22}},
    };
    EXPECT_FALSE(snapshot.subscription.has_value());
    EXPECT_FALSE(snapshot.cabinet.has_value());
    // With subscription and cabinet absent, the encoded JSON must contain no null, and the decoded
    // value must still match.
    const QByteArray bare = json::encode(snapshot);
    EXPECT_FALSE(containsNull(json::parse(bare)));
    EXPECT_TRUE(sameValue(snapshot, decodeOrFail<CloudDashboardSnapshot>(bare)));

    snapshot.subscription = Subscription{QStringLiteral("u"), BillingTier::pro, SubscriptionStatus::active,
                                         utc(2026, 5, 22, 0, 0, 0), QStringLiteral("yookassa")};
    snapshot.cabinet = CabinetSnapshot{.userId = QStringLiteral("u"),
                                       .usage = CabinetUsage{.summary = snapshot.usage.summary},
                                       .forecast = CabinetForecast{}};
    EXPECT_TRUE(sameValue(snapshot, decodeOrFail<CloudDashboardSnapshot>(json::encode(snapshot))));
    // The bare body lacks the optional parts now set, so its decoded value must differ; this shows
    // equality covers subscription and cabinet.
    EXPECT_FALSE(json::decode<CloudDashboardSnapshot>(bare) == snapshot);
}

} // namespace cloud_dashboard_tests
