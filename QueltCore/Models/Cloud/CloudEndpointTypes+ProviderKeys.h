#pragma once

// The cloud's record of the user's model-provider keys and of what calls through them cost.
// All are answers: decoded only, every field required, unknown keys ignored. Money and unit
// counts are doubles here, unlike the integer amounts of the billing records.

#include "Models/Json.h"
#include "Models/JsonSecret.h"

#include <QDateTime>
#include <QString>

#include <vector>

// One provider as the cloud's key record describes it.
struct ProviderKeyEntry {
    QString provider;
    QString displayName;
    bool hasOverride = false; // the user has a key of their own on record
    bool optional = false;
    bool subscriptionMetered = false;
    QString costUnit;
    double unitPriceUsd = 0;

    bool operator==(const ProviderKeyEntry&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("provider", &ProviderKeyEntry::provider),
            json::field("displayName", &ProviderKeyEntry::displayName),
            json::field("hasOverride", &ProviderKeyEntry::hasOverride),
            json::field("optional", &ProviderKeyEntry::optional),
            json::field("subscriptionMetered", &ProviderKeyEntry::subscriptionMetered),
            json::field("costUnit", &ProviderKeyEntry::costUnit),
            json::field("unitPriceUsd", &ProviderKeyEntry::unitPriceUsd),
        };
    }
};

struct ProviderKeyStateResponse {
    std::vector<ProviderKeyEntry> providers;
    bool enabled = false;

    bool operator==(const ProviderKeyStateResponse&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("providers", &ProviderKeyStateResponse::providers),
                          json::field("enabled", &ProviderKeyStateResponse::enabled)};
    }
};

// One revealed key, in clear: declared secret, so no dump, diff or test failure prints it.
struct ProviderKeyRevealEntry {
    QString provider; // the keychain account it is stored under, e.g. "z-ai"
    QString key;

    bool operator==(const ProviderKeyRevealEntry&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("provider", &ProviderKeyRevealEntry::provider),
                          json::secret(json::field("key", &ProviderKeyRevealEntry::key))};
    }
};

struct ProviderKeyRevealResponse {
    std::vector<ProviderKeyRevealEntry> providers; // in the answer's order, duplicates kept

    bool operator==(const ProviderKeyRevealResponse&) const = default;

    static auto jsonFields() { return FieldSet{json::field("providers", &ProviderKeyRevealResponse::providers)}; }
};

// The answer to setting or clearing a key; "ok": false is an answer, not an error.
struct ProviderKeyMutationResult {
    bool ok = false;
    QString userId;
    QString provider;
    bool hasOverride = false;

    bool operator==(const ProviderKeyMutationResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("ok", &ProviderKeyMutationResult::ok),
            json::field("userId", &ProviderKeyMutationResult::userId),
            json::field("provider", &ProviderKeyMutationResult::provider),
            json::field("hasOverride", &ProviderKeyMutationResult::hasOverride),
        };
    }
};

// Spend totalled for one provider.
struct ProviderSpendSummaryRow {
    QString provider;
    QString costUnit;
    double unitCount = 0;
    double costUsd = 0;
    qint64 requestCount = 0;

    bool operator==(const ProviderSpendSummaryRow&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("provider", &ProviderSpendSummaryRow::provider),
            json::field("costUnit", &ProviderSpendSummaryRow::costUnit),
            json::field("unitCount", &ProviderSpendSummaryRow::unitCount),
            json::field("costUsd", &ProviderSpendSummaryRow::costUsd),
            json::field("requestCount", &ProviderSpendSummaryRow::requestCount),
        };
    }
};

// One recorded spend.
struct ProviderSpendEntryRow {
    QString userId;
    QString provider;
    QString keySource;
    QString costUnit;
    double unitCount = 0;
    double costUsd = 0;
    QDateTime occurredAt;

    bool operator==(const ProviderSpendEntryRow&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userId", &ProviderSpendEntryRow::userId),
            json::field("provider", &ProviderSpendEntryRow::provider),
            json::field("keySource", &ProviderSpendEntryRow::keySource),
            json::field("costUnit", &ProviderSpendEntryRow::costUnit),
            json::field("unitCount", &ProviderSpendEntryRow::unitCount),
            json::field("costUsd", &ProviderSpendEntryRow::costUsd),
            json::field("occurredAt", &ProviderSpendEntryRow::occurredAt),
        };
    }
};

struct ProviderSpendResponse {
    std::vector<ProviderSpendSummaryRow> summary;
    std::vector<ProviderSpendEntryRow> recent;

    bool operator==(const ProviderSpendResponse&) const = default;

    static auto jsonFields()
    {
        return FieldSet{json::field("summary", &ProviderSpendResponse::summary),
                          json::field("recent", &ProviderSpendResponse::recent)};
    }
};

QUELT_JSON_EXTERN_RECORD(ProviderKeyEntry);
QUELT_JSON_EXTERN_RECORD(ProviderKeyStateResponse);
QUELT_JSON_EXTERN_RECORD(ProviderKeyRevealEntry);
QUELT_JSON_EXTERN_RECORD(ProviderKeyRevealResponse);
QUELT_JSON_EXTERN_RECORD(ProviderKeyMutationResult);
QUELT_JSON_EXTERN_RECORD(ProviderSpendSummaryRow);
QUELT_JSON_EXTERN_RECORD(ProviderSpendEntryRow);
QUELT_JSON_EXTERN_RECORD(ProviderSpendResponse);
