#pragma once

// The cabinet: one user's usage with a point per day, payments, the month's forecast and the
// servers with their cost estimates, in one body.

#include "Models/Cloud/BillingModels.h"
#include "Models/Cloud/DeployModels.h"
#include "Models/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The usage of one day; identified by `day`.
struct CabinetDailyPoint {
    QString day; // in the service's own writing; not read as a date
    qint64 tokens = 0;
    qint64 spendUsd = 0;

    bool operator==(const CabinetDailyPoint&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("day", &CabinetDailyPoint::day),
            json::field("tokens", &CabinetDailyPoint::tokens),
            json::field("spendUsd", &CabinetDailyPoint::spendUsd),
        };
    }
};

// The current spend is in roubles, the forecast spend in US dollars; neither is converted.
struct CabinetForecast {
    qint64 currentSpendRub = 0;
    qint64 forecastMonthEndTokens = 0;
    qint64 forecastMonthEndSpendUsd = 0;
    qint64 averageDailyTokens = 0;

    bool operator==(const CabinetForecast&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("currentSpendRub", &CabinetForecast::currentSpendRub),
            json::field("forecastMonthEndTokens", &CabinetForecast::forecastMonthEndTokens),
            json::field("forecastMonthEndSpendUsd", &CabinetForecast::forecastMonthEndSpendUsd),
            json::field("averageDailyTokens", &CabinetForecast::averageDailyTokens),
        };
    }
};

struct CabinetUsage {
    UsageSummary summary;
    std::vector<CabinetDailyPoint> daily;

    bool operator==(const CabinetUsage&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("summary", &CabinetUsage::summary), json::field("daily", &CabinetUsage::daily)};
    }
};

// One server of the user with its cost estimate; identified by `serverId`.
struct CabinetServer {
    QString serverId;
    QString name;
    ServerProvider provider{};
    QString region;
    QString ipAddress;
    qint64 appCount = 0;
    QString quickStatus; // plain text
    qint64 estimatedMonthlyRub = 0;
    std::vector<QString> services;
    std::optional<QDateTime> lastDeployAt;

    bool operator==(const CabinetServer&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("serverId", &CabinetServer::serverId),
            json::field("name", &CabinetServer::name),
            json::field("provider", &CabinetServer::provider),
            json::field("region", &CabinetServer::region),
            json::field("ipAddress", &CabinetServer::ipAddress),
            json::field("appCount", &CabinetServer::appCount),
            json::field("quickStatus", &CabinetServer::quickStatus),
            json::field("estimatedMonthlyRub", &CabinetServer::estimatedMonthlyRub),
            json::field("services", &CabinetServer::services),
            json::field("lastDeployAt", &CabinetServer::lastDeployAt),
        };
    }
};

struct CabinetSnapshot {
    QString userId;
    CabinetUsage usage;
    std::vector<PaymentHistoryEntry> payments;
    CabinetForecast forecast;
    std::vector<CabinetServer> servers;

    bool operator==(const CabinetSnapshot&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userId", &CabinetSnapshot::userId),
            json::field("usage", &CabinetSnapshot::usage),
            json::field("payments", &CabinetSnapshot::payments),
            json::field("forecast", &CabinetSnapshot::forecast),
            json::field("servers", &CabinetSnapshot::servers),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(CabinetDailyPoint);
QUELT_JSON_EXTERN_RECORD(CabinetForecast);
QUELT_JSON_EXTERN_RECORD(CabinetUsage);
QUELT_JSON_EXTERN_RECORD(CabinetServer);
QUELT_JSON_EXTERN_RECORD(CabinetSnapshot);
