/*
 * Describes the cloud billing records as plain structs that compare by value. Each record states
 * its JSON shape through jsonFields, a FieldSet that pairs each wire key with a member, and the
 * json helpers of Models/Json.h use these lists. Enumerations travel as the strings of their
 * EnumNames tables. The envelopes wrap a plan list, or a usage summary with the plan it is
 * measured against.
 */
#pragma once

// Plans, usage totals, subscriptions and payments. Money is an integer in the currency its field
// name states (Usd, Rub) and is never converted; token and request counts are integers.

#include "Models/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Subscription tiers; the table below gives each one its lower-case wire string.
enum class BillingTier { free, starter, pro, ultra, team };

template <>
struct json::EnumNames<BillingTier> {
    // The array size matches the five enumerators, and each pair gives one of them a distinct
    // string.
    static constexpr std::array<std::pair<BillingTier, std::string_view>, 5> table{{
        {BillingTier::free, "free"},
        {BillingTier::starter, "starter"},
        {BillingTier::pro, "pro"},
        {BillingTier::ultra, "ultra"},
        {BillingTier::team, "team"},
    }};
};

// Which models a plan reaches: the user's own keys, or a level of the z-ai provider's models.
enum class PlanModelAccess { byok, zaiLite, zaiPro, zaiMax };

template <>
struct json::EnumNames<PlanModelAccess> {
    // Where the enumerators use camel case, the wire strings use hyphens: zaiLite travels as
    // "zai-lite".
    static constexpr std::array<std::pair<PlanModelAccess, std::string_view>, 4> table{{
        {PlanModelAccess::byok, "byok"},
        {PlanModelAccess::zaiLite, "zai-lite"},
        {PlanModelAccess::zaiPro, "zai-pro"},
        {PlanModelAccess::zaiMax, "zai-max"},
    }};
};

// Decided by the service; the app never derives it from a plan's ratios.
enum class UsageBudgetState { ok, softLimit, hardLimit };

template <>
struct json::EnumNames<UsageBudgetState> {
    // softLimit and hardLimit travel as "soft-limit" and "hard-limit"; ok stays "ok".
    static constexpr std::array<std::pair<UsageBudgetState, std::string_view>, 3> table{{
        {UsageBudgetState::ok, "ok"},
        {UsageBudgetState::softLimit, "soft-limit"},
        {UsageBudgetState::hardLimit, "hard-limit"},
    }};
};

// The one cloud enumeration written with an underscore ("past_due").
enum class SubscriptionStatus { inactive, active, pastDue, canceled };

template <>
struct json::EnumNames<SubscriptionStatus> {
    // pastDue is the only entry whose wire string differs from the enumerator's name in more than
    // letter case.
    static constexpr std::array<std::pair<SubscriptionStatus, std::string_view>, 4> table{{
        {SubscriptionStatus::inactive, "inactive"},
        {SubscriptionStatus::active, "active"},
        {SubscriptionStatus::pastDue, "past_due"},
        {SubscriptionStatus::canceled, "canceled"},
    }};
};

// A plan as the service describes it, with its price in whole dollars and its monthly token
// allowance.
struct PlanDefinition {
    using ModelAccess = PlanModelAccess;

    // Value-initialized, so a default-constructed plan has BillingTier::free, the first
    // enumerator.
    BillingTier id{};
    QString displayName;
    qint64 monthlyPriceUsd = 0;
    qint64 monthlyIncludedTokens = 0;
    // Optional, so a plan that states no deploy-server count stays distinct from one that states
    // 0.
    std::optional<qint64> includedDeployServers;
    bool includesRemote = false;
    // Value-initialized to byok, the first enumerator.
    ModelAccess modelAccess{};
    // Both ratios are doubles, and the defaulted == compares them exactly.
    double softLimitRatio = 0;
    double hardLimitRatio = 0;

    bool operator==(const PlanDefinition&) const = default;

    // Each json::field pairs a wire key with a member, and here every key equals the member's
    // name. Renaming a member therefore leaves the JSON as it is only as long as the key string
    // stays the same.
    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &PlanDefinition::id),
            json::field("displayName", &PlanDefinition::displayName),
            json::field("monthlyPriceUsd", &PlanDefinition::monthlyPriceUsd),
            json::field("monthlyIncludedTokens", &PlanDefinition::monthlyIncludedTokens),
            json::field("includedDeployServers", &PlanDefinition::includedDeployServers),
            json::field("includesRemote", &PlanDefinition::includesRemote),
            json::field("modelAccess", &PlanDefinition::modelAccess),
            json::field("softLimitRatio", &PlanDefinition::softLimitRatio),
            json::field("hardLimitRatio", &PlanDefinition::hardLimitRatio),
        };
    }
};

