/*
 * Round-trip and failure tests for the billing wire models: plan definitions, usage summaries and
 * envelopes, subscriptions and payment history entries. expectCanonical decodes a captured body
 * into the expected value and checks that it writes back to the same document. expectDecodes
 * checks decoding alone, and expectFailures checks that a broken body is rejected with its JSON
 * key path and message. Enumerations such as the billing tier convert only through their exact
 * wire spellings.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/BillingModels.h"

namespace billing_models_tests {

using namespace cloudtest;

namespace {

// The Pro plan as a value; it must stay field for field in step with proPlanJson below, which is
// spliced into the usage body.
PlanDefinition proPlan()
{
    return PlanDefinition{
        .id = BillingTier::pro,
        .displayName = QStringLiteral("Pro"),
        .monthlyPriceUsd = 29,
        .monthlyIncludedTokens = 20'000'000,
        .includedDeployServers = 2,
        .includesRemote = true,
        .modelAccess = PlanDefinition::ModelAccess::zaiPro,
        .softLimitRatio = 0.8,
        .hardLimitRatio = 1.0,
    };
}

// Wire form of proPlan: a complete object meant to be concatenated into larger bodies as the value
// of a plan key.
constexpr const char* proPlanJson = R"({"id":"pro","displayName":"Pro","monthlyPriceUsd":29,
    "monthlyIncludedTokens":20000000,"includedDeployServers":2,"includesRemote":true,"modelAccess":"zai-pro",
    "softLimitRatio":0.8,"hardLimitRatio":1})";

} // namespace

TEST(BillingModels, CapturedBodiesDecodeAndWriteBackTheSameDocument)
{
    // The free plan omits includedDeployServers and decodes it as nullopt, while the starter plan
    // sends 0 and keeps 0, so absent and zero stay distinct in both directions.
    expectCanonical("plans", R"({"plans":[
        {"id":"free","displayName":"Free","monthlyPriceUsd":0,"monthlyIncludedTokens":500000,"includesRemote":false,
         "modelAccess":"byok","softLimitRatio":0.9,"hardLimitRatio":1},
        {"id":"starter","displayName":"Starter","monthlyPriceUsd":9,"monthlyIncludedTokens":5000000,
         "includedDeployServers":0,"includesRemote":false,"modelAccess":"zai-lite","softLimitRatio":0.8,"hardLimitRatio":1},
        {"id":"ultra","displayName":"Ultra","monthlyPriceUsd":99,"monthlyIncludedTokens":9007199254740993,
         "includedDeployServers":5,"includesRemote":true,"modelAccess":"zai-max","softLimitRatio":0.75,"hardLimitRatio":1.25}]})",
                    PlansEnvelope{{
                        PlanDefinition{BillingTier::free, QStringLiteral("Free"), 0, 500'000, std::nullopt, false,
                                       PlanModelAccess::byok, 0.9, 1.0},
                        PlanDefinition{BillingTier::starter, QStringLiteral("Starter"), 9, 5'000'000, 0, false,
                                       PlanModelAccess::zaiLite, 0.8, 1.0},
                        // Counts beyond 2^53 survive exactly.
                        PlanDefinition{BillingTier::ultra, QStringLiteral("Ultra"), 99, 9'007'199'254'740'993LL, 5, true,
                                       PlanModelAccess::zaiMax, 0.75, 1.25},
                    }});

    // The summary object and the "plan": key are written out here, then the plan JSON and a
    // closing brace finish the envelope.
    std::string usageJson = std::string(R"({"summary":{"userId":"usr_7f3a","totalInputTokens":1200000,
        "totalOutputTokens":340000,"totalRequests":812,"totalTokens":1600000,"budgetState":"soft-limit"},"plan":)")
        + proPlanJson + "}";
    // Here the plan key is filled, and the "soft-limit" budget state maps to softLimit.
    expectCanonical("usage with plan", usageJson.c_str(),
                    UsageEnvelope{
                        .summary = UsageSummary{QStringLiteral("usr_7f3a"), 1'200'000, 340'000, 812, 1'600'000,
                                                UsageSummary::BudgetState::softLimit},
                        .plan = proPlan(),
                    });

    // The status travels as "past_due" and maps to pastDue.
    expectCanonical("subscription", R"({"userId":"usr_7f3a","tier":"team","status":"past_due",
        "nextBillingAt":"2026-05-22T00:00:00.000Z","provider":"yookassa"})",
                    Subscription{QStringLiteral("usr_7f3a"), BillingTier::team, SubscriptionStatus::pastDue,
                                 utc(2026, 5, 22, 0, 0, 0), QStringLiteral("yookassa")});

    // paymentState and subscriptionStatus are plain strings rather than enumerations, so their
    // values pass through as text, while the tier is still an enumeration.
    expectCanonical("payment", R"({"id":"pay_1","userId":"usr_7f3a","tier":"pro","amountRub":2490,
        "paymentState":"waiting_for_capture","subscriptionStatus":"trialing","paymentId":"2f9c-77",
        "subscriptionId":"sub_9","occurredAt":"2026-04-22T10:15:00.120Z"})",
                    PaymentHistoryEntry{QStringLiteral("pay_1"), QStringLiteral("usr_7f3a"), BillingTier::pro, 2490,
                                        QStringLiteral("waiting_for_capture"), QStringLiteral("trialing"),
                                        QStringLiteral("2f9c-77"), QStringLiteral("sub_9"),
                                        utc(2026, 4, 22, 10, 15, 0, 120)});
}

TEST(BillingModels, AbsentOptionalsStayAbsent)
{
    // One expected value serves both bodies below, since an absent key and a null one must decode
    // alike.
    const UsageEnvelope bare{.summary = UsageSummary{QStringLiteral("u"), 1, 2, 3, 4, std::nullopt}};
    expectDecodes("usage without plan", R"({"summary":{"userId":"u","totalInputTokens":1,"totalOutputTokens":2,
        "totalRequests":3,"totalTokens":4}})",
                  bare);
    expectDecodes("usage with null plan and budget", R"({"summary":{"userId":"u","totalInputTokens":1,
        "totalOutputTokens":2,"totalRequests":3,"totalTokens":4,"budgetState":null},"plan":null})",
                  bare);
    expectDecodes("subscription without next billing", R"({"userId":"u","tier":"free","status":"canceled","provider":"none"})",
                  Subscription{QStringLiteral("u"), BillingTier::free, SubscriptionStatus::canceled, std::nullopt,
                               QStringLiteral("none")});
    // The empty paymentState matches QString() because QString counts empty and null strings as
    // equal. The missing paymentId and subscriptionId stay at their defaults, and a timestamp
    // without milliseconds is accepted.
    expectDecodes("payment without ids", R"({"id":"p","userId":"u","tier":"starter","amountRub":0,"paymentState":"",
        "subscriptionStatus":"past_due","occurredAt":"2026-04-22T10:15:00Z"})",
                  PaymentHistoryEntry{.id = QStringLiteral("p"), .userId = QStringLiteral("u"),
                                      .tier = BillingTier::starter, .amountRub = 0, .paymentState = QString(),
                                      .subscriptionStatus = QStringLiteral("past_due"),
                                      .occurredAt = utc(2026, 4, 22, 10, 15, 0)});

    // Encoding leaves absent optionals out altogether rather than writing null, both in the
    // envelope and in the nested summary.
    const QJsonObject encoded = json::toJson(bare).toObject();
    EXPECT_FALSE(encoded.contains(QStringLiteral("plan")));
    EXPECT_FALSE(encoded.value(QStringLiteral("summary")).toObject().contains(QStringLiteral("budgetState")));

    // Records differing in one optional, empty against present, are different values.
    PlanDefinition withoutServers = proPlan();
    withoutServers.includedDeployServers.reset();
    EXPECT_FALSE(withoutServers == proPlan());
}

TEST(BillingModels, BrokenBodiesFailAsAWholeAtTheirKeyPath)
{
    // Each case names the target type, the body, the JSON path where decoding stops and the
    // expected message. A fault deep inside a list fails the whole document, as the second plan
    // does in an otherwise valid list. Enumerations match exactly, so capitals or a hyphen in
    // place of an underscore are rejected. Integers accept neither text nor fractions, and an
    // absent list and a null one give different messages.
    expectFailures({
        {"unknown tier in the plan list", as<PlansEnvelope>(),
         R"({"plans":[{"id":"free","displayName":"F","monthlyPriceUsd":0,"monthlyIncludedTokens":1,"includesRemote":false,
             "modelAccess":"byok","softLimitRatio":1,"hardLimitRatio":1},{"id":"enterprise","displayName":"E",
             "monthlyPriceUsd":0,"monthlyIncludedTokens":1,"includesRemote":false,"modelAccess":"byok",
             "softLimitRatio":1,"hardLimitRatio":1}]})",
         "$.plans[1].id", "unknown enumeration value"},
        {"tier in capitals inside a usage plan", as<UsageEnvelope>(),
         R"({"summary":{"userId":"u","totalInputTokens":1,"totalOutputTokens":2,"totalRequests":3,"totalTokens":4},
             "plan":{"id":"Pro","displayName":"P","monthlyPriceUsd":1,"monthlyIncludedTokens":1,"includesRemote":true,
             "modelAccess":"byok","softLimitRatio":1,"hardLimitRatio":1}})",
         "$.plan.id", "unknown enumeration value"},
        {"past-due with a hyphen", as<Subscription>(), R"({"userId":"u","tier":"pro","status":"past-due","provider":"p"})",
         "$.status", "unknown enumeration value"},
        {"unknown budget state", as<UsageSummary>(),
         R"({"userId":"u","totalInputTokens":1,"totalOutputTokens":2,"totalRequests":3,"totalTokens":4,"budgetState":"over"})",
         "$.budgetState", "unknown enumeration value"},
        {"plan without includesRemote", as<PlanDefinition>(),
         R"({"id":"pro","displayName":"P","monthlyPriceUsd":1,"monthlyIncludedTokens":1,"modelAccess":"byok",
             "softLimitRatio":1,"hardLimitRatio":1})",
         "$.includesRemote", "missing required key"},
        {"plan without softLimitRatio", as<PlanDefinition>(),
         R"({"id":"pro","displayName":"P","monthlyPriceUsd":1,"monthlyIncludedTokens":1,"includesRemote":true,
             "modelAccess":"byok","hardLimitRatio":1})",
         "$.softLimitRatio", "missing required key"},
        {"price as text", as<PlanDefinition>(),
         R"({"id":"pro","displayName":"P","monthlyPriceUsd":"29","monthlyIncludedTokens":1,"includesRemote":true,
             "modelAccess":"byok","softLimitRatio":1,"hardLimitRatio":1})",
         "$.monthlyPriceUsd", "expected an integer"},
        {"price with a fraction", as<PlanDefinition>(),
         R"({"id":"pro","displayName":"P","monthlyPriceUsd":29.99,"monthlyIncludedTokens":1,"includesRemote":true,
             "modelAccess":"byok","softLimitRatio":1,"hardLimitRatio":1})",
         "$.monthlyPriceUsd", "expected an integer"},
        {"subscription without provider", as<Subscription>(), R"({"userId":"u","tier":"pro","status":"active"})",
         "$.provider", "missing required key"},
        {"subscription with a bad billing date", as<Subscription>(),
         R"({"userId":"u","tier":"pro","status":"active","provider":"p","nextBillingAt":"22.05.2026"})",
         "$.nextBillingAt", "Invalid ISO-8601 date: "},
        {"payment without occurredAt", as<PaymentHistoryEntry>(),
         R"({"id":"p","userId":"u","tier":"pro","amountRub":1,"paymentState":"s","subscriptionStatus":"s"})",
         "$.occurredAt", "missing required key"},
        {"plans list absent", as<PlansEnvelope>(), R"({})", "$.plans", "missing required key"},
        {"plans list null", as<PlansEnvelope>(), R"({"plans":null})", "$.plans", "required value is null"},
    });
}

TEST(BillingModels, TiersListInOrderAndConvertExactly)
{
    QStringList raw;
    // The order in which allCases yields the tiers is pinned down along with each spelling.
    for (auto tier : json::allCases<BillingTier>())
        raw << json::toString(tier);
    EXPECT_EQ(raw.join(QLatin1Char(',')).toStdString(), "free,starter,pro,ultra,team");
    EXPECT_EQ(json::fromString<BillingTier>(u"ultra"), BillingTier::ultra);
    // Parsing is case sensitive: "Pro" gives no tier rather than pro.
    EXPECT_FALSE(json::fromString<BillingTier>(u"Pro").has_value());
    EXPECT_EQ(json::toString(SubscriptionStatus::pastDue), QStringLiteral("past_due"));
    // Each enumeration has its own spelling style: the subscription status uses underscores, the
    // budget state hyphens.
    EXPECT_EQ(json::toString(UsageBudgetState::hardLimit), QStringLiteral("hard-limit"));
}

} // namespace billing_models_tests
