#pragma once

// The cloud context every cloud operation takes, and the account dashboard loaded in one go.

#include "Models/Cloud/BillingModels.h"
#include "Models/Cloud/CabinetModels.h"
#include "Models/Cloud/CatalogModels.h"
#include "Models/Cloud/CloudAuthModels.h"
#include "Models/Cloud/DeployModels.h"
#include "Models/Json.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The cloud service the app talks to when QUELT_CLOUD_BASE_URL is not set. Its host is also the
// fallback host of a cloud workspace's proxy.
inline constexpr char kDefaultCloudBaseURL[] = "https://cloud.dorvane.is";

inline QUrl defaultCloudBaseURL()
{
    return QUrl(QString::fromLatin1(kDefaultCloudBaseURL));
}

// Where the cloud is and whom the calls are for. Held in memory only; its JSON form serves
// diagnostics and test output (where the access token is redacted), never storage.
struct CloudDashboardContext {
    QUrl baseURL;
    QString userID;
    std::optional<QString> accessToken; // absent and empty both mean "no token known"
    CloudAuthProvider bootstrapProvider{};
    BillingTier tier{};
    std::optional<qint64> monthlyBudgetTokens;

    bool operator==(const CloudDashboardContext&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("baseURL", &CloudDashboardContext::baseURL),
            json::field("userID", &CloudDashboardContext::userID),
            json::field("accessToken", &CloudDashboardContext::accessToken),
            json::field("bootstrapProvider", &CloudDashboardContext::bootstrapProvider),
            json::field("tier", &CloudDashboardContext::tier),
            json::field("monthlyBudgetTokens", &CloudDashboardContext::monthlyBudgetTokens),
        };
    }
};

// The account dashboard as the cloud facade loads it in one go.
struct CloudDashboardSnapshot {
    CloudHealthResponse health;
    std::vector<PlanDefinition> plans;
    UsageEnvelope usage;
    std::optional<Subscription> subscription; // absent when its request failed
    CatalogEnvelope catalog;
    std::vector<DeploymentTarget> servers;
    std::optional<CabinetSnapshot> cabinet;

    bool operator==(const CloudDashboardSnapshot&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("health", &CloudDashboardSnapshot::health),
            json::field("plans", &CloudDashboardSnapshot::plans),
            json::field("usage", &CloudDashboardSnapshot::usage),
            json::field("subscription", &CloudDashboardSnapshot::subscription),
            json::field("catalog", &CloudDashboardSnapshot::catalog),
            json::field("servers", &CloudDashboardSnapshot::servers),
            json::field("cabinet", &CloudDashboardSnapshot::cabinet),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(CloudDashboardContext);
QUELT_JSON_EXTERN_RECORD(CloudDashboardSnapshot);