struct PlansEnvelope {
    std::vector<PlanDefinition> plans;

    bool operator==(const PlansEnvelope&) const = default;

    // The plan list comes wrapped under a single "plans" key.
    static auto jsonFields() { return FieldSet{json::field("plans", &PlansEnvelope::plans)}; }
};

struct UsageSummary {
    using BudgetState = UsageBudgetState;

    // Kept as text, not as a typed identifier.
    QString userId;
    qint64 totalInputTokens = 0;
    qint64 totalOutputTokens = 0;
    qint64 totalRequests = 0;
    qint64 totalTokens = 0; // as the service counts them, not the sum of the two above
    // Optional, so a missing budget state stays distinct from ok.
    std::optional<BudgetState> budgetState;

    bool operator==(const UsageSummary&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userId", &UsageSummary::userId),
            json::field("totalInputTokens", &UsageSummary::totalInputTokens),
            json::field("totalOutputTokens", &UsageSummary::totalOutputTokens),
            json::field("totalRequests", &UsageSummary::totalRequests),
            json::field("totalTokens", &UsageSummary::totalTokens),
            json::field("budgetState", &UsageSummary::budgetState),
        };
    }
};

struct UsageEnvelope {
    UsageSummary summary;
    std::optional<PlanDefinition> plan; // the plan the usage is measured against

    bool operator==(const UsageEnvelope&) const = default;

    static auto jsonFields()
    {
        // summary is a plain member and plan an optional one; both are listed here under their own
        // names.
        return FieldSet{json::field("summary", &UsageEnvelope::summary), json::field("plan", &UsageEnvelope::plan)};
    }
};

struct Subscription {
    QString userId;
    // Like PlanDefinition::id, value-initialized to free.
    BillingTier tier{};
    // Value-initialized to inactive, the first enumerator.
    SubscriptionStatus status{};
    // Optional, so a subscription with no stated billing time stays distinct from any real time.
    std::optional<QDateTime> nextBillingAt;
    QString provider; // who bills it, as plain text

    bool operator==(const Subscription&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userId", &Subscription::userId),
            json::field("tier", &Subscription::tier),
            json::field("status", &Subscription::status),
            json::field("nextBillingAt", &Subscription::nextBillingAt),
            json::field("provider", &Subscription::provider),
        };
    }
};

// One payment of the user; identified by `id`.
struct PaymentHistoryEntry {
    QString id;
    QString userId;
    BillingTier tier{};
    // An integer amount in roubles, kept apart from the dollar prices of PlanDefinition.
    qint64 amountRub = 0;
    QString paymentState;       // plain text: any state the payment provider reports
    QString subscriptionStatus; // plain text, not limited to SubscriptionStatus
    // Both provider-side identifiers are optional and stay empty when not given.
    std::optional<QString> paymentId;
    std::optional<QString> subscriptionId;
    // Unlike nextBillingAt, always present as a plain QDateTime.
    QDateTime occurredAt;

    bool operator==(const PaymentHistoryEntry&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("id", &PaymentHistoryEntry::id),
            json::field("userId", &PaymentHistoryEntry::userId),
            json::field("tier", &PaymentHistoryEntry::tier),
            json::field("amountRub", &PaymentHistoryEntry::amountRub),
            json::field("paymentState", &PaymentHistoryEntry::paymentState),
            json::field("subscriptionStatus", &PaymentHistoryEntry::subscriptionStatus),
            json::field("paymentId", &PaymentHistoryEntry::paymentId),
            json::field("subscriptionId", &PaymentHistoryEntry::subscriptionId),
            json::field("occurredAt", &PaymentHistoryEntry::occurredAt),
        };
    }
};

// One line per record type above; each of these types provides jsonFields.
QUELT_JSON_EXTERN_RECORD(PlanDefinition);
QUELT_JSON_EXTERN_RECORD(PlansEnvelope);
QUELT_JSON_EXTERN_RECORD(UsageSummary);
QUELT_JSON_EXTERN_RECORD(UsageEnvelope);
QUELT_JSON_EXTERN_RECORD(Subscription);
QUELT_JSON_EXTERN_RECORD(PaymentHistoryEntry);
