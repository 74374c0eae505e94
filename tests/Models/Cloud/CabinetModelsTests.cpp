/*
 * Tests the cabinet snapshot model, which gathers usage, daily points, payments, a forecast and
 * server records in one body. A captured cabinet is checked for a full round trip. cabinetWith
 * builds broken variants by swapping one piece of its text, so each failure can be pinned to a
 * JSON key path.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/CabinetModels.h"

namespace cabinet_models_tests {

using namespace cloudtest;

namespace {

// The body holds cases the decoder must keep as they are: a repeated day, a day label that is not
// a date, and an IPv6 address kept as text. It also has a server with an empty status, no services
// and no last deploy time.
constexpr const char* cabinetJson = R"({
  "userId":"usr_7f3a",
  "usage":{
    "summary":{"userId":"usr_7f3a","totalInputTokens":1200000,"totalOutputTokens":340000,"totalRequests":812,
               "totalTokens":1600000,"budgetState":"ok"},
    "daily":[{"day":"2026-04-21","tokens":800000,"spendUsd":3},{"day":"2026-04-21","tokens":1,"spendUsd":0},
             {"day":"Apr 22","tokens":800000,"spendUsd":4}]},
  "payments":[{"id":"pay_1","userId":"usr_7f3a","tier":"pro","amountRub":2490,"paymentState":"succeeded",
               "subscriptionStatus":"active","occurredAt":"2026-04-01T09:00:00.000Z"}],
  "forecast":{"currentSpendRub":640,"forecastMonthEndTokens":2400000,"forecastMonthEndSpendUsd":11,
              "averageDailyTokens":76190},
  "servers":[{"serverId":"srv_1","name":"fra-1","provider":"hetzner","region":"fsn1","ipAddress":"198.51.100.4",
              "appCount":3,"quickStatus":"2/3 healthy","estimatedMonthlyRub":1190,"services":["postgres","redis"],
              "lastDeployAt":"2026-04-20T17:45:10.500Z"},
             {"serverId":"srv_2","name":"ams-2","provider":"digitalocean","region":"ams3","ipAddress":"2001:db8::2",
              "appCount":0,"quickStatus":"","estimatedMonthlyRub":0,"services":[]}]
})";

// Must mirror cabinetJson exactly; the second server's empty quickStatus is QString(), which
// QString counts equal to an empty string, and its missing lastDeployAt is nullopt.
CabinetSnapshot expectedCabinet()
{
    return CabinetSnapshot{
        .userId = QStringLiteral("usr_7f3a"),
        .usage =
            CabinetUsage{
                .summary = UsageSummary{QStringLiteral("usr_7f3a"), 1'200'000, 340'000, 812, 1'600'000,
                                        UsageBudgetState::ok},
                // Repeated days are both kept, in the body's order.
                .daily = {{QStringLiteral("2026-04-21"), 800'000, 3},
                          {QStringLiteral("2026-04-21"), 1, 0},
                          {QStringLiteral("Apr 22"), 800'000, 4}},
            },
        .payments = {PaymentHistoryEntry{.id = QStringLiteral("pay_1"),
                                         .userId = QStringLiteral("usr_7f3a"),
                                         .tier = BillingTier::pro,
                                         .amountRub = 2490,
                                         .paymentState = QStringLiteral("succeeded"),
                                         .subscriptionStatus = QStringLiteral("active"),
                                         .occurredAt = utc(2026, 4, 1, 9, 0, 0)}},
        .forecast = CabinetForecast{640, 2'400'000, 11, 76'190},
        .servers =
            {
                CabinetServer{QStringLiteral("srv_1"), QStringLiteral("fra-1"), ServerProvider::hetzner,
                              QStringLiteral("fsn1"), QStringLiteral("198.51.100.4"), 3, QStringLiteral("2/3 healthy"),
                              1190, {QStringLiteral("postgres"), QStringLiteral("redis")},
                              utc(2026, 4, 20, 17, 45, 10, 500)},
                CabinetServer{QStringLiteral("srv_2"), QStringLiteral("ams-2"), ServerProvider::digitalocean,
                              QStringLiteral("ams3"), QStringLiteral("2001:db8::2"), 0, QString(), 0, {}, std::nullopt},
            },
    };
}

// The captured cabinet with one piece replaced.
std::string cabinetWith(const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced, so each piece must be chosen to hit the intended
    // spot; a piece that is not found is reported as a test failure.
    std::string body = cabinetJson;
    const auto at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return body.replace(at, from.size(), to);
}

} // namespace

TEST(CabinetModels, CapturedCabinetDecodesAndWritesBackTheSameDocument)
{
    expectCanonical("cabinet", cabinetJson, expectedCabinet());

    CabinetSnapshot nullDeploy = expectedCabinet();
    // A null lastDeployAt must decode like an absent one; only decoding is checked here.
    nullDeploy.servers[0].lastDeployAt.reset();
    expectDecodes("server with a null last deploy",
                  cabinetWith(R"("lastDeployAt":"2026-04-20T17:45:10.500Z")", R"("lastDeployAt":null)").c_str(), nullDeploy);
}

TEST(CabinetModels, BrokenCabinetsFailAsAWhole)
{
    // Renaming the key of a required list makes the list look absent, so each rename fails with
    // "missing required key" at the original path.
    const auto daily = cabinetWith(R"("daily":[)", R"("dailyPoints":[)");
    const auto payments = cabinetWith(R"("payments":[)", R"("paymentHistory":[)");
    const auto servers = cabinetWith(R"("servers":[)", R"("hosts":[)");
    // Only the second server uses this provider, so the failure lands at servers[1].
    const auto provider = cabinetWith(R"("provider":"digitalocean")", R"("provider":"digital-ocean")");
    const auto tier = cabinetWith(R"("tier":"pro")", R"("tier":"business")");
    const auto budget = cabinetWith(R"("budgetState":"ok")", R"("budgetState":"OK")");
    // The time loses its seconds, which the date parser rejects and quotes back in its message.
    const auto deployDate = cabinetWith(R"("2026-04-20T17:45:10.500Z")", R"("2026-04-20T17:45")");
    // The first match is the third daily point, the only one with spendUsd 4, hence daily[2].
    const auto spend = cabinetWith(R"("spendUsd":4)", R"("spendUsd":4.5)");
    // Every case decodes the whole CabinetSnapshot, so a single bad nested field rejects the
    // entire cabinet.
    expectFailures({
        {"without daily points", as<CabinetSnapshot>(), daily.c_str(), "$.usage.daily", "missing required key"},
        {"without payments", as<CabinetSnapshot>(), payments.c_str(), "$.payments", "missing required key"},
        {"without servers", as<CabinetSnapshot>(), servers.c_str(), "$.servers", "missing required key"},
        {"server provider outside the three", as<CabinetSnapshot>(), provider.c_str(), "$.servers[1].provider",
         "unknown enumeration value"},
        {"payment tier outside the five", as<CabinetSnapshot>(), tier.c_str(), "$.payments[0].tier",
         "unknown enumeration value"},
        {"budget state in capitals", as<CabinetSnapshot>(), budget.c_str(), "$.usage.summary.budgetState",
         "unknown enumeration value"},
        {"server deploy date without seconds", as<CabinetSnapshot>(), deployDate.c_str(), "$.servers[0].lastDeployAt",
         "Invalid ISO-8601 date: 2026-04-20T17:45"},
        {"spend with a fraction", as<CabinetSnapshot>(), spend.c_str(), "$.usage.daily[2].spendUsd", "expected an integer"},
    });
}

} // namespace cabinet_models_tests
